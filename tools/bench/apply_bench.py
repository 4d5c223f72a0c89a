"""`sondar-cli apply` to many slow devices: the wall time of one plan
applied one device at a time (--parallel 1) and with the default, side by
side, and the same plan applied once more with the default (every device
has its settings then: read, not written, not rebooted); and with the
default, devices on distinct addresses against the same number of devices
of which every --share share one address (as on a site of devices on
factory settings: those are reached by MAC address one after another, the
others side by side).

Each run builds a private network (an application namespace and one
namespace per device, with the Ethernet MAC address it reports, on one
bridge), starts devsim in each with answers to every request (the discovery
and each JSON-RPC request) delayed by --delay-ms, writes a plan that gives
every device a new static address, and times `sondar-cli apply PLAN --format
json --wait 1` from start to exit (the discovery lasts its whole window: 1 s
holds every answer delayed by a few hundred ms, and keeps the fixed part of
the runs small). The runs take turns, --repeat times each; figures are
medians. A run counts only when every device ended verified.

Run as root (it creates network namespaces), after building native
(tools/build.sh, or SONDAR_BUILD=<tree>):

    /usr/bin/python3 tools/bench/apply_bench.py [--compare parallel|sharing] [--devices 100] [--share 4]
                                                [--delay-ms 200] [--repeat 3] [--json FILE]
"""

import argparse
import json
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "e2e"))
import lab  # noqa: E402

APP_ADDRESS = "10.77.0.1"


def old_address(i, share):
    """Device i's address: every `share` devices (from 0) have one."""
    group = i // share
    return f"10.77.{1 + group // 200}.{10 + group % 200}"


# In the same /16 as the old ones: the application reaches them over the same link.
def new_address(i):
    return f"10.77.{101 + i // 200}.{10 + i % 200}"


def mac(i):
    return f"00-1A-2B-3C-{(i >> 8) & 255:02X}-{i & 255:02X}"


def timed_apply(app, plan, parallel):
    """`sondar-cli apply PLAN` run to its end: its wall time and outcomes."""
    args = [lab.SONDAR_CLI, "apply", plan, "--format", "json", "--wait", "1", "--verify-wait", "60"]
    if parallel:
        args += ["--parallel", str(parallel)]
    start = time.monotonic()
    result = subprocess.run(app.command(*args), capture_output=True, timeout=1200)
    seconds = time.monotonic() - start
    return seconds, result.returncode, [row["outcome"] for row in json.loads(result.stdout)]


def run_once(devices, delay_ms, parallel, share, again):
    """One apply to a fresh network, and with `again` the same plan once
    more (every device then has its settings): wall times and outcomes."""
    with tempfile.TemporaryDirectory() as work, lab.Lab() as net:
        app, segment = net.namespace("app"), net.segment()
        segment.attach(app, f"{APP_ADDRESS}/16")
        net.devices(segment, work, [
            f"ip={old_address(i, share)} mac={mac(i)} ipmode=0 address={old_address(i, share)} "
            f"netmask=255.255.0.0 gateway=10.77.0.2 delay={delay_ms} rpc-delay={delay_ms}" for i in range(devices)],
            prefix=16)
        plan = Path(work) / "plan.csv"
        plan.write_text("mac,mode,address,netmask,gateway\n" + "".join(
            f"{mac(i)},static,{new_address(i)},255.255.0.0,0.0.0.0\n" for i in range(devices)))
        seconds, status, outcomes = timed_apply(app, plan, parallel)
        run = {"seconds": seconds, "status": status, "verified": outcomes.count("verified"), "rows": len(outcomes)}
        if again:
            seconds, status, outcomes = timed_apply(app, plan, parallel)
            run.update(again_seconds=seconds, again_status=status, unchanged=outcomes.count("unchanged"))
        return run


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--compare", choices=["parallel", "sharing"], default="parallel")
    parser.add_argument("--devices", type=int, default=100)
    parser.add_argument("--share", type=int, default=4, help="devices per address when comparing sharing")
    parser.add_argument("--delay-ms", type=int, default=200)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--json", help="also write the runs to this file")
    options = parser.parse_args()

    # Each mode: (--parallel, devices per address); the first is the slower one.
    if options.compare == "parallel":
        modes = {"--parallel 1": (1, 1), "default (8)": (None, 1)}
    else:
        modes = {f"{options.share} per address": (None, options.share), "distinct": (None, 1)}
    runs = {mode: [] for mode in modes}
    faster = list(modes)[1]
    for _ in range(options.repeat):
        for mode, (parallel, share) in modes.items():
            run = run_once(options.devices, options.delay_ms, parallel, share, again=mode == faster)
            print(f"{mode}: {run['seconds']:.2f} s, {run['verified']}/{run['rows']} verified, "
                  f"status {run['status']}", file=sys.stderr)
            runs[mode].append(run)

    medians = {mode: statistics.median(r["seconds"] for r in runs[mode]) for mode in modes}
    verified = {mode: min(r["verified"] for r in runs[mode]) for mode in modes}
    print(f"{'mode':>16} | {'verified':>9} | {'wall s':>7}")
    print("-" * 39)
    for mode in modes:
        print(f"{mode:>16} | {verified[mode]:>4}/{options.devices:<4} | {medians[mode]:7.2f}")
    slower = list(modes)[0]
    ratio = medians[slower] / medians[faster]
    print(f"ratio ({slower} / {faster}): {ratio:.2f}; {options.devices} devices, answers delayed "
          f"{options.delay_ms} ms, medians of {options.repeat} runs")
    again = statistics.median(r["again_seconds"] for r in runs[faster])
    unchanged = min(r["unchanged"] for r in runs[faster])
    print(f"the same plan again ({faster}): {again:.2f} s, {unchanged}/{options.devices} unchanged "
          f"(the discovery window is 1 s of it)")
    if options.json:
        Path(options.json).write_text(json.dumps({"runs": runs, "medians": medians, "ratio": ratio}, indent=2))

if __name__ == "__main__":
    main()
