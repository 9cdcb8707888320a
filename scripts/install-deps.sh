#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libbenchmark-dev
  nlohmann-json3-dev libplist-dev libsndfile1-dev libcurl4-openssl-dev libcpp-httplib-dev
  libcairo2-dev locales
  libgtk-3-dev libwebkit2gtk-4.1-dev libjack-jackd2-dev libpam0g-dev
  xvfb xauth xdotool xcompmgr imagemagick x11-utils jackd2
  libpam-wrapper python3-mido lintian
  lv2-dev liblilv-dev lv2file sordi lilv-utils jalv jack-tools ardour
  libqt5x11extras5
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi

if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}"
fi

# The 64-bit ARM build (make cross-arm64): Debian's cross compiler, qemu's
# user mode, and the arm64 packages of what the engine, the bundles,
# orvelin-render and their tests link, beside the machine's own (multiarch).
# Only what is missing, without recommends (no binfmt registration).
cross_packages=(
  g++-aarch64-linux-gnu qemu-user
  libgtest-dev:arm64 libsndfile1-dev:arm64 libcurl4-openssl-dev:arm64 libplist-dev:arm64
  libcairo2-dev:arm64 lv2-dev:arm64
)
cross_missing=()
for package in "${cross_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    cross_missing+=("$package")
  fi
done
if ((${#cross_missing[@]} > 0)); then
  echo "Installing for the arm64 build: ${cross_missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $sudo dpkg --add-architecture arm64
  fi
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${cross_missing[@]}"
fi

# A comma-decimal locale, so tests can prove numbers for the page keep a point.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
