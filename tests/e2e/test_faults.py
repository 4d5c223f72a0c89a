"""Sondar.exe against misbehaving devices and hostile datagrams: it stays
responsive, waits no longer than its time limits, shows no message of its own,
and lists exactly the devices that answered properly.

One run of the program serves every case; each misbehaving device plays one
fault on its JSON-RPC port, and the settings command is run against it with
the row selected and "#" clicked. Discovery answers carry fixed delays, which
fix the order of the rows.
"""

import os
import random
import subprocess
import time

import pytest

import lab

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="network namespaces need root")

APP, LIST, SETTINGS = "10.77.1.1", 1000, 1009
IDCANCEL, IP_ADDRESS, FIXED = 2, 1011, 1015
DIALOG_TITLE = "Local Area Connection Properties"
ANSWER_LIMIT = 5.0  # the longest a configuration exchange waits for an answer

GOOD = '{"jsonrpc":"2.0","result":{"inet_ipmode":0,"inet_address":"10.77.1.99"},"id":4858}'


def percent(text):
    return "".join(c if c.isalnum() or c in '.:{}[],"' else "%%%02X" % ord(c) for c in text)


# (name, the device's fault, the address the dialog shows)
FAULTS = [
    ("silent", "tcp-fault=silent", "0.0.0.0"),
    ("slow", "tcp-fault=slow", "0.0.0.0"),
    ("flood", "tcp-fault=flood", "10.77.1.12"),
    ("reset", "tcp-fault=reset", "0.0.0.0"),
    ("65 tokens", "get-raw=" + percent("[" + "1," * 64 + '"inet_address","10.77.1.99"]'), "0.0.0.0"),
    ("unterminated string", "get-raw=" + percent('{"inet_address":"10.77.1.99'), "0.0.0.0"),
    ("zero byte inside", "get-raw=" + percent(GOOD) + "%00" + percent('{"inet_address":"1.2.3.4"}'), "10.77.1.99"),
    ("non-ASCII in a string", "get-raw=" + percent('{"name":"') + "%E9%FF" + percent('","inet_address":"10.77.1.99"}'),
     "10.77.1.99"),
    ("non-ASCII outside strings", "get-raw=" + percent('{"inet_address":"10.77.1.99",x:') + "%E9}", "0.0.0.0"),
]


def device(index, extra):
    return (f"ip=10.77.1.{10 + index} mac=00-1A-2B-3C-4E-{index:02X} version=0x20016 ipmode=0 "
            f"address=10.77.1.{10 + index} delay={100 + 80 * index} {extra}")


@pytest.fixture(scope="module")
def sondar(tmp_path_factory):
    work = tmp_path_factory.mktemp("faults")
    with lab.Lab() as net:
        app, dev = net.namespace("app"), net.namespace("dev")
        _, dev_if = net.link(app, APP + "/24", dev, "10.77.1.2/24")
        for index in range(len(FAULTS)):
            dev.add_address(f"10.77.1.{10 + index}/24", dev_if)
        sim = lab.Devsim(net, dev, work, [device(i, fault) for i, (_, fault, _) in enumerate(FAULTS)])
        with lab.sondar_window(net, app, work) as (_, probe, window):
            lab.wait_for(lambda: len(probe.ok("rows", window, LIST)["rows"]) == len(FAULTS), 15, "all rows")
            yield net, app, dev, sim, probe, window


def other_dialogs(probe, window):
    return [w for w in probe.ok("windows")["windows"]
            if w["class"] == "#32770" and w["hwnd"] != window and w["visible"]]


def responds(probe, window):
    """The window answers a message at once (WM_NULL through SendMessageTimeout)."""
    start = time.monotonic()
    probe.ok("sendmsg", window, 0, 0, 0)
    return time.monotonic() - start < 1.0


@pytest.mark.parametrize("index", range(len(FAULTS)), ids=[f[0] for f in FAULTS])
def test_a_misbehaving_device_costs_at_most_the_time_limit_and_shows_nothing(sondar, index):
    net, app, dev, sim, probe, window = sondar
    name, _, shown_address = FAULTS[index]
    probe.ok("select", window, LIST, index)
    lab.wait_for(lambda: probe.ok("enabled", window, SETTINGS)["enabled"], 5, "# enabled")
    start = time.monotonic()
    assert probe.ok("click", window, SETTINGS)["posted"]
    dialog = probe.ok("wait", int((ANSWER_LIMIT + 5) * 1000), "#32770", DIALOG_TITLE)["hwnd"]
    waited = time.monotonic() - start
    assert waited < ANSWER_LIMIT + 3, f"{name}: the dialog came after {waited:.1f} s"
    assert probe.ok("ipaddress", dialog, IP_ADDRESS)["text"] == shown_address
    if shown_address == "0.0.0.0":
        assert probe.ok("checked", dialog, FIXED)["checked"] == 1  # no mode read: the fixed address
    assert [d["hwnd"] for d in other_dialogs(probe, window)] == [dialog]  # no message box
    probe.ok("click", dialog, IDCANCEL)
    probe.ok("waitgone", 5000, dialog)
    assert responds(probe, window)
    assert len(probe.ok("rows", window, LIST)["rows"]) == len(FAULTS)


RANDOM_SENDER = r"""
import random, socket, sys, time
target, count, start = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(start)  # the same datagrams on every run
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1 << 20)
for i in range(count):
    data = bytearray(rng.randbytes(rng.randint(1, 300)))
    if data[0] == 0xFE:  # never a valid answer by chance
        data[0] = 0xFD
    s.sendto(bytes(data), (target, 23))
    if i % 20 == 0:  # a stream of about 2000 a second
        time.sleep(0.01)
print("sent", count, flush=True)
"""


def test_random_datagrams_mixed_with_answers_list_exactly_the_valid_devices(tmp_path):
    random_count, good = 10000, 20
    with lab.Lab() as net:
        app, dev = net.namespace("app"), net.namespace("dev")
        _, dev_if = net.link(app, APP + "/24", dev, "10.77.1.2/24")
        batch = "".join(f"address add 10.77.1.{100 + i}/24 dev {dev_if}\n" for i in range(good + 1))
        dev.run("ip", "-batch", "-", input=batch)
        profiles = [f"ip=10.77.1.{100 + i} mac=00-1A-2B-3C-4F-{i:02X} delay={200 + 150 * i}" for i in range(good)]
        # A valid frame in a datagram longer than 256 bytes is dropped whole.
        profiles.append(f"ip=10.77.1.{100 + good} mac=00-1A-2B-3C-4F-FF extra={'00' * 200} delay=100")
        lab.Devsim(net, dev, tmp_path, profiles)
        with lab.sondar_window(net, app, tmp_path) as (_, probe, window):
            sender = dev.popen("/usr/bin/python3", "-c", RANDOM_SENDER, APP, random_count, 1234,
                               stdout=subprocess.PIPE, text=True)
            assert sender.communicate(timeout=120)[0].strip() == f"sent {random_count}"
            try:
                lab.wait_for(lambda: len(probe.ok("rows", window, LIST)["rows"]) >= good, 20, "the valid devices listed")
            finally:
                print("rows", len(probe.ok("rows", window, LIST)["rows"]), "udp", app.snmp_udp())
            time.sleep(1)
            rows = probe.ok("rows", window, LIST)["rows"]
            assert sorted(r[0] for r in rows) == sorted(f"10.77.1.{100 + i}" for i in range(good))
            assert responds(probe, window)
            assert other_dialogs(probe, window) == []


# Waits that run to their time limits: a device that accepts the connection
# and never answers (5 s), and one whose side of the connection never comes
# back (10 s: a route in the device namespace swallows what that address
# sends, once the device has been listed). Meanwhile the window paints, and
# it answers messages by the end of the wait at the latest.
WAITING = [("accepts and never answers", "10.77.4.10", "tcp-fault=silent", 5.0),
           ("never accepts the connection", "10.77.4.11", "", 10.0)]
SLACK = 1.0  # how much later than its limit a wait may end


@pytest.fixture(scope="module")
def waiting(tmp_path_factory):
    work = tmp_path_factory.mktemp("waiting")
    with lab.Lab() as net:
        app, dev = net.namespace("app"), net.namespace("dev")
        _, dev_if = net.link(app, "10.77.4.1/24", dev, "10.77.4.2/24")
        for _, ip, _, _ in WAITING:
            dev.add_address(ip + "/24", dev_if)
        lab.Devsim(net, dev, work, [f"ip={ip} mac=00-1A-2B-3C-4D-{i:02X} {fault}"
                                    for i, (_, ip, fault, _) in enumerate(WAITING)], ["--http-port", 0])
        with lab.sondar_window(net, app, work) as (_, probe, window):
            lab.wait_for(lambda: len(probe.ok("rows", window, LIST)["rows"]) == len(WAITING), 15, "all rows")
            dev.run("ip", "route", "add", "blackhole", "10.77.4.1/32", "table", "100")
            dev.run("ip", "rule", "add", "from", WAITING[1][1], "table", "100")
            yield probe, window


@pytest.mark.parametrize("case", WAITING, ids=[c[0] for c in WAITING])
def test_the_window_paints_while_an_exchange_waits_and_no_wait_outlasts_its_limit(waiting, case):
    probe, window = waiting
    _, ip, _, limit = case
    row = [r[0] for r in probe.ok("rows", window, LIST)["rows"]].index(ip)
    probe.ok("select", window, LIST, row)
    lab.wait_for(lambda: probe.ok("enabled", window, SETTINGS)["enabled"], 5, "# enabled")
    start = time.monotonic()
    assert probe.ok("click", window, SETTINGS)["posted"]
    time.sleep(0.5)
    assert probe.ok("repaint", window, 1000)["ms"] < 1000
    # A message may have to wait for the exchange, but not beyond its limit.
    probe.ok("sendmsg", window, 0, 0, 0, int((limit + SLACK) * 1000))
    assert time.monotonic() - start <= limit + SLACK
    dialog = probe.ok("wait", int((limit + SLACK) * 1000), "#32770", DIALOG_TITLE)["hwnd"]
    assert limit - 0.5 <= time.monotonic() - start <= limit + SLACK
    assert probe.ok("checked", dialog, FIXED)["checked"] == 1
    assert probe.ok("ipaddress", dialog, IP_ADDRESS)["text"] == "0.0.0.0"
    assert [d["hwnd"] for d in other_dialogs(probe, window)] == [dialog]
    probe.ok("click", dialog, IDCANCEL)
    probe.ok("waitgone", 5000, dialog)
    assert responds(probe, window)
