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


MAC_2 = "00-1A-2B-3C-5E-02"
SWEEP_1 = ("--target", "10.20.1.0-10.20.1.15", "--no-broadcast", "--wait", "1")


def requests(sim, proto):
    records = sim.records(proto)
    return [bytes.fromhex(r["hex"]).decode() for r in records] if proto == "tcp" else records


def test_get_set_and_reboot_by_mac_reach_the_routed_device_and_ask_its_address_again_before_each_change(site):
    got = cli(site, "get", MAC_1, *SWEEP_1, "--format", "json")
    assert (got.returncode, got.stderr) == (0, b"")
    assert json.loads(got.stdout)["address"] == "10.20.1.7"
    assert requests(site.sims[MAC_1], "tcp") == [READ]
    # The sweep's one request: it answered at once.
    assert len(requests(site.sims[MAC_1], "udp")) == 1

    changed = cli(site, "set", MAC_1, "--static", "10.20.1.8/22", "--gateway", "10.20.0.1", *SWEEP_1)
    assert (changed.returncode, changed.stderr) == (0, b"")
    assert requests(site.sims[MAC_1], "tcp") == [READ, READ, write(0, "10.20.1.8", "255.255.252.0", "10.20.0.1"),
                                                 REBOOT]
    # The sweep's request, then one right before the write and one right
    # before the reboot, each to its address alone.
    udp = requests(site.sims[MAC_1], "udp")
    assert len(udp) == 1 + 3
    assert all(r["dst"].startswith("10.20.1.7:") for r in udp)

    rebooted = cli(site, "reboot", MAC_2, "--target", "10.20.3.192-10.20.3.207", "--no-broadcast", "--wait", "1")
    assert (rebooted.returncode, rebooted.stderr) == (0, b"")
    assert requests(site.sims[MAC_2], "tcp") == [REBOOT]
    assert len(requests(site.sims[MAC_2], "udp")) == 2


def test_a_device_whose_address_another_takes_before_the_write_is_not_written(site, tmp_path):
    taken, mac_y, mac_x = "10.20.2.9", "00-1A-2B-3C-5E-0A", "00-1A-2B-3C-5E-0B"
    _, first = site.device(site.remote[0], tmp_path, taken + "/22", mac_y,
                           settings(taken, "10.20.0.1", "255.255.252.0") + " rpc-delay=2500", "10.20.0.1")
    # The other device holds the address already, but does not answer for it
    # until it takes it over.
    other_ns = site.namespace("dev")
    other_if = site.remote[0].attach(other_ns, taken + "/22", mac_x)
    other_ns.run("ip", "link", "set", other_if, "arp", "off")
    other_ns.run("ip", "route", "add", "default", "via", "10.20.0.1", "dev", other_if, "onlink")
    other = lab.Devsim(site, other_ns, tmp_path, [f"ip={taken} mac={mac_x} {settings(taken, '10.20.0.1')}"])
    router_if = site.router.run("ip", "route", "get", taken).stdout.split(" dev ")[1].split()[0]

    process = subprocess.Popen(site.app.command(lab.SONDAR_CLI, "set", mac_y, "--dhcp", "--target", "10.20.2.0/28",
                                                "--no-broadcast", "--wait", "1"),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        lab.wait_for(lambda: requests(first, "tcp") == [READ], 10, "the read")
        # The router now reaches the other device at that address.
        site.router.run("ip", "neigh", "replace", taken, "lladdr", mac_x.replace("-", ":").lower(), "nud",
                        "permanent", "dev", router_if)
        other_ns.run("ip", "link", "set", other_if, "arp", "on")
        out, err = process.communicate(timeout=30)
    finally:
        process.kill()
    assert (process.returncode, out) == (8, "")
    assert err == (f"sondar-cli: Asked once more right before the change, {taken} (behind a router): {mac_x} "
                   f"answered within 0.5 s, not {mac_y} alone. Nothing more was sent to it.\n")
    assert requests(first, "tcp") == [READ]
    assert requests(other, "tcp") == []


def test_apply_commissions_devices_behind_the_router_verifies_them_and_asks_planned_addresses(site, tmp_path):
    macs = [f"00-1A-2B-3C-5E-2{n}" for n in range(1, 5)]
    for n, mac in enumerate(macs, 1):
        ip = f"10.20.1.1{n}"
        site.sims[mac] = site.device(site.remote[0], tmp_path, ip + "/22", mac,
                                     settings(ip, "10.20.0.1", "255.255.252.0") + " desc=Remote", "10.20.0.1")[1]
    # Outside the plan and outside the swept range, at the third device's
    # planned address: only the unicast request to that address finds it.
    blocker = "00-1A-2B-3C-5E-2F"
    _, blocking = site.device(site.remote[0], tmp_path, "10.20.2.13/22", blocker, settings("10.20.2.13", "10.20.0.1"),
                              "10.20.0.1")
    plan = tmp_path / "routed.csv"
    plan.write_text("mac,mode,address,netmask,gateway\n" + "".join(
        f"{mac},static,10.20.2.1{n},255.255.252.0,10.20.0.1\n" for n, mac in enumerate(macs, 1)))

    result = cli(site, "apply", plan, "--target", "10.20.1.0/24", "--no-broadcast", "--wait", "1",
                 "--verify-wait", "8", "--format", "json")
    assert (result.returncode, result.stderr) == (1, b"")
    rows = json.loads(result.stdout)
    assert [(row["mac"], row["outcome"]) for row in rows] == [
        (macs[0], "verified"), (macs[1], "verified"), (macs[2], "address-in-use"), (macs[3], "verified"),
        (MAC_1, "not-in-plan")]
    assert rows[2]["detail"].find(blocker) >= 0
    assert [r["dst"].split(":")[0] for r in blocking.records("udp")] == ["10.20.2.13"]
    assert requests(site.sims[macs[2]], "tcp") == []
    for n in (0, 1, 3):
        assert rows[n]["ip_after"] == f"10.20.2.1{n + 1}"
        assert requests(site.sims[macs[n]], "tcp") == [
            READ, write(0, f"10.20.2.1{n + 1}", "255.255.252.0", "10.20.0.1"), REBOOT, READ]

    again = cli(site, "apply", plan, "--target", "10.20.1.0/24", "--target", "10.20.2.0/24", "--no-broadcast",
                "--wait", "1", "--format", "json")
    assert [(row["mac"], row["outcome"]) for row in json.loads(again.stdout)][:4] == [
        (macs[0], "unchanged"), (macs[1], "unchanged"), (macs[2], "address-in-use"), (macs[3], "unchanged")]


def test_serve_lists_the_devices_behind_the_router_and_writes_one_through_the_api(site):
    import serve_client
    served = serve_client.start(site.app, "--listen", f"{APP}:8023", "--every", "2", "--wait", "1", "--target",
                                "10.20.1.0/28", "--target", "10.30.0.48-10.30.0.55", "--no-broadcast")
    site.track(served.process)
    try:
        found = []

        def both():
            found[:] = [d for d in served.request("GET", "/api/devices").json() if d["present"]]
            return len(found) == 2

        lab.wait_for(both, 20, "two devices listed")
        assert {(d["ip"], d["mac"], d["reach"], d["local"]) for d in found} == {
            ("10.20.1.7", MAC_1, "routed", APP), ("10.30.0.50", "00-1A-2B-3C-5E-03", "routed", APP)}
        change = {"mode": "static", "address": "10.20.1.9", "netmask": "255.255.252.0", "gateway": "10.20.0.1"}
        reply = served.request("PUT", f"/api/devices/{MAC_1}/settings", change)
        assert (reply.status, reply.json()["rebooted"]) == (200, True)
        assert requests(site.sims[MAC_1], "tcp") == [READ, write(0, "10.20.1.9", "255.255.252.0", "10.20.0.1"),
                                                     REBOOT]
        lab.wait_for(lambda: any(d["ip"] == "10.20.1.9" and d["present"] and d["reach"] == "routed"
                                 for d in served.request("GET", "/api/devices").json()), 15,
                     "the device at its new address")
    finally:
        served.close()


def test_a_targets_file_names_the_ranges_and_a_bad_one_is_refused_before_anything_is_sent(site, tmp_path):
    targets = tmp_path / "targets.txt"
    targets.write_text("# the plant's remote lines\n10.30.0.48-10.30.0.55\n\n  10.20.1.7   # the press\n")
    found = cli(site, "find", "--targets-file", targets, "--no-broadcast", "--wait", "1", "--format", "csv")
    assert (found.returncode, found.stderr) == (0, b"")
    assert sorted(line.split(",")[0] + " " + line.split(",")[-1] for line in found.stdout.decode().splitlines()[1:]) \
        == ["10.20.1.7 routed", "10.30.0.50 routed"]

    before = site.app.snmp_udp()["OutDatagrams"]
    targets.write_text("10.30.0.48-10.30.0.55\n10.20.1.7/22\n")
    bad = cli(site, "find", "--targets-file", targets)
    assert (bad.returncode, bad.stdout) == (2, b"")
    assert bad.stderr.decode() == ("sondar-cli: Line 2 of the targets file: The target '10.20.1.7/22' has bits set "
                                   "after its prefix; its block starts at 10.20.0.0.\n")
    missing = cli(site, "find", "--targets-file", tmp_path / "none.txt")
    assert (missing.returncode, missing.stderr.decode()) == (
        2, f"sondar-cli: The targets file '{tmp_path / 'none.txt'}' cannot be read: No such file or directory.\n")
    assert site.app.snmp_udp()["OutDatagrams"] == before


def test_on_a_terminal_the_sweep_shows_how_far_it_is(site):
    # script(1) gives the program a terminal; its output holds both streams.
    shown = site.app.run("script", "-qec", f"{lab.SONDAR_CLI} find --target 10.30.0.0/26 --no-broadcast --wait 0.5",
                         "/dev/null", timeout=60)
    assert shown.returncode == 0
    assert "sondar-cli: sweeping: " in shown.stdout
    assert "62 addresses asked, 1 device found" in shown.stdout
    assert "10.30.0.50 " in shown.stdout


def test_windows_console_build_finds_and_writes_a_routed_device_under_wine(site, tmp_path):
    session = lab.WineSession(site, site.app, tmp_path)
    try:
        found = session.run(lab.SONDAR_CLI_EXE, "find", *SWEEP_1, "--format", "csv")
        changed = session.run(lab.SONDAR_CLI_EXE, "set", MAC_1, "--static", "10.20.1.8/22", "--gateway", "10.20.0.1",
                              *SWEEP_1)
    finally:
        session.close()
    assert (found.returncode, found.stderr) == (0, "")
    assert found.stdout.splitlines()[1:] == [f"10.20.1.7,{MAC_1},0,131094,2.16,Remote,{APP},true,routed"]
    assert (changed.returncode, changed.stderr) == (0, "")
    assert requests(site.sims[MAC_1], "tcp") == [READ, write(0, "10.20.1.8", "255.255.252.0", "10.20.0.1"), REBOOT]
    # Each sweep's request, and one right before the write and the reboot.
    assert len(requests(site.sims[MAC_1], "udp")) == 1 + 1 + 2
