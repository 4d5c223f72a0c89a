"""The memory of `sondar-cli apply` over many devices, and of one
`sondar-cli serve` process over many applies.

apply: for 100 and for 1000 devices, the peak resident memory of `sondar-cli
apply PLAN --format json --wait 1 --no-reboot` with a plan that gives every
device a new static address (each device is read and written, none
rebooted), and the size of the report it prints. The devices are those of
tools/bench/device_network.py with own_macs: one devsim in one namespace,
each device on a macvlan interface of its own with the Ethernet MAC address
it reports (apply checks the host's neighbour entry before each exchange),
the application in a namespace of its own. The peak is the child's maximum
resident set as wait4 returns it, taken by GNU time (`/usr/bin/time -f %M`),
a small program that forks sondar-cli and waits for it: a child's own figure
starts at its parent's peak (it is forked or vforked from it, and the figure
survives exec), so a Python parent would read its own size there. Each size
is applied --repeat times to one network (without a reboot nothing changes
on the devices, so every run does the same work); the peak is their
largest. The goal: the 1000-device peak at most twice the 100-device peak
plus the size of the 1000-device report.

serve: one `sondar-cli serve --every 1 --wait 1` among --serve-devices
devices (tests/e2e/site_devices.py's, each in a network namespace of its own
on one bridge, restarting 0.1 s after a reboot and away for 0.6 s) applies
--applies plans one after another through its API (POST /api/apply, GET
/api/apply/ID until it is no longer running): each moves every device to
another address and the next one back, so every apply writes, reboots and
verifies all of them. After each, VmRSS of the serve process from /proc.
The goal: from the fifth apply on, growth under 1 MiB. serve keeps its last
20 applies: at the end every id is asked for again, and the older ones
must answer 404, the last 20 with their reports.

Every address lives in namespaces created here and removed afterwards. Run
as root, after building native (tools/build.sh, or SONDAR_BUILD=<tree>):

    /usr/bin/python3 tools/bench/memory_bench.py [--part apply|serve|both] [--sizes 100,1000]
                                                 [--repeat 3] [--applies 50] [--serve-devices 20]
                                                 [--json FILE]
"""

import argparse
import collections
import json
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import device_network as dn  # noqa: E402
from device_network import lab  # noqa: E402
import serve_client  # noqa: E402  (tests/e2e, on the path through device_network)
import site_devices  # noqa: E402

GNU_TIME = "/usr/bin/time"
KEPT_APPLIES = 20  # how many applies serve keeps, the last one included
SETTLED_APPLIES = 5  # the growth is counted from after this apply on
FIRST_HOST = 10


def new_address(i):
    """Device i's planned address: in the devices' /16, away from their own."""
    return f"10.77.{101 + i // 250}.{1 + i % 250}"


def write_plan(net, path):
    path.write_text("mac,mode,address,netmask,gateway\n" + "".join(
        f"{lab.profile_value(profile, 'mac')},static,{new_address(i)},255.255.0.0,0.0.0.0\n"
        for i, profile in enumerate(net.profiles)))


def measured_apply(net, plan, peak_file):
    """One `sondar-cli apply PLAN --no-reboot` run to its end: its peak
    resident memory (KiB), its report's size (bytes) and its outcomes."""
    result = subprocess.run(net.app.command(GNU_TIME, "-f", "%M", "-o", peak_file, lab.SONDAR_CLI, "apply", plan,
                                            "--format", "json", "--wait", "1", "--no-reboot"),
                            capture_output=True, timeout=600)
    outcomes = collections.Counter(row["outcome"] for row in json.loads(result.stdout))
    return {"status": result.returncode, "peakKiB": int(Path(peak_file).read_text().split()[-1]),
            "reportBytes": len(result.stdout), "outcomes": dict(outcomes)}


def apply_part(sizes, repeat):
    runs = {}
    for count in sizes:
        with dn.DeviceNetwork(count, wine=False, own_macs=True) as net:
            work = Path(net.work.name)
            write_plan(net, work / "plan.csv")
            runs[count] = [measured_apply(net, work / "plan.csv", work / "peak") for _ in range(repeat)]
        for run in runs[count]:
            print(f"apply to {count}: {run}", file=sys.stderr, flush=True)
    print(f"{'devices':>7} | {'applied':>9} | {'report KiB':>10} | {'peak MiB':>8}")
    print("-" * 45)
    peaks = {count: max(run["peakKiB"] for run in runs[count]) for count in sizes}
    for count in sizes:
        applied = min(run["outcomes"].get("applied", 0) for run in runs[count])
        print(f"{count:>7} | {applied:>4}/{count:<4} | {runs[count][0]['reportBytes'] / 1024:>10.1f} | "
              f"{peaks[count] / 1024:>8.1f}")
    small, large = min(sizes), max(sizes)
    report = runs[large][0]["reportBytes"] / 1024
    limit = 2 * peaks[small] + report
    verdict = "met" if peaks[large] <= limit else "missed"
    print(f"goal: the {large}-device peak {peaks[large] / 1024:.1f} MiB at most 2 x {peaks[small] / 1024:.1f} MiB + "
          f"its report {report / 1024:.2f} MiB = {limit / 1024:.1f} MiB: {verdict} (largest peak of {repeat} runs)")
    return runs


def serve_plan(hosts, moved):
    return site_devices.HEADING + "".join(
        site_devices.static_row(host, f"10.77.1.{host + 100 if moved else host}") for host in hosts)


def resident_kib(pid):
    fields = dict(line.split(":", 1) for line in Path(f"/proc/{pid}/status").read_text().splitlines())
    return int(fields["VmRSS"].split()[0])


def one_serve_apply(served, plan):
    """An apply through the API, waited for: its id, seconds, status and
    outcomes, and its report's size."""
    start = time.monotonic()
    started = served.request("POST", "/api/apply", plan)
    assert started.status == 202, started.body
    apply_id = started.json()["id"]
    report = {}

    def ended():
        report.update(served.request("GET", f"/api/apply/{apply_id}").json())
        return not report["running"]

    lab.wait_for(ended, 120, f"apply {apply_id}", interval=0.1)
    body = served.request("GET", f"/api/apply/{apply_id}").body
    return {"id": apply_id, "seconds": time.monotonic() - start, "status": report["status"],
            "outcomes": dict(collections.Counter(row["outcome"] for row in report["rows"])),
            "reportBytes": len(body.encode())}


def serve_part(applies, devices):
    hosts = range(FIRST_HOST, FIRST_HOST + devices)
    runs = []
    with tempfile.TemporaryDirectory() as work, lab.Lab() as net:
        segment, app = net.segment(), net.namespace("app")
        segment.attach(app, f"{site_devices.APP}/24")
        net.devices(segment, work, [site_devices.device(host) for host in hosts])
        served = serve_client.start(app, "--listen", f"{site_devices.APP}:8023", "--every", "1", "--wait", "1")
        net.track(served.process)
        try:
            for k in range(1, applies + 1):
                run = one_serve_apply(served, serve_plan(hosts, moved=k % 2 == 1))
                run["VmRSS"] = resident_kib(served.process.pid)
                runs.append(run)
                print(f"serve apply {k}: {run}", file=sys.stderr, flush=True)
            answers = {int(run["id"]): served.request("GET", f"/api/apply/{run['id']}").status for run in runs}
        finally:
            served.process.terminate()
            served.process.wait(30)
            served.close()
    print_serve(runs, answers, devices)
    return {"applies": runs, "answers": answers}


def print_serve(runs, answers, devices):
    print(f"{'apply':>5} | {'seconds':>7} | {'verified':>8} | {'report KiB':>10} | {'VmRSS MiB':>9}")
    print("-" * 53)
    shown = sorted({1, 2, 3, 4, SETTLED_APPLIES, 10, 20, 30, 40, len(runs)} & set(range(1, len(runs) + 1)))
    for k in shown:
        run = runs[k - 1]
        print(f"{k:>5} | {run['seconds']:>7.2f} | {run['outcomes'].get('verified', 0):>3}/{devices:<4} | "
              f"{run['reportBytes'] / 1024:>10.1f} | {run['VmRSS'] / 1024:>9.2f}")
    settled = min(SETTLED_APPLIES, len(runs))
    growth = max(run["VmRSS"] for run in runs[settled - 1:]) - runs[settled - 1]["VmRSS"]
    print(f"growth from after apply {settled} to the largest of applies {settled}-{len(runs)}: "
          f"{growth / 1024:.2f} MiB (goal: under 1 MiB): {'met' if growth < 1024 else 'missed'}; "
          f"every device verified in every apply: {all(run['outcomes'].get('verified') == devices for run in runs)}")
    if len(runs) > KEPT_APPLIES:
        full = runs[KEPT_APPLIES - 1]["VmRSS"]
        print(f"from after apply {KEPT_APPLIES} (serve keeps that many) to after apply {len(runs)}: "
              f"{(runs[-1]['VmRSS'] - full) / 1024:+.2f} MiB")
    print("GET /api/apply/ID afterwards: " + kept_text(answers))


def kept_text(answers):
    """What asking for every apply again answered (`answers`: id -> HTTP
    status): the older ones 404, the last KEPT_APPLIES 200."""
    ids = sorted(answers)
    kept, forgotten = ids[-KEPT_APPLIES:], ids[:-KEPT_APPLIES]
    texts = [f"ids {group[0]}-{group[-1]} answer {status}: {sum(answers[i] == status for i in group)}/{len(group)}"
             for group, status in ((forgotten, 404), (kept, 200)) if group]
    return "; ".join(texts)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--part", choices=["apply", "serve", "both"], default="both")
    parser.add_argument("--sizes", default="100,1000", help="device counts of the apply part")
    parser.add_argument("--repeat", type=int, default=3, help="applies of each size")
    parser.add_argument("--applies", type=int, default=50, help="applies through serve")
    parser.add_argument("--serve-devices", type=int, default=20)
    parser.add_argument("--json", help="also write every run to this file")
    options = parser.parse_args()

    results = {}
    if options.part in ("apply", "both"):
        results["apply"] = apply_part([int(size) for size in options.sizes.split(",")], options.repeat)
    if options.part in ("serve", "both"):
        if "apply" in results:
            print()
        results["serve"] = serve_part(options.applies, options.serve_devices)
    if options.json:
        Path(options.json).write_text(json.dumps(results, indent=1))


if __name__ == "__main__":
    main()
