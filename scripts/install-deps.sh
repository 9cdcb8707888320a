#!/usr/bin/env bash
# Installs the Debian packages one part of the work needs, where missing.
#
#   scripts/install-deps.sh demo     the compiler, CMake and the libraries the Audio Unit bundle,
#                                    the LV2 bundle and orvelin-render build with (make demo)
#   scripts/install-deps.sh test     the demo's, and what the editor, the tests, the benchmarks,
#                                    the sanitizer and fuzzing runs and the package check need:
#                                    GTK and WebKitGTK, Xvfb, JACK, the hosts (Ardour, jalv,
#                                    lv2file), clang for libFuzzer, lintian (make test, make unit)
#   scripts/install-deps.sh cross    the 64-bit ARM build: the arm64 architecture, the cross
#                                    compiler, qemu and the arm64 libraries (make cross-arm64)
#   scripts/install-deps.sh compare  the tools orvelin-render is compared with (make compare)
#
# Several parts may be named at once. dpkg-query decides what is missing, so
# a run with everything in place never calls apt. Runs as root, or through
# sudo.
set -euo pipefail

usage="usage: scripts/install-deps.sh demo|test|cross|compare..."
if (($# == 0)); then
  echo "$usage" >&2
  exit 2
fi

demo_packages=(
  build-essential cmake pkg-config
  nlohmann-json3-dev libplist-dev libsndfile1-dev libcurl4-openssl-dev libcairo2-dev lv2-dev
)
test_packages=(
  "${demo_packages[@]}"
  libgtest-dev libbenchmark-dev libcpp-httplib-dev locales help2man lintian
  libgtk-3-dev libwebkit2gtk-4.1-dev libjack-jackd2-dev libpam0g-dev libpam-wrapper
  xvfb xauth xdotool xcompmgr imagemagick x11-utils ffmpeg jackd2 python3-mido
  liblilv-dev lv2file sordi lilv-utils jalv jack-tools ardour libqt5x11extras5
)
# The fuzzing build's compiler: its recommends would double the download.
fuzz_packages=(clang-14 libclang-rt-14-dev)
# Debian's cross compiler, qemu's user mode, and the arm64 packages of what
# the engine, the bundles, orvelin-render and their tests link, beside the
# machine's own (multiarch). Without recommends: no binfmt registration.
cross_packages=(
  g++-aarch64-linux-gnu qemu-user
  libgtest-dev:arm64 libsndfile1-dev:arm64 libcurl4-openssl-dev:arm64 libplist-dev:arm64
  libcairo2-dev:arm64 lv2-dev:arm64
)
# sox, and the x42 autotune LV2 plug-in through lv2file and lv2bench.
compare_packages=(sox x42-plugins lv2file lilv-utils)

as_root=()
if [[ $(id -u) -ne 0 ]]; then as_root=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
apt_get=("${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600)
lists_fresh=false

native=$(dpkg --print-architecture)

# install_missing with-recommends|without-recommends PACKAGE...
install_missing() {
  local recommends=$1 package
  shift
  # One query for all: installed packages as named here (the machine's own
  # without an architecture, others as name:arm64).
  local installed
  installed=$(dpkg-query -W -f='${binary:Package} ${db:Status-Abbrev}\n' "$@" 2> /dev/null |
    awk -v native=":$native" '$2 == "ii" { sub(native "$", "", $1); print $1 }' || true)
  local missing=()
  for package in "$@"; do
    if ! grep -qxF "$package" <<< "$installed"; then
      missing+=("$package")
    fi
  done
  ((${#missing[@]} > 0)) || return 0
  echo "Installing: ${missing[*]}"
  if [[ $lists_fresh == false ]]; then
    "${apt_get[@]}" update -qq
    lists_fresh=true
  fi
  local options=(-y -qq)
  if [[ $recommends == without-recommends ]]; then options+=(--no-install-recommends); fi
  "${apt_get[@]}" install "${options[@]}" "${missing[@]}"
}

for tier in "$@"; do
  case $tier in
    demo)
      install_missing with-recommends "${demo_packages[@]}"
      ;;
    test)
      install_missing with-recommends "${test_packages[@]}"
      install_missing without-recommends "${fuzz_packages[@]}"
      # A comma-decimal locale, so tests can prove numbers for the page keep a point.
      if ! locale -a 2> /dev/null | grep -qi '^de_DE\.utf-\?8$'; then
        "${as_root[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
      fi
      ;;
    cross)
      if ! dpkg --print-foreign-architectures | grep -qx arm64; then
        "${as_root[@]}" dpkg --add-architecture arm64
        lists_fresh=false
      fi
      install_missing without-recommends "${cross_packages[@]}"
      ;;
    compare)
      install_missing without-recommends "${compare_packages[@]}"
      ;;
    *)
      echo "$usage" >&2
      exit 2
      ;;
  esac
done
