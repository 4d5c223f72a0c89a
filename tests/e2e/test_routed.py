"""End-to-end tests of devices behind a router, found by a unicast sweep of
address ranges (--target). The application's namespace and one device share
a segment with a router, which forwards to two remote subnets (bridges of
their own); each remote device has a namespace of its own with the Ethernet
MAC address it reports and a default route through the router. A capture on
the router's side of the segment counts every discovery request that went
through it."""

import json
import os
import subprocess

import pytest

import lab
from rpc_texts import READ, REBOOT, write

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="network namespaces need root")

APP, LOCAL, ROUTER = "10.88.0.1", "10.88.0.20", "10.88.0.254"
BLOCK, RANGE = "10.20.0.0/22", "10.30.0.10-10.30.0.99"
MAC_L = "00-1A-2B-3C-5E-00"
# Behind the router: two in the block, one in the range, one in the range's
# subnet but outside the range.
REMOTE = {
    "00-1A-2B-3C-5E-01": ("10.20.1.7", "10.20.0.1", 0),
    "00-1A-2B-3C-5E-02": ("10.20.3.200", "10.20.0.1", 0),
    "00-1A-2B-3C-5E-03": ("10.30.0.50", "10.30.0.1", 1),
}
MAC_OUT, OUTSIDE = "00-1A-2B-3C-5E-04", "10.30.0.150"
MAC_1 = "00-1A-2B-3C-5E-01"


def settings(ip, gateway, netmask="255.255.255.0"):
    return f"ipmode=0 address={ip} netmask={netmask} gateway={gateway}"


def asked_addresses():
    """Every address the block and the range ask: not the block's network
    and broadcast addresses."""
    block = [f"10.20.{third}.{fourth}" for third in range(4) for fourth in range(256)][1:-1]
    return set(block) | {f"10.30.0.{fourth}" for fourth in range(10, 100)}


@pytest.fixture
def site(tmp_path):
    with lab.Lab() as net:
        net.lan = net.segment()
        net.app = net.namespace("app")
        net.lan.attach(net.app, APP + "/24")
        net.router, router_if, net.remote = net.routers(net.lan, ROUTER + "/24", ["10.20.0.1/22", "10.30.0.1/24"])
        for subnet in ("10.20.0.0/22", "10.30.0.0/24"):
            net.app.run("ip", "route", "add", subnet, "via", ROUTER)
        net.sims = {}
        _, net.sims[MAC_L] = net.device(net.lan, tmp_path, LOCAL + "/24", MAC_L, settings(LOCAL, APP) + " desc=Local")
        for mac, (ip, gateway, segment) in REMOTE.items():
            prefix = "/22" if segment == 0 else "/24"
            netmask = "255.255.252.0" if segment == 0 else "255.255.255.0"
            _, net.sims[mac] = net.device(net.remote[segment], tmp_path, ip + prefix, mac,
                                          settings(ip, gateway, netmask) + " desc=Remote", gateway)
        _, net.sims[MAC_OUT] = net.device(net.remote[1], tmp_path, OUTSIDE + "/24", MAC_OUT,
                                          settings(OUTSIDE, "10.30.0.1"), "10.30.0.1")
        net.capture = net.capture(net.router, router_if, 23, tmp_path)
        yield net


def cli(net, *args, timeout=90):
    return subprocess.run(net.app.command(lab.SONDAR_CLI, *args), capture_output=True, timeout=timeout)


def requests_to(packets, ip):
    return [p for p in packets if p["dst"] == ip]


def test_find_sweeps_the_ranges_politely_and_lists_the_devices_behind_the_router_as_routed(site):
    result = cli(site, "find", "--target", BLOCK, "--target", RANGE, "--wait", "1", "--format", "csv")
    assert (result.returncode, result.stderr) == (0, b"")
    lines = result.stdout.decode().splitlines()
    assert lines[0] == "ip,mac,serial,version,versionText,description,local,configurable,reach"
    assert sorted(lines[1:]) == sorted(
        [f"{LOCAL},{MAC_L},0,131094,2.16,Local,{APP},true,direct"] +
        [f"{ip},{mac},0,131094,2.16,Remote,{APP},true,routed" for mac, (ip, _, _) in REMOTE.items()])
    # The broadcast reached the router too, once.
    packets = site.capture.packets()
    assert [p["dst"] for p in packets].count("255.255.255.255") == 1
    packets = [p for p in packets if p["dst"] != "255.255.255.255"]
    # Nothing outside the ranges was asked; every address of them was, at
    # most twice, and the devices that answered once.
    asked = [p["dst"] for p in packets]
    assert set(asked) == asked_addresses()
    assert max(asked.count(ip) for ip in set(asked)) == 2
    for mac, (ip, _, _) in REMOTE.items():
        assert len(requests_to(packets, ip)) == 1, ip
    assert {p["src"] for p in packets} == {APP}
    assert site.sims[MAC_OUT].records("udp") == []
    # No second with more than the default rate, 200 requests.
    times = sorted(p["t"] for p in packets)
    assert max(sum(1 for t in times[i:i + 202] if t < start + 1.0) for i, start in enumerate(times)) <= 200


def test_find_outputs_name_the_routed_reach_and_the_local_address_in_every_format(site):
    table = cli(site, "find", "--target", "10.30.0.50", "--no-broadcast", "--wait", "1")
    assert (table.returncode, table.stderr) == (0, b"")
    assert table.stdout.decode() == (
        "IP address       MAC address        Serial Number  Version  Local address    Reach    Description\n"
        f"10.30.0.50       00-1A-2B-3C-5E-03  00000000       2.16     {APP}        routed   Remote\n")
    as_json = cli(site, "find", "--target", "10.30.0.50", "--no-broadcast", "--wait", "1", "--format", "json")
    assert json.loads(as_json.stdout) == [
        {"ip": "10.30.0.50", "mac": "00-1A-2B-3C-5E-03", "serial": 0, "version": 131094, "versionText": "2.16",
         "description": "Remote", "local": APP, "configurable": True, "reach": "routed"}]
    # Without the broadcast, the device on the segment is not asked.
    assert site.sims[MAC_L].records("udp") == []


def test_a_sweep_over_the_limit_is_refused_before_anything_is_sent(site):
    before = site.app.snmp_udp()["OutDatagrams"]
    result = cli(site, "find", "--target", "10.20.0.0/19")
    assert (result.returncode, result.stdout) == (2, b"")
    assert result.stderr.decode() == ("sondar-cli: The targets hold 8190 addresses to ask; at most 4096 are asked in "
                                      "one run (65536 with --allow-large).\n")
    assert site.app.snmp_udp()["OutDatagrams"] == before
    assert site.capture.packets() == []
