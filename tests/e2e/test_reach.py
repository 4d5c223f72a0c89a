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
    assert all(sim.records("tcp") == [] for sim in site.sims.values())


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
