"""End-to-end discovery: the ports of a test host (a plain window owning them,
the way the main window does) under wine in an application namespace, and
simulated devices in namespaces linked to it by veth pairs."""

import json
import socket
import subprocess
import time

import pytest

import lab

APP1, DEV1 = "10.77.1.1", "10.77.1.2"
APP2, DEV2 = "10.77.2.1", "10.77.2.2"
MAC_A = "00-1A-2B-3C-4D-5E"


class Host:
    """discovery_host.exe run to its end; its JSON lines by event."""

    def __init__(self, session, *args, seconds=4):
        self.process = session.popen(lab.DISCOVERY_HOST_EXE, "--seconds", seconds, *args,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.started = time.monotonic()
        self.lines = []

    def finish(self, timeout=60):
        out, _ = self.process.communicate(timeout=timeout)
        self.lines = [json.loads(l) for l in out.splitlines() if l.startswith("{")]
        return self

    def events(self, name):
        return [l for l in self.lines if l["event"] == name]

    def records(self):
        return self.events("record")


@pytest.fixture
def net(tmp_path):
    """The application namespace with two links to two device namespaces and
    127.0.0.2 on its loopback."""
    with lab.Lab() as network:
        app = network.namespace("app")
        dev1 = network.namespace("d1")
        dev2 = network.namespace("d2")
        _, network.dev1_if = network.link(app, APP1 + "/24", dev1, DEV1 + "/24")
        network.app2_if, _ = network.link(app, APP2 + "/24", dev2, DEV2 + "/24")
        app.add_address("127.0.0.2/8")
        session = lab.WineSession(network, app, tmp_path)
        network.app, network.dev1, network.dev2, network.session = app, dev1, dev2, session
        yield network
        session.close()


def test_one_port_per_address_each_sending_the_request_once(net, tmp_path):
    sim1 = lab.Devsim(net, net.dev1, tmp_path, [f"ip={DEV1} silent=1"])
    sim2 = lab.Devsim(net, net.dev2, tmp_path, [f"ip={DEV2} silent=1"])
    host = Host(net.session, seconds=3).finish()

    ports = host.events("ports")[0]["ports"]
    assert sorted(p["address"] for p in ports) == sorted([APP1, APP2, "127.0.0.2"])
    assert all(p["open"] for p in ports)
    for sim, source in ((sim1, APP1), (sim2, APP2)):
        received = [(r["src"], r["dst"], r["hex"]) for r in sim.records("udp")]
        assert received == [(f"{source}:23", "255.255.255.255:23", "ff0402fb")]
    assert host.records() == []  # the program's own request came back and was dropped


def test_unicast_and_broadcast_answers_are_delivered_with_both_addresses(net, tmp_path):
    lab.Devsim(net, net.dev1, tmp_path, [f"ip={DEV1} mac={MAC_A} version=0x20016 format=1 serial=42 desc=Pump%201"])
    lab.Devsim(net, net.dev2, tmp_path, [f"ip={DEV2} mac=00-00-00-00-00-02 broadcast=1"])
    records = Host(net.session, seconds=3).finish().records()

    by_ip = {r["ip"]: r for r in records}
    assert sorted(by_ip) == [DEV1, DEV2]
    assert len(records) == 2
    assert by_ip[DEV1]["local"] == APP1 and by_ip[DEV2]["local"] == APP2
    assert by_ip[DEV1]["mac"] == MAC_A.replace("-", "").lower()
    assert (by_ip[DEV1]["version"], by_ip[DEV1]["format"], by_ip[DEV1]["serial"]) == (0x20016, 1, 42)
    assert bytes.fromhex(by_ip[DEV1]["description"]) == b"Pump 1"


def test_a_device_reachable_on_both_links_is_delivered_twice(net, tmp_path):
    # One device with two addresses, one on each link: same MAC address.
    lab.Devsim(net, net.dev1, tmp_path, [f"ip={DEV1} mac={MAC_A}"])
    lab.Devsim(net, net.dev2, tmp_path, [f"ip={DEV2} mac={MAC_A}"])
    records = Host(net.session, seconds=3).finish().records()
    assert sorted((r["ip"], r["local"]) for r in records) == [(DEV1, APP1), (DEV2, APP2)]


def test_malformed_answers_leave_no_trace_and_the_port_keeps_receiving(net, tmp_path):
    for extra in ("10.77.1.3/24", "10.77.1.4/24", "10.77.1.5/24"):
        net.dev1.add_address(extra, net.dev1_if)
    lab.Devsim(net, net.dev1, tmp_path, [
        f"ip={DEV1} mac=00-00-00-00-00-01 badsum=1",
        "ip=10.77.1.3 mac=00-00-00-00-00-03 command=3",
        "ip=10.77.1.4 mac=00-00-00-00-00-04 start=0xFF",
        "ip=10.77.1.5 mac=00-00-00-00-00-05 delay=500",
    ])
    records = Host(net.session, seconds=3).finish().records()
    assert [r["ip"] for r in records] == ["10.77.1.5"]


def test_an_answer_long_after_the_broadcast_is_still_delivered(net, tmp_path):
    lab.Devsim(net, net.dev1, tmp_path, [f"ip={DEV1} mac={MAC_A} delay=4000"])
    host = Host(net.session, seconds=7)
    host.finish()
    records = host.records()
    assert [r["ip"] for r in records] == [DEV1]


def test_without_an_owner_accepted_answers_are_discarded(net, tmp_path):
    sim = lab.Devsim(net, net.dev1, tmp_path, [f"ip={DEV1} mac={MAC_A}"])
    host = Host(net.session, "--no-owner", seconds=3).finish()
    assert [r for r in sim.records("udp-sent")]  # the device did answer
    assert host.records() == []
    assert host.events("end")  # and the host ended normally


def test_port_taken_on_one_address_shows_the_bind_error_then_one_send_error(net, tmp_path):
    lab.Devsim(net, net.dev1, tmp_path, [f"ip={DEV1} mac={MAC_A}"])
    # Another program holds UDP port 23 on the second link. wine binds a
    # socket bound to one address to the address's interface, so the holder
    # takes the port on that interface only.
    holder = net.track(net.app.popen(
        "/usr/bin/python3", "-c",
        "import socket,time;s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM);"
        f"s.setsockopt(socket.SOL_SOCKET,socket.SO_BINDTODEVICE,b'{net.app2_if}');"
        "s.bind(('0.0.0.0',23));print('bound',flush=True);time.sleep(60)",
        stdout=subprocess.PIPE, text=True))
    assert holder.stdout.readline().strip() == "bound"

    host = Host(net.session, seconds=8)
    probe = net.session.probe(desktop=None)  # message boxes of a console host
    try:
        texts = []
        for _ in range(2):
            box = probe.ok("wait", 10000, "#32770", "*")
            children = probe.ok("children", box["hwnd"])["children"]
            texts.append([c["text"] for c in children if c["class"].lower() == "static" and c["text"]])
            probe.ok("key", box["hwnd"], "RETURN")
            probe.ok("waitgone", 5000, box["hwnd"])
    finally:
        probe.close()
    host.finish()
    assert texts == [["Server Receive Socket Create() failed: 10048"], ["Socket send error!"]]
    ports = host.events("ports")[0]["ports"]
    assert {p["address"]: p["open"] for p in ports} == {APP1: True, APP2: False, "127.0.0.2": True}
    assert [r["ip"] for r in host.records()] == [DEV1]
