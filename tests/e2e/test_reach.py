"""End-to-end tests of each device's reach as sondar-cli's discovery finds
it. The application's namespace and the devices share one bridged segment;
each device has a namespace of its own whose Ethernet MAC address is the one
it reports, so that two devices can answer from one address and one from a
foreign subnet (by broadcast). Discovery answers carry fixed delays, so the
order of the devices is fixed."""

import json
import os
import signal
import subprocess
import threading
import time

import pytest

import lab
from rpc_texts import READ

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="network namespaces need root")

APP = "10.77.1.1"
DIRECT, SHARED, FOREIGN = "10.77.1.20", "10.77.1.100", "10.77.9.100"
MAC_D, MAC_A, MAC_F, MAC_B = "00-1A-2B-3C-4D-0D", "00-1A-2B-3C-4D-0A", "00-1A-2B-3C-4D-0F", "00-1A-2B-3C-4D-0B"
HEADING = "IP address       MAC address        Serial Number  Version  Local address    Reach    Description"


def settings(ip):
    return f"ipmode=0 address={ip} netmask=255.255.255.0 gateway={ip.rsplit('.', 1)[0]}.1"


# In the order they answer: a device alone at its address, the first of two
# at one address, a factory-new device in a foreign subnet, and the second
# at the shared address, which answers after every other.
DEVICES = [
    (DIRECT, MAC_D, "desc=Boiler", None),
    (SHARED, MAC_A, "desc=Pump%20A delay=200", None),
    (FOREIGN, MAC_F, "desc=Factory%20new broadcast=1 delay=400", "10.77.9.1"),
    (SHARED, MAC_B, "desc=Pump%20B delay=600", None),
]


@pytest.fixture
def site(tmp_path):
    with lab.Lab() as net:
        net.lan = net.segment()
        net.app = net.namespace("app")
        net.lan.attach(net.app, APP + "/24")
        net.sims = {}
        for ip, mac, extra, gateway in DEVICES:
            _, net.sims[mac] = net.device(net.lan, tmp_path, ip + "/24", mac, f"{settings(ip)} {extra}", gateway)
        yield net


def cli(net, *args, stdin=None):
    return subprocess.run(net.app.command(lab.SONDAR_CLI, *args), input=stdin, capture_output=True, timeout=60)


def test_find_marks_each_device_with_its_reach_and_names_the_macs_sharing_an_address(site):
    result = cli(site, "find", "--wait", "1.5")
    assert (result.returncode, result.stderr) == (0, b"")
    assert result.stdout.decode() == (
        f"{HEADING}\n"
        f"10.77.1.20       {MAC_D}  00000000       2.16     10.77.1.1        direct   Boiler\n"
        f"10.77.1.100      {MAC_A}  00000000       2.16     10.77.1.1        shared   Pump A\n"
        f"                 same address as {MAC_B}\n"
        f"10.77.9.100      {MAC_F}  00000000       2.16     10.77.1.1        foreign  Factory new\n"
        f"10.77.1.100      {MAC_B}  00000000       2.16     10.77.1.1        shared   Pump B\n"
        f"                 same address as {MAC_A}\n")


def test_find_gives_the_reach_in_json_and_csv(site):
    as_json = cli(site, "find", "--wait", "1.5", "--format", "json")
    assert as_json.stdout.decode() == "[\n" + ",\n".join(
        f'  {{"ip":"{ip}","mac":"{mac}","serial":0,"version":131094,"versionText":"2.16","description":"{text}",'
        f'"local":"{APP}","configurable":true,"reach":"{reach}"}}'
        for ip, mac, text, reach in ((DIRECT, MAC_D, "Boiler", "direct"), (SHARED, MAC_A, "Pump A", "shared"),
                                     (FOREIGN, MAC_F, "Factory new", "foreign"),
                                     (SHARED, MAC_B, "Pump B", "shared"))) + "\n]\n"
    as_csv = cli(site, "find", "--wait", "1.5", "--format", "csv")
    assert as_csv.stdout.decode() == (
        "ip,mac,serial,version,versionText,description,local,configurable,reach\r\n"
        f"10.77.1.20,{MAC_D},0,131094,2.16,Boiler,10.77.1.1,true,direct\r\n"
        f"10.77.1.100,{MAC_A},0,131094,2.16,Pump A,10.77.1.1,true,shared\r\n"
        f"10.77.9.100,{MAC_F},0,131094,2.16,Factory new,10.77.1.1,true,foreign\r\n"
        f"10.77.1.100,{MAC_B},0,131094,2.16,Pump B,10.77.1.1,true,shared\r\n")


def test_watch_shows_the_reach_known_when_a_device_is_printed(site):
    # The first device at the shared address is printed before the second
    # answers; the second names it.
    process = subprocess.Popen(site.app.command(lab.SONDAR_CLI, "find", "--watch"), stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    try:
        lines = [process.stdout.readline().rstrip("\n") for _ in range(6)]
        process.send_signal(signal.SIGINT)
        rest, errors = process.communicate(timeout=5)
    finally:
        process.kill()
    assert (process.returncode, rest, errors) == (0, "", "")
    assert lines[0] == HEADING
    assert [line.split()[:2] + line.split()[5:6] for line in lines[1:5]] == [
        [DIRECT, MAC_D, "direct"], [SHARED, MAC_A, "direct"], [FOREIGN, MAC_F, "foreign"], [SHARED, MAC_B, "shared"]]
    assert lines[5] == f"                 same address as {MAC_A}"


def test_get_listens_the_whole_window_before_it_reads(site):
    started = time.monotonic()
    result = cli(site, "get", MAC_D, "--wait", "2")
    assert time.monotonic() - started >= 2.0  # the device answered at once
    assert (result.returncode, result.stderr) == (0, b"")
    assert result.stdout.decode() == f"mode     static\naddress  {DIRECT}\nnetmask  255.255.255.0\ngateway  10.77.1.1\n"
    assert [bytes.fromhex(r["hex"]).decode() for r in site.sims[MAC_D].records("tcp")] == [READ]
    # The lab's device answered the connection with the MAC address it reports.
    neighbour = site.app.run("ip", "neigh", "show", DIRECT).stdout
    assert MAC_D.lower().replace("-", ":") in neighbour


def test_apply_knows_every_device_before_it_acts(site):
    # The second device at the shared address answers after every planned
    # device; the discovery still hears it, in every run.
    plan = ("mac,mode,address,netmask,gateway\r\n"
            f"{MAC_D},static,10.77.1.21,255.255.255.0,10.77.1.1\r\n"
            f"{MAC_A},static,10.77.1.101,255.255.255.0,10.77.1.1\r\n")
    result = cli(site, "apply", "-", "--dry-run", "--wait", "1.5", "--format", "json", stdin=plan.encode())
    assert result.stderr == b""
    assert [(row["mac"], row["ip_before"], row["outcome"]) for row in json.loads(result.stdout)] == [
        (MAC_D, DIRECT, "would-apply"), (MAC_A, SHARED, "would-apply"), (MAC_F, FOREIGN, "not-in-plan"),
        (MAC_B, SHARED, "not-in-plan")]
    # The dry run read the two planned devices, each by its MAC address; nothing else.
    assert {mac: [bytes.fromhex(r["hex"]).decode() for r in sim.records("tcp")] for mac, sim in site.sims.items()} == {
        MAC_D: [READ], MAC_A: [READ], MAC_F: [], MAC_B: []}


def test_a_namesake_behind_a_router_is_reached_through_it_and_not_found_by_the_discovery(site, tmp_path):
    behind = site.segment()
    site.router(site.lan, "10.77.1.254/24", behind, "10.77.5.1/24")
    site.app.run("ip", "route", "add", "10.77.5.0/24", "via", "10.77.1.254")
    _, namesake = site.device(behind, tmp_path, "10.77.5.100/24", MAC_A, settings("10.77.5.100"), "10.77.5.1")
    found = cli(site, "find", "--wait", "1", "--format", "csv")
    assert [line.split(",")[:2] for line in found.stdout.decode().splitlines()[1:]] == [
        [DIRECT, MAC_D], [SHARED, MAC_A], [FOREIGN, MAC_F], [SHARED, MAC_B]]
    got = cli(site, "get", "10.77.5.100", "--no-discovery", "--format", "json")
    assert (got.returncode, json.loads(got.stdout)["address"]) == (0, "10.77.5.100")
    assert [bytes.fromhex(r["hex"]).decode() for r in namesake.records("tcp")] == [READ]


# A device whose discovery answer is too short to carry its MAC address, and
# a configurable one, at one address. What the host's neighbour table holds
# for the address is pinned, so that the short answer could take either MAC
# address from it.
PAIR = "10.77.1.100"
MAC_FULL, MAC_SHORT = "00-1A-2B-3C-4D-1A", "00-1A-2B-3C-4D-1B"
UNKNOWN = "00-00-00-00-00-00"
SHORT = "length=15 serial=5"


@pytest.fixture(params=[(True, MAC_FULL), (True, MAC_SHORT), (False, MAC_FULL), (False, MAC_SHORT)],
                ids=["short-first-table-full", "short-first-table-short", "full-first-table-full",
                     "full-first-table-short"])
def pair(request, tmp_path):
    short_first, neighbour = request.param
    with lab.Lab() as net:
        lan = net.segment()
        net.app = net.namespace("app")
        app_if = lan.attach(net.app, APP + "/24")
        net.short_first, net.neighbour = short_first, neighbour
        net.full = net.device(lan, tmp_path, PAIR + "/24", MAC_FULL,
                              f"{settings(PAIR)} desc=Pump delay={300 if short_first else 0}")[1]
        net.short = net.device(lan, tmp_path, PAIR + "/24", MAC_SHORT,
                               f"{SHORT} delay={0 if short_first else 300}")[1]
        net.app.run("ip", "neigh", "replace", PAIR, "lladdr", neighbour.replace("-", ":").lower(), "nud",
                    "permanent", "dev", app_if)
        yield net


def test_a_short_answer_never_takes_the_mac_of_a_device_at_its_address(pair):
    result = cli(pair, "find", "--wait", "1", "--format", "json")
    assert (result.returncode, result.stderr) == (0, b"")
    full = {"ip": PAIR, "mac": MAC_FULL, "serial": 0, "version": 131094, "versionText": "2.16",
            "description": "Pump", "local": APP, "configurable": True, "reach": "shared"}
    short = {"ip": PAIR, "mac": UNKNOWN, "serial": 5, "version": 0, "versionText": "0.0", "description": "",
             "local": APP, "configurable": False, "reach": "shared"}
    assert json.loads(result.stdout) == ([short, full] if pair.short_first else [full, short])

    table = cli(pair, "find", "--wait", "1").stdout.decode().splitlines()
    rows = {line.split()[1]: (line.split()[5], following) for line, following in zip(table[1:], table[2:] + [""])
            if not line.startswith(" ")}
    assert rows == {MAC_FULL: ("shared", f"                 same address as {UNKNOWN}"),
                    UNKNOWN: ("shared", f"                 same address as {MAC_FULL}")}

    # The configurable one is reached by its MAC address, whatever the table
    # held, and the table holds that again afterwards.
    neighbour = pair.app.run("ip", "neigh", "show", PAIR).stdout
    got = cli(pair, "get", MAC_FULL, "--wait", "1", "--format", "json")
    assert (got.returncode, got.stderr) == (0, b"")
    assert json.loads(got.stdout)["address"] == PAIR
    assert [bytes.fromhex(r["hex"]).decode() for r in pair.full.records("tcp")] == [READ]
    assert pair.short.records("tcp") == []
    assert pair.app.run("ip", "neigh", "show", PAIR).stdout == neighbour


@pytest.mark.parametrize("pair", [(True, MAC_FULL), (True, MAC_SHORT)], ids=["table-full", "table-short"],
                         indirect=True)
def test_watch_prints_a_short_answer_again_once_its_mac_proves_to_be_another_devices(pair):
    process = subprocess.Popen(pair.app.command(lab.SONDAR_CLI, "find", "--watch", "--format", "json"),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    # A line that never comes ends the wait, and the test, instead of hanging.
    deadline = threading.Timer(10, process.kill)
    deadline.start()
    try:
        lines = [json.loads(process.stdout.readline() or "null") for _ in range(3)]
        process.send_signal(signal.SIGINT)
        rest, errors = process.communicate(timeout=5)
    finally:
        deadline.cancel()
        process.kill()
    assert (process.returncode, rest, errors) == (0, "", "")
    # Alone at its address at first, it is printed with what the table held;
    # the full answer shows the address shared.
    assert [line and (line["mac"], line["serial"], line["reach"]) for line in lines] == [
        (pair.neighbour, 5, "direct"), (UNKNOWN, 5, "shared"), (MAC_FULL, 0, "shared")]


def test_watch_every_never_shows_a_short_answer_under_a_mac_it_loses(pair):
    process = subprocess.Popen(pair.app.command(lab.SONDAR_CLI, "find", "--watch", "--every", "1", "--format",
                                                "json"), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        time.sleep(3.5)  # three rounds
        process.send_signal(signal.SIGINT)
        out, errors = process.communicate(timeout=5)
    finally:
        process.kill()
    assert (process.returncode, errors) == (0, "")
    events = [json.loads(line) for line in out.splitlines()]
    # Each with the reach known when it was printed: a full answer that came
    # first was alone at its address then.
    expected = ([("appeared", UNKNOWN, 5, "shared"), ("appeared", MAC_FULL, 0, "shared")] if pair.short_first
                else [("appeared", MAC_FULL, 0, "direct"), ("appeared", UNKNOWN, 5, "shared")])
    assert [(e["event"], e["mac"], e["serial"], e["reach"]) for e in events] == expected
