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

started=$SECONDS
# Each stage says how long it took, so that a slower suite shows where.
stage() {
  echo "== $* (at $((SECONDS - started)) s)"
}

tools/setup.sh
tools/build.sh

# What is handed out is checked as the release checks it: every stripped
# program within its size, the Linux programs static, the zip as its checksums say.
stage "the release"
tools/release.sh

# Each test is a process of its own; they share nothing, so they run side by side.
stage "native unit tests"
ctest --test-dir build/native --output-on-failure -j"$(nproc)"
stage "native unit tests with ASan/UBSan"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build/asan --output-on-failure -j"$(nproc)"

# Each fuzzing run keeps one core busy: two at a time, each for its full time.
stage "short fuzzing runs"
fuzz_logs=$(mktemp -d)
fuzz_status=0
for pair in "discovery json" "commandline plan"; do
  pids=()
  for target in $pair; do
    tests/fuzz/run-fuzz.sh "$target" 10 >"$fuzz_logs/$target" 2>&1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || fuzz_status=1; done
done
cat "$fuzz_logs"/{discovery,json,commandline,plan}
rm -rf "$fuzz_logs"
[[ $fuzz_status == 0 ]]

stage "the Ansible collection: ansible-test sanity and units"
tools/ansible-collection-tests.py

stage "Windows tests under wine"
tools/run-win-tests.sh

# Every test makes namespaces (and wine sessions, Chromium) of its own, so
# they run side by side, four at a time: most of them wait on the network's
# time windows, and the machine's two cores are then about as busy as the
# window program's tests allow without losing their own time windows. The
# longest (the Ansible sites) comes first and runs beside all the others.
stage "end-to-end tests"
status=0
/usr/bin/python3 -m pytest -q -p no:cacheprovider --durations=10 -n 4 tests/e2e "$@" || status=$?
stage "done"
exit "$status"
