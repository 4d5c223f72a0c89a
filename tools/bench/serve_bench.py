"""`sondar-cli serve`'s page among many devices: how soon after the last
discovery answer the page's list shows the last device, the server's memory
afterwards, and how soon a key typed into the page's search box narrows the
list.

It builds a private network once (tools/bench/device_network.py, without
wine: one devsim playing --devices devices, all answering in one burst),
starts headless Chromium there (chromedriver with `ip netns exec` in the
application's namespace; this script's WebDriver client talks to it from a
thread that has joined that namespace), then --repeat times:

  1. starts `sondar-cli serve --listen 10.77.0.1:PORT --every SECONDS` in the
     application's namespace and opens the address it printed in the
     browser; waits until the list holds every device (the start's search);
  2. puts a MutationObserver on the list (#devices) and clicks "Search
     again": the list empties on the stream's search event and fills again
     from its device events. The observer notes the moment the row count
     reaches --devices again (performance.timeOrigin + performance.now(): the
     wall clock, as the capture's) and the start of the next animation frame
     after it, when that row is drawn;
  3. counts the rows in the DOM (distinct MAC addresses of #devices .device)
     and, a second later, reads VmHWM and VmRSS of the sondar-cli process
     from /proc;
  4. types "device 12" into the page's search box a key at a time, then
     takes it back with Backspace, each key once the previous one is drawn,
     and notes for each the time from the key going down (the event's time
     stamp) to the list narrowed and laid out, and to the frame drawn after
     it; ends serve.

The last answer is the kernel's arrival time stamp, on the application's end
of the link (a packet capture in its namespace), of the last device's first
answer to that search: the moment the last device could be known to the
application at all. "last row s" runs from there to the observer's note,
"next frame s" to the frame after it. Drops are the difference of Udp
RcvbufErrors in the application's namespace around the search. Figures are
medians over the repeats; memory is in MiB.

Run as root (it creates network namespaces), after building native
(tools/build.sh, or SONDAR_BUILD=<tree>); needs chromium, chromium-driver and
python3-selenium (tools/setup.sh):

    /usr/bin/python3 tools/bench/serve_bench.py [--devices 1000] [--repeat 5] [--every 10]
                                                [--timeout 30] [--json FILE]
"""

import argparse
import concurrent.futures
import json
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import device_network as dn  # noqa: E402
from device_network import lab  # noqa: E402
import serve_client  # noqa: E402  (tests/e2e, on the path through device_network)

from selenium import webdriver  # noqa: E402
from selenium.common.exceptions import TimeoutException  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

CHROMEDRIVER = serve_client.CHROMEDRIVER
DRIVER_PORT = 9515
FIRST_PORT = 8023

# Notes in window.serveBench the moment the list, once emptied, holds
# arguments[0] rows again, and the start of the next frame; then asks for a
# new search as a user does.
WATCH_AND_SEARCH = """
const list = document.getElementById('devices');
const want = arguments[0];
const bench = window.serveBench = {emptied: false, full: null, frame: null};
const now = () => performance.timeOrigin + performance.now();
new MutationObserver(() => {
  const rows = list.children.length;
  if (rows === 0) {
    bench.emptied = true;
  } else if (bench.emptied && bench.full === null && rows >= want) {
    bench.full = now();
    requestAnimationFrame(() => { bench.frame = now(); });
  }
}).observe(list, {childList: true});
document.getElementById('search').click();
"""

# Calls back once the observer's notes are in (or with what there is when
# the script times out).
WAIT_FOR_FULL = """
const done = arguments[arguments.length - 1];
const check = () => {
  const bench = window.serveBench;
  if (bench.full !== null && bench.frame !== null) {
    done(bench);
  } else {
    setTimeout(check, 20);
  }
};
check();
"""

# Notes, for each keystroke in the search box, when the key went down (the
# event's time stamp), when the list was narrowed and laid out (after the
# page's own input handler, which was added first), and the start of a task
# after the next frame, when it is drawn; in window.filterBench.
WATCH_FILTER = """
const field = document.getElementById('filter');
const notes = window.filterBench = [];
let note = null;
field.addEventListener('keydown', (event) => { note = {down: event.timeStamp}; });
field.addEventListener('input', () => {
  const taken = note;
  note = null;
  if (!taken) {
    return;
  }
  void document.getElementById('devices').offsetHeight;
  taken.narrowed = performance.now();
  requestAnimationFrame(() => setTimeout(() => {
    taken.frame = performance.now();
    taken.shown = document.querySelectorAll('#devices .device:not([hidden])').length;
    notes.push(taken);
  }, 0));
});
field.focus();
"""

# Typed into the search box one key at a time, then taken back one key at a
# time: the list narrows to a few rows, then shows them all again.
FILTER_TEXT = "device 12"

LISTED_MACS = "return new Set([...document.querySelectorAll('#devices .device')].map((row) => row.dataset.mac)).size;"


class Browser:
    """Headless Chromium in namespace `ns` through chromedriver, started
    there with `ip netns exec`. WebDriver calls run on one thread that has
    joined the namespace, where chromedriver listens on loopback."""

    def __init__(self, net, ns, profile, timeout):
        self._thread = concurrent.futures.ThreadPoolExecutor(
            max_workers=1, initializer=serve_client._join_namespace, initargs=(ns.name,))
        self._chromedriver = net.track(ns.popen(CHROMEDRIVER, f"--port={DRIVER_PORT}",
                                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        self.driver = None
        self.driver = self.call(self._connect, profile, timeout)

    def call(self, function, *args, timeout=120):
        return self._thread.submit(function, *args).result(timeout)

    @staticmethod
    def _ready():
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        try:
            with opener.open(f"http://127.0.0.1:{DRIVER_PORT}/status", timeout=2) as answer:
                return json.load(answer)["value"]["ready"]
        except OSError:
            return False

    @staticmethod
    def _connect(profile, timeout):
        lab.wait_for(Browser._ready, 20, "chromedriver")
        options = serve_client.chromium_options(profile)
        driver = webdriver.Remote(f"http://127.0.0.1:{DRIVER_PORT}", options=options)
        driver.set_script_timeout(timeout)
        return driver

    def script(self, source, *args):
        return self.call(self.driver.execute_script, source, *args)

    def async_script(self, source, *args):
        return self.call(self.driver.execute_async_script, source, *args)

    def close(self):
        if self.driver:
            self.call(self.driver.quit)
        self._chromedriver.terminate()
        self._chromedriver.wait()
        self._thread.shutdown()


def memory_kib(pid):
    """VmHWM and VmRSS of process `pid`, in KiB."""
    fields = dict(line.split(":", 1) for line in Path(f"/proc/{pid}/status").read_text().splitlines())
    return {name: int(fields[name].split()[0]) for name in ("VmHWM", "VmRSS")}


def last_first_answer(answers):
    """Of the answers (in arrival order), the arrival of each source's first
    one: the first of them all, the last of them all, and how many sources."""
    first = {}
    for packet in answers:
        first.setdefault(packet[2], packet[0])
    return min(first.values()), max(first.values()), len(first)


def type_filter(browser):
    """Types FILTER_TEXT into the page's search box and takes it back, key
    by key, each once the previous one is drawn; gives the notes of
    WATCH_FILTER in ms: key down to the narrowed list, and to the frame."""
    browser.script(WATCH_FILTER)
    field = browser.call(browser.driver.find_element, By.ID, "filter")
    keys = list(FILTER_TEXT) + [Keys.BACKSPACE] * len(FILTER_TEXT)
    for i, key in enumerate(keys):
        browser.call(field.send_keys, key)
        lab.wait_for(lambda: browser.script("return window.filterBench.length") > i, 10, "the key's frame",
                     interval=0.01)
    notes = browser.script("return window.filterBench")
    return {"filterMs": [n["narrowed"] - n["down"] for n in notes],
            "filterFrameMs": [n["frame"] - n["down"] for n in notes],
            "filterShown": [n["shown"] for n in notes]}


def run_once(net, browser, port, devices, every, timeout):
    served = serve_client.start(net.app, "--listen", f"{dn.APP_ADDRESS}:{port}", "--every", every)
    net.lab.track(served.process)
    try:
        assert Path(f"/proc/{served.process.pid}/comm").read_text().strip() == "sondar-cli"
        browser.call(browser.driver.get, served.url)
        lab.wait_for(lambda: browser.script(LISTED_MACS) >= devices, timeout, "the start's search listed",
                     interval=0.2)
        before, mark = net.rcvbuf_errors(), net.capture.mark()
        browser.script(WATCH_AND_SEARCH, devices)
        try:
            notes = browser.async_script(WAIT_FOR_FULL)
        except TimeoutException:  # some device was never listed
            notes = browser.script("return window.serveBench;")
        listed = browser.script(LISTED_MACS)
        time.sleep(1)  # what the burst left to do is done
        memory = memory_kib(served.process.pid)
        typed = type_filter(browser)
        first, last, answered = last_first_answer(net.capture.answers_since(mark))
        shown = notes["full"] / 1000 - last if notes["full"] else None
        drawn = notes["frame"] / 1000 - last if notes["frame"] else None
        return {"listed": listed, "answered": answered, "drops": net.rcvbuf_errors() - before,
                "burstSeconds": last - first, "lastRowSeconds": shown, "nextFrameSeconds": drawn, **memory,
                **typed}
    finally:
        served.process.terminate()
        served.process.wait(10)
        served.close()


def median(runs, key):
    values = [r[key] for r in runs if r[key] is not None]
    return statistics.median(values) if values else float("nan")


def keystrokes(runs, key, pick):
    """Of every keystroke of every run, the median or the largest (`pick`)."""
    values = [value for r in runs for value in r[key]]
    return pick(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--devices", type=int, default=1000)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--every", default="10", help="serve's --every, in seconds")
    parser.add_argument("--timeout", type=float, default=30, help="how long to wait for the list, in seconds")
    parser.add_argument("--json", help="also write every run to this file")
    args = parser.parse_args()

    runs = []
    with dn.DeviceNetwork(args.devices, 0, wine=False) as net, tempfile.TemporaryDirectory() as profile:
        browser = Browser(net.lab, net.app, profile, args.timeout)
        try:
            for i in range(args.repeat):
                runs.append(run_once(net, browser, FIRST_PORT + i, args.devices, args.every, args.timeout))
                print(f"run {i + 1}: {runs[-1]}", file=sys.stderr, flush=True)
        finally:
            browser.close()

    header = (f"{'devices':>7} | {'listed':>9} {'drops':>5} | {'answers s':>9} {'last row s':>10} "
              f"{'next frame s':>12} | {'VmHWM MiB':>9} {'VmRSS MiB':>9}")
    print(header)
    print("-" * len(header))
    listed = f"{median(runs, 'listed'):.0f}/{median(runs, 'answered'):.0f}"
    print(f"{args.devices:>7} | {listed:>9} {median(runs, 'drops'):>5.0f} | {median(runs, 'burstSeconds'):>9.4f} "
          f"{median(runs, 'lastRowSeconds'):>10.3f} {median(runs, 'nextFrameSeconds'):>12.3f} | "
          f"{median(runs, 'VmHWM') / 1024:>9.1f} {median(runs, 'VmRSS') / 1024:>9.1f}")
    print(f"(medians of {args.repeat} runs; answers s = first to last device's first answer; last row s and "
          "next frame s from the last device's first answer; goal: last row within 1 s)")
    print()
    header = f"{'devices':>7} | {'keys':>5} | {'narrowed ms':>11} {'max':>6} | {'drawn ms':>8} {'max':>6}"
    print(header)
    print("-" * len(header))
    print(f"{args.devices:>7} | {sum(len(r['filterMs']) for r in runs):>5} | "
          f"{keystrokes(runs, 'filterMs', statistics.median):>11.1f} {keystrokes(runs, 'filterMs', max):>6.1f} | "
          f"{keystrokes(runs, 'filterFrameMs', statistics.median):>8.1f} "
          f"{keystrokes(runs, 'filterFrameMs', max):>6.1f}")
    print(f"(each key of '{FILTER_TEXT}' typed into the search box and taken back, in every run: from the key "
          "going down to the list narrowed and laid out, and to the frame drawn after it; goal: drawn within "
          "100 ms)")
    if args.json:
        Path(args.json).write_text(json.dumps(runs, indent=1))


if __name__ == "__main__":
    main()
