"""sondar-cli's discovery under load: how fast `sondar-cli find` lists a
large network, measured against a bare native receive loop on the same
burst of answers.

For each scenario (N devices answering in one burst, or spread over T ms) it
builds a private network (tools/bench/device_network.py, without wine), then
--repeat times, taking turns:

  1. runs bare_receive_linux (one socket on the app's interface and UDP port
     23 with sondar-cli's receive buffer, poll and recvfrom, count): its time
     is from the first answer to its last read;
  2. runs `sondar-cli find --watch` for W seconds (without --watch find
     prints once its window has ended), its output read by this script
     through a pipe, each piece time-stamped as it arrives: its time is from
     the first answer to the arrival of the last device's line.

The first answer is the kernel's arrival time stamp of the first answer on
the app's end of the link (a packet capture in the app namespace), on the
same wall clock, so all times share one origin. Drops are the difference of
Udp RcvbufErrors in the app namespace's /proc/net/snmp around each run.
Listed devices are the distinct addresses in sondar-cli's lines; answered
ones are the distinct sources of answers in the capture. Figures are medians
over the repeats.

Run as root (it creates network namespaces), after building native
(tools/build.sh, or SONDAR_BUILD=<tree>):

    /usr/bin/python3 tools/bench/cli_load.py [--repeat 3] [--scenarios 1000:0,1000:1000] [--wait 3]
                                             [--json FILE]
"""

import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import device_network as dn  # noqa: E402
from device_network import lab  # noqa: E402

BARE_RECEIVE = lab.BUILD / "native" / "tools" / "bench" / "bare_receive_linux"


def first_answer(net, mark):
    answers = net.capture.answers_since(mark)
    return answers, min(p[0] for p in answers)


def run_bare(net):
    before, mark = net.rcvbuf_errors(), net.capture.mark()
    result = net.app.run(BARE_RECEIVE, net.app_if, dn.APP_ADDRESS, "--idle-ms", 1500)
    bare = json.loads(result.stdout.splitlines()[-1])
    answers, first = first_answer(net, mark)
    return {"answered": len({p[2] for p in answers}), "listed": bare["count"],
            "drops": net.rcvbuf_errors() - before, "seconds": bare["last"] - first}


def run_cli(net, wait):
    before, mark = net.rcvbuf_errors(), net.capture.mark()
    process = subprocess.Popen(net.app.command(lab.SONDAR_CLI, "find", "--watch"), stdout=subprocess.PIPE)
    stop = threading.Timer(float(wait), process.send_signal, (signal.SIGTERM,))
    stop.start()
    output, last_piece = b"", 0.0
    while True:
        piece = os.read(process.stdout.fileno(), 1 << 16)
        if not piece:
            break
        last_piece = time.time()
        output += piece
    process.wait()
    stop.cancel()
    answers, first = first_answer(net, mark)
    lines = output.decode().splitlines()[1:]  # after the heading
    return {"answered": len({p[2] for p in answers}), "listed": len({l.split()[0] for l in lines}),
            "drops": net.rcvbuf_errors() - before, "seconds": last_piece - first, "status": process.returncode}


def median(runs, key):
    return statistics.median(r[key] for r in runs)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--scenarios", default="1000:0,1000:1000", help="N:SPREAD_MS,... (spread 0: one burst)")
    parser.add_argument("--wait", default="3", help="how long sondar-cli find --watch listens, in seconds")
    parser.add_argument("--json", help="also write every run to this file")
    args = parser.parse_args()

    results = []
    for item in args.scenarios.split(","):
        count, spread = (int(x) for x in item.split(":"))
        bare, runs = [], []
        with dn.DeviceNetwork(count, spread, wine=False) as net:
            for _ in range(args.repeat):  # taking turns, so that both meet the same conditions
                bare.append(run_bare(net))
                runs.append(run_cli(net, args.wait))
        results.append({"devices": count, "spreadMs": spread, "bare": bare, "cli": runs})
        print(f"N={count} spread={spread} ms: bare {bare}\n  sondar-cli {runs}", file=sys.stderr, flush=True)

    header = (f"{'devices':>8} {'answer':>10} | {'bare listed':>11} {'drops':>5} {'time s':>7} | "
              f"{'cli listed':>10} {'drops':>5} {'last line s':>11} | {'ratio':>6}")
    print(header)
    print("-" * len(header))
    for r in results:
        bare, runs = r["bare"], r["cli"]
        when = "burst" if r["spreadMs"] == 0 else f"in {r['spreadMs']} ms"
        print(f"{r['devices']:>8} {when:>10} | "
              f"{median(bare, 'listed'):>5.0f}/{median(bare, 'answered'):<5.0f} {median(bare, 'drops'):>5.0f} "
              f"{median(bare, 'seconds'):>7.4f} | "
              f"{median(runs, 'listed'):>4.0f}/{median(runs, 'answered'):<5.0f} {median(runs, 'drops'):>5.0f} "
              f"{median(runs, 'seconds'):>11.4f} | {median(runs, 'seconds') / median(bare, 'seconds'):>6.2f}")
    print(f"(medians of {args.repeat} runs; ratio = sondar-cli's last line / bare loop's last read, "
          "both from the first answer's arrival)")
    if args.json:
        Path(args.json).write_text(json.dumps(results, indent=1))


if __name__ == "__main__":
    main()
