"""`sondar-cli apply` to many slow devices: the wall time of one plan
applied one device at a time (--parallel 1) and with the default, side by
side.

Each run builds a private network (an application namespace and a device
namespace joined by one veth pair), starts devsim with N devices whose
answers to every request (the discovery and each JSON-RPC request) are
delayed by --delay-ms, writes a plan that gives every device a new static
address, and times `sondar-cli apply PLAN --format json --wait 1` from start
to exit (the discovery lasts its whole window: 1 s holds every answer
delayed by a few hundred ms, and keeps the fixed part of both runs small).
The runs take turns, --repeat times each; figures are medians. A run counts
only when every device ended verified.

Run as root (it creates network namespaces), after building native
(tools/build.sh, or SONDAR_BUILD=<tree>):

    /usr/bin/python3 tools/bench/apply_bench.py [--devices 100] [--delay-ms 200] [--repeat 3] [--json FILE]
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


def old_address(i):
    return f"10.77.{1 + i // 200}.{10 + i % 200}"


# In the same /16 as the old ones: the application reaches them over the same link.
def new_address(i):
    return f"10.77.{101 + i // 200}.{10 + i % 200}"


def mac(i):
    return f"00-1A-2B-3C-{(i >> 8) & 255:02X}-{i & 255:02X}"


def run_once(devices, delay_ms, parallel):
    """One apply to a fresh network; its wall time and outcomes."""
    with tempfile.TemporaryDirectory() as work, lab.Lab() as net:
        app = net.namespace("app")
        dev = net.namespace("dev")
        _, dev_if = net.link(app, f"{APP_ADDRESS}/16", dev, "10.77.0.2/16")
        profiles = []
        for i in range(devices):
            dev.add_address(f"{old_address(i)}/16", dev_if)
            profiles.append(f"ip={old_address(i)} mac={mac(i)} ipmode=0 address={old_address(i)} "
                            f"netmask=255.255.0.0 gateway=10.77.0.2 delay={delay_ms} rpc-delay={delay_ms}")
        lab.Devsim(net, dev, work, profiles)
        plan = Path(work) / "plan.csv"
        plan.write_text("mac,mode,address,netmask,gateway\n" + "".join(
            f"{mac(i)},static,{new_address(i)},255.255.0.0,0.0.0.0\n" for i in range(devices)))
        args = [lab.SONDAR_CLI, "apply", plan, "--format", "json", "--wait", "1", "--verify-wait", "60"]
        if parallel:
            args += ["--parallel", str(parallel)]
        start = time.monotonic()
        result = subprocess.run(app.command(*args), capture_output=True, timeout=1200)
        seconds = time.monotonic() - start
        outcomes = [row["outcome"] for row in json.loads(result.stdout)]
        return {"seconds": seconds, "status": result.returncode,
                "verified": outcomes.count("verified"), "rows": len(outcomes)}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--devices", type=int, default=100)
    parser.add_argument("--delay-ms", type=int, default=200)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--json", help="also write the runs to this file")
    options = parser.parse_args()

    modes = {"--parallel 1": 1, "default (8)": None}
    runs = {mode: [] for mode in modes}
    for _ in range(options.repeat):
        for mode, parallel in modes.items():
            run = run_once(options.devices, options.delay_ms, parallel)
            print(f"{mode}: {run['seconds']:.2f} s, {run['verified']}/{run['rows']} verified, "
                  f"status {run['status']}", file=sys.stderr)
            runs[mode].append(run)

    medians = {mode: statistics.median(r["seconds"] for r in runs[mode]) for mode in modes}
    verified = {mode: min(r["verified"] for r in runs[mode]) for mode in modes}
    print(f"{'mode':>14} | {'verified':>9} | {'wall s':>7}")
    print("-" * 37)
    for mode in modes:
        print(f"{mode:>14} | {verified[mode]:>4}/{options.devices:<4} | {medians[mode]:7.2f}")
    ratio = medians["--parallel 1"] / medians["default (8)"]
    print(f"ratio (one at a time / default): {ratio:.2f}; {options.devices} devices, answers delayed "
          f"{options.delay_ms} ms, medians of {options.repeat} runs")
    if options.json:
        Path(options.json).write_text(json.dumps({"runs": runs, "medians": medians, "ratio": ratio}, indent=2))


if __name__ == "__main__":
    main()
