"""Runs Sondar.exe under wine among simulated devices and shows what it lists,
then what the native sondar-cli finds among the same devices.

Two device networks are linked to the program's namespace; every address is
private to namespaces this script creates and removes.
"""

import argparse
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


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--screenshot", default=str(lab.BUILD / "demo" / "sondar.png"))
    parser.add_argument("--seconds", type=float, default=0, help="keep the window open this long after listing")
    args = parser.parse_args()
    Path(args.screenshot).parent.mkdir(parents=True, exist_ok=True)

    with lab.Lab() as net, tempfile.TemporaryDirectory(prefix="sondar-demo-") as work:
        app = net.namespace("app")
        for (app_address, device_address), profiles in DEVICES.items():
            device_ns = net.namespace("dev")
            _, device_if = net.link(app, app_address, device_ns, device_address)
            for profile in profiles[1:]:
                device_ns.add_address(profile.split()[0][3:] + "/24", device_if)
            lab.Devsim(net, device_ns, work, profiles)
        session = lab.WineSession(net, app, work)
        try:
            session.start_on_desktop(lab.SONDAR_EXE)
            probe = session.probe()
            window = probe.ok("wait", 30000, "#32770", "Sondar")["hwnd"]
            expected = sum(len(profiles) for profiles in DEVICES.values())
            rows = lab.wait_for(lambda: (r := probe.ok("rows", window, 1000)["rows"]) and len(r) >= expected and r,
                                20, "all devices listed")
            print(probe.ok("caption", window)["text"])
            for row in rows:
                print("  " + " | ".join(row))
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


if __name__ == "__main__":
    main()
