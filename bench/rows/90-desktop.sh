# The desktop application: start-up, idle memory and a round trip through
# the real bridge, in a virtual display.
if [[ -x $BUILD/bin/scrivlet ]]; then
  if [[ -z ${BENCH_ONLY:-} || "desktop" =~ $BENCH_ONLY ]]; then
    "$here/desktop/desktop_bench.sh" "$BUILD"
  fi
else
  echo "(desktop rows skipped: $BUILD/bin/scrivlet was not built)"
fi
