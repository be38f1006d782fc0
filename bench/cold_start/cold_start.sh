#!/bin/bash
# The application's cold start on a big library: bytes read from the disk and resident memory over the first
# seconds, the page cache dropped first (root), against the same start on an empty library.
#   bench/cold_start/cold_start.sh <folder holding vantel.sqlite> [program]
# Make the library with `library_search 1000000 <folder>`. Then the window on that library, cache dropped, three
# times: bench_library_screen's start-up alone (beside the program; built by `make bench`).
set -euo pipefail
library=${1:?folder holding vantel.sqlite}
program=${2:-$(dirname "$0")/../../build/bin/vantel-studio}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() {
  local home=$1
  mkdir -p "$home/run" && chmod 700 "$home/run"
  sync && echo 3 > /proc/sys/vm/drop_caches
  HOME=$home XDG_RUNTIME_DIR=$home/run QT_QPA_PLATFORM=offscreen "$program" > "$home/out.log" 2>&1 &
  local pid=$! start
  start=$(date +%s.%N)
  for t in 1 2 5 10 15; do
    while (($(echo "$(date +%s.%N) - $start < $t" | bc))); do sleep 0.05; done
    local read rss
    read=$(awk '/^read_bytes/{print $2}' "/proc/$pid/io")
    rss=$(awk '/^VmRSS/{print $2}' "/proc/$pid/status")
    echo "  $t s: read $((read / 1048576)) MiB, resident $((rss / 1024)) MiB"
  done
  kill "$pid"
  wait "$pid" 2> /dev/null || true
}

echo "empty library (the program and its libraries alone):"
measure "$work/empty"
echo "library of $(du -m "$library/vantel.sqlite" | cut -f1) MiB:"
mkdir -p "$work/big/.local/share/Vantel Studio"
ln "$library/vantel.sqlite" "$work/big/.local/share/Vantel Studio/vantel.sqlite"
measure "$work/big"
echo "window on that library, cache dropped before each start:"
screen=$(dirname "$program")/bench_library_screen
for i in 1 2 3; do
  sync && echo 3 > /proc/sys/vm/drop_caches
  HOME=$work/big XDG_RUNTIME_DIR=$work/big/run QT_QPA_PLATFORM=offscreen "$screen" "$library" 1 --start-only 2>&1 |
    grep '^library_screen: start-up' | sed 's/^/  /'
done
