#!/bin/bash
# Builds one libFuzzer target with clang (ASan + UBSan) and runs it for a while
# over a copy of its committed corpus, so the repository's corpus stays as it is.
#
#   tests/fuzz/run-fuzz.sh TARGET SECONDS      e.g. tests/fuzz/run-fuzz.sh json 60
#
# TARGET is the corpus name under tests/fuzz/corpus (json) or the target name
# (json_fuzz). The build goes to $SONDAR_FUZZ_BUILD (default build/fuzz);
# the copied corpus and any crash files go to a fresh directory under /tmp,
# which is printed and kept. Exits non-zero when the run found a crash.
# $SONDAR_SOURCE_DIR may name another top-level CMake directory to configure
# (one that includes tests/fuzz); by default it is this repository.
set -euo pipefail

if [ $# -ne 2 ] || ! [[ $2 =~ ^[0-9]+$ ]]; then
    echo "usage: $0 TARGET SECONDS" >&2
    exit 2
fi
name=${1%_fuzz}
seconds=$2

root=$(cd "$(dirname "$0")/../.." && pwd)
source_dir=${SONDAR_SOURCE_DIR:-$root}
build=${SONDAR_FUZZ_BUILD:-$root/build/fuzz}
corpus=$root/tests/fuzz/corpus/$name
if [ ! -d "$corpus" ]; then
    echo "no corpus at $corpus" >&2
    exit 2
fi

launcher=$(command -v ccache || true)
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# Runs side by side share the build tree: one configures and builds at a time.
mkdir -p "$build"
exec {lock}>"$build/.build-lock"
flock "$lock"
cmake -S "$source_dir" -B "$build" -DSONDAR_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" >/dev/null
cmake --build "$build" -j2 --target "${name}_fuzz" >/dev/null
flock -u "$lock"
binary=$(find "$build" -type f -name "${name}_fuzz" -perm -u+x | head -n 1)

work=$(mktemp -d "/tmp/fuzz-$name.XXXXXX")
mkdir "$work/corpus" "$work/crashes"
cp "$corpus"/* "$work/corpus/"
log=$work/fuzz.log

set +e
"$binary" "$work/corpus" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$work/crashes/" >"$log" 2>&1
status=$?
set -e

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
crashes=$(find "$work/crashes" -type f | wc -l)
echo "target:     ${name}_fuzz"
echo "seconds:    $seconds"
echo "executions: ${executions:-unknown}"
echo "corpus:     $(find "$corpus" -type f | wc -l) committed inputs, $(find "$work/corpus" -type f | wc -l) after the run"
echo "crashes:    $crashes"
echo "work dir:   $work (log: $log)"
if [ "$crashes" -ne 0 ] || [ "$status" -ne 0 ]; then
    find "$work/crashes" -type f
    grep -m 5 -E 'ERROR|runtime error|deadly signal' "$log" || true
    exit 1
fi
