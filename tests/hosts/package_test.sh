#!/usr/bin/env bash
# The .deb of make package: unpacked, lv2ls finds the plug-in in it, and the
# installed orvelin-render finds the Audio Unit bundle installed beside it.
# Its binaries are stripped, their symbols are in the -dbgsym package under
# their build ids, it carries its copyright and changelog, and lintian finds
# no error in either package.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

if ! (cd "$build" && cpack -G DEB -B "$work/out" > "$work/cpack.log" 2>&1); then
  cat "$work/cpack.log"
  exit 1
fi
deb=$(ls "$work"/out/*.deb)
dpkg-deb -x "$deb" "$work/root"
if ! LV2_PATH="$work/root/usr/lib/lv2" lv2ls | grep -qx 'urn:orvelin:varov'; then
  fail "lv2ls does not list urn:orvelin:varov from the package"
fi
"$work/root/usr/bin/orvelin-render" -o "$work/demo.wav" > "$work/render.log" 2>&1 || { cat "$work/render.log"; exit 1; }
test -s "$work/demo.wav"

# Every ELF file: no debug sections left, and its debug file in the -dbgsym
# package under the build id gdb looks it up by.
ddeb=$(ls "$work"/out/*-dbgsym*.ddeb 2> /dev/null) || fail "no -dbgsym package beside $(basename "$deb")"
dpkg-deb -x "$ddeb" "$work/dbgsym"
elf_files=0
while IFS= read -r -d '' path; do
  [[ $(head -c 4 "$path" | od -An -c | tr -d ' ') == '177ELF' ]] || continue
  elf_files=$((elf_files + 1))
  name=${path#"$work/root"}
  # (Whole outputs, not pipes into grep -q: under pipefail a reader that
  # stops at the first match can fail the pipe it matched in.)
  sections=$(readelf --section-headers --wide "$path")
  if grep -qE ' \.(debug_info|symtab) ' <<< "$sections"; then
    fail "$name is not stripped"
  fi
  build_id=$(readelf --notes "$path" | sed -n 's/^ *Build ID: *//p')
  [[ -n $build_id ]] || fail "$name has no build id"
  debug_path="/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug"
  debug_sections=$(readelf --section-headers --wide "$work/dbgsym$debug_path" 2> /dev/null || true)
  grep -q ' \.debug_info ' <<< "$debug_sections" || fail "$name: no debug information at $debug_path in the -dbgsym package"
done < <(find "$work/root" -type f -print0)
((elf_files > 0)) || fail "no ELF file found in the package"

doc="$work/root/usr/share/doc/orvelin-varov"
head -n 1 "$doc/copyright" 2> /dev/null | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "no machine-readable /usr/share/doc/orvelin-varov/copyright in the package"
gzip -t "$doc/changelog.gz" 2> /dev/null || fail "no /usr/share/doc/orvelin-varov/changelog.gz in the package"

command -v lintian > /dev/null || fail "lintian is missing (scripts/install-deps.sh test installs it)"
if ! lintian --fail-on error "$deb" "$ddeb" > "$work/lintian.log" 2>&1; then
  cat "$work/lintian.log"
  fail "lintian reports errors in $(basename "$deb") or $(basename "$ddeb")"
fi
echo "package ok: $(basename "$deb") ($elf_files stripped ELF files), $(basename "$ddeb")"
