#!/usr/bin/env bash
# The .deb of make package: unpacked, lv2ls finds the plug-in in it, and the
# installed orvelin-render finds the Audio Unit bundle installed beside it.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! (cd "$build" && cpack -G DEB -B "$work/out" > "$work/cpack.log" 2>&1); then
  cat "$work/cpack.log"
  exit 1
fi
deb=$(ls "$work"/out/*.deb)
dpkg-deb -x "$deb" "$work/root"
if ! LV2_PATH="$work/root/usr/lib/lv2" lv2ls | grep -qx 'urn:orvelin:varov'; then
  echo "lv2ls does not list urn:orvelin:varov from the package"
  exit 1
fi
"$work/root/usr/bin/orvelin-render" -o "$work/demo.wav" > "$work/render.log" 2>&1 || { cat "$work/render.log"; exit 1; }
test -s "$work/demo.wav"
echo "package ok: $(basename "$deb")"
