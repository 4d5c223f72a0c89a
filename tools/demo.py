"""Runs Sondar.exe under wine among simulated devices and shows what it lists,
then what the native sondar-cli finds among the same devices and how it
applies a small plan to them.

Two device networks are linked to the program's namespace; every address is
private to namespaces this script creates and removes. With --show the window
appears on your own X display (DISPLAY) until you close it: double-click a
device, change its settings, search again and find it at its new address.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
import lab  # noqa: E402

DEVICES = {
    ("10.77.1.1/24", "10.77.1.2/24"): [
        "ip=10.77.1.2 mac=00-1A-2B-3C-4D-01 format=1 version=0x20016 serial=0x2A desc=Boiler%20room%20controller",
        "ip=10.77.1.3 mac=00-1A-2B-3C-4D-02 format=1 version=0x20015 serial=7 desc=Pump%20station%202",
        "ip=10.77.1.4 mac=00-1A-2B-3C-4D-03 format=0 version=0x20016 serial=12 desc=Old%20firmware%20unit",
    ],
    ("10.77.2.1/24", "10.77.2.2/24"): [
        "ip=10.77.2.2 mac=00-1A-2B-3C-4D-04 format=1 version=0x30001 serial=255 desc=Ventilation%20north",
        "ip=10.77.2.3 mac=00-1A-2B-3C-4D-05 format=1 version=0x20016 serial=3 desc=Ventilation%20south",
    ],
}

# A device moved within its network, one to dhcp, and one too old to be configured.
PLAN = ("mac,mode,address,netmask,gateway\n"
        "00-1A-2B-3C-4D-01,static,10.77.1.50,255.255.255.0,10.77.1.1\n"
        "00-1A-2B-3C-4D-05,dhcp,,,\n"
        "00-1A-2B-3C-4D-02,static,10.77.1.51,255.255.255.0,10.77.1.1\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--screenshot", default=str(lab.BUILD / "demo" / "sondar.png"))
    parser.add_argument("--seconds", type=float, default=0, help="keep the window open this long after listing")
    parser.add_argument("--show", action="store_true",
                        help="show the window on the display named by DISPLAY until it is closed")
    args = parser.parse_args()
    display = None
    if args.show:
        display = os.environ.get("DISPLAY", "")
        # The program runs in a network namespace of its own: only a display
        # on this machine's socket (":0", not "localhost:10") is reachable.
        if not display.startswith(":"):
            sys.exit(f"--show needs a local X display in DISPLAY (such as :0), not {display!r}")
    Path(args.screenshot).parent.mkdir(parents=True, exist_ok=True)

    with lab.Lab() as net, tempfile.TemporaryDirectory(prefix="sondar-demo-") as work:
        app = net.namespace("app")
        for (app_address, device_address), profiles in DEVICES.items():
            device_ns = net.namespace("dev")
            _, device_if = net.link(app, app_address, device_ns, device_address)
            for profile in profiles[1:]:
                device_ns.add_address(profile.split()[0][3:] + "/24", device_if)
            lab.Devsim(net, device_ns, work, profiles)
        session = lab.WineSession(net, app, work, display=display)
        try:
            if args.show:
                # A window manager of the user's places and decorates the desktop window.
                session.run("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "Y", "/f")
            session.start_on_desktop(lab.SONDAR_EXE)
            probe = session.probe()
            window = probe.ok("wait", 30000, "#32770", "Sondar")["hwnd"]
            expected = sum(len(profiles) for profiles in DEVICES.values())
            rows = lab.wait_for(lambda: (r := probe.ok("rows", window, 1000)["rows"]) and len(r) >= expected and r,
                                20, "all devices listed")
            print(probe.ok("caption", window)["text"])
            for row in rows:
                print("  " + " | ".join(row))
            if args.show:
                print("Sondar runs on your display; the devices live in 10.77.1.0/24 and 10.77.2.0/24 "
                      "(a device moved within its network is found there again). Close the window to end.")
                while probe("waitgone", 60000, window).get("ok") is not True:
                    pass
            else:
                probe.ok("select", window, 1000, 0)
                time.sleep(0.5)
                session.screenshot(args.screenshot)
                print(f"screenshot: {args.screenshot}")
                time.sleep(args.seconds)
                probe.ok("close", window)
            probe.close()
        finally:
            session.close()
        print("sondar-cli find:")
        found = subprocess.run(app.command(lab.SONDAR_CLI, "find", "--wait", "1.5"), capture_output=True, text=True)
        print("".join("  " + line + "\n" for line in found.stdout.splitlines()) + found.stderr, end="")
        plan = Path(work) / "plan.csv"
        plan.write_text(PLAN)
        print("sondar-cli apply of this plan:\n" + "".join("  " + line + "\n" for line in PLAN.splitlines()))
        applied = subprocess.run(app.command(lab.SONDAR_CLI, "apply", plan, "--wait", "1.5", "--verify-wait", "5"),
                                 capture_output=True, text=True)
        print("".join("  " + line + "\n" for line in applied.stdout.splitlines()) + applied.stderr, end="")


if __name__ == "__main__":
    main()
