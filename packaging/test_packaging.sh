#!/usr/bin/env bash
# Installs the built tree and packs the Debian package, then checks what a
# desktop and a user get: the desktop entry and the metainfo validate, the
# manual pages lint clean, every file is where the desktop looks for it, and
# the programs run from the unpacked package.
#
# Usage: test_packaging.sh BUILD_DIR WORK_DIR
set -euo pipefail

build=$(realpath "$1")
work=$2
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
app_id=dev.scrivlet.scrivlet
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# --- The installed tree ------------------------------------------------------
DESTDIR=$work/dest cmake --install "$build" --prefix /usr --strip >"$work/install.log"
root=$work/dest/usr
expected=(
  bin/scrivlet-cli bin/tesk
  share/man/man1/scrivlet.1 share/man/man1/scrivlet-cli.1 share/man/man1/tesk.1
  share/doc/scrivlet/README.md share/doc/scrivlet/tesk.md share/doc/scrivlet/templates.md share/doc/scrivlet/commands.md
)
if [[ -x $build/bin/scrivlet ]]; then
  expected+=(bin/scrivlet share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml)
  for size in 16 22 24 32 48 64 128 256 512; do
    expected+=(share/icons/hicolor/${size}x$size/apps/$app_id.png)
  done
fi
for file in "${expected[@]}"; do
  [[ -e $root/$file ]] || fail "not installed: $file"
done
# The page's extension, built beside the program except under the
# sanitizers, installs where the program looks for it: by the same path
# from the program's own directory as in the build tree.
extension=$(cd "$build/bin" && find .. -path '../lib*/scrivlet/web-extensions/scrivlet-page-extension.so' -print -quit)
if [[ -n $extension ]]; then
  [[ -f $root/bin/$extension ]] || fail "the page's extension is not installed at bin/$extension"
fi
if [[ -x $root/bin/scrivlet-cli ]] && file "$root/bin/scrivlet-cli" | grep -q "not stripped"; then
  fail "the installed programs are not stripped"
fi
if [[ -e $root/share/icons/hicolor/48x48/apps/$app_id.png ]]; then
  file "$root/share/icons/hicolor/48x48/apps/$app_id.png" | grep -q "48 x 48" || fail "the 48 px icon is not 48 px"
fi

# --- Validation ---------------------------------------------------------------
if [[ -e $root/share/applications/$app_id.desktop ]]; then
  desktop-file-validate "$root/share/applications/$app_id.desktop" || fail "desktop-file-validate"
  appstreamcli validate --no-net "$root/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
fi
for page in "$root"/share/man/man1/*.1; do
  # Style notes aside, a page must lint clean.
  if ! mandoc -T lint -W warning "$page"; then fail "mandoc: $(basename "$page")"; fi
done

# --- The Debian package -----------------------------------------------------
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log") || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(find "$work/package" -maxdepth 1 -name 'scrivlet_*.deb' | head -n 1)
if [[ -n $deb ]]; then
  depends=$(dpkg-deb --field "$deb" Depends)
  [[ $depends == *libc6* ]] || fail "the package's dependencies were not computed: [$depends]"
  if [[ -x $build/bin/scrivlet ]]; then
    [[ $depends == *libwebkit2gtk-4.1* ]] || fail "the package does not depend on WebKitGTK: [$depends]"
  fi
  dpkg-deb -x "$deb" "$work/unpacked"
  if [[ -n $extension && ! -f $work/unpacked/usr/bin/$extension ]]; then
    fail "the package does not hold the page's extension at usr/bin/$extension"
  fi
  list=$("$work/unpacked/usr/bin/scrivlet-cli" list) || fail "scrivlet-cli list from the package"
  [[ $list == *'"upper-case"'* ]] || fail "scrivlet-cli list from the package: $list"
  upper=$("$work/unpacked/usr/bin/tesk" -e 'strs:to-upper "packed"') || fail "tesk -e from the package"
  [[ $upper == PACKED ]] || fail "tesk -e from the package printed [$upper]"
else
  fail "no package was made"
fi

((failed == 0)) && echo "ok: installed tree, validation, manual pages and package"
exit "$failed"
