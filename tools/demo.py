"""Commissions a small site of simulated devices: Sondar.exe under wine lists
them, the native sondar-cli finds them with their reach, gives the new ones
and one in service their site addresses from a plan by MAC address and
verifies them, runs the plan again (nothing left to do), and `sondar-cli
serve` shows the commissioned site on its web page in headless Chromium.

The site is one Ethernet segment, as the end-to-end tests build it: the
computer (the application's namespace, 10.77.1.1/24) and each device in a
network namespace of its own whose interface has the MAC address the device
reports. Two new devices are at one factory address, one new device is in a
foreign subnet, and one has firmware too old to be configured. Every address
is private to namespaces this script creates and removes; the machine's own
interfaces are not used.

With --show the window appears on your own X display (DISPLAY) until you
close it: double-click a device, change its settings, search again and find
it at its new address.
"""

import argparse
import base64
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
import lab  # noqa: E402
import serve_client  # noqa: E402

APP, SITE = "10.77.1.1", "10.77.1.0/24"
SHOTS = lab.BUILD / "demo"
PORT = 8023
# wine's virtual desktop: the main window at its first size, and a margin.
DESKTOP = "640x320"
TAHOMA = Path("/usr/share/wine/fonts/tahoma.ttf")


class Device:
    """A simulated device: its address as found, its MAC address, a default
    route's gateway when it sits outside the site's subnet, and the rest of
    its devsim profile. Each answers the discovery 100 ms after the one
    before it, so that every list comes in the same order."""

    def __init__(self, ip, mac, description, extra="", gateway=None):
        self.ip, self.mac, self.gateway = ip, mac, gateway
        subnet_gateway = gateway or APP
        self.profile = (f"ipmode=0 address={ip} netmask=255.255.255.0 gateway={subnet_gateway} "
                        f"desc={description.replace(' ', '%20')} reboot-ms=100 down-ms=600 {extra}").strip()


DEVICES = [
    Device("10.77.1.20", "00-1A-2B-3C-4D-01", "Boiler room controller"),
    Device("10.77.1.21", "00-1A-2B-3C-4D-02", "Pump station 2", "delay=100"),
    Device("10.77.1.30", "00-1A-2B-3C-4D-03", "Old firmware unit", "version=0x20015 delay=200"),
    # Two new devices at their factory address, and one new device whose
    # factory address is in another subnet: it answers by broadcast.
    Device("10.77.1.100", "00-1A-2B-3C-4D-0A", "New unit A", "delay=300"),
    Device("10.77.9.100", "00-1A-2B-3C-4D-0F", "New unit F", "broadcast=1 delay=400", gateway="10.77.9.1"),
    Device("10.77.1.100", "00-1A-2B-3C-4D-0B", "New unit B", "delay=500"),
]

# The site's addresses by MAC address: the three new devices, the boiler
# controller moved within the site, and the old device, which is refused.
PLAN = ("mac,mode,address,netmask,gateway\n"
        "00-1A-2B-3C-4D-0A,static,10.77.1.51,255.255.255.0,10.77.1.1\n"
        "00-1A-2B-3C-4D-0B,static,10.77.1.52,255.255.255.0,10.77.1.1\n"
        "00-1A-2B-3C-4D-0F,static,10.77.1.53,255.255.255.0,10.77.1.1\n"
        "00-1A-2B-3C-4D-01,static,10.77.1.50,255.255.255.0,10.77.1.1\n"
        "00-1A-2B-3C-4D-03,static,10.77.1.54,255.255.255.0,10.77.1.1\n")


def network_state(command=lambda *args: args):
    """Addresses, routes of every table and permanent neighbour entries, as
    `command` (the machine itself by default) sees them."""
    shown = (("-4", "addr"), ("-4", "route", "show", "table", "all"), ("neigh", "show", "nud", "permanent"))
    return [subprocess.run(command("ip", *args), capture_output=True, text=True).stdout for args in shown]


def indented(text):
    return "".join("  " + line + "\n" for line in text.splitlines())


def heading(text):
    print(f"\n== {text}")


def build_site(net, work):
    """The segment, the computer on it and every device; returns the computer's namespace."""
    segment = net.segment()
    app = net.namespace("app")
    segment.attach(app, f"{APP}/24")
    for device in DEVICES:
        net.device(segment, work, f"{device.ip}/24", device.mac, device.profile, device.gateway)
    return app


def show_window(net, app, work, args):
    """Sondar.exe among the devices: prints its rows, then saves a screenshot
    (or, with --show, waits for the user to close it)."""
    display = os.environ.get("DISPLAY", "") if args.show else None
    session = lab.WineSession(net, app, work, size=DESKTOP, display=display)
    # Dialogs fall back to a font wider than Windows' Tahoma without it: the
    # columns would look cut where they fit on Windows.
    shutil.copy2(TAHOMA, session.prefix / "drive_c" / "windows" / "Fonts")
    probe = None
    try:
        if args.show:
            # A window manager of the user's places and decorates the desktop window.
            session.run("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "Y", "/f")
        session.start_on_desktop(lab.SONDAR_EXE)
        probe = session.probe()
        window = probe.ok("wait", 30000, "#32770", "Sondar")["hwnd"]
        rows = lab.wait_for(lambda: (r := probe.ok("rows", window, 1000)["rows"]) and len(r) >= len(DEVICES) and r,
                            20, "every device listed")
        print(probe.ok("caption", window)["text"])
        print(indented("\n".join(" | ".join(row) for row in rows)), end="")
        if args.show:
            print(f"Sondar runs on your display; the devices are in {SITE} and one at 10.77.9.100 "
                  "(a device moved within the site is found there again). Close the window to go on.")
            while probe("waitgone", 60000, window).get("ok") is not True:
                pass
            return
        probe.ok("select", window, 1000, 0)
        time.sleep(0.5)
        shot = session.screenshot(SHOTS / "sondar.png")
        # The X screen is larger than the desktop the window is on.
        lab.run("convert", shot, "-crop", DESKTOP + "+0+0", "+repage", shot)
        probe.ok("close", window)
    finally:
        if probe:
            probe.close()
        session.close()


def sondar_cli(app, *args):
    """Runs sondar-cli in the computer's namespace and prints what it wrote."""
    result = subprocess.run(app.command(lab.SONDAR_CLI, *args), capture_output=True, text=True, timeout=120)
    print(indented(result.stdout) + indented(result.stderr), end="")
    return result


def commission(app, work):
    heading(f"sondar-cli find (reach: direct, shared with another MAC address, or foreign to {SITE})")
    sondar_cli(app, "find", "--wait", "1.5")
    plan = Path(work) / "site.csv"
    plan.write_text(PLAN)
    heading("sondar-cli apply site.csv, a plan by MAC address:")
    print(indented(PLAN), end="")
    sondar_cli(app, "apply", plan, "--wait", "1.5", "--verify-wait", "5")
    heading("sondar-cli apply site.csv again: every device has its settings already")
    sondar_cli(app, "apply", plan, "--wait", "1.5", "--verify-wait", "5")


@contextlib.contextmanager
def browser(app, profile):
    """Headless Chromium in the computer's namespace, as the page's tests run it."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    with serve_client.inside(app):
        driver = webdriver.Chrome(service=Service(serve_client.CHROMEDRIVER),
                                  options=serve_client.chromium_options(profile))
    try:
        yield driver
    finally:
        driver.quit()


def show_page(net, app, work):
    """sondar-cli serve for a moment, and a screenshot of its page once it
    lists every device."""
    heading("sondar-cli serve, its page in headless Chromium")
    served = serve_client.start(app, "--listen", f"{APP}:{PORT}", "--every", "2", "--wait", "1")
    net.track(served.process)
    try:
        with browser(app, Path(work) / "chromium") as driver:
            driver.get(served.url)
            count = "return document.querySelectorAll('#devices .device:not(.is-gone)').length"
            lab.wait_for(lambda: driver.execute_script(count) >= len(DEVICES), 20, "the page's list", 0.1)
            rows = driver.execute_script(
                "return [...document.querySelectorAll('#devices .device')].map((row) => "
                "[row.querySelector('.ip').textContent, row.dataset.mac, row.querySelector('.reach').textContent,"
                " row.querySelector('.description').textContent].join(' | '))")
            print(f"  {served.url.split('?')[0]} lists:")
            print(indented(indented("\n".join(rows))), end="")
            # The whole page, not only the browser's window.
            height = driver.execute_script("return document.documentElement.scrollHeight")
            shot = driver.execute_cdp_cmd("Page.captureScreenshot", {
                "captureBeyondViewport": True, "clip": {"x": 0, "y": 0, "width": 1280, "height": height, "scale": 1}})
            (SHOTS / "serve-page.png").write_bytes(base64.b64decode(shot["data"]))
    finally:
        served.process.terminate()
        served.process.wait(10)
        served.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--show", action="store_true",
                        help="show the window on the display named by DISPLAY until it is closed")
    args = parser.parse_args()
    if args.show and not os.environ.get("DISPLAY", "").startswith(":"):
        # The program runs in a network namespace of its own: only a display
        # on this machine's socket (":0", not "localhost:10") is reachable.
        sys.exit(f"--show needs a local X display in DISPLAY (such as :0), not {os.environ.get('DISPLAY')!r}")
    SHOTS.mkdir(parents=True, exist_ok=True)
    machine = network_state()
    with lab.Lab() as net, tempfile.TemporaryDirectory(prefix="sondar-demo-") as work:
        app = build_site(net, work)
        computer = network_state(app.command)
        heading("Sondar.exe under wine")
        show_window(net, app, work, args)
        commission(app, work)
        show_page(net, app, work)
        left_as_it_was = network_state(app.command) == computer
    left_as_it_was = left_as_it_was and network_state() == machine
    heading("Done")
    if not args.show:
        print(f"Screenshots: {SHOTS / 'sondar.png'} (the window), {SHOTS / 'serve-page.png'} (the page).")
    print("The computer's addresses, routes and permanent neighbour entries are "
          + ("as they were." if left_as_it_was else "NOT as they were."))
    print("Try next: tools/run.sh --show to use the window yourself among these devices (double-click one, give it\n"
          "another address in 10.77.1.0/24, press * and find it there); on a real site, `sondar-cli serve --listen\n"
          "ADDRESS:8023` and open the address it prints on a phone (README, \"The web page\").")
    return 0 if left_as_it_was else 1


if __name__ == "__main__":
    sys.exit(main())
