"""A unicast sweep through a router: `sondar-cli find --target` over 1,024
addresses with 20 devices behind the router, at the default rate (or
--rate), in private network namespaces (tests/e2e/lab.py, as the end-to-end
tests build them: the app's segment, a router, a remote /22 with each device
in a namespace of its own).

Per run it prints the wall time of find beside the rate's bound (the
requests the router saw divided by the rate, plus the listening time), the
devices listed as routed out of those behind the router, and the most
requests the router saw within any one second (a capture on its side of the
app's segment). Figures are medians over --repeat runs.

Run as root, after building native (tools/build.sh, or SONDAR_BUILD=<tree>):

    /usr/bin/python3 tools/bench/sweep_bench.py [--repeat 3] [--rate 200] [--wait 1] [--json FILE]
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

APP, ROUTER = "10.88.0.1", "10.88.0.254"
TARGET = "10.20.0.0-10.20.3.255"  # 1,024 addresses
DEVICES = 20


def device_addresses():
    """20 addresses spread over the range, none its first or last."""
    return [f"10.20.{n % 4}.{10 + 12 * n}" for n in range(DEVICES)]


def build(net, workdir):
    lan = net.segment()
    net.app = net.namespace("app")
    lan.attach(net.app, APP + "/24")
    router, router_if, (remote,) = net.routers(lan, ROUTER + "/24", ["10.20.0.1/22"])
    net.app.run("ip", "route", "add", "10.20.0.0/22", "via", ROUTER)
    for n, ip in enumerate(device_addresses()):
        profile = f"ipmode=0 address={ip} netmask=255.255.252.0 gateway=10.20.0.1"
        net.device(remote, workdir, ip + "/22", f"00-1A-2B-3C-6E-{n:02X}", profile, "10.20.0.1")
    return net.capture(router, router_if, 23, workdir)


def most_in_a_second(times):
    times = sorted(times)
    most, first = 0, 0
    for last, t in enumerate(times):
        while t - times[first] >= 1.0:
            first += 1
        most = max(most, last - first + 1)
    return most


def run_once(rate, wait):
    with tempfile.TemporaryDirectory() as workdir, lab.Lab() as net:
        capture = build(net, workdir)
        started = time.monotonic()
        result = net.app.run(lab.SONDAR_CLI, "find", "--target", TARGET, "--rate", rate, "--wait", wait,
                             "--no-broadcast", "--format", "csv", check=False)
        wall = time.monotonic() - started
        listed = {line.split(",")[0] for line in result.stdout.splitlines()[1:] if line.endswith(",routed")}
        requests = [p["t"] for p in capture.packets()]
        return {"status": result.returncode, "wall": wall, "requests": len(requests),
                "bound": len(requests) / rate + wait, "listed": len(listed & set(device_addresses())),
                "most_in_a_second": most_in_a_second(requests)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--rate", type=int, default=200)
    parser.add_argument("--wait", type=float, default=1.0)
    parser.add_argument("--json", help="also write the runs to this file")
    args = parser.parse_args()
    runs = [run_once(args.rate, args.wait) for _ in range(args.repeat)]
    median = {key: statistics.median(run[key] for run in runs) for key in runs[0]}
    print(f"{'addresses':>9} {'rate':>5} | {'requests':>8} {'bound s':>8} {'wall s':>7} | {'listed':>7} | "
          f"{'most in 1 s':>11}")
    print("-" * 72)
    print(f"{1024:>9} {args.rate:>5} | {median['requests']:>8.0f} {median['bound']:>8.2f} {median['wall']:>7.2f} | "
          f"{median['listed']:>3.0f}/{DEVICES:<3} | {median['most_in_a_second']:>11.0f}")
    print(f"(medians of {args.repeat} runs; bound = requests / rate + --wait {args.wait:g} s; every silent address "
          f"is asked twice)")
    if args.json:
        Path(args.json).write_text(json.dumps(runs, indent=1) + "\n")
    return 0 if all(run["status"] == 0 for run in runs) else 1


if __name__ == "__main__":
    sys.exit(main())
