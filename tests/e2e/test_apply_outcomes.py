"""End-to-end tests of what `sondar-cli apply` proves and keeps: a row is
verified only when its device was seen away after its reboot, came back as
planned and read back the planned settings; a plan applied again changes
nothing; an interruption leaves a true report and no device written without
its reboot; the undo file puts every device back. Each device has a
namespace of its own, with the Ethernet MAC address it reports, on one
bridged segment with the application's namespace."""

import json
import os
import signal
import subprocess
import time

import pytest

import lab
from rpc_texts import READ, REBOOT, read_answer, write
from site_devices import APP, HEADING, device, mac, static_row

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="network namespaces need root")


@pytest.fixture
def site(tmp_path):
    """The application's namespace on a segment; `site.start(profiles)`
    starts the devices."""
    with lab.Lab() as net:
        net.lan = net.segment()
        net.app = net.namespace("app")
        net.lan.attach(net.app, APP + "/24")
        net.work = tmp_path
        net.start = lambda profiles: net.devices(net.lan, tmp_path, profiles)
        yield net


def apply_command(site, *args):
    return site.app.command(lab.SONDAR_CLI, "apply", *args, "--wait", "1", "--format", "json")


def start_apply(site, plan, *args):
    """apply running in the background, the plan in a file."""
    path = site.work / "plan.csv"
    path.write_text(plan)
    return subprocess.Popen(apply_command(site, str(path), *args), stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def apply(site, plan, *args):
    result = subprocess.run(apply_command(site, "-", *args), input=plan.encode(), capture_output=True, timeout=120)
    return result.returncode, result.stderr.decode(), json.loads(result.stdout)


def requests(sims):
    """Each device's JSON-RPC requests in order, by its first address."""
    found = {}
    for sim in sims.sims:
        records = sim.records("tcp")
        if records:
            found[records[0]["device"]] = [bytes.fromhex(r["hex"]).decode() for r in records]
    return found


def outcomes(rows):
    return [(row["mac"], row["outcome"], row["ip_after"], row["detail"]) for row in rows]


def settings(mode, address, netmask="255.255.255.0", gateway="10.77.1.1"):
    return {"mode": mode, "address": address, "netmask": netmask, "gateway": gateway}


def test_rows_end_as_the_device_proves_them(site):
    # 10: moves and comes back as planned; 11: comes back with another
    # gateway; 12: keeps its address, answers its reboot and goes down for
    # good 1.5 s later; 13: to dhcp, goes down the same way; 14: refuses
    # its reboot.
    sims = site.start([device(10), device(11, "restart-gateway=10.77.1.9"),
                       device(12, "no-return=1 reboot-ms=1500"), device(13, "no-return=1 reboot-ms=1500"),
                       device(14, "reboot-error=1")])
    plan = (HEADING + static_row(10, "10.77.1.50") + static_row(11, "10.77.1.51") + static_row(12, "10.77.1.12",
            "0.0.0.0") + f"{mac(13)},dhcp,,,\r\n" + static_row(14, "10.77.1.54"))
    status, errors, rows = apply(site, plan, "--verify-wait", "4")
    assert (status, errors) == (1, "")
    assert outcomes(rows) == [
        (mac(10), "verified", "10.77.1.50", "Answered from 10.77.1.50 after its restart with the planned settings."),
        (mac(11), "reverted", "10.77.1.51",
         "Answered from 10.77.1.51 after its restart, but with gateway 10.77.1.9 instead of 10.77.1.1."),
        (mac(12), "lost", None, "Did not answer from 10.77.1.12 within 4 s of the reboots."),
        (mac(13), "lost", None, "Did not answer the discovery again within 4 s of the reboots."),
        (mac(14), "refused", "10.77.1.14",
         "The device 10.77.1.14 took the settings but refused the reboot; they take effect at its next restart."),
    ]
    assert (rows[0]["before"], rows[0]["after"]) == (settings("static", "10.77.1.10"),
                                                      settings("static", "10.77.1.50"))
    assert rows[1]["after"] == settings("static", "10.77.1.51", gateway="10.77.1.9")
    assert (rows[2]["before"], rows[2]["after"]) == (settings("static", "10.77.1.12"), None)
    sent = requests(sims)
    # The settings read back once the device was back, from its new address.
    assert sent["10.77.1.10"] == [READ, write(0, "10.77.1.50", "255.255.255.0", "10.77.1.1"), REBOOT, READ]
    assert [r["device"] for r in sims.sims[0].records("tcp")] == ["10.77.1.10"] * 3 + ["10.77.1.50"]
    assert sent["10.77.1.12"] == [READ, write(0, "10.77.1.12", "255.255.255.0", "0.0.0.0"), REBOOT]
    assert sent["10.77.1.14"] == [READ, write(0, "10.77.1.54", "255.255.255.0", "10.77.1.1"), REBOOT]


def test_a_dhcp_row_writes_nothing_unless_the_device_addresses_are_dotted(site):
    # 10 and 11 read back addresses that are not dotted text; 12 is as usual.
    sims = site.start([device(10, read_answer('"10.77.1.10"', '"abc"', '"10.77.1.1"')),
                       device(11, read_answer("10", "null", '"10.77.1.1"')), device(12)])
    plan = HEADING + "".join(f"{mac(host)},dhcp,,,\r\n" for host in (10, 11, 12))
    status, errors, rows = apply(site, plan, "--no-reboot")
    assert (status, errors) == (1, "")
    assert outcomes(rows) == [
        (mac(10), "refused", "10.77.1.10", "The device's netmask 'abc' is not an IPv4 address in dotted form, and a "
         "change to dhcp writes the device's own addresses back; nothing was written."),
        (mac(11), "refused", "10.77.1.11", "The device's address '10' and netmask 'null' are not IPv4 addresses in "
         "dotted form, and a change to dhcp writes the device's own addresses back; nothing was written."),
        (mac(12), "applied", None, "Settings written to 10.77.1.12; not rebooted."),
    ]
    assert requests(sims) == {"10.77.1.10": [READ], "10.77.1.11": [READ],
                              "10.77.1.12": [READ, write(1, "10.77.1.12", "255.255.255.0", "10.77.1.1")]}


def test_a_plan_applied_again_changes_nothing(site):
    sims = site.start([device(10), device(11)])
    plan = HEADING + static_row(10, "10.77.1.50") + f"{mac(11)},dhcp,,,\r\n"
    first = apply(site, plan, "--verify-wait", "10")
    assert [row["outcome"] for row in first[2]] == ["verified", "verified"]
    before = {sim.record_path: len(sim.records("tcp")) for sim in sims.sims}
    status, errors, rows = apply(site, plan)
    assert (status, errors) == (0, "")
    assert outcomes(rows) == [
        (mac(10), "unchanged", "10.77.1.50", "It has the planned settings already; nothing was written."),
        (mac(11), "unchanged", "10.77.1.11", "It has the planned settings already; nothing was written."),
    ]
    # Read, not written, not rebooted.
    for sim in sims.sims:
        assert [bytes.fromhex(r["hex"]).decode() for r in sim.records("tcp")[before[sim.record_path]:]] == [READ]
    assert [len(sim.records("restart")) for sim in sims.sims] == [1, 1]


def test_the_undo_file_puts_every_device_back(site):
    site.start([device(10), device(11, "ipmode=1")])
    undo = site.work / "undo.csv"
    plan = HEADING + static_row(10, "10.77.1.50") + static_row(11, "10.77.1.51", "0.0.0.0")
    status, _, rows = apply(site, plan, "--undo", str(undo), "--verify-wait", "10")
    assert (status, [row["outcome"] for row in rows]) == (0, ["verified", "verified"])
    # The heading, then a row per device as each was written (side by side: in any order).
    lines = undo.read_bytes().decode().split("\r\n")
    assert (lines[0], sorted(lines[1:])) == (HEADING.strip(), ["", f"{mac(10)},static,10.77.1.10,255.255.255.0,"
                                                                   f"10.77.1.1", f"{mac(11)},dhcp,,,"])
    status, _, rows = apply(site, undo.read_bytes().decode(), "--verify-wait", "10")
    assert status == 0
    # (the undo file's rows, and so the report's, in the order the devices were written)
    assert sorted((row["mac"], row["outcome"], row["ip_after"], row["after"]["mode"]) for row in rows) == [
        (mac(10), "verified", "10.77.1.10", "static"), (mac(11), "verified", "10.77.1.51", "dhcp")]


def test_settings_that_cannot_be_an_undo_row_are_not_overwritten(site):
    # 11 reads back a gateway that is no address: its row cannot be kept, so
    # it is not written; 10 is written, and only its row is kept.
    sims = site.start([device(10), device(11, read_answer('"10.77.1.11"', '"255.255.255.0"', '"=1+2"'))])
    undo = site.work / "undo.csv"
    plan = HEADING + static_row(10, "10.77.1.50") + static_row(11, "10.77.1.51")
    status, errors, rows = apply(site, plan, "--undo", str(undo), "--verify-wait", "10")
    assert (status, errors) == (1, "")
    assert [(row["outcome"], row["detail"]) for row in rows] == [
        ("verified", "Answered from 10.77.1.50 after its restart with the planned settings."),
        ("not-started", "Its settings could not be kept in the undo file (its gateway '=1+2' is not an IPv4 address "
                        "in dotted form); nothing was written.")]
    assert undo.read_bytes().decode() == HEADING + static_row(10, "10.77.1.10")
    assert requests(sims)["10.77.1.11"] == [READ]


def wait_for_requests(sims, count, method):
    """Until `count` devices have received a request whose text holds `method`."""
    lab.wait_for(lambda: sum(any(method in bytes.fromhex(r["hex"]).decode() for r in sim.records("tcp"))
                             for sim in sims.sims) >= count, 20, f"{count} x {method}")


def interrupt(process, sims, count, method, signals, pause=0.0, timeout=30):
    """Once `count` devices have received `method`, and `pause` seconds
    later, sends each of `signals` (0.3 s apart); apply's output."""
    try:
        wait_for_requests(sims, count, method)
        time.sleep(pause)
        for i, sent in enumerate(signals):
            time.sleep(0.3 if i else 0)
            process.send_signal(sent)
        return process.communicate(timeout=timeout)
    finally:
        process.kill()


@pytest.mark.parametrize("signals", [[signal.SIGINT], [signal.SIGINT, signal.SIGINT]], ids=["once", "twice"])
def test_an_interruption_while_settings_are_written_sends_no_reboot_and_says_so(site, signals):
    # Every answer takes 1.5 s: two devices at a time are read, then written.
    # The interruption comes while their config.set waits for its answer: no
    # reboot goes out after it, and even a second interruption, which ends the
    # process at once, reports them as written, never as not started.
    sims = site.start([device(host, "rpc-delay=1500") for host in (10, 11, 12, 13)])
    plan = HEADING + "".join(static_row(host, f"10.77.1.{host + 40}") for host in (10, 11, 12, 13))
    process = start_apply(site, plan, "--parallel", "2")
    out, errors = interrupt(process, sims, 2, "config.set", signals)
    assert (process.returncode, errors) == (130, b"")
    written = "Settings written; no reboot was sent: they take effect at its next restart."
    assert outcomes(json.loads(out)) == [
        (mac(10), "written-not-rebooted", "10.77.1.10", written),
        (mac(11), "written-not-rebooted", "10.77.1.11", written),
        (mac(12), "not-started", "10.77.1.12", "Interrupted before anything was written to it."),
        (mac(13), "not-started", "10.77.1.13", "Interrupted before anything was written to it."),
    ]
    sent = requests(sims)
    for host in (10, 11):
        assert sent[f"10.77.1.{host}"] == [READ, write(0, f"10.77.1.{host + 40}", "255.255.255.0", "10.77.1.1")]
    assert set(sent) == {"10.77.1.10", "10.77.1.11"}


def test_a_report_larger_than_the_pipe_is_written_once_whatever_the_signals(site):
    # 400 rows of devices not found make a report of about 80 KiB; standard
    # output is read only once the process has ended, so the report waits in
    # a full pipe when the second interruption comes.
    sims = site.start([device(10, "rpc-delay=1000")])
    unknown = "".join(f"02-00-00-00-{i // 256:02X}-{i % 256:02X},dhcp,,,\r\n" for i in range(400))
    process = start_apply(site, HEADING + static_row(10, "10.77.1.50") + unknown, "--no-reboot")
    try:
        wait_for_requests(sims, 1, "config.set")
        process.send_signal(signal.SIGINT)
        time.sleep(2)  # the write is answered; the report fills the pipe
        process.send_signal(signal.SIGINT)
        out, errors = process.communicate(timeout=30)
    finally:
        process.kill()
    assert len(out) > 65536
    rows = json.loads(out)
    assert (process.returncode, errors, len(rows)) == (130, b"", 401)
    assert outcomes(rows)[0] == (mac(10), "applied", "10.77.1.50", "Settings written to 10.77.1.10; not rebooted.")


def test_sigterm_during_the_verification_prints_the_report(site):
    sims = site.start([device(10, "no-return=1")])
    process = start_apply(site, HEADING + static_row(10, "10.77.1.50"), "--verify-wait", "30")
    out, errors = interrupt(process, sims, 1, '"reboot"', [signal.SIGTERM], pause=1)
    assert (process.returncode, errors) == (143, b"")
    assert outcomes(json.loads(out)) == [
        (mac(10), "applied", "10.77.1.50",
         "Settings written to 10.77.1.10 and its reboot answered; not verified: interrupted.")]


def test_a_second_interruption_ends_at_once_with_what_is_known(site):
    sims = site.start([device(10, "rpc-delay=20000")])
    process = start_apply(site, HEADING + static_row(10, "10.77.1.50"))
    # Long before the device answers.
    out, _ = interrupt(process, sims, 1, "config.get", [signal.SIGINT, signal.SIGINT], timeout=5)
    assert process.returncode == 130
    assert outcomes(json.loads(out)) == [
        (mac(10), "not-started", "10.77.1.10", "Interrupted before anything was written to it.")]
    assert requests(sims) == {"10.77.1.10": [READ]}


def test_windows_console_build_reports_on_ctrl_c_under_wine(site):
    sims = site.start([device(host, "rpc-delay=1500") for host in (10, 11)])
    plan = site.work / "plan.csv"
    plan.write_text(HEADING + static_row(10, "10.77.1.50") + static_row(11, "10.77.1.51"))
    session = lab.WineSession(site, site.app, site.work)
    try:
        process = session.popen(lab.SONDAR_CLI_EXE, "apply", str(plan), "--wait", "1", "--parallel", "1",
                                "--format", "json", stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        wait_for_requests(sims, 1, "config.set")
        # wine hands SIGINT to a console program as Ctrl+C.
        process.send_signal(signal.SIGINT)
        out, _ = process.communicate(timeout=30)
    finally:
        session.close()
    # The status of a program ended by Ctrl+C (0xC000013A), as wine hands it on (its low byte).
    assert process.returncode == 0x3A
    assert [(row["mac"], row["outcome"]) for row in json.loads(out)] == [(mac(10), "written-not-rebooted"),
                                                                         (mac(11), "not-started")]
    assert requests(sims)["10.77.1.10"][-1] == write(0, "10.77.1.50", "255.255.255.0", "10.77.1.1")


def test_the_present_state_as_a_plan_applies_as_unchanged(site):
    sims = site.start([device(10), device(11, "ipmode=1"), device(12, "netmask=255.255.0.0 gateway=0.0.0.0")])
    plan = subprocess.run(site.app.command(lab.SONDAR_CLI, "get", "--all", "--format", "plan", "--wait", "1"),
                          capture_output=True, check=True, timeout=60).stdout.decode()
    status, errors, rows = apply(site, plan)
    assert (status, errors) == (0, "")
    # (the plan lists the devices in the order they answered)
    assert sorted((row["mac"], row["outcome"]) for row in rows) == [(mac(host), "unchanged") for host in (10, 11, 12)]
    # Each device was read twice (get, apply) and nothing else.
    assert requests(sims) == {f"10.77.1.{host}": [READ, READ] for host in (10, 11, 12)}
