#!/usr/bin/env bash
# Builds what is handed out, as root on Debian 12: Sondar.exe and sondar-cli.exe
# for 64-bit and 32-bit Windows; sondar-cli for Linux on x86-64, arm64 and
# armhf, statically linked, each also as a Debian package; all stripped of
# symbols, with the user guide and SHA256SUMS, packed into
# build/release/sondar-<version>.zip, one folder per kind of machine. The
# version is the programs' file version (res/Version.h).
set -euo pipefail
cd "$(dirname "$0")/.."

# Each GUI program, stripped, stays within this size, and each Linux program
# within the other. A static sondar-cli carries the C library (about 1.3 MB)
# and serve's page (HTML, CSS, JavaScript and the QR code library, about
# 125 KB); the limit catches what a change drags in unnoticed, as the C++
# library's streams and locales (1.2 MB) once were.
readonly max_gui_bytes=$((400 * 1024))
readonly max_linux_bytes=$((3000 * 1000))

tools/setup.sh release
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
configure native -DSONDAR_STATIC_CLI=ON
configure linux-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-aarch64.cmake -DSONDAR_STATIC_CLI=ON
configure linux-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/linux-armhf.cmake -DSONDAR_STATIC_CLI=ON

# Configuring reads the version from res/Version.h and writes it out.
version=$(<build/win64/res/version.txt)
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "no version in res/Version.h" >&2; exit 1; }
name=sondar-$version
stage=build/release/$name
rm -rf "$stage" "build/release/$name.zip"
mkdir -p "$stage"
for bits in 64 32; do
  tree=win$bits strip=x86_64-w64-mingw32-strip
  [[ $bits == 32 ]] && strip=i686-w64-mingw32-strip
  cmake --build "build/$tree" -j"$(nproc)" --target Sondar sondar-cli
  ship "$tree" app/Sondar.exe "$strip" "windows-$bits-bit/Sondar.exe"
  ship "$tree" cli/sondar-cli.exe "$strip" "windows-$bits-bit/sondar-cli.exe"
done
# <build tree> <Debian architecture> <folder in the zip> <binutils prefix>
for linux in "native amd64 linux-x86-64 x86_64-linux-gnu" "linux-arm64 arm64 linux-arm64 aarch64-linux-gnu" \
             "linux-armhf armhf linux-armhf arm-linux-gnueabihf"; do
  read -r tree arch folder triplet <<<"$linux"
  cmake --build "build/$tree" -j"$(nproc)" --target sondar-cli
  ship "$tree" cli/sondar-cli "$triplet-strip" "$folder/sondar-cli"
  # Nothing the program needs may come from the machine it runs on.
  if readelf -l "$stage/$folder/sondar-cli" | grep -q INTERP || readelf -d "$stage/$folder/sondar-cli" | grep -q NEEDED; then
    echo "$folder/sondar-cli is not statically linked: no release" >&2
    exit 1
  fi
  tools/deb.sh "$arch" "build/$tree/cli/sondar-cli" "$stage/$folder" >/dev/null
done

too_large=0
check_size() {
  local bytes limit=$2
  bytes=$(stat -c %s "$1")
  if ((bytes > limit)); then
    echo "${1#"$stage"/} is larger than $limit bytes: no release" >&2
    too_large=1
  fi
}
for exe in "$stage"/windows-*/Sondar.exe; do check_size "$exe" "$max_gui_bytes"; done
for program in "$stage"/linux-*/sondar-cli; do check_size "$program" "$max_linux_bytes"; done
((too_large == 0)) || exit 1

cp docs/user-guide.md "$stage/USER-GUIDE.txt"
(cd "$stage" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | sort | xargs sha256sum > SHA256SUMS)
(cd build/release && /usr/bin/python3 -m zipfile -c "$name.zip" "$name")
# What the zip holds is what SHA256SUMS names, byte for byte.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
/usr/bin/python3 -m zipfile -e "build/release/$name.zip" "$unpacked"
(cd "$unpacked/$name" && sha256sum --quiet -c SHA256SUMS) || { echo "the zip does not match its SHA256SUMS: no release" >&2; exit 1; }
echo "build/release/$name.zip ($(stat -c %s "build/release/$name.zip") bytes):"
(cd "$stage" && find . -type f | sed 's|^\./||' | sort | xargs stat -c '%10s  %n')
