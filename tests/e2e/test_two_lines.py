"""End-to-end tests of a host with the same subnet on two interfaces: two
production lines with the same addressing (one device at one address on
each), or two adapters on one segment. Every exchange with a device leaves
from the local address that heard it and by that address's interface, whatever
route the host prefers, so get, set, reboot and apply of a device by its MAC
address reach exactly that device. Each device has a namespace of its own with
the Ethernet MAC address it reports."""

import json
import os
import subprocess

import pytest

import lab
from rpc_texts import READ, REBOOT, write

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="network namespaces need root")

LOCAL1, LOCAL2, SHARED = "10.77.1.1", "10.77.1.2", "10.77.1.100"
MAC_A, MAC_B = "00-1A-2B-3C-4D-0A", "00-1A-2B-3C-4D-0B"
# The two devices report different netmasks, so that what `get` prints tells
# which one answered.
NETMASK = {MAC_A: "255.255.255.0", MAC_B: "255.255.0.0"}
NEW = "10.77.1.60"


@pytest.fixture(params=["two-lines", "one-segment"])
def host(request, tmp_path):
    """The application's namespace with LOCAL1 on interface if1 and LOCAL2 on
    if2, both /24: on two segments (A on the first, B on the second) or on one
    segment with both devices."""
    with lab.Lab() as net:
        net.layout = request.param
        first = net.segment()
        second = net.segment() if net.layout == "two-lines" else first
        net.app = net.namespace("app")
        if net.layout == "one-segment":
            # As a host with two adapters on one segment must be set up: each
            # adapter answers address resolution only for its own address, so
            # that a device's answers come back by the adapter they were sent to.
            net.app.run("sysctl", "-qw", "net.ipv4.conf.all.arp_ignore=1", "net.ipv4.conf.all.arp_announce=2")
        net.if1 = first.attach(net.app, LOCAL1 + "/24")
        net.if2 = second.attach(net.app, LOCAL2 + "/24")
        net.sims = {}
        for segment, mac in ((first, MAC_A), (second, MAC_B)):
            _, net.sims[mac] = net.device(segment, tmp_path, SHARED + "/24", mac,
                                          f"ipmode=0 netmask={NETMASK[mac]} gateway=10.77.1.254")
        yield net


def prefer(net, interface):
    """A host route that makes the routing send to SHARED by `interface`."""
    net.app.run("ip", "route", "add", SHARED + "/32", "dev", interface)


def cli(net, *args, plan=None):
    return subprocess.run(net.app.command(lab.SONDAR_CLI, *args, "--wait", "1"), input=plan, capture_output=True,
                          text=True, timeout=60)


def exchanges(net):
    """Each device's JSON-RPC requests, with the address each came from."""
    return {mac: [(bytes.fromhex(r["hex"]).decode(), r["src"].split(":")[0]) for r in sim.records("tcp")]
            for mac, sim in net.sims.items()}


def heard_by(net):
    """The local address that heard each device, as `find` lists it."""
    found = json.loads(cli(net, "find", "--format", "json").stdout)
    return {row["mac"]: row["local"] for row in found}


@pytest.mark.parametrize("preferred", [None, "if1", "if2"])
@pytest.mark.parametrize("mac", [MAC_A, MAC_B])
def test_each_command_reaches_the_device_it_names_by_the_address_that_heard_it(host, mac, preferred):
    if preferred:
        prefer(host, getattr(host, preferred))
    local = heard_by(host)[mac]
    if host.layout == "two-lines":
        assert local == (LOCAL1 if mac == MAC_A else LOCAL2)
    plan = f"mac,mode,address,netmask,gateway\n{mac},static,{NEW},255.255.255.0,10.77.1.254\n"
    got = cli(host, "get", mac)
    changed = cli(host, "set", mac, "--static", NEW + "/24", "--gateway", "10.77.1.254", "--no-reboot")
    applied = cli(host, "apply", "-", "--no-reboot", "--format", "json", plan=plan)
    rebooted = cli(host, "reboot", mac)
    assert [(r.returncode, r.stderr) for r in (got, changed, applied, rebooted)] == [(0, "")] * 4
    assert f"netmask  {NETMASK[mac]}\n" in got.stdout
    assert changed.stdout.startswith(f"Settings written to {SHARED}; not rebooted.\n")
    assert [row["outcome"] for row in json.loads(applied.stdout) if row["mac"] == mac] == ["applied"]
    written = write(0, NEW, "255.255.255.0", "10.77.1.254")
    sent = [READ, READ, written, READ, written, REBOOT]
    assert exchanges(host) == {m: [(request, local) for request in sent] if m == mac else [] for m in host.sims}


@pytest.mark.parametrize("local", [LOCAL1, LOCAL2])
def test_local_chooses_the_address_every_exchange_leaves_from(host, local):
    # The routing prefers the other interface; --local still holds.
    prefer(host, host.if2 if local == LOCAL1 else host.if1)
    reachable = {MAC_A, MAC_B} if host.layout == "one-segment" else {MAC_A if local == LOCAL1 else MAC_B}
    for mac in (MAC_A, MAC_B):
        result = cli(host, "get", mac, "--local", local)
        if mac in reachable:
            assert (result.returncode, result.stderr) == (0, ""), mac
            assert f"netmask  {NETMASK[mac]}\n" in result.stdout
        else:
            # Not heard by that address: nothing is sent by the other one.
            assert result.returncode == 6, result.stderr
    assert exchanges(host) == {mac: [(READ, local)] if mac in reachable else [] for mac in host.sims}
