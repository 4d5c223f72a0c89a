#!/usr/bin/env bash
# The main job, as root on Debian 12: installs what is missing, builds
# Sondar.exe and the device simulator, starts a few simulated devices in
# private network namespaces and runs Sondar.exe under wine among them (on a
# private X display). Prints the rows the window lists and saves a screenshot
# to build/demo/sondar.png. Then prints what the native sondar-cli finds
# among the same devices, and its report of applying a small plan to them.
#
# tools/run.sh --show shows the window on your own display (DISPLAY, a local
# one such as :0) among the simulated devices until you close it.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/native -j"$(nproc)" --target devsim sondar-cli
cmake -S . -B build/win64 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake >/dev/null
cmake --build build/win64 -j"$(nproc)" --target Sondar uiprobe
exec /usr/bin/python3 tools/demo.py "$@"
