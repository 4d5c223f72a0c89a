#!/usr/bin/env bash
# Builds every configuration into build/: native (unit tests, devsim,
# benchmarks), native with ASan/UBSan (unit tests), Windows x86_64 (the
# program, its Windows tests and test tools, sondar-cli.exe) and Windows
# i686 (the two programs only, compiled: 32-bit code cannot run on these
# machines). The native tree holds sondar-cli for Linux, statically linked;
# linux-arm64 and linux-armhf hold it alone for ARM, run under qemu-user.
#
# tools/build.sh demo builds only what tools/demo.py runs: sondar-cli and
# devsim natively, Sondar.exe and uiprobe for Windows x86_64.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# Compiler outputs are kept (tools/setup.sh installs ccache): a rebuild compiles only what changed,
# also in another checkout of the same sources (paths below it count as relative).
launcher=$(command -v ccache || true)
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# The unit tests' precompiled header is made in the build: without these
# ccache takes it as too new to trust and compiles every test file again.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

configure_and_build() {
  local dir=$1 targets=$2 started=$SECONDS; shift 2
  cmake -S . -B "build/$dir" -DCMAKE_C_COMPILER_LAUNCHER="$launcher" \
    -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" "$@" >/dev/null
  cmake --build "build/$dir" -j"$jobs" ${targets:+--target $targets}
  echo "== build/$dir built in $((SECONDS - started)) s"
}

if [[ ${1:-} == demo ]]; then
  configure_and_build native "devsim sondar-cli" -DCMAKE_BUILD_TYPE=Release
  configure_and_build win64 "Sondar uiprobe" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
  exit
fi
configure_and_build native "" -DCMAKE_BUILD_TYPE=Release
configure_and_build asan "unit_tests cli_exchange_tests page_tests serve_tests" -DCMAKE_BUILD_TYPE=Debug -DSONDAR_SANITIZE=ON
configure_and_build win64 "" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
configure_and_build win32 "Sondar sondar-cli" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
configure_and_build linux-arm64 sondar-cli -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/linux-aarch64.cmake
configure_and_build linux-armhf sondar-cli -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/linux-armhf.cmake
