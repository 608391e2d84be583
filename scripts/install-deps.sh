#!/usr/bin/env bash
# Installs the Debian packages a make target needs, only those missing.
# Usage: scripts/install-deps.sh build|test|run|bench|fuzz
set -euo pipefail

build=(cmake ninja-build g++ pkg-config ccache libfmt-dev libutf8proc-dev libre2-dev libyaml-dev
       nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev libgtk-3-dev libwebkit2gtk-4.1-dev)
test=(xvfb xauth xdotool x11-apps imagemagick chromium dbus-daemon)
# The fuzz harnesses need clang with libFuzzer and the sanitizer runtimes;
# llvm-16 brings llvm-symbolizer for readable stacks.
fuzz=(clang-16 libclang-rt-16-dev llvm-16)
bench=(hyperfine jq python3-yaml golang-go tcl jimsh gawk grep coreutils time xvfb xauth xdotool)

case "${1:-build}" in
  build|run) wanted=("${build[@]}") ;;
  test) wanted=("${build[@]}" "${test[@]}") ;;
  bench) wanted=("${build[@]}" "${bench[@]}") ;;
  fuzz) wanted=("${build[@]}" "${fuzz[@]}") ;;
  *) echo "usage: $0 build|test|run|bench|fuzz" >&2; exit 2 ;;
esac
command -v node >/dev/null && command -v npm >/dev/null || wanted+=(nodejs npm)

missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
((${#missing[@]} == 0)) && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# The package lists may be missing or stale on a fresh machine.
if ! "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null 2>&1; then
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
