#!/usr/bin/env bash
# The whole test suite, as root on Debian 12: installs what is missing,
# builds every configuration and runs the three tiers:
#   1. native unit tests (GoogleTest via ctest), plain and with ASan/UBSan,
#      and a short libFuzzer run;
#   2. Windows tests, cross-built and run under wine in a private network
#      namespace that has only loopback;
#   3. end-to-end tests of Sondar.exe under wine against simulated devices,
#      each in network namespaces of its own.
# and the release's checks (tools/release.sh) and the Ansible collection's
# sanity and unit tests (its end-to-end run is among the end-to-end tests).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
tools/build.sh

# What is handed out is checked as the release checks it: every stripped
# program within its size, the Linux programs static, the zip as its checksums say.
echo "== the release"
tools/release.sh

# Each test is a process of its own; they share nothing, so they run side by side.
echo "== native unit tests"
ctest --test-dir build/native --output-on-failure -j"$(nproc)"
echo "== native unit tests with ASan/UBSan"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build/asan --output-on-failure -j"$(nproc)"

echo "== short fuzzing runs"
for target in discovery json commandline plan; do tests/fuzz/run-fuzz.sh "$target" 10; done

echo "== the Ansible collection: ansible-test sanity and units"
tools/ansible-collection-tests.py

echo "== Windows tests under wine"
tools/run-win-tests.sh

echo "== end-to-end tests"
# Every test makes namespaces (and wine sessions) of its own, so they run
# side by side: the command line's tests, which mostly wait on time windows,
# three at a time; the window program's and the web page's (test_serve_page.py,
# in headless Chromium), which also use the CPU, two at a time.
command_line_tests=(tests/e2e/test_cli.py tests/e2e/test_apply.py tests/e2e/test_apply_outcomes.py tests/e2e/test_serve.py tests/e2e/test_reach.py tests/e2e/test_devsim.py
              tests/e2e/test_linux_builds.py tests/e2e/test_binding.py tests/e2e/test_two_lines.py tests/e2e/test_leftovers.py
              tests/e2e/test_routed.py)
# Both groups run, whatever the first one found.
status=0
/usr/bin/python3 -m pytest -q -p no:cacheprovider --durations=10 -n 3 "${command_line_tests[@]}" "$@" || status=$?
/usr/bin/python3 -m pytest -q -p no:cacheprovider --durations=10 -n 2 tests/e2e "${command_line_tests[@]/#/--ignore=}" "$@" || status=$?
exit "$status"
