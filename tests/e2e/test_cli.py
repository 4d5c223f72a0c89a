"""End-to-end tests of sondar-cli: the native Linux program, and the Windows
console build under wine, in an application namespace linked by veth pairs
to two device namespaces where devsim plays the devices and records every
byte it receives. Discovery answers carry fixed delays where the order of
the devices matters."""

import csv
import io
import json
import os
import re
import signal
import subprocess
import time

import pytest

import lab
from rpc_texts import READ, REBOOT, read_answer, write

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="network namespaces need root")

APP1, DEV1 = "10.77.1.1", "10.77.1.2"
APP2, DEV2 = "10.77.2.1", "10.77.2.2"
MAC1, MAC2 = "00-1A-2B-3C-4D-01", "00-1A-2B-3C-4D-02"


# 63 bytes, the most a description holds: Latin letters, every byte from 0x80
# to 0x9F (cp1252 leaves five of them undefined), an ESC and more high bytes.
DESCRIPTION = b"Caf\xe9 " + bytes(range(0x80, 0xA0)) + b"\x1b" + bytes(range(0xE0, 0xF9))
assert len(DESCRIPTION) == 63


# The tests marked so (and a few cases of others) run every Linux build of
# sondar-cli: natively, and the ARM builds under qemu-user. They are a
# representative few, for the suite's time: finding, reading, writing,
# signals and every exit status. qemu-user
# does not carry neighbour-table netlink requests, so whatever reads or writes
# the neighbour table is tested natively only; every exchange after a
# discovery is checked against it, so the ARM builds read, write and reboot
# with --no-discovery (see by_address).
every_linux_build = pytest.mark.parametrize("net", list(lab.SONDAR_CLI_BUILDS), indirect=True)


def by_address(net):
    """How a test that reads, writes or reboots names the device: the native
    build finds it first; an emulated build reaches the address as given."""
    return [] if net.build == "x86-64" else ["--no-discovery"]


def percent(data):
    return "".join(f"%{b:02X}" for b in data)


def decoded(data, codec):
    """Windows' reading of 8-bit text: a byte the code page leaves undefined keeps its value."""
    return "".join(bytes([b]).decode(codec, errors="ignore") or chr(b) for b in data)


def escaped(text):
    """How the table and CSV show text from a device: control characters as \\xNN."""
    return "".join("\\\\" if c == "\\" else f"\\x{ord(c):02x}" if ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F else c
                   for c in text)


@pytest.fixture
def net(request):
    """The application namespace, linked to device namespace dev1 (10.77.1.0/24,
    its Ethernet MAC address MAC1) and dev2 (10.77.2.0/24, MAC2); the x86-64
    sondar-cli unless parametrized with another build."""
    with lab.Lab() as network:
        network.build = getattr(request, "param", "x86-64")
        network.cli = lab.sondar_cli_command(network.build)
        network.app = network.namespace("app")
        network.dev1 = network.namespace("d1")
        network.dev2 = network.namespace("d2")
        _, network.dev1_if = network.link(network.app, APP1 + "/24", network.dev1, DEV1 + "/24", MAC1)
        _, network.dev2_if = network.link(network.app, APP2 + "/24", network.dev2, DEV2 + "/24", MAC2)
        yield network


def cli(net, *args, timeout=60, prefix=()):
    """sondar-cli run to its end in the application namespace; output as bytes.
    get, set and reboot listen 1 s for the discovery (the devices here answer
    at once) unless the test gives --wait or --no-discovery."""
    if args and args[0] in ("get", "set", "reboot") and not {"--wait", "--no-discovery"} & set(args):
        args = (*args, "--wait", "1")
    return subprocess.run(net.app.command(*prefix, *net.cli, *args), capture_output=True, timeout=timeout)


def requests(sim, device=None):
    """The JSON-RPC requests a devsim received, as text, in order."""
    return [bytes.fromhex(r["hex"]).decode() for r in sim.records("tcp") if device in (None, r["device"])]


def requests_from_app(sim):
    """The discovery datagrams a devsim received from the application."""
    return [r for r in sim.records("udp") if r["src"].split(":")[0] in (APP1, APP2)]


def settings_device(ip=DEV1, mac=MAC1, extra=""):
    return f"ip={ip} mac={mac} ipmode=0 address={ip} netmask=255.255.255.0 gateway={ip.rsplit('.', 1)[0]}.1 {extra}"


class TestFind:
    @pytest.fixture
    def devices(self, net, tmp_path):
        """DEV1 answers at once and twice; DEV2 by broadcast 300 ms later; then
        10.77.1.3 with DEV2's MAC address, a duplicate."""
        net.dev1.add_address("10.77.1.3/24", net.dev1_if)
        sim1 = lab.Devsim(net, net.dev1, tmp_path, [
            f"ip={DEV1} mac={MAC1} serial=42 format=1 version=0x20016 repeat=2 desc={percent(DESCRIPTION)}",
            f"ip=10.77.1.3 mac={MAC2} delay=600"])
        sim2 = lab.Devsim(net, net.dev2, tmp_path, [
            f"ip={DEV2} mac={MAC2} format=0 version=0x20015 broadcast=1 delay=300 desc=Valve%2C%20%22B%22"])
        return sim1, sim2

    @every_linux_build
    def test_table(self, net, devices):
        result = cli(net, "find", "--wait", "1.5")
        assert (result.returncode, result.stderr) == (0, b"")
        assert result.stdout.decode() == (
            "IP address       MAC address        Serial Number  Version  Local address    Reach    Description\n"
            f"10.77.1.2        {MAC1}  0000002A       2.16     10.77.1.1        direct   "
            f"{escaped(decoded(DESCRIPTION, 'cp1252'))}\n"
            '10.77.2.2        00-1A-2B-3C-4D-02  00000000       131093   10.77.2.1        direct   Valve, "B"\n')
        assert b"\x1b" not in result.stdout
        # One request from each local address, from port 23 to the broadcast address.
        for sim, app in zip(devices, (APP1, APP2)):
            assert [(r["src"], r["dst"], r["hex"]) for r in requests_from_app(sim)] == [
                (f"{app}:23", "255.255.255.255:23", "ff0402fb")]

    @pytest.mark.parametrize("codepage, codec", [(None, "cp1252"), ("1251", "cp1251"), ("437", "cp437")])
    def test_json(self, net, devices, codepage, codec):
        result = cli(net, "find", "--wait", "1.5", "--format", "json", *(["--codepage", codepage] if codepage else []))
        assert (result.returncode, result.stderr) == (0, b"")
        assert json.loads(result.stdout.decode("utf-8")) == [
            {"ip": DEV1, "mac": MAC1, "serial": 42, "version": 0x20016, "versionText": "2.16",
             "description": decoded(DESCRIPTION, codec), "local": APP1, "configurable": True, "reach": "direct"},
            {"ip": DEV2, "mac": MAC2, "serial": 0, "version": 0x20015, "versionText": "131093",
             "description": 'Valve, "B"', "local": APP2, "configurable": False, "reach": "direct"},
        ]

    def test_csv(self, net, devices):
        result = cli(net, "find", "--wait", "1.5", "--format", "csv")
        assert (result.returncode, result.stderr) == (0, b"")
        text = result.stdout.decode("utf-8")
        assert text == ("ip,mac,serial,version,versionText,description,local,configurable,reach\r\n"
                        f"10.77.1.2,{MAC1},42,131094,2.16,{escaped(decoded(DESCRIPTION, 'cp1252'))},10.77.1.1,true,"
                        "direct\r\n"
                        '10.77.2.2,00-1A-2B-3C-4D-02,0,131093,131093,"Valve, ""B""",10.77.2.1,false,direct\r\n')
        rows = list(csv.reader(io.StringIO(text, newline="")))
        assert rows[2][5] == 'Valve, "B"'

    def test_local_restricts_the_discovery_to_the_given_address(self, net, devices):
        result = cli(net, "find", "--wait", "1", "--local", APP2, "--format", "csv")
        assert result.returncode == 0
        assert [line.split(",")[0] for line in result.stdout.decode().splitlines()[1:]] == [DEV2]
        assert requests_from_app(devices[0]) == []


def test_find_without_devices_prints_the_heading_only(net):
    result = cli(net, "find", "--wait", "0.5")
    assert (result.returncode, result.stderr) == (0, b"")
    assert result.stdout.decode().splitlines() == [
        "IP address       MAC address        Serial Number  Version  Local address    Reach    Description"]
    assert cli(net, "find", "--wait", "0.5", "--format", "json").stdout == b"[]\n"


def test_a_short_answer_takes_the_mac_address_from_the_neighbour_table(net, tmp_path):
    lab.Devsim(net, net.dev1, tmp_path, [f"ip={DEV1} length=15"])
    result = cli(net, "find", "--wait", "1", "--format", "json")
    mac = net.dev1.run("cat", f"/sys/class/net/{net.dev1_if}/address").stdout.strip().upper().replace(":", "-")
    assert [(d["ip"], d["mac"], d["version"]) for d in json.loads(result.stdout)] == [(DEV1, mac, 0)]


@pytest.mark.parametrize("net, stop", [("x86-64", signal.SIGINT), ("x86-64", signal.SIGTERM),
                                       ("arm64", signal.SIGINT), ("armhf", signal.SIGTERM)], indirect=["net"])
def test_watch_prints_each_device_as_it_answers_until_interrupted(net, tmp_path, stop):
    lab.Devsim(net, net.dev1, tmp_path, [f"ip={DEV1} mac={MAC1} repeat=2"])
    lab.Devsim(net, net.dev2, tmp_path, [f"ip={DEV2} mac={MAC2} delay=1500"])
    process = subprocess.Popen(net.app.command(*net.cli, "find", "--watch", "--format", "json"),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        first = json.loads(process.stdout.readline())
        seen_first = time.monotonic()
        second = json.loads(process.stdout.readline())
        assert time.monotonic() - seen_first > 1.0  # printed when it came, not at the end
        assert (first["ip"], second["ip"]) == (DEV1, DEV2)
        time.sleep(0.5)  # nothing more to come; still listening
        assert process.poll() is None
        process.send_signal(stop)
        rest, errors = process.communicate(timeout=5)
    finally:
        process.kill()
    assert (process.returncode, rest, errors) == (0, b"", b"")


def test_watch_every_tells_each_device_that_appears_is_gone_or_is_back(net, tmp_path):
    lab.Devsim(net, net.dev1, tmp_path, [f"ip={DEV1} mac={MAC1}"])
    sim2 = lab.Devsim(net, net.dev2, tmp_path, [f"ip={DEV2} mac={MAC2}"])
    process = subprocess.Popen(net.app.command(*net.cli, "find", "--watch", "--every", "0.4", "--format", "json"),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        def event():
            found = json.loads(process.stdout.readline())
            return found["event"], found["ip"], found["mac"]
        assert sorted([event(), event()]) == [("appeared", DEV1, MAC1), ("appeared", DEV2, MAC2)]
        sim2.process.terminate()  # unplugged
        unplugged = time.monotonic()
        assert event() == ("gone", DEV2, MAC2)
        assert time.monotonic() - unplugged > 3 * 0.4 - 0.4  # three requests missed
        (tmp_path / "again").mkdir()
        lab.Devsim(net, net.dev2, tmp_path / "again", [f"ip={DEV2} mac={MAC2}"])  # plugged in again
        assert event() == ("appeared", DEV2, MAC2)
        process.send_signal(signal.SIGINT)
        rest, errors = process.communicate(timeout=5)
    finally:
        process.kill()
    assert (process.returncode, rest, errors) == (0, b"", b"")


class TestSettings:
    @every_linux_build
    def test_get_by_mac_address_or_ip_address_as_table_or_json(self, net, tmp_path):
        sim = lab.Devsim(net, net.dev1, tmp_path, [settings_device()])
        native = net.build == "x86-64"
        table = cli(net, "get", *([MAC1.lower().replace("-", ":")] if native else [DEV1, "--no-discovery"]))
        assert (table.returncode, table.stderr) == (0, b"")
        assert table.stdout.decode() == (
            "mode     static\naddress  10.77.1.2\nnetmask  255.255.255.0\ngateway  10.77.1.1\n")
        as_json = cli(net, "get", DEV1, "--format", "json", *by_address(net))
        assert json.loads(as_json.stdout) == {"ip": DEV1, "mac": MAC1 if native else None, "mode": "static",
                                              "address": DEV1, "netmask": "255.255.255.0", "gateway": "10.77.1.1"}
        assert requests(sim) == [READ, READ]

    def test_get_of_several_devices_prints_them_in_the_order_given(self, net, tmp_path):
        sim1 = lab.Devsim(net, net.dev1, tmp_path, [settings_device()])
        sim2 = lab.Devsim(net, net.dev2, tmp_path, [settings_device(DEV2, MAC2, "ipmode=1 delay=300")])
        # DEV1 answers the discovery first; the output follows the command line.
        given = [DEV2, MAC1.lower().replace("-", ":"), "--wait", "1"]
        table = cli(net, "get", *given)
        assert (table.returncode, table.stderr) == (0, b"")
        assert table.stdout.decode() == (
            "IP address       MAC address        Mode    Address          Netmask          Gateway\n"
            f"10.77.2.2        {MAC2}  dhcp    10.77.2.2        255.255.255.0    10.77.2.1\n"
            f"10.77.1.2        {MAC1}  static  10.77.1.2        255.255.255.0    10.77.1.1\n")
        as_json = cli(net, "get", *given, "--format", "json")
        assert (as_json.returncode, as_json.stderr) == (0, b"")
        assert json.loads(as_json.stdout) == [
            {"ip": DEV2, "mac": MAC2, "mode": "dhcp", "address": DEV2, "netmask": "255.255.255.0",
             "gateway": "10.77.2.1"},
            {"ip": DEV1, "mac": MAC1, "mode": "static", "address": DEV1, "netmask": "255.255.255.0",
             "gateway": "10.77.1.1"}]
        as_csv = cli(net, "get", *given, "--format", "csv")
        assert (as_csv.returncode, as_csv.stderr) == (0, b"")
        assert as_csv.stdout.decode() == ("ip,mac,mode,address,netmask,gateway\r\n"
                                          f"10.77.2.2,{MAC2},dhcp,10.77.2.2,255.255.255.0,10.77.2.1\r\n"
                                          f"10.77.1.2,{MAC1},static,10.77.1.2,255.255.255.0,10.77.1.1\r\n")
        # One config.get per run, and nothing else.
        assert requests(sim1) == [READ] * 3 and requests(sim2) == [READ] * 3

    def test_devices_that_cannot_be_read_are_told_in_order_and_the_others_printed(self, net, tmp_path):
        sim1 = lab.Devsim(net, net.dev1, tmp_path, [settings_device(extra="get-raw=garbage%0A")])
        sim2 = lab.Devsim(net, net.dev2, tmp_path, [settings_device(DEV2, MAC2)])
        missing = "00-1A-2B-3C-4D-99"
        result = cli(net, "get", DEV1, missing, MAC2, "--wait", "0.5")
        # The status is the first failure's in the output's order, not the
        # one known first (the missing device, before any read).
        assert result.returncode == 5
        assert result.stderr.decode() == (
            "sondar-cli: The device 10.77.1.2 did not answer config.get with readable settings.\n"
            f"sondar-cli: No device with MAC address {missing} answered the discovery within 0.5 s.\n")
        assert result.stdout.decode() == (
            "IP address       MAC address        Mode    Address          Netmask          Gateway\n"
            f"10.77.2.2        {MAC2}  static  10.77.2.2        255.255.255.0    10.77.2.1\n")
        assert requests(sim1) == [READ] and requests(sim2) == [READ]
        only_missing = cli(net, "get", missing, DEV2, "--wait", "0.5", "--format", "json")
        assert only_missing.returncode == 6
        assert only_missing.stderr.decode() == (
            f"sondar-cli: No device with MAC address {missing} answered the discovery within 0.5 s.\n")
        assert [device["ip"] for device in json.loads(only_missing.stdout)] == [DEV2]

    def test_get_without_discovery_sends_no_datagram(self, net, tmp_path):
        sim = lab.Devsim(net, net.dev1, tmp_path, [settings_device(extra="ipmode=1 answer=quoted")])
        result = cli(net, "get", DEV1, "--no-discovery", "--format", "json")
        assert json.loads(result.stdout) == {"ip": DEV1, "mac": None, "mode": "dhcp", "address": DEV1,
                                             "netmask": "255.255.255.0", "gateway": "10.77.1.1"}
        assert requests_from_app(sim) == []
        assert requests(sim) == [READ]

    @pytest.mark.parametrize("options, written, rebooted, changes", [
        (["--dhcp"], write(1, DEV1, "255.255.255.0", "10.77.1.1"), True, "mode     static -> dhcp\n"),
        (["--static", "10.77.1.50/24"], write(0, "10.77.1.50", "255.255.255.0", "10.77.1.1"), True,
         "address  10.77.1.2 -> 10.77.1.50\n"),
        (["--static", "10.77.1.60", "--gateway", "10.77.1.254", "--no-reboot"],
         write(0, "10.77.1.60", "255.255.255.0", "10.77.1.254"), False,
         "address  10.77.1.2 -> 10.77.1.60\ngateway  10.77.1.1 -> 10.77.1.254\n"),
        (["--static", "10.77.200.70", "--netmask", "255.255.0.0"],
         write(0, "10.77.200.70", "255.255.0.0", "10.77.1.1"), True,
         "address  10.77.1.2 -> 10.77.200.70\nnetmask  255.255.255.0 -> 255.255.0.0\n"),
        (["--static", "10.77.1.80/25", "--gateway", "0.0.0.0"], write(0, "10.77.1.80", "255.255.255.128", "0.0.0.0"),
         True, "address  10.77.1.2 -> 10.77.1.80\nnetmask  255.255.255.0 -> 255.255.255.128\n"
               "gateway  10.77.1.1 -> 0.0.0.0\n"),
        (["--static", DEV1, "--no-reboot"], write(0, DEV1, "255.255.255.0", "10.77.1.1"), False,
         "no value changed\n"),
    ])
    def test_set_fills_what_is_not_given_from_the_device(self, net, tmp_path, options, written, rebooted, changes):
        sim = lab.Devsim(net, net.dev1, tmp_path, [settings_device()])
        result = cli(net, "set", MAC1, *options)
        assert (result.returncode, result.stderr) == (0, b"")
        assert requests(sim) == [READ, written] + ([REBOOT] if rebooted else [])
        assert result.stdout.decode() == f"Settings written to {DEV1}; " + (
            "it reboots.\n" if rebooted else "not rebooted.\n") + changes

    @pytest.mark.parametrize("discovery", [True, False], ids=["found", "no-discovery"])
    def test_set_as_json_tells_the_settings_before_and_after(self, net, tmp_path, discovery):
        sim = lab.Devsim(net, net.dev1, tmp_path, [settings_device()])
        result = cli(net, "set", DEV1, "--static", "10.77.1.50/16", "--no-reboot", "--format", "json",
                     *([] if discovery else ["--no-discovery"]))
        assert (result.returncode, result.stderr) == (0, b"")
        assert result.stdout.count(b"\n") == 1 and result.stdout.endswith(b"}\n")
        assert json.loads(result.stdout) == {
            "ip": DEV1, "mac": MAC1 if discovery else None,
            "before": {"mode": "static", "address": DEV1, "netmask": "255.255.255.0", "gateway": "10.77.1.1"},
            "after": {"mode": "static", "address": "10.77.1.50", "netmask": "255.255.0.0", "gateway": "10.77.1.1"},
            "rebooted": False}
        assert requests(sim) == [READ, write(0, "10.77.1.50", "255.255.0.0", "10.77.1.1")]

    @every_linux_build
    def test_reboot(self, net, tmp_path):
        sim = lab.Devsim(net, net.dev1, tmp_path, [settings_device()])
        result = cli(net, "reboot", DEV1, *by_address(net))
        assert (result.returncode, result.stdout) == (0, f"Reboot sent to {DEV1}.\n".encode())
        assert requests(sim) == [REBOOT]

    @every_linux_build
    def test_a_refusal_sends_no_reboot(self, net, tmp_path):
        sim = lab.Devsim(net, net.dev1, tmp_path, [settings_device(extra="set-error=1")])
        result = cli(net, "set", DEV1, "--dhcp", *by_address(net))
        assert result.returncode == 3
        assert result.stderr == b"sondar-cli: The device 10.77.1.2 refused the settings; no reboot was sent.\n"
        assert requests(sim) == [READ, write(1, DEV1, "255.255.255.0", "10.77.1.1")]

    @every_linux_build
    def test_settings_that_do_not_fit_the_device_are_not_written(self, net, tmp_path):
        # The gateway lies outside the /24 that the device reports.
        sim = lab.Devsim(net, net.dev1, tmp_path, [settings_device()])
        result = cli(net, "set", DEV1, "--static", "10.77.1.50", "--gateway", "10.77.2.1", *by_address(net))
        assert result.returncode == 2
        assert result.stderr.startswith(b"sondar-cli: The gateway 10.77.2.1 is not inside the subnet 10.77.1.0/24")
        assert requests(sim) == [READ]


def site_device(host, extra):
    """A device on the plan test's segment, by its last octet."""
    ip = f"10.77.1.{host}"
    return f"ip={ip} mac=00-1A-2B-3C-4D-{host:02X} address={ip} {extra}"


def test_get_all_as_a_plan_is_a_plan_that_apply_takes_as_it_is(tmp_path):
    # Four devices answering in turns on one segment: a static one, an old
    # one (left out), a dhcp one and one with a wider subnet and no gateway.
    profiles = [site_device(10, "ipmode=0 netmask=255.255.255.0 gateway=10.77.1.1"),
                site_device(11, "version=0x20015 delay=200"),
                site_device(12, "ipmode=1 netmask=255.255.255.0 gateway=10.77.1.1 delay=400"),
                site_device(13, "ipmode=0 netmask=255.255.0.0 gateway=0.0.0.0 delay=600")]
    with lab.Lab() as net:
        app, segment = net.namespace("app"), net.segment()
        segment.attach(app, f"{APP1}/24")
        sims = net.devices(segment, tmp_path, profiles)
        got = subprocess.run(app.command(lab.SONDAR_CLI, "get", "--all", "--format", "plan", "--wait", "1.5"),
                             capture_output=True, timeout=60)
        assert (got.returncode, got.stderr) == (0, b"")
        assert got.stdout.decode() == ("mac,mode,address,netmask,gateway\r\n"
                                       "00-1A-2B-3C-4D-0A,static,10.77.1.10,255.255.255.0,10.77.1.1\r\n"
                                       "00-1A-2B-3C-4D-0C,dhcp,,,\r\n"
                                       "00-1A-2B-3C-4D-0D,static,10.77.1.13,255.255.0.0,0.0.0.0\r\n")
        applied = subprocess.run(app.command(lab.SONDAR_CLI, "apply", "-", "--dry-run", "--wait", "1.5",
                                             "--format", "json"), input=got.stdout, capture_output=True, timeout=60)
        records = sims.records("tcp")
    assert (applied.returncode, applied.stderr) == (0, b"")
    same = "It has the planned settings already; nothing would be written."
    assert [(row["mac"], row["outcome"], row["ip_after"], row["detail"]) for row in json.loads(applied.stdout)] == [
        ("00-1A-2B-3C-4D-0A", "unchanged", "10.77.1.10", same), ("00-1A-2B-3C-4D-0C", "unchanged", "10.77.1.12", same),
        ("00-1A-2B-3C-4D-0D", "unchanged", "10.77.1.13", same),
        ("00-1A-2B-3C-4D-0B", "not-in-plan", "10.77.1.11", "Not in the plan; left alone.")]
    # get and the dry run each sent each configurable device one config.get.
    assert sorted((r["device"], bytes.fromhex(r["hex"]).decode()) for r in records) == [
        ("10.77.1.10", READ), ("10.77.1.10", READ), ("10.77.1.12", READ), ("10.77.1.12", READ), ("10.77.1.13", READ),
        ("10.77.1.13", READ)]


def test_a_plan_leaves_out_settings_that_are_not_dotted_addresses_and_says_why(tmp_path):
    # 11 reads back a formula for its gateway, 13 an ESC in its address; 12
    # is a dhcp device with the same gateway, whose row holds no address.
    formula = read_answer('"10.77.1.11"', '"255.255.255.0"', '"=1+2"')
    dhcp = read_answer('"10.77.1.12"', '"255.255.255.0"', '"=1+2"', mode=1)
    profiles = [site_device(10, "ipmode=0"), site_device(11, f"delay=200 {formula}"),
                site_device(12, f"delay=400 {dhcp}"),
                site_device(13, "delay=600 " + read_answer('"10.77.1.13\x1b"', '"255.255.255.0"', '"10.77.1.1"'))]
    with lab.Lab() as net:
        app, segment = net.namespace("app"), net.segment()
        segment.attach(app, f"{APP1}/24")
        sims = net.devices(segment, tmp_path, profiles)
        got = subprocess.run(app.command(lab.SONDAR_CLI, "get", "--all", "--format", "plan", "--wait", "1.5"),
                             capture_output=True, timeout=60)
        applied = subprocess.run(app.command(lab.SONDAR_CLI, "apply", "-", "--wait", "1.5", "--format", "json"),
                                 input=got.stdout, capture_output=True, timeout=60)
        records = sims.records("tcp")
    assert got.returncode == 5
    assert got.stderr.decode() == (
        "sondar-cli: The device 10.77.1.11 (00-1A-2B-3C-4D-0B) is left out of the plan: its gateway '=1+2' is not an "
        "IPv4 address in dotted form.\n"
        "sondar-cli: The device 10.77.1.13 (00-1A-2B-3C-4D-0D) is left out of the plan: its address "
        "'10.77.1.13\\x1b' is not an IPv4 address in dotted form.\n")
    assert got.stdout.decode() == ("mac,mode,address,netmask,gateway\r\n"
                                   "00-1A-2B-3C-4D-0A,static,10.77.1.10,255.255.255.0,10.77.1.1\r\n"
                                   "00-1A-2B-3C-4D-0C,dhcp,,,\r\n")
    # The plan of the others applies as it is: nothing written.
    assert (applied.returncode, applied.stderr) == (0, b"")
    assert [(row["mac"], row["outcome"]) for row in json.loads(applied.stdout)] == [
        ("00-1A-2B-3C-4D-0A", "unchanged"), ("00-1A-2B-3C-4D-0C", "unchanged"), ("00-1A-2B-3C-4D-0B", "not-in-plan"),
        ("00-1A-2B-3C-4D-0D", "not-in-plan")]
    assert {bytes.fromhex(r["hex"]).decode() for r in records} == {READ}


# Texts that devices on a site say of themselves, on purpose or not: each
# device's description, the gateway its config.get answer holds (a JSON
# value, its bytes as the device sends them), and how the table, CSV and
# JSON show each of the two. The table
# escapes control and bidirectional characters, CSV also keeps formulas
# from spreadsheets, JSON carries the text as it is.
HOSTILE_TEXTS = [
    ('=HYPERLINK("http://x","y")', '"=1+2"',
     ('=HYPERLINK("http://x","y")', '"\'=HYPERLINK(""http://x"",""y"")"', '=HYPERLINK("http://x","y")'),
     ("=1+2", "'=1+2", "=1+2")),
    ("@SUM(1+1)\x1b]0;owned\x07", '"\x1b[2J"',
     ("@SUM(1+1)\\x1b]0;owned\\x07", "'@SUM(1+1)\\x1b]0;owned\\x07", "@SUM(1+1)\x1b]0;owned\x07"),
     ("\\x1b[2J", "\\x1b[2J", "\x1b[2J")),
    ("Pump \u202e3.1 evif", '"+cmd|\' /C x\'"',
     ("Pump \\u202e3.1 evif", "Pump \\u202e3.1 evif", "Pump \u202e3.1 evif"),
     ("+cmd|' /C x'", "'+cmd|' /C x'", "+cmd|' /C x'")),
    ("-5", '"10.77.1.1"', ("-5", "-5", "-5"), ("10.77.1.1", "10.77.1.1", "10.77.1.1")),
]


def test_device_texts_reach_terminals_and_spreadsheets_escaped_and_programs_whole(tmp_path):
    hosts = range(10, 10 + len(HOSTILE_TEXTS))
    profiles = [site_device(host, f"desc={percent(text.encode())} delay={200 * i} "
                                  + read_answer(f'"10.77.1.{host}"', '"255.255.255.0"', gateway))
                for i, (host, (text, gateway, _, _)) in enumerate(zip(hosts, HOSTILE_TEXTS))]
    with lab.Lab() as net:
        app, segment = net.namespace("app"), net.segment()
        segment.attach(app, f"{APP1}/24")
        net.devices(segment, tmp_path, profiles)
        def run(*args):
            return {form: subprocess.run(app.command(lab.SONDAR_CLI, *args, "--wait", "1.5", "--format", form),
                                         capture_output=True, timeout=60)
                    for form in ("table", "csv", "json")}
        found, got = run("find", "--codepage", "65001"), run("get", "--all")
    for result in [*found.values(), *got.values()]:
        assert (result.returncode, result.stderr) == (0, b"")
    table = found["table"].stdout.decode().splitlines()[1:]
    found_csv = found["csv"].stdout.decode().split("\r\n")[1:-1]
    found_json = json.loads(found["json"].stdout)
    got_table = got["table"].stdout.decode().splitlines()[1:]
    got_csv = got["csv"].stdout.decode().split("\r\n")[1:-1]
    got_json = json.loads(got["json"].stdout)
    for i, (host, (_, _, description, gateway)) in enumerate(zip(hosts, HOSTILE_TEXTS)):
        ip, mac = f"10.77.1.{host}", f"00-1A-2B-3C-4D-{host:02X}"
        assert table[i].endswith(f"direct   {description[0]}")
        assert found_csv[i] == f"{ip},{mac},0,131094,2.16,{description[1]},{APP1},true,direct"
        assert found_json[i]["description"] == description[2]
        assert got_table[i] == f"{ip:17}{mac}  static  {ip:17}255.255.255.0    {gateway[0]}"
        assert got_csv[i] == f"{ip},{mac},static,{ip},255.255.255.0,{gateway[1]}"
        assert got_json[i]["gateway"] == gateway[2]
    # No raw control or bidirectional character reaches a terminal or a spreadsheet.
    for text in (found["table"].stdout, found["csv"].stdout, got["table"].stdout, got["csv"].stdout):
        assert not re.search(r"[\x00-\x09\x0b\x0c\x0e-\x1f\x7f-\x9f\u202a-\u202e\u2066-\u2069]", text.decode())


# What goes wrong, the exit status, the sentence on standard error and the
# requests the device received.
FAILURES = {
    "connection refused": (["--no-tcp"], "", ["get", DEV1], 4,
                           "The device 10.77.1.2 refused the connection to port 2353.", []),
    "silent device": ([], "tcp-fault=silent", ["get", DEV1, "--timeout", "1"], 4,
                      "The device 10.77.1.2 did not answer within 1 s.", [READ]),
    "nobody at the address": ([], "", ["get", "10.77.1.9", "--no-discovery", "--timeout", "0.5"], 4,
                              "The device 10.77.1.9 did not accept a connection to port 2353 within 0.5 s.", []),
    "connection reset": ([], "tcp-fault=reset", ["reboot", DEV1], 4,
                         "The device 10.77.1.2 broke the connection: Connection reset by peer.", [REBOOT]),
    "empty answer": ([], "get-raw=", ["get", DEV1], 4,
                     "The device 10.77.1.2 closed the connection without answering.", [READ]),
    "garbage answer": ([], "get-raw=garbage%0A", ["get", DEV1], 5,
                       "The device 10.77.1.2 did not answer config.get with readable settings.", [READ]),
    "member missing": ([], "get-missing=inet_gateway", ["set", DEV1, "--dhcp"], 5,
                       "The device 10.77.1.2 did not answer config.get with readable settings.", [READ]),
    "own address not dotted": ([], read_answer('"abc"', '"255.255.255.0"', '"10.77.1.1"'), ["set", DEV1, "--dhcp"],
                               2, "The device's address 'abc' is not an IPv4 address in dotted form, and a change to "
                                  "dhcp writes the device's own addresses back; nothing was written.", [READ]),
    "own netmask a number, own gateway null": (
        [], read_answer('"10.77.1.2"', "5", "null"), ["set", MAC1, "--dhcp"], 2,
        "The device's netmask '5' and gateway 'null' are not IPv4 addresses in dotted form, and a change to dhcp "
        "writes the device's own addresses back; nothing was written.", [READ]),
    "own gateway no text": ([], read_answer('"10.77.1.2"', '"255.255.255.0"', '""'), ["set", DEV1, "--dhcp"], 2,
                            "The device's gateway (no text) is not an IPv4 address in dotted form, and a change to "
                            "dhcp writes the device's own addresses back; nothing was written.", [READ]),
    "old device": ([], "version=0x20015", ["set", MAC1, "--dhcp"], 6,
                   "The device 10.77.1.2 has version 2.15, too old for its settings to be configured "
                   "(from 0x20016 on).",
                   []),
    "missing MAC address": ([], "", ["reboot", "00-1A-2B-3C-4D-99", "--wait", "0.5"], 6,
                            "No device with MAC address 00-1A-2B-3C-4D-99 answered the discovery within 0.5 s.", []),
    "no configurable device": ([], "version=0x20015", ["get", "--all", "--wait", "0.5"], 6,
                               "No configurable device answered the discovery within 0.5 s.", []),
    "reboot refused": ([], "reboot-error=1", ["reboot", DEV1], 3,
                       "The device 10.77.1.2 refused the reboot; settings written to it take effect at its next "
                       "restart.", [REBOOT]),
    "reboot refused after the write": ([], "reboot-error=1", ["set", DEV1, "--dhcp"], 3,
                                       "The device 10.77.1.2 took the settings but refused the reboot; they take "
                                       "effect at its next restart.",
                                       [READ, write(1, DEV1, "255.255.255.0", "10.77.1.1"), REBOOT]),
    "reboot answered oddly": ([], "reboot-raw=%7B%22jsonrpc%22%3A%222.0%22%2C%22id%22%3A1257%7D", ["reboot", DEV1],
                              5, "The device 10.77.1.2 answered the reboot with neither a result nor an error; it "
                                 "may not restart.", [REBOOT]),
}


# One failure of each exit status is also tried with every build.
EMULATED_FAILURES = {"connection refused", "garbage answer", "missing MAC address"}


@pytest.mark.parametrize("net, case", [(build, case) for case in FAILURES for build in lab.SONDAR_CLI_BUILDS
                                       if build == "x86-64" or case in EMULATED_FAILURES], indirect=["net"])
def test_failures_have_their_status_and_sentence(net, tmp_path, case):
    devsim_args, extra, args, status, sentence, received = FAILURES[case]
    sim = lab.Devsim(net, net.dev1, tmp_path, [settings_device(extra=extra)], extra_args=devsim_args)
    if args[1:2] == [DEV1] and "--no-discovery" not in args:
        args = [*args, *by_address(net)]
    result = cli(net, *args)
    assert (result.returncode, result.stderr.decode(), result.stdout) == (status, f"sondar-cli: {sentence}\n", b"")
    assert requests(sim) == received


@pytest.mark.parametrize("moment, sent, stdout, stderr", [
    # Interrupted while reading: the read is answered, nothing is written.
    ("config.get", [READ], b"", b"sondar-cli: The device 10.77.1.2 was not written: interrupted first.\n"),
    # Interrupted while the write is under way: it is answered, and no reboot
    # goes out; the settings take effect at the device's next restart.
    ("config.set", [READ, write(1, DEV1, "255.255.255.0", "10.77.1.1")], b"",
     b"sondar-cli: The device 10.77.1.2 was sent its settings, then interrupted; no reboot was sent: its settings "
     b"take effect at its next restart.\n"),
])
def test_set_interrupted_sends_nothing_more_and_says_what_went_out(net, tmp_path, moment, sent, stdout, stderr):
    sim = lab.Devsim(net, net.dev1, tmp_path, [settings_device(extra="rpc-delay=1000")])
    process = subprocess.Popen(net.app.command(*net.cli, "set", MAC1, "--dhcp", "--wait", "0.5"),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        lab.wait_for(lambda: any(moment in request for request in requests(sim)), 10, moment)
        process.send_signal(signal.SIGINT)
        out, errors = process.communicate(timeout=10)
    finally:
        process.kill()
    assert (process.returncode, out, errors) == (130, stdout, stderr)
    assert requests(sim) == sent


@pytest.mark.parametrize("args", [
    [],
    ["frobnicate"],
    ["find", "--wait", "0"],
    ["find", "--format", "xml"],
    ["find", "--codepage", "12345"],
    ["find", "--local", "10.77.9.9"],
    ["get"],
    ["get", "00-1A-2B-3C-4D"],
    ["get", MAC1, "--no-discovery"],
    ["get", "--all", MAC1],
    ["get", "--all", "--no-discovery"],
    ["get", DEV1, MAC1.lower(), MAC1],
    ["get", DEV1, DEV2, "--no-discovery", "--format", "plan"],
    ["set", DEV1, "--dhcp", "--format", "plan"],
    ["reboot", DEV1, DEV2],
    ["set", DEV1],
    ["set", DEV1, "--dhcp", "--static", "10.77.1.50"],
    ["set", DEV1, "--static", "10.77.1.050/24"],
    ["set", DEV1, "--static", "10.77.1.0/24"],
    ["set", DEV1, "--static", "10.77.1.50", "--netmask", "255.0.255.0"],
    ["set", DEV1, "--static", "10.77.1.50/24", "--gateway", "10.77.1.50"],
    ["reboot", DEV1, "--timeout", "-1"],
], ids=lambda args: " ".join(args) or "nothing")
def test_a_bad_command_line_sends_nothing(net, tmp_path, args):
    sim = lab.Devsim(net, net.dev1, tmp_path, [settings_device()])
    result = cli(net, *args)
    assert (result.returncode, result.stdout) == (2, b"")
    assert re.fullmatch(rb"sondar-cli: [^\n]+\.\n", result.stderr), result.stderr
    assert (sim.records("udp"), sim.records("tcp")) == ([], [])


@every_linux_build
def test_port_23_without_root(net, tmp_path):
    sim = lab.Devsim(net, net.dev1, tmp_path, [settings_device()])
    nobody = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--inh-caps=-all"]
    result = cli(net, "find", prefix=nobody)
    assert result.returncode == 7
    assert result.stderr == (b"sondar-cli: Cannot open UDP port 23 of 10.77.1.1: binding port 23 needs root or "
                             b"CAP_NET_BIND_SERVICE.\n")
    assert sim.records("udp") == []


@pytest.mark.parametrize("windows", [False, True], ids=["linux", "windows"])
def test_a_request_goes_only_to_the_mac_address_the_neighbour_entry_holds(net, tmp_path, windows):
    # The device at DEV1 reports a MAC address other than its interface's
    # (MAC1), as if another device had taken the address after the discovery:
    # not even its settings are read, so none of another device's are taken
    # for its own.
    sim = lab.Devsim(net, net.dev1, tmp_path, [settings_device(mac="00-1A-2B-3C-4D-77")])
    args = ["set", DEV1, "--dhcp"]
    if windows:
        session = lab.WineSession(net, net.app, tmp_path)
        try:
            result = session.run(lab.SONDAR_CLI_EXE, *args)
        finally:
            session.close()
        status, stderr = result.returncode, result.stderr
    else:
        result = cli(net, *args)
        status, stderr = result.returncode, result.stderr.decode()
    assert (status, stderr) == (8, f"sondar-cli: The host's neighbour entry for {DEV1} holds {MAC1}, not "
                                   "00-1A-2B-3C-4D-77 of the device found there (another device may have taken "
                                   "the address); nothing more was sent to it.\n")
    assert requests(sim) == []


@pytest.mark.parametrize("build", lab.SONDAR_CLI_BUILDS)
def test_version_is_the_window_programs_version(build):
    result = subprocess.run(lab.sondar_cli_command(build) + ["--version"], capture_output=True, text=True)
    assert (result.returncode, result.stdout) == (0, f"sondar-cli {lab.version_text()}\n")


def test_windows_console_build_finds_and_gets_under_wine(net, tmp_path):
    sim1 = lab.Devsim(net, net.dev1, tmp_path, [settings_device(extra="serial=7 desc=Pump%20%C0")])
    sim2 = lab.Devsim(net, net.dev2, tmp_path, [settings_device(DEV2, MAC2, "broadcast=1 delay=300")])
    session = lab.WineSession(net, net.app, tmp_path)
    try:
        found = session.run(lab.SONDAR_CLI_EXE, "find", "--wait", "1.5")
        got = session.run(lab.SONDAR_CLI_EXE, "get", MAC2, "--format", "json")
        missing = session.run(lab.SONDAR_CLI_EXE, "get", "00-1A-2B-3C-4D-99", "--wait", "0.5")
        several = session.run(lab.SONDAR_CLI_EXE, "get", DEV2, MAC1, "--format", "csv", "--wait", "1")
        # wine hands SIGINT to a console program as Ctrl+C.
        watch = session.popen(lab.SONDAR_CLI_EXE, "find", "--watch", "--format", "json", stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
        watched = [json.loads(watch.stdout.readline())["ip"] for _ in range(2)]
        watch.send_signal(signal.SIGINT)
        watch.communicate(timeout=10)
    finally:
        session.close()
    assert (sorted(watched), watch.returncode) == ([DEV1, DEV2], 0)
    assert (found.returncode, found.stderr) == (0, "")
    assert found.stdout == (
        "IP address       MAC address        Serial Number  Version  Local address    Reach    Description\n"
        "10.77.1.2        00-1A-2B-3C-4D-01  00000007       2.16     10.77.1.1        direct   Pump \u00c0\n"
        "10.77.2.2        00-1A-2B-3C-4D-02  00000000       2.16     10.77.2.1        direct\n")
    assert (got.returncode, json.loads(got.stdout)) == (0, {
        "ip": DEV2, "mac": MAC2, "mode": "static", "address": DEV2, "netmask": "255.255.255.0",
        "gateway": "10.77.2.1"})
    assert (missing.returncode, missing.stderr) == (
        6, "sondar-cli: No device with MAC address 00-1A-2B-3C-4D-99 answered the discovery within 0.5 s.\n")
    assert (several.returncode, several.stderr) == (0, "")
    assert several.stdout.splitlines() == ["ip,mac,mode,address,netmask,gateway",
                                           f"10.77.2.2,{MAC2},static,10.77.2.2,255.255.255.0,10.77.2.1",
                                           f"10.77.1.2,{MAC1},static,10.77.1.2,255.255.255.0,10.77.1.1"]
    assert requests(sim1) == [READ] and requests(sim2) == [READ, READ]
