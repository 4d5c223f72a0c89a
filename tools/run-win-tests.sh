#!/usr/bin/env bash
# Runs the Windows tests (ctest in build/win64) under wine, inside a network
# namespace of their own that has only loopback, with a private wine prefix
# and X display. Everything is removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
exec /usr/bin/python3 - "$@" <<'PY'
import subprocess, sys, tempfile
sys.path.insert(0, "tests/e2e")
import lab

with lab.Lab() as net, tempfile.TemporaryDirectory(prefix="sondar-wt-") as work:
    ns = net.namespace("wt")
    session = lab.WineSession(net, ns, work)
    try:
        result = subprocess.run(ns.command("ctest", "--test-dir", str(lab.WIN64), "--output-on-failure", *sys.argv[1:]),
                                env=session.env)
    finally:
        session.close()
sys.exit(result.returncode)
PY
