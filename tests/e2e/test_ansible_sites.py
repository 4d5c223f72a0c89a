"""End-to-end tests of the Ansible collection orlanso.sondar, as a real run:
three site boxes, each a network namespace running Debian's OpenSSH server
(ssh_box.py) with its own simulated devices on its own bridge, and the
control node in a namespace of its own, reaching the boxes over another
bridge. ansible-playbook runs the example playbook (ansible/example/site.yml)
with three forks: the role installs sondar-cli from a release made of the
build (the Debian package on two boxes, the program alone on the third),
then each site's plan is applied on its box."""

import collections
import json
import os
import re
import shutil
import subprocess
import tempfile

import pytest

import lab
import ssh_box
from rpc_texts import READ, REBOOT, write

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="network namespaces need root")

EXAMPLE = lab.ROOT / "ansible" / "example"
CALLBACKS = lab.ROOT / "tests" / "e2e" / "ansible_callbacks"
MANAGEMENT = "10.78.0.{}"
SITES = (1, 2, 3)
# The box that gets the program alone, not the package.
BINARY_SITE = 3


def host(site):
    return f"site{site}"


def mac(site, number):
    return f"00-1A-2B-3C-0{site}-{number:02X}"


def ip(site, number):
    return f"10.77.{site}.{number}"


def device(site, number, extra=""):
    address = ip(site, number)
    return (f"ip={address} mac={mac(site, number)} ipmode=0 address={address} netmask=255.255.255.0 "
            f"gateway={ip(site, 1)} reboot-ms=100 down-ms=600 {extra}").strip()


def static(site, number, address):
    return {"mac": mac(site, number), "mode": "static", "address": address, "netmask": "255.255.255.0",
            "gateway": ip(site, 1)}


# Site 1: two devices to new addresses and one to dhcp, one device not in
# the plan; site 2: one to a new address, one that has its planned settings
# already, and one that refuses settings (planned only in the last run);
# site 3: two to new addresses.
REFUSING = (2, 12)
DEVICES = {
    1: [device(1, 10), device(1, 11), device(1, 12), device(1, 13)],
    2: [device(2, 10), device(2, 11), device(2, 12, "set-error=1")],
    3: [device(3, 10), device(3, 11)],
}
PLANS = {
    1: [static(1, 10, ip(1, 50)), static(1, 11, ip(1, 51)), {"mac": mac(1, 12), "mode": "dhcp"}],
    2: [static(2, 10, ip(2, 50)), static(2, 11, ip(2, 11))],
    3: [static(3, 10, ip(3, 50)), static(3, 11, ip(3, 51))],
}
# What each device receives from the first run: a read of its settings
# (sondar_devices), then, when it is in the plan, apply's read, and its
# write and reboot and the read back after its restart unless it has its
# planned settings already.
APPLIED = [READ, READ]


def written(site, number, mode, address):
    return APPLIED + [write(mode, address, "255.255.255.0", ip(site, 1)), REBOOT, READ]


FIRST_RUN = {
    (1, 10): written(1, 10, 0, ip(1, 50)),
    (1, 11): written(1, 11, 0, ip(1, 51)),
    # a dhcp row keeps the device's addresses
    (1, 12): written(1, 12, 1, ip(1, 12)),
    (1, 13): [READ],
    (2, 10): written(2, 10, 0, ip(2, 50)),
    (2, 11): APPLIED,
    REFUSING: [READ],
    (3, 10): written(3, 10, 0, ip(3, 50)),
    (3, 11): written(3, 11, 0, ip(3, 51)),
}


@pytest.fixture(scope="module")
def release(tmp_path_factory):
    """A release as the role takes it: the build's sondar-cli and its Debian
    package in linux-x86-64/."""
    folder = tmp_path_factory.mktemp("release") / "linux-x86-64"
    folder.mkdir()
    shutil.copy2(lab.SONDAR_CLI, folder / "sondar-cli")
    subprocess.run([lab.ROOT / "tools" / "deb.sh", "amd64", lab.SONDAR_CLI, folder], check=True,
                   capture_output=True)
    return folder.parent


Run = collections.namedtuple("Run", "status output report")


class Sites:
    """The control node, the three boxes and their devices, and the
    inventory of the example playbook for them."""

    def __init__(self, net, workdir, release, devices, plans):
        self.net, self.workdir = net, workdir
        management = net.segment("mg")
        self.control = net.namespace("ctl")
        management.attach(self.control, MANAGEMENT.format(1) + "/24")
        key = workdir / "id_ed25519"
        public = ssh_box.make_key(key)
        self.boxes, self.devices, self.profiles = {}, {}, devices
        for site in SITES:
            ns = net.namespace("box")
            management.attach(ns, MANAGEMENT.format(10 + site) + "/24")
            segment = net.segment()
            segment.attach(ns, ip(site, 1) + "/24")
            self.devices[site] = net.devices(segment, workdir, devices[site])
            self.boxes[site] = ssh_box.SshBox(net, ns, workdir, MANAGEMENT.format(10 + site), public)
        known_hosts = workdir / "known_hosts"
        known_hosts.write_text("".join(box.known_host + "\n" for box in self.boxes.values()))
        self.common = {
            "ansible_user": "root", "ansible_become": False, "ansible_ssh_private_key_file": str(key),
            "ansible_ssh_common_args": f"-o UserKnownHostsFile={known_hosts} -o StrictHostKeyChecking=yes",
            "sondar_cli_release": str(release), "sondar_cli_version": lab.version_text(),
            "sondar_wait": 1, "sondar_verify_wait": 10,
        }
        self.inventory = self.write_inventory("inventory.yml", plans)
        self.state_dir = workdir / "state"
        self.state_dir.mkdir()
        # Unix socket paths are short: the SSH connections' sockets go in a short folder.
        self.sockets = tempfile.mkdtemp(prefix="cp", dir="/tmp")

    def write_inventory(self, name, plans):
        hosts = {}
        for site in SITES:
            hosts[host(site)] = {"ansible_host": self.boxes[site].address, "sondar_local": [ip(site, 1)],
                                 "site_plan": plans[site]}
            if site == BINARY_SITE:
                hosts[host(site)]["sondar_cli_package"] = "binary"
        path = self.workdir / name
        path.write_text(json.dumps({"sites": {"hosts": hosts, "vars": self.common}}, indent=2))
        return path

    def playbook(self, *args, inventory=None):
        """Runs the example playbook from the control node; returns its exit
        status, its output and the results that record_results kept."""
        results = self.workdir / "results.json"
        env = dict(os.environ, ANSIBLE_CONFIG=str(EXAMPLE / "ansible.cfg"),
                   ANSIBLE_COLLECTIONS_PATH=str(lab.ROOT / "ansible"), ANSIBLE_HOME=str(self.workdir / "home"),
                   ANSIBLE_LOCAL_TEMP=str(self.workdir / "home" / "tmp"), ANSIBLE_SSH_CONTROL_PATH_DIR=self.sockets,
                   # also the control node's, for the tasks delegated to it: the boxes see this folder too
                   ANSIBLE_REMOTE_TEMP=str(self.workdir / "home" / "remote"),
                   ANSIBLE_CALLBACK_PLUGINS=str(CALLBACKS), ANSIBLE_CALLBACKS_ENABLED="record_results",
                   SONDAR_ANSIBLE_RESULTS=str(results), ANSIBLE_NOCOLOR="1", ANSIBLE_DEPRECATION_WARNINGS="0")
        run = subprocess.run(self.control.command("ansible-playbook", "-f", "3", "-i", inventory or self.inventory,
                                                  "-e", f"sondar_state_dir={self.state_dir}", EXAMPLE / "site.yml",
                                                  *args),
                             env=env, cwd=EXAMPLE, text=True, capture_output=True, timeout=300)
        return Run(run.returncode, run.stdout + run.stderr, json.loads(results.read_text()))

    def requests(self):
        """What each device received over JSON-RPC, by (site, its number)."""
        received = {}
        for site in SITES:
            for profile, sim in zip(self.profiles[site], self.devices[site].sims):
                number = int(lab.profile_value(profile, "ip").split(".")[-1])
                texts = [bytes.fromhex(record["hex"]).decode() for record in sim.records("tcp")]
                if texts:
                    received[(site, number)] = texts
        return received

    def host_state(self):
        """Each box's addresses, routes and fixed neighbour entries, a line each."""
        return {site: [line for text in box.host_state() for line in text.splitlines()]
                for site, box in self.boxes.items()}

    def close(self):
        shutil.rmtree(self.sockets, ignore_errors=True)


@pytest.fixture
def sites(tmp_path, release):
    with lab.Lab() as net:
        made = Sites(net, tmp_path, release, DEVICES, PLANS)
        try:
            yield made
        finally:
            made.close()


def recap(output):
    """The PLAY RECAP's counts as printed, by host, named as the results'
    stats name them."""
    return {name: {("failures" if key == "failed" else key): int(value)
                   for key, value in re.findall(r"(\w+)=(\d+)", counts)}
            for name, counts in re.findall(r"^(site\d)\s+:\s+(.*)$", output, re.M)}


def task_results(report, name):
    """Each host's result of the task `name`."""
    return {entry["host"]: entry["result"] for entry in report["results"] if entry["task"] == name}


def outcomes(report):
    """The outcome of each plan row, by host."""
    return {name: [(row["mac"], row["outcome"]) for row in result["rows"] if row["outcome"] != "not-in-plan"]
            for name, result in task_results(report, "Apply the site's plan").items()}


def counts(report, key):
    return {name: stats[key] for name, stats in report["stats"].items()}


def requests_since(sites, earlier):
    """The requests the devices received since `earlier` (a requests())."""
    return [text for key, texts in sites.requests().items() for text in texts[len(earlier.get(key, [])):]]


def test_commissioning_three_sites(sites):
    host_state = sites.host_state()

    # The first run installs sondar-cli on every box and applies every plan.
    first = sites.playbook()
    assert first.status == 0, first.output
    assert outcomes(first.report) == {
        host(1): [(mac(1, 10), "verified"), (mac(1, 11), "verified"), (mac(1, 12), "verified")],
        host(2): [(mac(2, 10), "verified"), (mac(2, 11), "unchanged")],
        host(3): [(mac(3, 10), "verified"), (mac(3, 11), "verified")],
    }
    # The package: a folder made, the package copied in, installed, the
    # folder removed; the program alone: copied. Then the plan.
    assert counts(first.report, "changed") == {host(1): 5, host(2): 5, host(3): 2}
    assert counts(first.report, "failures") == {host(1): 0, host(2): 0, host(3): 0}
    assert counts(first.report, "unreachable") == {host(1): 0, host(2): 0, host(3): 0}
    assert recap(first.output) == {name: stats for name, stats in first.report["stats"].items()}
    assert sites.requests() == FIRST_RUN
    # Each site's state as it was, saved on the control node as a plan.
    saved = (sites.state_dir / "site1.csv").read_text().splitlines()
    assert saved[0] == "mac,mode,address,netmask,gateway"
    assert sorted(saved[1:]) == [f"{mac(1, number)},static,{ip(1, number)},255.255.255.0,{ip(1, 1)}"
                                 for number in (10, 11, 12, 13)]
    assert "site1: 3 verified" in first.output and "site2: 1 unchanged, 1 verified" in first.output

    # The same run again changes nothing: the devices are only read.
    before_second = sites.requests()
    second = sites.playbook()
    assert second.status == 0, second.output
    assert counts(second.report, "changed") == {host(1): 0, host(2): 0, host(3): 0}
    assert {name: set(rows) for name, rows in outcomes(second.report).items()} == {
        host(1): {(mac(1, 10), "unchanged"), (mac(1, 11), "unchanged"), (mac(1, 12), "unchanged")},
        host(2): {(mac(2, 10), "unchanged"), (mac(2, 11), "unchanged")},
        host(3): {(mac(3, 10), "unchanged"), (mac(3, 11), "unchanged")},
    }
    new_requests = requests_since(sites, before_second)
    assert new_requests and set(new_requests) == {READ}

    # Check mode with a device of site 1 planned elsewhere: the diff shows
    # its new address, and no device of any site is written or rebooted.
    moved = {**PLANS, 1: [static(1, 10, ip(1, 70))] + PLANS[1][1:]}
    before_check = sites.requests()
    check = sites.playbook("-C", "--diff", inventory=sites.write_inventory("moved.yml", moved))
    assert check.status == 0, check.output
    new_requests = requests_since(sites, before_check)
    assert new_requests and set(new_requests) == {READ}
    assert f"+  address: {ip(1, 70)}" in check.output

    # A site whose plan has a device that refuses its settings fails, naming
    # it, once its whole plan ran; the other two sites finish theirs.
    refusing = {1: moved[1], 2: PLANS[2] + [static(2, 12, ip(2, 52))],
                3: PLANS[3][:1] + [static(3, 11, ip(3, 71))]}
    before_refusal = sites.requests()
    refused = sites.playbook(inventory=sites.write_inventory("refusing.yml", refusing))
    assert refused.status == 2, refused.output
    assert counts(refused.report, "failures") == {host(1): 0, host(2): 1, host(3): 0}
    assert counts(refused.report, "changed") == {host(1): 1, host(2): 0, host(3): 1}
    assert outcomes(refused.report) == {
        host(1): [(mac(1, 10), "verified"), (mac(1, 11), "unchanged"), (mac(1, 12), "unchanged")],
        host(2): [(mac(2, 10), "unchanged"), (mac(2, 11), "unchanged"), (mac(*REFUSING), "refused")],
        host(3): [(mac(3, 10), "unchanged"), (mac(3, 11), "verified")],
    }
    failure = task_results(refused.report, "Apply the site's plan")[host(2)]["msg"]
    assert failure == (f"1 of the 3 plan rows did not end verified or unchanged: {mac(*REFUSING)} refused "
                       f"(The device {ip(*REFUSING)} refused the settings; no reboot was sent.)")
    assert failure in refused.output
    assert f"site2: 1 refused, 2 unchanged; {mac(*REFUSING)} refused" in refused.output
    # It was read and sent its settings, and nothing after its refusal.
    assert sites.requests()[REFUSING][len(before_refusal[REFUSING]):] == [
        READ, READ, write(0, ip(2, 52), "255.255.255.0", ip(2, 1))]

    # Nothing is left in the boxes' network settings.
    assert sites.host_state() == host_state

    # Check mode read the devices: the diff shows what they have, and only
    # the site with a row to write is changed.
    assert f"-  address: {ip(1, 50)}" in check.output
    assert counts(check.report, "changed") == {host(1): 1, host(2): 0, host(3): 0}
