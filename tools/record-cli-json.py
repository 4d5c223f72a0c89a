#!/usr/bin/python3
"""Records what sondar-cli prints for the runs the Ansible collection's
modules make (its standard output, standard error and exit status), among
simulated devices in network namespaces of their own, into the JSON files
that the collection's unit tests play back in its place.

    tools/record-cli-json.py      (as root, after building sondar-cli and devsim)

Run it again when sondar-cli's output changes, and look at the difference.
"""

import json
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
import lab  # noqa: E402

OUT = lab.ROOT / "ansible" / "ansible_collections" / "orlanso" / "sondar" / "tests" / "unit" / "plugins" / "fixtures"
BOX = "10.77.1.1"


def mac(host):
    return f"00-1A-2B-3C-4D-{host:02X}"


def device(host, extra=""):
    ip = f"10.77.1.{host + 1}"
    return (f"ip={ip} mac={mac(host)} ipmode=0 address={ip} netmask=255.255.255.0 gateway={BOX} "
            f"reboot-ms=100 down-ms=300 desc=Device%20{host} serial={host} {extra}").strip()


# 1 and 6 take new settings, 2 is too old to configure, 3 has dhcp (as
# planned), 4 refuses settings, 5 answers config.get with something that is
# not settings, 7 is in no plan.
DEVICES = [device(1), device(2, "version=0x20015"), device(3, "ipmode=1"), device(4, "set-error=1"),
           device(5, "get-raw=nonsense"), device(6), device(7)]

PLAN_MIXED = ("mac,mode,address,netmask,gateway\r\n"
              f"{mac(6)},static,10.77.1.60,255.255.255.0,{BOX}\r\n"
              f"{mac(3)},dhcp,,,\r\n"
              f"{mac(4)},static,10.77.1.62,255.255.255.0,{BOX}\r\n"
              f"{mac(2)},static,10.77.1.63,255.255.255.0,{BOX}\r\n"
              "00-1A-2B-3C-4D-99,static,10.77.1.64,255.255.255.0,10.77.1.1\r\n")
PLAN_GOOD = ("mac,mode,address,netmask,gateway\r\n"
             f"{mac(1)},static,10.77.1.61,255.255.255.0,{BOX}\r\n"
             f"{mac(3)},dhcp,,,\r\n")
PLAN_REJECTED = ("mac,mode,address,netmask,gateway\r\n"
                 f"{mac(1)},static,10.77.1.300,255.255.255.0,{BOX}\r\n"
                 f"{mac(3)},dhcp,,,\r\n"
                 f"{mac(3)},static,10.77.1.65,255.255.255.0,{BOX}\r\n")

WAIT = ["--wait", "1"]
# Runs that are to fail for want of the right to bind port 23.
WITHOUT_PORT_23 = ["capsh", "--drop=cap_net_bind_service", "--", "-c", 'exec "$0" "$@"']

# name: (arguments, plan on standard input). In this order: each run
# finds the devices as the earlier ones left them.
RUNS = [
    ("find", ["find", "--format", "json", *WAIT], None),
    ("find-without-port-23", ["find", "--format", "json", *WAIT], None),
    ("get-all-one-unreadable", ["get", "--all", "--format", "json", *WAIT], None),
    ("get-static", ["get", mac(1), "--format", "json", *WAIT], None),
    ("get-dhcp", ["get", mac(3), "--format", "json", *WAIT], None),
    ("get-not-found", ["get", "00-1A-2B-3C-4D-99", "--format", "json", *WAIT], None),
    ("get-refusing", ["get", mac(4), "--format", "json", *WAIT], None),
    ("set-refused", ["set", mac(4), "--static", "10.77.1.52", "--format", "json", *WAIT], None),
    ("set-invalid", ["set", mac(1), "--static", "10.77.1.255", "--format", "json", *WAIT], None),
    ("set-static", ["set", mac(1), "--static", "10.77.1.50", "--netmask", "255.255.255.0", "--gateway", BOX,
                    "--format", "json", *WAIT], None),
    ("get-static-6", ["get", mac(6), "--format", "json", *WAIT], None),
    ("set-dhcp-no-reboot", ["set", mac(6), "--dhcp", "--no-reboot", "--format", "json", *WAIT], None),
    ("apply-dry-run", ["apply", "-", "--format", "json", "--dry-run", *WAIT], PLAN_GOOD),
    ("apply-verified", ["apply", "-", "--format", "json", "--verify-wait", "5", *WAIT], PLAN_GOOD),
    ("apply-unchanged", ["apply", "-", "--format", "json", "--verify-wait", "5", *WAIT], PLAN_GOOD),
    ("apply-mixed", ["apply", "-", "--format", "json", "--verify-wait", "5", *WAIT], PLAN_MIXED),
    ("apply-rejected", ["apply", "-", "--format", "json", *WAIT], PLAN_REJECTED),
]


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as workdir, lab.Lab() as net:
        box = net.namespace("box")
        segment = net.segment()
        segment.attach(box, f"{BOX}/24")
        net.devices(segment, workdir, DEVICES)
        for name, args, plan in RUNS:
            prefix = WITHOUT_PORT_23 if name.endswith("-without-port-23") else []
            result = subprocess.run(box.command(*prefix, lab.SONDAR_CLI, *args), input=plan, text=True,
                                    capture_output=True, timeout=60)
            record = {"args": args, "stdin": plan, "status": result.returncode, "stdout": result.stdout,
                      "stderr": result.stderr}
            (OUT / f"{name}.json").write_text(json.dumps(record, indent=2) + "\n")
            print(f"{name}: status {result.returncode}")


if __name__ == "__main__":
    main()
