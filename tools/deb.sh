#!/usr/bin/env bash
# Packs a statically linked sondar-cli into OUTDIR/sondar-cli_<version>_<ARCH>.deb:
# the program stripped in /usr/bin, its manual page sondar-cli(1) and its bash
# completion, both made by tools/cli-docs.py from the program's own help texts
# (a foreign program runs under qemu-user for that). The version is the one
# the program prints.
#
#   tools/deb.sh ARCH PROGRAM OUTDIR      ARCH: amd64, arm64 or armhf
set -euo pipefail

if (($# != 3)); then
  echo "usage: $0 amd64|arm64|armhf PROGRAM OUTDIR" >&2
  exit 2
fi
arch=$1 program=$2 outdir=$3
tools=$(cd "$(dirname "$0")" && pwd)

case $arch in
  amd64) triplet=x86_64-linux-gnu run=() ;;
  arm64) triplet=aarch64-linux-gnu run=(qemu-aarch64-static) ;;
  armhf) triplet=arm-linux-gnueabihf run=(qemu-arm-static) ;;
  *) echo "$0: no such architecture: $arch" >&2; exit 2 ;;
esac

version=$("${run[@]}" "$program" --version)
version=${version#sondar-cli }
[[ $version =~ ^[0-9]+(\.[0-9]+)*$ ]] || { echo "$0: $program prints no version" >&2; exit 1; }

# The static archives linked into the program, whose sources Debian's policy
# asks a statically linked package to name (Built-Using).
built_using=()
for archive in libc.a libstdc++.a libnl-3.a libnl-route-3.a; do
  file=$(realpath "$("$triplet-g++" -print-file-name="$archive")")
  # With /lib merged into /usr/lib, dpkg may know the file by either name.
  package=$(dpkg-query -S "$file" 2>/dev/null || dpkg-query -S "${file#/usr}")
  package=$(cut -d: -f1 <<<"$package")
  built_using+=("$(dpkg-query -W -f='${source:Package} (= ${source:Version})' "$package:$arch" 2>/dev/null ||
    dpkg-query -W -f='${source:Package} (= ${source:Version})' "$package")")
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/DEBIAN" "$root/usr/bin" "$root/usr/share/man/man1" "$root/usr/share/bash-completion/completions"
"$triplet-strip" -o "$root/usr/bin/sondar-cli" "$program"
/usr/bin/python3 "$tools/cli-docs.py" "$root/docs" "${run[@]}" "$program"
gzip -9n <"$root/docs/sondar-cli.1" >"$root/usr/share/man/man1/sondar-cli.1.gz"
cp "$root/docs/sondar-cli" "$root/usr/share/bash-completion/completions/sondar-cli"
rm -r "$root/docs"
chmod -R u=rwX,go=rX "$root"

cat >"$root/DEBIAN/control" <<EOF
Package: sondar-cli
Version: $version
Architecture: $arch
Maintainer: Orlanso <sondar@orlanso.example>
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Section: net
Priority: optional
Built-Using: $(printf '%s\n' "${built_using[@]}" | sort -u | paste -sd, | sed 's/,/, /g')
Description: finds network devices and changes their IP settings
 sondar-cli finds the devices of one kind on the local networks by a UDP
 broadcast, lists them, reads and changes their IP settings over JSON-RPC
 on TCP, and gives many devices their settings from a CSV plan.
 .
 It is statically linked: it needs no other package.
EOF

mkdir -p "$outdir"
deb=$outdir/sondar-cli_${version}_$arch.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
