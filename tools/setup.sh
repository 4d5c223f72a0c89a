#!/usr/bin/env bash
# Installs, as root on Debian 12, everything building and testing Sondar needs.
# Safe to run again: only missing packages are installed.
set -euo pipefail

packages=(
  cmake make g++ clang libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev
  # Compiler outputs kept between builds: a suite run again rebuilds only what changed.
  ccache
  mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine wine64 fonts-wine xvfb x11-utils imagemagick
  python3 python3-pytest python3-pytest-xdist iproute2 procps libcap2-bin
  # GNU time: the memory benchmark's peak of a child (tools/bench/memory_bench.py).
  time
  # sondar-cli for Linux on ARM, cross-built statically and tested under qemu-user;
  # netlink (libnl) for every Linux architecture, whose -dev packages hold the static archives.
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user-static
  libnl-3-dev libnl-route-3-dev pkg-config
  libnl-3-dev:arm64 libnl-route-3-dev:arm64 libnl-3-dev:armhf libnl-route-3-dev:armhf
  # The Debian packages' manual page, checked as man renders it.
  man-db
  # serve: its HTTP server (Boost.Beast, header-only), and the page tested in a real browser.
  libboost-dev chromium chromium-driver python3-selenium
  # The Ansible collection: ansible-core, its sanity tests' tools and its unit
  # tests' pytest plugins (Debian's: ansible-test installs nothing here), and
  # the site boxes of its end-to-end run (OpenSSH's server in a namespace).
  ansible-core yamllint pylint python3-pycodestyle python3-voluptuous python3-jinja2 python3-venv
  python3-pytest-forked openssh-server openssh-client
)

# The ARM libraries come from Debian's multiarch packages.
foreign=$(dpkg --print-foreign-architectures)
for arch in arm64 armhf; do
  grep -qx "$arch" <<<"$foreign" || dpkg --add-architecture "$arch"
done

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # No recommends: wine would otherwise pull in wine32, which breaks the wine command here.
  apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
fi
