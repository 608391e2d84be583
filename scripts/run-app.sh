#!/usr/bin/env bash
# Starts the desktop program, or says plainly why it cannot.
# Usage: scripts/run-app.sh path/to/scrivlet
set -euo pipefail

binary=${1:?usage: $0 path/to/scrivlet}
if [[ ! -x $binary ]]; then
  echo "$binary was not built: configure with -DSCRIVLET_DESKTOP=ON (needs GTK 3 and WebKitGTK 4.1)." >&2
  exit 1
fi
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  cat >&2 <<MSG
Scrivlet needs a graphical desktop, and no display was found (neither DISPLAY
nor WAYLAND_DISPLAY is set). Run it from a desktop session, or under a virtual
display:

    xvfb-run -a $binary
MSG
  exit 1
fi
exec "$binary"
