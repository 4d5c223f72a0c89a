"""End-to-end tests of reaching one device by its MAC address when others
share its address or it sits outside the local subnet: each device records
exactly its own requests and the others nothing, the host is left as it was,
and without the right to change the host nothing is sent at all. Each device
has a namespace of its own on one bridged segment, with the Ethernet MAC
address it reports."""

import json
import os
import signal
import subprocess
import threading
import time

import pytest

import lab
import serve_client
from rpc_texts import READ, REBOOT, write

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="network namespaces need root")

APP = "10.77.1.1"
DIRECT, SHARED, FOREIGN = "10.77.1.20", "10.77.1.100", "10.77.9.100"
MAC_D, MAC_A, MAC_B, MAC_F = "00-1A-2B-3C-4D-0D", "00-1A-2B-3C-4D-0A", "00-1A-2B-3C-4D-0B", "00-1A-2B-3C-4D-0F"

# The two devices at the shared address report different netmasks, so that
# what `get` prints tells which one answered.
DEVICES = [
    (DIRECT, MAC_D, "ipmode=0 netmask=255.255.255.0 gateway=10.77.1.1", None),
    (SHARED, MAC_A, "ipmode=0 netmask=255.255.255.0 gateway=10.77.1.1 delay=100", None),
    (SHARED, MAC_B, "ipmode=0 netmask=255.255.0.0 gateway=10.77.1.1 delay=300 rpc-delay=1500", None),
    (FOREIGN, MAC_F, "ipmode=0 netmask=255.255.255.0 gateway=10.77.9.1 broadcast=1 rpc-delay=1000", "10.77.9.1"),
]
# Without CAP_NET_ADMIN and CAP_NET_RAW, but still root (port 23).
UNPRIVILEGED = ["capsh", "--drop=cap_net_admin,cap_net_raw", "--", "-c", 'exec "$0" "$@"']


@pytest.fixture
def site(tmp_path):
    with lab.Lab() as net:
        net.lan = net.segment()
        net.app = net.namespace("app")
        net.app_if = net.lan.attach(net.app, APP + "/24")
        net.sims = {}
        for ip, mac, profile, gateway in DEVICES:
            _, net.sims[mac] = net.device(net.lan, tmp_path, ip + "/24", mac, profile, gateway)
        yield net


def cli(net, *args, prefix=()):
    return subprocess.run(net.app.command(*prefix, lab.SONDAR_CLI, *args, "--wait", "1"), capture_output=True,
                          text=True, timeout=60)


def requests(sim):
    return [bytes.fromhex(r["hex"]).decode() for r in sim.records("tcp")]


def host_state(net):
    """What the program may change in the application's namespace."""
    return [net.app.run(*command).stdout for command in (
        ("ip", "-4", "addr"), ("ip", "-4", "route", "show", "table", "all"), ("ip", "neigh", "show", "nud", "permanent"))]


def only(net, mac, expected):
    """`mac`'s device recorded exactly `expected`; every other device nothing."""
    assert {m: requests(sim) for m, sim in net.sims.items()} == {m: expected if m == mac else [] for m in net.sims}


@pytest.mark.parametrize("mac, netmask", [(MAC_A, "255.255.255.0"), (MAC_B, "255.255.0.0"),
                                          (MAC_F, "255.255.255.0")])
def test_get_reads_the_device_it_names_and_leaves_the_host_as_it_was(site, mac, netmask):
    before = host_state(site)
    result = cli(site, "get", mac)
    assert (result.returncode, result.stderr) == (0, "")
    assert f"netmask  {netmask}\n" in result.stdout
    only(site, mac, [READ])
    assert host_state(site) == before


def test_get_all_reads_each_device_by_its_mac_and_leaves_the_host_as_it_was(site):
    before = host_state(site)
    result = cli(site, "get", "--all", "--format", "json", "--parallel", "4")
    assert (result.returncode, result.stderr) == (0, "")
    read = [(device["mac"], device["ip"], device["netmask"]) for device in json.loads(result.stdout)]
    assert sorted(read) == sorted([(MAC_D, DIRECT, "255.255.255.0"), (MAC_A, SHARED, "255.255.255.0"),
                                   (MAC_B, SHARED, "255.255.0.0"), (MAC_F, FOREIGN, "255.255.255.0")])
    # In answer order: A answers 200 ms before B.
    assert read.index((MAC_A, SHARED, "255.255.255.0")) < read.index((MAC_B, SHARED, "255.255.0.0"))
    assert {mac: requests(sim) for mac, sim in site.sims.items()} == {mac: [READ] for mac in site.sims}
    assert host_state(site) == before


def test_get_all_without_the_right_to_change_the_host_reads_only_the_direct_device(site):
    before = host_state(site)
    result = cli(site, "get", "--all", "--format", "csv", prefix=UNPRIVILEGED)
    assert result.returncode == 8, result.stderr
    assert result.stdout.splitlines() == ["ip,mac,mode,address,netmask,gateway",
                                          f"{DIRECT},{MAC_D},static,{DIRECT},255.255.255.0,10.77.1.1"]
    refusals = result.stderr.splitlines()
    assert len(refusals) == 3, result.stderr
    for mac in (MAC_A, MAC_B, MAC_F):
        assert any(f"({mac})" in line and line.endswith("Nothing was sent.") for line in refusals), result.stderr
    only(site, MAC_D, [READ])
    assert host_state(site) == before


@pytest.mark.parametrize("mac, address, changes", [
    (MAC_A, SHARED, f"address  {SHARED} -> 10.77.1.50\n"),
    (MAC_F, FOREIGN, f"address  {FOREIGN} -> 10.77.1.50\ngateway  10.77.9.1 -> 10.77.1.1\n")])
def test_set_and_reboot_reach_only_the_device_named(site, mac, address, changes):
    before = host_state(site)
    result = cli(site, "set", mac, "--static", "10.77.1.50/24", "--gateway", "10.77.1.1", "--no-reboot")
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout == f"Settings written to {address}; not rebooted.\n" + changes
    rebooted = cli(site, "reboot", mac)
    assert (rebooted.returncode, rebooted.stdout) == (0, f"Reboot sent to {address}.\n")
    only(site, mac, [READ, write(0, "10.77.1.50", "255.255.255.0", "10.77.1.1"), REBOOT])
    assert host_state(site) == before


@pytest.mark.parametrize("mac, words", [
    (MAC_A, [f"The device {SHARED} ({MAC_A}) shares its address with {MAC_B}", "run sondar-cli as root",
             "Nothing was sent."]),
    (MAC_F, [f"The device {FOREIGN} ({MAC_F}) is outside the subnet 10.77.1.0/24 of the local address {APP}",
             "ip addr add 10.77.9.99/24 dev", "Nothing was sent."]),
])
def test_without_the_right_to_change_the_host_nothing_is_sent(site, mac, words):
    before = host_state(site)
    opened = site.app.snmp_tcp()["ActiveOpens"]
    result = cli(site, "get", mac, prefix=UNPRIVILEGED)
    assert result.returncode == 8, result.stderr
    assert all(word in result.stderr for word in words), result.stderr
    assert site.app.snmp_tcp()["ActiveOpens"] == opened
    only(site, mac, [])
    assert host_state(site) == before


@pytest.mark.parametrize("mac, address, stops", [(MAC_B, SHARED, [signal.SIGINT]), (MAC_F, FOREIGN, [signal.SIGTERM]),
                                                 (MAC_B, SHARED, [signal.SIGINT, signal.SIGINT])])
def test_a_signal_while_the_host_is_changed_ends_with_everything_put_back(site, mac, address, stops):
    # The device's read is answered late: the signal comes while the
    # neighbour entry is fixed to the device and its request has gone out.
    # Even a second one waits until the entry is put back.
    before = host_state(site)
    process = subprocess.Popen(site.app.command(lab.SONDAR_CLI, "get", mac, "--wait", "1"), stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    try:
        lab.wait_for(lambda: requests(site.sims[mac]) and mac.lower().replace("-", ":") in host_state(site)[2], 5,
                     "the request sent with the neighbour entry fixed")
        for stop in stops:
            process.send_signal(stop)
            time.sleep(0.1)
        output, errors = process.communicate(timeout=30)
    finally:
        process.kill()
    # The request under way is answered and reported as it is; nothing of the
    # host's change is left.
    assert (process.returncode, errors) == (0, "")
    assert output.startswith(f"mode     static\naddress  {address}\n")
    only(site, mac, [READ])
    assert host_state(site) == before


def test_an_address_that_several_devices_answered_from_is_refused(site):
    result = cli(site, "get", SHARED)
    assert result.returncode == 8
    assert result.stderr == (f"sondar-cli: Devices with the MAC addresses {MAC_A} and {MAC_B} all answered from "
                             f"{SHARED}: give the MAC address of the one you mean. Nothing was sent.\n")
    only(site, MAC_A, [])


def test_a_device_that_took_over_the_address_is_not_written(site):
    # While B's read is answered (1.5 s late), the neighbour entry fixed to B
    # comes to hold another MAC address.
    def take_over():
        lab.wait_for(lambda: requests(site.sims[MAC_B]), 10, "B's read")
        site.app.run("ip", "neigh", "replace", SHARED, "lladdr", MAC_D.replace("-", ":"), "nud", "permanent", "dev",
                     site.app_if)
    before = host_state(site)
    thread = threading.Thread(target=take_over)
    thread.start()
    result = cli(site, "set", MAC_B, "--static", "10.77.1.22/24")
    thread.join()
    assert result.returncode == 8, result.stderr
    assert result.stderr == (f"sondar-cli: The host's neighbour entry for {SHARED} holds {MAC_D}, not {MAC_B} of the "
                             "device found there (another device may have taken the address); nothing more was sent "
                             "to it.\n")
    only(site, MAC_B, [READ])
    assert host_state(site) == before


def test_a_new_address_in_use_is_refused_before_anything_is_sent(site):
    # Another device answered the discovery from it; a host that is no device
    # answers address resolution for it; it is the host's own.
    other = site.namespace("host")
    site.lan.attach(other, "10.77.1.30/24")
    for address, why in ((SHARED, f"is in use by {MAC_A}"), ("10.77.1.30", "is in use by "),
                         (APP, "is this computer's own")):
        result = cli(site, "set", MAC_D, "--static", address + "/24")
        assert result.returncode == 2, result.stderr
        assert result.stderr.startswith(f"sondar-cli: The address {address} {why}"), result.stderr
    only(site, MAC_D, [])


def apply(net, plan, prefix=(), extra=()):
    return subprocess.run(net.app.command(*prefix, lab.SONDAR_CLI, "apply", "-", "--wait", "1", "--verify-wait", "5",
                                          "--format", "json", *extra),
                          input=plan, capture_output=True, text=True, timeout=90)


PLAN = ("mac,mode,address,netmask,gateway\n"
        f"{MAC_A},static,10.77.1.50,255.255.255.0,10.77.1.1\n"
        f"{MAC_B},static,10.77.1.51,255.255.255.0,10.77.1.1\n"
        f"{MAC_F},static,10.77.1.52,255.255.255.0,10.77.1.1\n")


def test_apply_reaches_each_device_of_a_shared_or_foreign_address_by_its_mac(site):
    before = host_state(site)
    result = apply(site, PLAN)
    assert result.returncode == 0, result.stdout + result.stderr
    assert [(row["mac"], row["outcome"], row["ip_after"]) for row in json.loads(result.stdout)] == [
        (MAC_A, "verified", "10.77.1.50"), (MAC_B, "verified", "10.77.1.51"), (MAC_F, "verified", "10.77.1.52"),
        (MAC_D, "not-in-plan", DIRECT)]
    for mac, address in ((MAC_A, "10.77.1.50"), (MAC_B, "10.77.1.51"), (MAC_F, "10.77.1.52")):
        # (the last request: its settings read back at its new address)
        assert requests(site.sims[mac]) == [READ, write(0, address, "255.255.255.0", "10.77.1.1"), REBOOT, READ]
    assert requests(site.sims[MAC_D]) == []
    assert host_state(site) == before


def test_apply_without_the_right_to_change_the_host_sends_nothing_to_those_devices(site):
    before = host_state(site)
    opened = site.app.snmp_tcp()["ActiveOpens"]
    result = apply(site, PLAN, prefix=UNPRIVILEGED)
    assert result.returncode == 1
    rows = json.loads(result.stdout)
    assert [(row["mac"], row["outcome"]) for row in rows[:3]] == [
        (MAC_A, "unreachable"), (MAC_B, "unreachable"), (MAC_F, "unreachable")]
    assert all(row["detail"].endswith("Nothing was sent.") for row in rows[:3]), rows
    assert site.app.snmp_tcp()["ActiveOpens"] == opened
    assert all(requests(sim) == [] for sim in site.sims.values())
    assert host_state(site) == before


def test_apply_refuses_a_new_address_in_use_and_orders_a_move_into_an_address_being_left(site):
    # D's new address is shared by A and B, which stay; F takes D's address
    # once D has been verified at its new one.
    plan = ("mac,mode,address,netmask,gateway\n"
            f"{MAC_D},static,{SHARED},255.255.255.0,10.77.1.1\n")
    for extra in (["--dry-run"], []):
        result = apply(site, plan, extra=extra)
        assert result.returncode == 1
        assert json.loads(result.stdout)[0] == {
            "mac": MAC_D, "ip_before": DIRECT, "ip_after": DIRECT, "outcome": "address-in-use",
            "detail": f"Its new address {SHARED} is in use by {MAC_A}; nothing was sent to it.", "before": None,
            "after": None}
    chain = ("mac,mode,address,netmask,gateway\n"
             f"{MAC_F},static,{DIRECT},255.255.255.0,10.77.1.1\n"
             f"{MAC_D},static,10.77.1.21,255.255.255.0,10.77.1.1\n")
    result = apply(site, chain)
    assert result.returncode == 0, result.stdout + result.stderr
    assert [(row["mac"], row["outcome"], row["ip_after"]) for row in json.loads(result.stdout)[:2]] == [
        (MAC_F, "verified", DIRECT), (MAC_D, "verified", "10.77.1.21")]
    assert requests(site.sims[MAC_F])[1] == write(0, DIRECT, "255.255.255.0", "10.77.1.1")
    assert requests(site.sims[MAC_D])[1] == write(0, "10.77.1.21", "255.255.255.0", "10.77.1.1")


def test_apply_rejects_a_ring_of_moves_before_anything_is_sent(site):
    ring = ("mac,mode,address,netmask,gateway\n"
            f"{MAC_D},static,{FOREIGN},255.255.255.0,10.77.9.1\n"
            f"{MAC_F},static,{DIRECT},255.255.255.0,10.77.1.1\n")
    result = apply(site, ring)
    assert result.returncode == 2
    assert result.stderr == ("sondar-cli: line 2: the rows of lines 2, 3 each take the address another of them has "
                             "now; one of them must move elsewhere first.\n"
                             "sondar-cli: The plan is rejected; nothing was sent.\n")
    assert all(requests(sim) == [] for sim in site.sims.values())


def serve(net, prefix=()):
    """serve in the application's namespace, through `prefix` (capsh)."""
    popen = (lambda args, **pipes: net.app.popen(*prefix, lab.SONDAR_CLI, *args, **pipes)) if prefix else None
    served = serve_client.start(net.app, "--listen", f"{APP}:8023", "--wait", "1", popen=popen)
    net.track(served.process)
    return served


def test_serve_reaches_each_device_by_its_mac_and_leaves_the_host_as_it_was(site):
    before = host_state(site)
    served = serve(site)
    try:
        for mac, netmask in ((MAC_B, "255.255.0.0"), (MAC_F, "255.255.255.0")):
            reply = served.request("GET", f"/api/devices/{mac}/settings")
            assert (reply.status, reply.json()["netmask"]) == (200, netmask)
        change = {"mode": "static", "address": "10.77.1.50", "netmask": "255.255.255.0", "gateway": "10.77.1.1"}
        reply = served.request("PUT", f"/api/devices/{MAC_A}/settings", change)
        assert (reply.status, reply.json()["ip"]) == (200, SHARED)
        assert {mac: requests(sim) for mac, sim in site.sims.items()} == {
            MAC_D: [], MAC_A: [READ, write(0, "10.77.1.50", "255.255.255.0", "10.77.1.1"), REBOOT],
            MAC_B: [READ], MAC_F: [READ]}
        assert host_state(site) == before
        served.process.send_signal(signal.SIGTERM)
        assert served.process.wait(10) == 0
    finally:
        served.close()
    assert host_state(site) == before


def test_serve_without_the_right_to_change_the_host_sends_nothing_to_a_shared_device(site):
    before = host_state(site)
    served = serve(site, prefix=UNPRIVILEGED)
    try:
        reply = served.request("PUT", f"/api/devices/{MAC_B}/settings", {"mode": "dhcp"})
        assert (reply.status, reply.json()["status"]) == (409, 8)
        assert reply.json()["error"].endswith("Nothing was sent."), reply.json()
        only(site, MAC_B, [])
        assert served.request("GET", f"/api/devices/{MAC_D}/settings").status == 200
    finally:
        served.close()
    assert host_state(site) == before


@pytest.mark.parametrize("stops", [[signal.SIGTERM], [signal.SIGINT, signal.SIGINT]])
def test_serve_stopped_while_the_host_is_changed_ends_with_everything_put_back(site, stops):
    # B's read is answered 1.5 s late: the signal comes while the neighbour
    # entry is fixed to it for the write. Serve ends once the write (which
    # the interruption leaves undone) is over and the entry put back.
    before = host_state(site)
    served = serve(site)
    try:
        replies = []
        writer = threading.Thread(target=lambda: replies.append(
            served.request("PUT", f"/api/devices/{MAC_B}/settings", {"mode": "dhcp"})))
        writer.start()
        lab.wait_for(lambda: MAC_B.lower().replace("-", ":") in host_state(site)[2], 5, "the fixed neighbour entry")
        for stop in stops:
            served.process.send_signal(stop)
            time.sleep(0.1)
        served.process.wait(30)
        writer.join(10)
    finally:
        served.close()
    assert served.process.returncode == 0
    # Read, then nothing written: the interruption came first.
    assert (replies[0].status, replies[0].json()["status"]) == (503, 130)
    only(site, MAC_B, [READ])
    assert host_state(site) == before


@pytest.fixture
def pair(tmp_path):
    """Two devices at one address, A coming back from its restart with the
    settings it had (it drops those written), B with those written; and D at
    DIRECT, alone."""
    with lab.Lab() as net:
        net.lan = net.segment()
        net.app = net.namespace("app")
        net.app_if = net.lan.attach(net.app, APP + "/24")
        net.sims = {}
        restart = "ipmode=0 netmask=255.255.255.0 gateway=10.77.1.1 reboot-ms=100 down-ms=600"
        for ip, mac, extra in ((SHARED, MAC_A, "restart-keep=1"), (SHARED, MAC_B, "delay=200"), (DIRECT, MAC_D, "")):
            _, net.sims[mac] = net.device(net.lan, tmp_path, ip + "/24", mac, f"{restart} {extra}")
        yield net


def test_the_read_back_of_a_device_at_a_shared_address_reaches_that_device(pair):
    before = host_state(pair)
    plan = f"mac,mode,address,netmask,gateway\n{MAC_A},dhcp,,,\n{MAC_B},dhcp,,,\n"
    result = apply(pair, plan)
    assert result.returncode == 1, result.stdout + result.stderr
    rows = {row["mac"]: row for row in json.loads(result.stdout)}
    # A came back static: its own read-back says so, never B's.
    assert (rows[MAC_A]["outcome"], rows[MAC_A]["after"]["mode"]) == ("reverted", "static")
    assert (rows[MAC_B]["outcome"], rows[MAC_B]["after"]["mode"]) == ("verified", "dhcp")
    dhcp = write(1, SHARED, "255.255.255.0", "10.77.1.1")
    assert {mac: requests(sim) for mac, sim in pair.sims.items()} == {
        MAC_A: [READ, dhcp, REBOOT, READ], MAC_B: [READ, dhcp, REBOOT, READ], MAC_D: []}
    assert host_state(pair) == before


# Asks every 50 ms, by ARP, for the application's address from DIRECT: each
# request sets the host's neighbour entry for DIRECT to the asker's MAC.
ARP_TALKER = """
import socket, sys, time
interface, mac, ip, target = sys.argv[1:]
own = bytes.fromhex(mac.replace("-", ""))
frame = (b"\\xff" * 6 + own + b"\\x08\\x06" + bytes.fromhex("0001080006040001") + own + socket.inet_aton(ip)
         + b"\\x00" * 6 + socket.inet_aton(target))
s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW)
s.bind((interface, 0))
while True:
    s.send(frame)
    time.sleep(0.05)
"""


def test_a_silent_device_that_took_over_a_direct_devices_address_gets_nothing(pair, tmp_path):
    # It answers no discovery, but talks on the link all the time.
    silent_mac = "00-1A-2B-3C-4D-5E"
    silent = pair.namespace("dev")
    interface = pair.lan.attach(silent, DIRECT + "/24", silent_mac)
    silent_sim = lab.Devsim(pair, silent, tmp_path, [f"ip={DIRECT} mac={silent_mac} silent=1"])
    pair.track(silent.popen("/usr/bin/python3", "-c", ARP_TALKER, interface, silent_mac, DIRECT, APP))
    expected = (f"The host's neighbour entry for {DIRECT} holds {silent_mac}, not {MAC_D} of the device found there "
                "(another device may have taken the address); nothing more was sent to it.")
    got = cli(pair, "get", MAC_D)
    assert (got.returncode, got.stderr, got.stdout) == (8, f"sondar-cli: {expected}\n", "")
    applied = apply(pair, f"mac,mode,address,netmask,gateway\n{MAC_D},dhcp,,,\n")
    assert applied.returncode == 1
    row = json.loads(applied.stdout)[0]
    assert (row["outcome"], row["detail"], row["before"]) == ("unreachable", expected, None)
    assert requests(silent_sim) == [] and requests(pair.sims[MAC_D]) == []


def test_sigterm_while_a_slow_device_answers_ends_within_that_request(tmp_path):
    # The read of B (at a shared address: the neighbour entry is fixed for it)
    # is answered after 4.9 s; SIGTERM comes once it has gone out. The
    # process ends when that answer is in, with nothing more sent and the
    # host as it was.
    with lab.Lab() as net:
        lan = net.segment()
        net.app = net.namespace("app")
        lan.attach(net.app, APP + "/24")
        sims = {mac: net.device(lan, tmp_path, SHARED + "/24", mac, f"ipmode=0 {extra}")[1]
                for mac, extra in ((MAC_A, ""), (MAC_B, "rpc-delay=4900"))}
        before = host_state(net)
        process = subprocess.Popen(net.app.command(lab.SONDAR_CLI, "set", MAC_B, "--dhcp", "--wait", "1"),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            lab.wait_for(lambda: requests(sims[MAC_B]), 10, "B's read")
            signalled = time.monotonic()
            process.send_signal(signal.SIGTERM)
            _, errors = process.communicate(timeout=30)
            ended = time.monotonic() - signalled
        finally:
            process.kill()
        assert (process.returncode, errors) == (143, f"sondar-cli: The device {SHARED} was not written: "
                                                      "interrupted first.\n")
        # Bounded by the answer already awaited (4.9 s), not by further requests.
        assert ended < 4.9 + 2
        assert (requests(sims[MAC_A]), requests(sims[MAC_B])) == ([], [READ])
        assert host_state(net) == before
