#!/usr/bin/env bash
# Runs every benchmark row beside its anchor; see bench/README.md.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-build}" && pwd)
export BUILD
export CLI=$BUILD/bin/scrivlet-cli TESK=$BUILD/bin/tesk
export BENCH_DATA=$BUILD/bench-data
export BENCH_RUNS=${BENCH_RUNS:-5}
mkdir -p "$BENCH_DATA"
source "$here/lib.sh"
bench_header
for rows in "$here"/rows/*.sh; do
  source "$rows"
done
