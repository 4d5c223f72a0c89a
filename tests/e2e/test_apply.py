"""End-to-end tests of `sondar-cli apply`: twenty simulated devices on two
links, a plan that covers some of them, and what each device received.
Devices outside the plan answer the discovery one after another, 100 ms
apart, so that the report's order is fixed."""

import json
import os
import pty
import subprocess

import pytest

import lab
from rpc_texts import READ, REBOOT, write

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="network namespaces need root")

APP1, APP2 = "10.77.1.1", "10.77.2.1"
DISCOVERY = "ff0402fb"


def mac(link, host):
    return f"00-1A-2B-3C-0{link}-{host:02X}"


def device(link, host, extra=""):
    ip = f"10.77.{link}.{host}"
    return (f"ip={ip} mac={mac(link, host)} ipmode=0 address={ip} netmask=255.255.255.0 "
            f"gateway=10.77.{link}.1 {extra}").strip()


# In the plan: on link 1 two devices that take new addresses, one that
# refuses, an old one and one that never comes back from its reboot; on
# link 2 one that goes to dhcp and two that take new addresses; and a MAC
# address that nobody has.
PLANNED_1 = {10: "", 11: "", 12: "set-error=1", 13: "version=0x20015", 14: "no-return=1 reboot-ms=0"}
PLANNED_2 = {10: "", 11: "", 12: ""}
ABSENT = "00-1A-2B-3C-09-99"
# Outside the plan, in the order they answer.
OTHERS = [(1, 15), (2, 13), (1, 16), (2, 14), (1, 17), (2, 15), (1, 18), (2, 16), (1, 19), (2, 17), (1, 20),
          (1, 21)]

PLAN = (
    "mac,mode,address,netmask,gateway\r\n"
    f"{mac(1, 10)},static,10.77.1.50,255.255.255.0,10.77.1.1\r\n"
    f"{mac(1, 11)},static,10.77.1.51,255.255.255.0,0.0.0.0\r\n"
    f"{mac(1, 12)},static,10.77.1.52,255.255.255.0,10.77.1.1\r\n"
    f"{mac(1, 13)},static,10.77.1.53,255.255.255.0,10.77.1.1\r\n"
    f"{ABSENT},static,10.77.1.99,255.255.255.0,10.77.1.1\r\n"
    f"{mac(1, 14)},static,10.77.1.54,255.255.255.0,10.77.1.1\r\n"
    f"{mac(2, 10).lower()},dhcp,,,\r\n"
    f"{mac(2, 11)},static,10.77.2.60,255.255.255.0,10.77.2.1\r\n"
    f"{mac(2, 12)},static,10.77.2.61,255.255.0.0,10.77.2.1\r\n"
)


@pytest.fixture
def site(tmp_path):
    """The application namespace on two links, each with its devices; the
    plan in a file."""
    with lab.Lab() as net:
        app = net.namespace("app")
        sims = []
        for link, planned in ((1, PLANNED_1), (2, PLANNED_2)):
            segment = net.segment()
            segment.attach(app, f"10.77.{link}.1/24")
            profiles = [device(link, host, extra) for host, extra in planned.items()]
            for order, (other_link, host) in enumerate(OTHERS):
                if other_link == link:
                    profiles.append(device(link, host, f"delay={100 * (order + 1)}"))
            sims.append(net.devices(segment, tmp_path, profiles))
        plan = tmp_path / "site.csv"
        plan.write_text(PLAN)
        net.app, net.sims, net.plan = app, sims, plan
        yield net


def apply(site, *args, stdin=None, stderr=subprocess.PIPE):
    return subprocess.run(site.app.command(lab.SONDAR_CLI, "apply", *args), input=stdin, stdout=subprocess.PIPE,
                          stderr=stderr, timeout=120)


def requests(sim, ip):
    return [bytes.fromhex(r["hex"]).decode() for r in sim.records("tcp") if r["device"] == ip]


def tcp_devices(site):
    return sorted({r["device"] for sim in site.sims for r in sim.records("tcp")})


def datagrams_from_app(site):
    """What each device received by UDP from the application."""
    return [[r["hex"] for r in device.records("udp") if r["src"].split(":")[0] in (APP1, APP2)]
            for group in site.sims for device in group.sims]


def without_settings(rows):
    """The report's rows without the settings read before and after."""
    return [{key: value for key, value in row.items() if key not in ("before", "after")} for row in rows]


def not_in_plan():
    return [{"mac": mac(link, host), "ip_before": f"10.77.{link}.{host}", "ip_after": f"10.77.{link}.{host}",
             "outcome": "not-in-plan", "detail": "Not in the plan; left alone."} for link, host in OTHERS]


def test_a_site_is_applied_verified_and_reported_device_by_device(site):
    result = apply(site, str(site.plan), "--wait", "2", "--verify-wait", "5", "--format", "json")
    assert result.stderr == b""
    assert result.returncode == 1
    assert without_settings(json.loads(result.stdout)) == [
        {"mac": mac(1, 10), "ip_before": "10.77.1.10", "ip_after": "10.77.1.50", "outcome": "verified",
         "detail": "Answered from 10.77.1.50 after its restart with the planned settings."},
        {"mac": mac(1, 11), "ip_before": "10.77.1.11", "ip_after": "10.77.1.51", "outcome": "verified",
         "detail": "Answered from 10.77.1.51 after its restart with the planned settings."},
        {"mac": mac(1, 12), "ip_before": "10.77.1.12", "ip_after": "10.77.1.12", "outcome": "refused",
         "detail": "The device 10.77.1.12 refused the settings; no reboot was sent."},
        {"mac": mac(1, 13), "ip_before": "10.77.1.13", "ip_after": "10.77.1.13", "outcome": "not-configurable",
         "detail": "The device 10.77.1.13 has version 2.15, too old for its settings to be configured "
                   "(from 0x20016 on). Nothing was sent to it."},
        {"mac": ABSENT, "ip_before": None, "ip_after": None, "outcome": "not-found",
         "detail": "No device with this MAC address answered the discovery within 2 s."},
        {"mac": mac(1, 14), "ip_before": "10.77.1.14", "ip_after": None, "outcome": "lost",
         "detail": "Did not answer from 10.77.1.54 within 5 s of the reboots."},
        {"mac": mac(2, 10), "ip_before": "10.77.2.10", "ip_after": "10.77.2.10", "outcome": "verified",
         "detail": "Answered from 10.77.2.10 after its restart with the planned settings."},
        {"mac": mac(2, 11), "ip_before": "10.77.2.11", "ip_after": "10.77.2.60", "outcome": "verified",
         "detail": "Answered from 10.77.2.60 after its restart with the planned settings."},
        {"mac": mac(2, 12), "ip_before": "10.77.2.12", "ip_after": "10.77.2.61", "outcome": "verified",
         "detail": "Answered from 10.77.2.61 after its restart with the planned settings."},
    ] + not_in_plan()

    sim1, sim2 = site.sims
    # Each device's exact sequence, as set sends it; nothing to the old
    # device, nothing after a refusal.
    assert requests(sim1, "10.77.1.10") == [READ, write(0, "10.77.1.50", "255.255.255.0", "10.77.1.1"), REBOOT]
    assert requests(sim1, "10.77.1.11") == [READ, write(0, "10.77.1.51", "255.255.255.0", "0.0.0.0"), REBOOT]
    assert requests(sim1, "10.77.1.12") == [READ, write(0, "10.77.1.52", "255.255.255.0", "10.77.1.1")]
    assert requests(sim1, "10.77.1.14") == [READ, write(0, "10.77.1.54", "255.255.255.0", "10.77.1.1"), REBOOT]
    # A dhcp row keeps the device's own addresses, as set --dhcp does.
    # The settings are read back once each device is back: a device that
    # keeps its address is read there again.
    assert requests(sim2, "10.77.2.10") == [READ, write(1, "10.77.2.10", "255.255.255.0", "10.77.2.1"), REBOOT,
                                            READ]
    assert requests(sim2, "10.77.2.11") == [READ, write(0, "10.77.2.60", "255.255.255.0", "10.77.2.1"), REBOOT]
    assert requests(sim2, "10.77.2.12") == [READ, write(0, "10.77.2.61", "255.255.0.0", "10.77.2.1"), REBOOT]
    # No connection to a device outside the plan, or to the old one.
    # (the moved devices' settings read back at their new addresses)
    assert tcp_devices(site) == ["10.77.1.10", "10.77.1.11", "10.77.1.12", "10.77.1.14", "10.77.1.50",
                                 "10.77.1.51", "10.77.2.10", "10.77.2.11", "10.77.2.12", "10.77.2.60", "10.77.2.61"]
    assert [r["device"] for r in sim1.records("down")] == ["10.77.1.14"]
    # The discovery was repeated while waiting for the lost device, and only
    # the discovery request went out by UDP.
    for sent in datagrams_from_app(site):
        assert len(sent) >= 3 and set(sent) == {DISCOVERY}


def test_a_dry_run_reports_what_would_be_sent_and_sends_only_the_discovery_and_reads(site):
    result = apply(site, "-", "--dry-run", "--wait", "2", stdin=PLAN.encode())
    assert (result.returncode, result.stderr) == (1, b"")
    assert result.stdout.decode() == (
        "MAC address        IP before        IP after         Outcome           Detail\n"
        f"{mac(1, 10)}  10.77.1.10       10.77.1.50       would-apply       Would write static "
        "10.77.1.50 netmask 255.255.255.0 gateway 10.77.1.1 and reboot it.\n"
        f"{mac(1, 11)}  10.77.1.11       10.77.1.51       would-apply       Would write static "
        "10.77.1.51 netmask 255.255.255.0 gateway 0.0.0.0 and reboot it.\n"
        f"{mac(1, 12)}  10.77.1.12       10.77.1.52       would-apply       Would write static "
        "10.77.1.52 netmask 255.255.255.0 gateway 10.77.1.1 and reboot it.\n"
        f"{mac(1, 13)}  10.77.1.13       10.77.1.13       not-configurable  The device 10.77.1.13 has version "
        "2.15, too old for its settings to be configured (from 0x20016 on). Nothing was sent to it.\n"
        f"{ABSENT}  -                -                not-found         No device with this MAC address "
        "answered the discovery within 2 s.\n"
        f"{mac(1, 14)}  10.77.1.14       10.77.1.54       would-apply       Would write static "
        "10.77.1.54 netmask 255.255.255.0 gateway 10.77.1.1 and reboot it.\n"
        f"{mac(2, 10)}  10.77.2.10       -                would-apply       Would write dhcp "
        "(its addresses kept as they are) and reboot it.\n"
        f"{mac(2, 11)}  10.77.2.11       10.77.2.60       would-apply       Would write static "
        "10.77.2.60 netmask 255.255.255.0 gateway 10.77.2.1 and reboot it.\n"
        f"{mac(2, 12)}  10.77.2.12       10.77.2.61       would-apply       Would write static "
        "10.77.2.61 netmask 255.255.0.0 gateway 10.77.2.1 and reboot it.\n"
        + "".join(f"{mac(link, host)}  {f'10.77.{link}.{host}':<15}  {f'10.77.{link}.{host}':<15}  not-in-plan"
                  "       Not in the plan; left alone.\n" for link, host in OTHERS))
    # Each configurable device of the plan was read, and nothing else sent.
    assert tcp_devices(site) == ["10.77.1.10", "10.77.1.11", "10.77.1.12", "10.77.1.14", "10.77.2.10", "10.77.2.11",
                                 "10.77.2.12"]
    assert all(requests(sim, address) in ([], [READ]) for sim in site.sims for address in tcp_devices(site))
    assert all(sent == [DISCOVERY] for sent in datagrams_from_app(site))


def test_a_rejected_plan_sends_nothing_at_all(site):
    site.plan.write_text(PLAN + f"{mac(2, 13)},static,10.77.2.60,255.255.255.0,10.77.2.1\r\n"
                                f"{mac(1, 10)},dhcp,,,\r\n"
                                f"{mac(2, 14)},static,10.77.2.70,255.255.255.0,\r\n")
    result = apply(site, str(site.plan))
    assert (result.returncode, result.stdout) == (2, b"")
    assert result.stderr.decode().splitlines() == [
        f"sondar-cli: {site.plan}: line 11: The address 10.77.2.60 is already planned on line 9.",
        f"sondar-cli: {site.plan}: line 12: The MAC address {mac(1, 10)} is already planned on line 2.",
        f"sondar-cli: {site.plan}: line 13: A static row needs an address, a netmask and a gateway (0.0.0.0 for "
        "none); the gateway is empty.",
        "sondar-cli: The plan is rejected; nothing was sent.",
    ]
    # As a spreadsheet saves it ("Unicode text"): UTF-16 with its mark, tabs,
    # a no-break space after a value; one row with commas instead of tabs.
    spreadsheet = PLAN.replace(",", "\t").replace("10.77.1.50", "10.77.1.50\u00a0")
    spreadsheet += f"{mac(2, 13)},dhcp,,,\r\n"
    result = apply(site, "-", stdin=spreadsheet.encode("utf-16"))
    assert (result.returncode, result.stdout) == (2, b"")
    assert result.stderr.decode().splitlines() == [
        "sondar-cli: standard input: line 11: 1 field where the heading row has 5: its columns seem separated by "
        "commas, the heading row's by tabs.",
        "sondar-cli: The plan is rejected; nothing was sent.",
    ]
    for sim in site.sims:
        assert sim.records("udp") == [] and sim.records("tcp") == []


def test_without_reboot_the_rows_end_applied_and_progress_shows_on_a_terminal(site):
    site.plan.write_text("mac,mode,address,netmask,gateway\n"
                         f"{mac(1, 10)},static,10.77.1.50,255.255.255.0,10.77.1.1\n"
                         f"{mac(2, 10)},dhcp,,,\n")
    controller, terminal = pty.openpty()
    try:
        result = apply(site, str(site.plan), "--no-reboot", "--parallel", "1", stderr=terminal)
    finally:
        os.close(terminal)
    try:
        shown = os.read(controller, 65536)  # the few progress lines wait whole in the terminal's buffer
    finally:
        os.close(controller)
    assert result.returncode == 0
    assert b"sondar-cli: applying: 2 of 2 devices done" in shown
    lines = result.stdout.decode().splitlines()
    assert lines[1:3] == [
        f"{mac(1, 10)}  10.77.1.10       10.77.1.50       applied           Settings written to 10.77.1.10; "
        "not rebooted.",
        f"{mac(2, 10)}  10.77.2.10       -                applied           Settings written to 10.77.2.10; "
        "not rebooted.",
    ]
    sim1, sim2 = site.sims
    assert requests(sim1, "10.77.1.10") == [READ, write(0, "10.77.1.50", "255.255.255.0", "10.77.1.1")]
    assert requests(sim2, "10.77.2.10") == [READ, write(1, "10.77.2.10", "255.255.255.0", "10.77.2.1")]
    # Nothing to verify: one discovery request on each link.
    assert all(sent == [DISCOVERY] for sent in datagrams_from_app(site))


def test_windows_console_build_applies_under_wine(site, tmp_path):
    plan = ("mac,mode,address,netmask,gateway\r\n"
            f"{mac(1, 10)},static,10.77.1.50,255.255.255.0,10.77.1.1\r\n"
            f"{mac(2, 11)},dhcp,,,\r\n")
    session = lab.WineSession(site, site.app, tmp_path)
    try:
        result = session.run(lab.SONDAR_CLI_EXE, "apply", "-", "--format", "json", "--wait", "2", input=plan)
    finally:
        session.close()
    assert (result.returncode, result.stderr) == (0, "")
    rows = without_settings(json.loads(result.stdout))
    assert rows[:2] == [
        {"mac": mac(1, 10), "ip_before": "10.77.1.10", "ip_after": "10.77.1.50", "outcome": "verified",
         "detail": "Answered from 10.77.1.50 after its restart with the planned settings."},
        {"mac": mac(2, 11), "ip_before": "10.77.2.11", "ip_after": "10.77.2.11", "outcome": "verified",
         "detail": "Answered from 10.77.2.11 after its restart with the planned settings."},
    ]
    # The discovery ended once both planned devices had answered: whoever
    # answered with them is reported as left alone.
    assert all(row["outcome"] == "not-in-plan" for row in rows[2:])
    sim1, sim2 = site.sims
    assert requests(sim1, "10.77.1.10") == [READ, write(0, "10.77.1.50", "255.255.255.0", "10.77.1.1"), REBOOT]
    assert requests(sim2, "10.77.2.11") == [READ, write(1, "10.77.2.11", "255.255.255.0", "10.77.2.1"), REBOOT,
                                            READ]
    assert requests(sim1, "10.77.1.50") == [READ]
    assert tcp_devices(site) == ["10.77.1.10", "10.77.1.50", "10.77.2.11"]


def test_devices_that_do_not_answer_as_they_should_are_reported_so(tmp_path):
    with lab.Lab() as net:
        app, segment = net.namespace("app"), net.segment()
        segment.attach(app, f"{APP1}/24")
        faults = {10: "tcp-fault=silent", 11: "tcp-fault=reset", 12: "get-raw=garbage%0A",
                  13: "get-raw=%7B%22jsonrpc%22%3A%222.0%22%7D"}
        sim = net.devices(segment, tmp_path, [device(1, host, extra) for host, extra in faults.items()])
        plan = "mac,mode,address,netmask,gateway\n" + "".join(f"{mac(1, host)},dhcp,,,\n" for host in faults)
        result = subprocess.run(app.command(lab.SONDAR_CLI, "apply", "-", "--timeout", "0.5", "--format", "json"),
                                input=plan.encode(), capture_output=True, timeout=60)
    assert (result.returncode, result.stderr) == (1, b"")
    assert [(row["outcome"], row["ip_after"], row["detail"]) for row in json.loads(result.stdout)] == [
        ("unreachable", None, "The device 10.77.1.10 did not answer within 0.5 s."),
        ("unreachable", None, "The device 10.77.1.11 broke the connection: Connection reset by peer."),
        ("unreadable", None, "The device 10.77.1.12 did not answer config.get with readable settings."),
        ("unreadable", None, "The device 10.77.1.13 did not answer config.get with readable settings."),
    ]
    for host in faults:
        assert requests(sim, f"10.77.1.{host}") == [READ]
