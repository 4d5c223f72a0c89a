#!/usr/bin/env bash
# Builds what is handed out, as root on Debian 12: the 64-bit and 32-bit
# Sondar.exe and sondar-cli for Windows and Linux, stripped of symbols, with
# the user guide and SHA256SUMS, packed into build/release/sondar-<version>.zip.
# The version is the programs' file version (res/Version.h).
set -euo pipefail
cd "$(dirname "$0")/.."

# Each GUI program, stripped, stays within this size.
readonly max_gui_bytes=$((400 * 1024))

tools/setup.sh
configure() {
  local dir=$1; shift
  cmake -S . -B "build/$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
}
# ship <build tree> <built file> <strip command> <file in the zip>
ship() {
  mkdir -p "$(dirname "$stage/$4")"
  "$3" -o "$stage/$4" "build/$1/$2"
}

configure win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
configure win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
configure native

# Configuring reads the version from res/Version.h and writes it out.
version=$(<build/win64/res/version.txt)
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "no version in res/Version.h" >&2; exit 1; }
name=sondar-$version
stage=build/release/$name
rm -rf "$stage" "build/release/$name.zip"
mkdir -p "$stage"
for arch in win64 win32; do
  strip=x86_64-w64-mingw32-strip
  [[ $arch == win32 ]] && strip=i686-w64-mingw32-strip
  cmake --build "build/$arch" -j"$(nproc)" --target Sondar sondar-cli
  ship "$arch" app/Sondar.exe "$strip" "$arch/Sondar.exe"
  ship "$arch" cli/sondar-cli.exe "$strip" "$arch/sondar-cli.exe"
done
cmake --build build/native -j"$(nproc)" --target sondar-cli
ship native cli/sondar-cli strip linux/sondar-cli

too_large=0
for exe in "$stage"/win*/Sondar.exe; do
  bytes=$(stat -c %s "$exe")
  echo "${exe#"$stage"/}: $bytes bytes ($(( (bytes + 1023) / 1024 )) KB)"
  if ((bytes > max_gui_bytes)); then
    echo "  larger than $((max_gui_bytes / 1024)) KB: no release" >&2
    too_large=1
  fi
done
((too_large == 0)) || exit 1

cp docs/user-guide.md "$stage/USER-GUIDE.txt"
(cd "$stage" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | sort | xargs sha256sum > SHA256SUMS)
(cd build/release && /usr/bin/python3 -m zipfile -c "$name.zip" "$name")
echo "build/release/$name.zip:"
cat "$stage/SHA256SUMS"
