#!/usr/bin/env bash
# Installs the Debian packages a make target needs, only those missing, and
# checks that the Node.js found can build and test the page.
# Usage: scripts/install-deps.sh build|test|run|bench|fuzz
set -euo pipefail

build=(cmake ninja-build g++ pkg-config ccache libfmt-dev libutf8proc-dev libre2-dev libyaml-dev
       libjq-dev libxml2-dev nlohmann-json3-dev libgtest-dev libgtk-3-dev libwebkit2gtk-4.1-dev libssl-dev
       libhowardhinnant-date-dev)
# xvfb-run needs xauth; the end-to-end test drives the window with xdotool,
# takes screenshots with ImageMagick's import, starts its own session bus and
# reads the command list with python3; the page tests run in Chromium.
# The packaging test validates the desktop entry and the metainfo, lints the
# manual pages and builds the Debian package (dpkg-shlibdeps, file).
# jq and xmllint (libxml2-utils) are the references of the JSON query and
# XML formatting tests.
test=(xvfb xauth xdotool imagemagick python3 chromium dbus-daemon clang-format
      desktop-file-utils appstream mandoc dpkg-dev file jq libxml2-utils)
# The fuzz harnesses need clang with libFuzzer and the sanitizer runtimes;
# llvm-16 brings llvm-symbolizer for readable stacks.
fuzz=(clang-16 libclang-rt-16-dev llvm-16)
# The anchors the rows are measured against, the inputs' generators (python3)
# and the desktop rows' virtual display. gawk: a row's anchor is plain awk,
# which is gawk once it is installed.
bench=(jq python3 python3-yaml golang-go tcl jimsh gawk grep coreutils time xvfb xauth xdotool)

case "${1:-build}" in
  build|run) wanted=("${build[@]}") ;;
  test) wanted=("${build[@]}" "${test[@]}") ;;
  bench) wanted=("${build[@]}" "${bench[@]}") ;;
  fuzz) wanted=("${build[@]}" "${fuzz[@]}") ;;
  *) echo "usage: $0 build|test|run|bench|fuzz" >&2; exit 2 ;;
esac
# The page (every target but fuzz builds it) needs Node.js and npm; a Node.js
# installed some other way is kept, and checked below.
needs_node=true
[[ ${1:-build} != fuzz ]] || needs_node=false
if $needs_node && ! { command -v node >/dev/null && command -v npm >/dev/null; }; then
  wanted+=(nodejs npm)
fi

missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if ((${#missing[@]} > 0)); then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # The package lists may be missing or stale on a fresh machine.
  if ! "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null 2>&1; then
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
fi

$needs_node || exit 0
# The page's tools are pinned to releases that still run on Debian 12's
# Node.js 18.20 with its npm 9; the page tests need node --test-concurrency,
# which Node.js has since 18.19.
page_needs="Debian 12's nodejs and npm packages are enough"
version_of() {  # COMMAND: its version, without a leading v
  local v
  v=$("$1" --version 2>/dev/null) || { echo "$1 at $(command -v "$1") does not run" >&2; exit 1; }
  echo "${v#v}"
}
node_version=$(version_of node)
IFS=. read -r major minor _ <<<"$node_version"
if ! [[ $major =~ ^[0-9]+$ && $minor =~ ^[0-9]+$ ]] || ((major < 18 || (major == 18 && minor < 19))); then
  echo "Node.js $node_version found at $(command -v node); the page needs Node.js 18.19 or later ($page_needs)." >&2
  exit 1
fi
npm_version=$(version_of npm)
IFS=. read -r major _ <<<"$npm_version"
if ! [[ $major =~ ^[0-9]+$ ]] || ((major < 9)); then
  echo "npm $npm_version found at $(command -v npm); the page needs npm 9 or later ($page_needs)." >&2
  exit 1
fi
