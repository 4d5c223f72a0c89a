#!/usr/bin/env bash
# Builds every configuration into build/: native (unit tests, devsim), native
# with ASan/UBSan, Windows x86_64 (the program and its Windows tests) and
# Windows i686 (compiled only: 32-bit code cannot run on these machines).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

configure_and_build() {
  local dir=$1; shift
  cmake -S . -B "build/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "build/$dir" -j"$jobs"
}

configure_and_build native
configure_and_build asan -DSONDAR_SANITIZE=ON
configure_and_build win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
configure_and_build win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
