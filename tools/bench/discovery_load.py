"""Discovery under load: how fast Sondar.exe lists a large network, measured
against a bare receive loop on the same burst of answers.

For each scenario (N devices answering in one burst, or spread over T ms) it
builds a private network (tools/bench/device_network.py), then:

  1. runs bare_receive.exe (one socket on the app's address and UDP port 23,
     WSAAsyncSelect on a message-only window, recvfrom and count) --repeat
     times: its time is from the first answer to its last read;
  2. starts Sondar.exe, lets its start-up search settle, and --repeat times
     clicks "*" (button 1005) while row_watch.exe polls the list's row count
     (LVM_GETITEMCOUNT every --poll-ms): its time is from the first answer to
     the poll that first saw the last row. A poll is answered by the
     program's thread between two of its messages, so this time is late by
     at most one poll interval plus one message; each poll also costs the
     program one sent message, which is why polls are spaced.

The first answer is the kernel's arrival time stamp of the first answer on
the app's end of the link (a packet capture in the app namespace), the same
wall clock the Windows helpers read, so all times share one origin. Drops
are the difference of Udp RcvbufErrors in the app namespace's
/proc/net/snmp around each search. Listed devices are the rows uiprobe
reads once the count has stopped growing; answered ones are the distinct
sources of answers in the capture. "max poll ms" is the longest a poll
waited for the program's thread: the longest the window left a message
waiting. Figures are medians over the repeats.

Run as root (it creates network namespaces), after building native and
win64 (tools/build.sh, or SONDAR_BUILD=<tree>):

    /usr/bin/python3 tools/bench/discovery_load.py [--repeat 3] [--scenarios 100:0,200:0,1000:1000]
                                                   [--poll-ms 2] [--json FILE]
"""

import argparse
import json
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import device_network as dn  # noqa: E402
from device_network import lab  # noqa: E402

LIST_ID, SEARCH_ID = 1000, 1005
LVM_GETITEMCOUNT = 0x1004


def json_lines(text):
    return [json.loads(line) for line in text.splitlines() if line.startswith("{")]


def run_bare(net):
    before, mark = net.rcvbuf_errors(), net.capture.mark()
    result = net.session.run(dn.BARE_RECEIVE_EXE, dn.APP_ADDRESS, "--idle-ms", 1500, timeout=60)
    bare = json_lines(result.stdout)[-1]
    answers = net.capture.answers_since(mark)
    first = min(p[0] for p in answers)
    return {"answered": len({p[2] for p in answers}), "listed": bare["count"],
            "drops": net.rcvbuf_errors() - before, "seconds": bare["last"] - first}


class Program:
    """Sondar.exe on the session's desktop, with a probe and its list."""

    def __init__(self, net):
        self.net = net
        net.session.start_on_desktop(lab.SONDAR_EXE)
        self.probe = net.session.probe()
        self.window = self.probe.ok("wait", 30000, "#32770", "Sondar")["hwnd"]
        self.list = self.probe.ok("control", self.window, LIST_ID)["hwnd"]
        self.settle()

    def row_count(self):
        return self.probe.ok("sendmsg", self.list, LVM_GETITEMCOUNT, 0, 0)["result"]

    def settle(self, quiet=1.5, timeout=60):
        """Waits until the row count has stopped changing for `quiet` s."""
        end = time.monotonic() + timeout
        last, since = -1, time.monotonic()
        while time.monotonic() < end:
            count = self.row_count()
            if count != last:
                last, since = count, time.monotonic()
            elif time.monotonic() - since >= quiet and count > 0:
                break
            time.sleep(0.1)
        return last

    def search(self, poll_ms):
        net = self.net
        before, mark = net.rcvbuf_errors(), net.capture.mark()
        watch = net.session.popen(dn.ROW_WATCH_EXE, self.list, "--idle-ms", 1500, "--sleep-ms", poll_ms,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        first_line = watch.stdout.readline()  # polling has begun
        assert json.loads(first_line)["event"] == "start", first_line
        self.probe.ok("click", self.window, SEARCH_ID)
        events = json_lines(first_line + watch.communicate(timeout=120)[0])
        answers = net.capture.answers_since(mark)
        first = min(p[0] for p in answers)
        rows = self.probe.ok("rows", self.window, LIST_ID)["rows"]
        changes = [e for e in events if e["event"] in ("start", "change")]
        final = changes[-1]["count"]
        last_row = next(e["t"] for e in changes if e["count"] == final and e["t"] >= first)
        return {"answered": len({p[2] for p in answers}), "listed": len({r[1] for r in rows}),  # by MAC address
                "drops": net.rcvbuf_errors() - before, "seconds": last_row - first,
                "maxPollMs": events[-1]["maxPollMs"]}

    def close(self):
        self.probe.ok("close", self.window)
        self.probe.close()


def median(runs, key):
    return statistics.median(r[key] for r in runs)


def scenario(count, spread_ms, repeat, poll_ms):
    with dn.DeviceNetwork(count, spread_ms) as net:
        bare = [run_bare(net) for _ in range(repeat)]
        program = Program(net)
        try:
            runs = [program.search(poll_ms) for _ in range(repeat)]
        finally:
            program.close()
    return bare, runs


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--scenarios", default="100:0,200:0,1000:1000",
                        help="N:SPREAD_MS,... (spread 0: one burst)")
    parser.add_argument("--poll-ms", type=int, default=2, help="time between two polls of the row count")
    parser.add_argument("--json", help="also write every run to this file")
    args = parser.parse_args()

    results = []
    for item in args.scenarios.split(","):
        count, spread = (int(x) for x in item.split(":"))
        bare, runs = scenario(count, spread, args.repeat, args.poll_ms)
        results.append({"devices": count, "spreadMs": spread, "bare": bare, "program": runs})
        print(f"N={count} spread={spread} ms: bare {bare}\n  program {runs}", file=sys.stderr, flush=True)

    header = (f"{'devices':>8} {'answer':>10} | {'bare listed':>11} {'drops':>5} {'time s':>7} | "
              f"{'Sondar listed':>13} {'drops':>5} {'last row s':>10} {'max poll ms':>11} | "
              f"{'ratio':>6}")
    print(header)
    print("-" * len(header))
    for r in results:
        bare, runs = r["bare"], r["program"]
        listed = f"{median(runs, 'listed'):.0f}/{median(runs, 'answered'):.0f}"
        bare_listed = f"{median(bare, 'listed'):.0f}/{median(bare, 'answered'):.0f}"
        ratio = median(runs, "seconds") / median(bare, "seconds")
        when = "burst" if r["spreadMs"] == 0 else f"in {r['spreadMs']} ms"
        print(f"{r['devices']:>8} {when:>10} | {bare_listed:>11} {median(bare, 'drops'):>5.0f} "
              f"{median(bare, 'seconds'):>7.3f} | {listed:>13} {median(runs, 'drops'):>5.0f} "
              f"{median(runs, 'seconds'):>10.3f} {median(runs, 'maxPollMs'):>11.1f} | {ratio:>6.2f}")
    print(f"(medians of {args.repeat} runs; ratio = Sondar's last row / bare loop's last read, "
          "both from the first answer's arrival)")
    if args.json:
        Path(args.json).write_text(json.dumps(results, indent=1))


if __name__ == "__main__":
    main()
