#!/bin/bash
# The application left alone on a big library with two disks mounted: bytes it reads from the disk, its resident
# memory and its processor time over a long stretch after its start, the page cache dropped first (root).
#   bench/idle/idle.sh <folder holding vantel.sqlite> [seconds, 600] [program] [start in seconds, 15]
# Make the library with `library_search 1000000 <folder>`. The two disks are small empty file systems in loop
# files, mounted in a mount namespace of the run's own: the host keeps its mounts. The bytes of the library itself
# are the pages of its files (vantel.sqlite, -wal, -shm) the program brings into the page cache, counted by perf on
# the kernel's filemap:mm_filemap_add_to_page_cache event; all its reads from the disk come from /proc/<pid>/io.
set -euo pipefail
library=${1:?folder holding vantel.sqlite}
duration=${2:-600}
program=$(realpath "${3:-$(dirname "$0")/../../build/bin/vantel-studio}")
# The start, as bench/cold_start measures it; 90 leaves out the check of every library page the start makes at 30 s.
settle=${4:-15}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

home=$work/home
store="$home/.local/share/Vantel Studio"
mkdir -p "$home/run" "$store" && chmod 700 "$home/run"
ln "$library/vantel.sqlite" "$store/vantel.sqlite"
for d in 1 2; do
  truncate -s 64M "$work/disk$d.img"
  mkfs.ext4 -q -L "BENCH$d" "$work/disk$d.img"
done

# In its own mount namespace: the two disks, then the program (exec: the pid is the program's).
cat > "$work/inside.sh" << INSIDE
set -e
for d in 1 2; do mkdir -p "$work/mnt\$d"; mount -o loop "$work/disk\$d.img" "$work/mnt\$d"; done
sync && echo 3 > /proc/sys/vm/drop_caches
exec env HOME="$home" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen "$program"
INSIDE
unshare -m --propagation private bash "$work/inside.sh" > "$work/out.log" 2>&1 &
pid=$!
ticks=$(getconf CLK_TCK)
field() { awk -v k="$1" '$1 == k":" {print $2}' "/proc/$pid/$2"; }
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
while [[ $(readlink "/proc/$pid/exe" 2> /dev/null) != "$program" ]]; do sleep 0.05; done
sleep "$settle"
read0=$(field read_bytes io) cpu0=$(cpu) rss0=$(field VmRSS status)
rssMax=$rss0 t0=$(date +%s.%N)
echo "after the start ($settle s): read $((read0 / 1048576)) MiB, resident $((rss0 / 1024)) MiB (load $(load))"
traced=no
if command -v perf > /dev/null; then
  perf record -q -e filemap:mm_filemap_add_to_page_cache -p "$pid" -o "$work/pages.perf" > /dev/null 2>&1 &
  tracer=$!
  traced=yes
fi
next=60
while (($(echo "$(date +%s.%N) - $t0 < $duration" | bc))); do
  sleep 1
  rss=$(field VmRSS status)
  ((rss > rssMax)) && rssMax=$rss
  elapsed=$(echo "$(date +%s.%N) - $t0" | bc)
  if (($(echo "$elapsed >= $next" | bc))); then
    echo "  $next s: read $((($(field read_bytes io) - read0) / 1024)) KiB since, resident $((rss / 1024)) MiB, load $(load)"
    next=$((next + 60))
  fi
done
read1=$(field read_bytes io) cpu1=$(cpu) t1=$(date +%s.%N)
libraryKiB="not measured (perf missing)"
if [[ $traced == yes ]]; then
  kill -INT "$tracer"
  wait "$tracer" 2> /dev/null || true
  # The kernel gives the inode in hexadecimal.
  inodes=$(for f in "$store"/vantel.sqlite*; do printf '%x\n' "$(stat -c %i "$f")"; done | paste -sd'|')
  pages=$(perf script -i "$work/pages.perf" 2> /dev/null | grep -cE "ino ($inodes) " || true)
  libraryKiB="$((pages * 4)) KiB"
fi
kill "$pid"
wait "$pid" 2> /dev/null || true
seconds=$(echo "$t1 - $t0" | bc)
echo "idle: $(printf %.0f "$seconds") s after the start: library pages read $libraryKiB (goal <= 1024 KiB)," \
  "all reads from the disk $(((read1 - read0) / 1024)) KiB," \
  "resident at most $((rssMax * 1024 / 1000000)) MB (goal <= 150)," \
  "processor $(echo "scale=3; 100 * ($cpu1 - $cpu0) / $ticks / $seconds" | bc) % of a core (goal <= 0.5)," \
  "load $(load)"
