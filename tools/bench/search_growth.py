"""Repeated searches: does Sondar.exe keep handles or memory from one search
to the next? It lists 100 simulated devices (tools/bench/device_network.py),
clicks "*" (button 1005) 50 times, each time waiting until all 100 rows are
back, and after searches 1, 10, 25 and 50 reads from outside the program:

  - with proc_info.exe: its handle count (GetProcessHandleCount, or where
    wine gives 0 for another process, the system's process list) and its
    memory (GetProcessMemoryInfo: private bytes as PagefileUsage, the
    commit charge, which wine fills with the anonymous resident memory;
    working set);
  - from Linux: the resident size (VmRSS) of the wine process.

Run as root (it creates network namespaces), after building native and
win64 (tools/build.sh, or SONDAR_BUILD=<tree>):

    /usr/bin/python3 tools/bench/search_growth.py [--devices 100] [--searches 50]
"""

import argparse
import json
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import device_network as dn  # noqa: E402
from device_network import lab  # noqa: E402

LIST_ID, SEARCH_ID = 1000, 1005
LVM_GETITEMCOUNT = 0x1004


def program_pid(ns):
    """The Linux process of Sondar.exe in the namespace."""
    for pid in ns.run("ip", "netns", "pids", ns.name, check=False).stdout.split():
        try:
            command = Path(f"/proc/{pid}/cmdline").read_text().split("\0")
        except OSError:
            continue
        if command and command[0].endswith("Sondar.exe"):
            return int(pid)
    raise RuntimeError("Sondar.exe is not running")


def resident_kib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return -1


def handles(info):
    return info["handles"] if info["handles"] > 0 else info["listedHandles"]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--devices", type=int, default=100)
    parser.add_argument("--searches", type=int, default=50)
    args = parser.parse_args()
    checkpoints = sorted({1, 10, 25, args.searches} & set(range(1, args.searches + 1)))

    with dn.DeviceNetwork(args.devices) as net:
        net.session.start_on_desktop(lab.SONDAR_EXE)
        probe = net.session.probe()
        window = probe.ok("wait", 30000, "#32770", "Sondar")["hwnd"]
        rows = probe.ok("control", window, LIST_ID)["hwnd"]

        def row_count():
            return probe.ok("sendmsg", rows, LVM_GETITEMCOUNT, 0, 0)["result"]

        lab.wait_for(lambda: row_count() == args.devices, 60, "the start-up search")
        pid = program_pid(net.app)
        figures = []
        for search in range(1, args.searches + 1):
            mark = net.capture.mark()
            probe.ok("click", window, SEARCH_ID)
            # All answers in, and all of them listed.
            lab.wait_for(lambda: len(net.capture.answers_since(mark)) >= args.devices and row_count() == args.devices,
                         30, f"search {search}")
            if search in checkpoints:
                time.sleep(1)  # let the last repaint and any deferred work finish
                info = json.loads(net.session.run(dn.PROC_INFO_EXE, window).stdout.strip().splitlines()[-1])
                figures.append((search, info, resident_kib(pid)))
                print(f"search {search}: {info} VmRSS {figures[-1][2]} KiB", file=sys.stderr, flush=True)
        probe.ok("close", window)
        probe.close()

    print(f"{'search':>6} | {'handles':>7} | {'private KiB':>11} | {'working set KiB':>15} | {'VmRSS KiB':>9}")
    print("-" * 61)
    for search, info, rss in figures:
        print(f"{search:>6} | {handles(info):>7} | {info['pagefileUsage'] // 1024:>11} | "
              f"{info['workingSet'] // 1024:>15} | {rss:>9}")
    (first, before, rss_before), (last, after, rss_after) = figures[0], figures[-1]
    print(f"from search {first} to {last}: handles {handles(after) - handles(before):+d}, "
          f"private {(after['pagefileUsage'] - before['pagefileUsage']) // 1024:+d} KiB, "
          f"working set {(after['workingSet'] - before['workingSet']) // 1024:+d} KiB, "
          f"VmRSS {rss_after - rss_before:+d} KiB")

if __name__ == "__main__":
    main()
