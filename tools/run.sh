#!/usr/bin/env bash
# The main job, as root on Debian 12: installs what the demo needs
# (tools/setup.sh demo), builds Sondar.exe, sondar-cli and the device
# simulator (tools/build.sh demo), and commissions a small site of simulated
# devices in private network namespaces (tools/demo.py): Sondar.exe under wine
# lists them (rows printed, screenshot in build/demo/sondar.png), sondar-cli
# finds them with their reach and applies a plan by MAC address twice, and
# the page of sondar-cli serve is shot in headless Chromium
# (build/demo/serve-page.png).
#
# tools/run.sh --show shows the window on your own display (DISPLAY, a local
# one such as :0) among the simulated devices until you close it.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh demo
tools/build.sh demo
exec /usr/bin/python3 tools/demo.py "$@"
