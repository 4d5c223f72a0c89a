#!/usr/bin/env bash
# Installs, as root on Debian 12, what one of the README's commands needs:
#   tools/setup.sh demo      tools/run.sh: the 64-bit window program under wine,
#                            the native sondar-cli and devsim, and a browser for
#                            the page of sondar-cli serve
#   tools/setup.sh release   tools/release.sh: the demo's, and the 32-bit Windows
#                            and ARM cross compilers with the ARM libraries
#   tools/setup.sh [all]     tools/test.sh: all of the above, and the test tools
# Safe to run again: only missing packages are installed.
set -euo pipefail

demo_packages=(
  cmake make g++ googletest
  # Compiler outputs kept between builds: a build run again compiles only what changed.
  ccache
  mingw-w64 g++-mingw-w64-x86-64-posix
  wine wine64 fonts-wine xvfb imagemagick
  python3 iproute2 procps
  # netlink (libnl) for sondar-cli, whose -dev packages hold the static archives.
  libnl-3-dev libnl-route-3-dev pkg-config
  # serve: its HTTP server (Boost.Beast, header-only), and its page shown in a real browser.
  libboost-dev chromium chromium-driver python3-selenium
  # the page's join code read back by its test.
  zbar-tools
)
release_packages=(
  g++-mingw-w64-i686-posix
  # sondar-cli for Linux on ARM, cross-built statically (its manual page is
  # made from the help texts of the program itself, run under qemu-user).
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user-static
  libnl-3-dev:arm64 libnl-route-3-dev:arm64 libnl-3-dev:armhf libnl-route-3-dev:armhf
)
test_packages=(
  clang libclang-rt-14-dev libgtest-dev libbenchmark-dev
  x11-utils python3-pytest python3-pytest-xdist libcap2-bin
  # The Debian packages' manual page, checked as man renders it.
  man-db
  # GNU time: the memory benchmark's peak of a child (tools/bench/memory_bench.py).
  time
  # The Ansible collection: ansible-core, its sanity tests' tools and its unit
  # tests' pytest plugins (Debian's: ansible-test installs nothing here), and
  # the site boxes of its end-to-end run (OpenSSH's server in a namespace).
  ansible-core yamllint pylint python3-pycodestyle python3-voluptuous python3-jinja2 python3-venv
  python3-pytest-forked openssh-server openssh-client
)

case ${1:-all} in
  demo) packages=("${demo_packages[@]}") ;;
  release) packages=("${demo_packages[@]}" "${release_packages[@]}") ;;
  all) packages=("${demo_packages[@]}" "${release_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [demo|release|all]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
((${#missing[@]})) || exit 0

# The ARM libraries come from Debian's multiarch packages.
if [[ ${missing[*]} == *:arm* ]]; then
  foreign=$(dpkg --print-foreign-architectures)
  for arch in arm64 armhf; do
    grep -qx "$arch" <<<"$foreign" || dpkg --add-architecture "$arch"
  done
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# No recommends: wine would otherwise pull in wine32, which breaks the wine command here.
apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
