"""End-to-end tests of what a sondar-cli run killed (SIGKILL) while it held a
change of the host leaves behind: a record of each change under
/run/sondar-cli while it runs; the next run takes the changes back first and
says so in one line on standard error, `cleanup` does only that and lists
them; then the host is as before and the devices at those addresses are
reached again. Records of running processes and of other namespaces are left
alone. The site is test_binding's: two devices sharing an address, one in a
foreign subnet."""

import os
import subprocess
from pathlib import Path

import pytest

import lab
from test_binding import (FOREIGN, MAC_A, MAC_B, MAC_D, MAC_F, SHARED, UNPRIVILEGED, cli, host_state, requests,
                          site)  # noqa: F401

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="network namespaces need root")

TAKEN_BACK = "sondar-cli: Took back what an earlier run left on this host: "


def ethernet(mac):
    return mac.lower().replace("-", ":")


def fields(record):
    """A record's lines as {name: value}."""
    return dict(line.split(" ", 1) for line in record.splitlines()[1:])


def pinned(mac):
    return lambda state: ethernet(mac) in state[2]


def routed(address):
    return lambda state: f"\n{address} dev " in state[1]


def start(net, mac):
    """`get MAC` in the application's namespace, running."""
    return subprocess.Popen(net.app.command(lab.SONDAR_CLI, "get", mac, "--wait", "1"), stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def killed(net, mac, changed):
    """Runs `get MAC` and kills it once `changed(host_state)` is true (B's
    and F's reads are answered late: the host is changed meanwhile); returns
    the records of the namespace as they were just before, as {name: value}
    each."""
    process = start(net, mac)
    try:
        lab.wait_for(lambda: changed(host_state(net)), 8, "the host changed")
        records = [fields(text) for text in net.app.change_records().values()]
    finally:
        process.kill()
        process.wait()
    assert all(record["owner"].split()[0] == str(process.pid) for record in records), records
    return records


def change_texts(net, records):
    """What sondar-cli says of each change recorded, newest first (the
    borrowed address is made after the pin)."""
    texts = []
    for record in sorted(records, key=lambda r: r["kind"] != "borrowed-address"):
        if record["kind"] == "borrowed-address":
            texts.append(f"the address {record['address']} borrowed on {net.app_if} with the route to "
                         f"{record['device']}")
        else:
            texts.append(f"the neighbour entry of {record['address']} on {net.app_if} fixed to {record['mac']}")
    return texts


def cleanup(net, prefix=()):
    return subprocess.run(net.app.command(*prefix, lab.SONDAR_CLI, "cleanup"), capture_output=True, text=True,
                          timeout=30)


# The device killed during, what shows that the host holds its change, the
# kinds of records it leaves, and the device at that address read next.
KILLS = [
    (MAC_B, pinned(MAC_B), [("neighbour", SHARED)], MAC_A, "255.255.255.0"),
    (MAC_F, routed(FOREIGN), [("borrowed-address", FOREIGN), ("neighbour", FOREIGN)], MAC_F, "255.255.255.0"),
]


@pytest.mark.parametrize("mac, changed, kinds, other, netmask", KILLS, ids=["shared", "foreign"])
def test_the_next_run_takes_back_what_a_killed_run_left(site, mac, changed, kinds, other, netmask):
    before = host_state(site)
    records = killed(site, mac, changed)
    assert sorted((r["kind"], r.get("device", r["address"])) for r in records) == sorted(kinds)
    assert all(r.get("mac", mac) == mac for r in records)
    assert host_state(site) != before
    found = cli(site, "find")
    assert found.returncode == 0, found.stderr
    assert found.stderr == TAKEN_BACK + "; ".join(change_texts(site, records)) + ".\n"
    assert mac in found.stdout and other in found.stdout
    assert host_state(site) == before
    assert site.app.change_records() == {}
    # The device at that address is reached, and the host left as it was:
    # nothing of the killed run is put back afterwards.
    result = cli(site, "get", other)
    assert (result.returncode, result.stderr) == (0, "")
    assert f"netmask  {netmask}\n" in result.stdout
    assert host_state(site) == before
    assert site.app.change_records() == {}


def test_cleanup_lists_what_it_took_back_and_sends_nothing(site):
    before = host_state(site)
    assert cleanup(site).returncode == 0
    records = killed(site, MAC_F, routed(FOREIGN))
    sent = (site.app.snmp_udp()["OutDatagrams"], site.app.snmp_tcp()["ActiveOpens"])
    heard = [len(sim.records()) for sim in site.sims.values()]
    result = cleanup(site)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout == "".join(f"Took back {text}.\n" for text in change_texts(site, records))
    assert host_state(site) == before
    assert site.app.change_records() == {}
    assert (site.app.snmp_udp()["OutDatagrams"], site.app.snmp_tcp()["ActiveOpens"]) == sent
    assert [len(sim.records()) for sim in site.sims.values()] == heard
    # On a clean host there is nothing to take back.
    again = cleanup(site)
    assert (again.returncode, again.stdout, again.stderr) == (0, "Nothing to take back.\n", "")


def test_without_the_right_to_take_it_back_the_change_and_its_record_stay(site):
    before = host_state(site)
    records = killed(site, MAC_B, pinned(MAC_B))
    left = host_state(site)
    (change,) = change_texts(site, records)
    kept = (f"sondar-cli: What an earlier run left on this host could not be taken back: {change} (Operation not "
            "permitted). Run sondar-cli cleanup as root.\n")
    found = cli(site, "find", prefix=UNPRIVILEGED)
    assert (found.returncode, found.stderr) == (0, kept)
    assert MAC_D in found.stdout
    unprivileged = cleanup(site, prefix=UNPRIVILEGED)
    assert (unprivileged.returncode, unprivileged.stdout, unprivileged.stderr) == (8, "", kept)
    assert host_state(site) == left
    assert [fields(text) for text in site.app.change_records().values()] == records
    assert cleanup(site).stdout == f"Took back {change}.\n"
    assert host_state(site) == before


def test_the_changes_of_a_running_process_are_left_alone(site):
    before = host_state(site)
    process = start(site, MAC_B)
    try:
        lab.wait_for(lambda: pinned(MAC_B)(host_state(site)), 8, "the fixed neighbour entry")
        records = site.app.change_records()
        result = cleanup(site)
        assert (result.returncode, result.stdout, result.stderr) == (0, "Nothing to take back.\n", "")
        assert pinned(MAC_B)(host_state(site))
        assert site.app.change_records() == records
        output, errors = process.communicate(timeout=30)
    finally:
        process.kill()
        process.wait()
    assert (process.returncode, errors) == (0, "")
    assert "netmask  255.255.0.0\n" in output
    assert host_state(site) == before
    assert site.app.change_records() == {}


def own_start_time():
    """This process's start time, as /proc/self/stat gives it (field 22)."""
    return int(Path("/proc/self/stat").read_text().rsplit(")", 1)[1].split()[19])


@pytest.mark.parametrize("start_offset, elsewhere, taken", [
    (0, False, False),  # its owner still runs
    (1, False, True),   # its owner's id now names another process
    (1, True, False),   # made in another namespace
])
def test_a_record_is_taken_back_only_in_its_namespace_once_its_owner_is_over(site, start_offset, elsewhere, taken):
    # A pin recorded by hand, its owner this test's process (or one that had
    # this process's id before it).
    other = site.namespace("other")
    device, inode = (other if elsewhere else site.app).identity()
    site.app.run("ip", "neigh", "replace", SHARED, "lladdr", ethernet(MAC_A), "nud", "permanent", "dev", site.app_if)
    index = site.app.run("cat", f"/sys/class/net/{site.app_if}/ifindex").stdout.strip()
    lab.CHANGE_RECORDS.mkdir(exist_ok=True)
    path = lab.CHANGE_RECORDS / f"{os.getpid()}-{own_start_time() + start_offset}-test.change"
    path.write_text(f"sondar-cli host change 1\nkind neighbour\nowner {os.getpid()} {own_start_time() + start_offset}\n"
                    f"netns {device} {inode}\ninterface {index} {site.app_if}\naddress {SHARED}\nmac {MAC_A}\n"
                    "before none\n")
    try:
        result = cleanup(site)
        assert (result.returncode, result.stderr) == (0, "")
        if taken:
            assert result.stdout == f"Took back the neighbour entry of {SHARED} on {site.app_if} fixed to {MAC_A}.\n"
        else:
            assert result.stdout == "Nothing to take back.\n"
        assert pinned(MAC_A)(host_state(site)) != taken
        assert path.exists() != taken
        # A namespace's records go with it.
        other.delete()
        assert path.exists() == (not taken and not elsewhere)
    finally:
        path.unlink(missing_ok=True)


def test_a_borrowed_address_left_without_its_record_is_replaced_not_refused(site):
    # Its record lost (the run killed before records were kept, or the file
    # removed), the address, its route and the pin stay until the address's
    # lifetime ends; the device is read all the same.
    killed(site, MAC_F, routed(FOREIGN))
    for path in site.app.change_records():
        path.unlink()
    result = cli(site, "get", MAC_F)
    assert (result.returncode, result.stderr) == (0, "")
    assert f"address  {FOREIGN}\n" in result.stdout
    assert site.app.change_records() == {}


def test_a_change_that_cannot_be_recorded_is_not_made(site):
    # /run/sondar-cli read-only for this one run: a mount of its own.
    lab.CHANGE_RECORDS.mkdir(exist_ok=True)
    before = host_state(site)
    result = subprocess.run(site.app.command(
        "unshare", "-m", "sh", "-c", f'mount -t tmpfs -o ro none {lab.CHANGE_RECORDS} && exec "$0" "$@"',
        lab.SONDAR_CLI, "get", MAC_B, "--wait", "1"), capture_output=True, text=True, timeout=60)
    assert result.returncode == 8, result.stderr
    assert f"The device {SHARED} ({MAC_B}) shares its address with {MAC_A}" in result.stderr
    assert ("(the change cannot be recorded in /run/sondar-cli: Read-only file system)" in result.stderr
            and result.stderr.endswith("Nothing was sent.\n")), result.stderr
    assert [requests(sim) for sim in site.sims.values()] == [[]] * len(site.sims)
    assert host_state(site) == before
