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
  libpam-wrapper python3-mido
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

# A comma-decimal locale, so tests can prove numbers for the page keep a point.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
