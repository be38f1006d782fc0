#!/bin/bash
# A termination signal to the built program while it reads, then while it copies, a card of many small files: the
# card, the work and the backup disks are ext4 images (this kernel has no FAT), loop-mounted in a mount namespace of
# this script's own (with its own /tmp), the window on a virtual display and driven by clicks. Printed for each
# step: the time from the signal to the end of the process, against the quit guard's limit (the question asked
# during a copy is answered by nobody and taken as a yes at its limit).
#
# Usage (root): bench/large_card_quit/real_program.sh [files] [program]
#   files    card files (default 50000), in folders of 999 as a camera makes them
#   program  the built program (default build/rel/bin/vantel-studio)
# Needs Xvfb, xdotool, mkfs.ext4 and ffmpeg (the screenshots kept with VANTEL_SHOTS=<dir>). VANTEL_CARD_FS=exfat
# makes the card exFAT, mounted through FUSE (exfatprogs, exfat-fuse), as a card reader's card often is.
# VANTEL_CARD_SHOWN=<seconds> leaves the card shown that long, its project chosen, before its import is clicked.
# VANTEL_RSS_TRACE=<file> writes there the program's resident size every 100 ms (MB: all, anonymous, files mapped,
# shared memory), with the script's steps.
# VANTEL_IMPORT_WHOLE=1 lets the import end, its reports, library and pictures included, before the first signal
# (the pictures waited for at most VANTEL_PICTURES_MOST seconds, default 7200); the size 40 s later is given too.
set -euo pipefail

files=${1:-50000}
program=$(realpath "${2:-build/rel/bin/vantel-studio}")
limit=10  # the quit guard's answer limit, in seconds

if [ -z "${VANTEL_QUIT_BENCH_NS:-}" ]; then
  [ "$(id -u)" = 0 ] || { echo "needs root (loop mounts)" >&2; exit 2; }
  tools=(Xvfb xdotool mkfs.ext4 ffmpeg)
  [ "${VANTEL_CARD_FS:-ext4}" = exfat ] && tools+=(mkfs.exfat mount.exfat-fuse)
  for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
  done
  # Every mount below, /tmp included, lives and dies with this namespace.
  exec env VANTEL_QUIT_BENCH_NS=1 unshare -m --propagation private bash "$0" "$files" "$program"
fi

mount -t tmpfs -o size=256m tmpfs /tmp
# The images on the real disk, not in memory: the loop devices write through to it as a disk would.
run=$(mktemp -d /var/tmp/vantel-quit-XXXXXX)
media=$run/media
loops=()
app=""
xvfb=""

tidy() {
  set +e
  [ -n "$app" ] && kill -KILL "$app" 2>/dev/null && wait "$app" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  for point in "$media"/*; do mountpoint -q "$point" && umount "$point"; done
  for loop in "${loops[@]}"; do losetup -d "$loop" 2>/dev/null; done
  rm -rf "$run"
  umount /tmp
}
trap tidy EXIT
trap 'exit 143' TERM INT HUP

# attach <variable> <image>: the image's loop device in the variable, remembered so it is detached whatever happens
attach() {
  local loop
  loop=$(losetup --find --show "$2")
  loops+=("$loop")
  printf -v "$1" '%s' "$loop"
}

mkdir -p "$media"/{EOS_R5,TRAVAIL,SAUVEGARDE}
work_uuid=$(cat /proc/sys/kernel/random/uuid)
backup_uuid=$(cat /proc/sys/kernel/random/uuid)
truncate -s 4G "$run/work.img" "$run/backup.img"
truncate -s 1G "$run/card.img"
mkfs.ext4 -q -F -L TRAVAIL -U "$work_uuid" "$run/work.img"
mkfs.ext4 -q -F -L SAUVEGARDE -U "$backup_uuid" "$run/backup.img"
card_fs=${VANTEL_CARD_FS:-ext4}
if [ "$card_fs" = exfat ]; then
  mkfs.exfat -c 4096 -L EOS_R5 "$run/card.img" >/dev/null
else
  mkfs.ext4 -q -F -L EOS_R5 "$run/card.img"
fi
work_loop="" backup_loop="" card_loop=""
attach work_loop "$run/work.img"
attach backup_loop "$run/backup.img"
attach card_loop "$run/card.img"
mount "$work_loop" "$media/TRAVAIL"
mount "$backup_loop" "$media/SAUVEGARDE"
project=P-2024-05_Grande
mkdir -p "$media/TRAVAIL/$project"

mount_card() {
  if [ "$card_fs" = exfat ]; then
    mount.exfat-fuse "$card_loop" "$media/EOS_R5" >/dev/null
  else
    mount "$card_loop" "$media/EOS_R5"
  fi
}

echo "writing a card of $files files ($card_fs)"
mount_card
for ((i = 0; i < files; i++)); do
  folder=$media/EOS_R5/DCIM/$((100 + i / 999))CANON
  ((i % 999 == 0)) && mkdir -p "$folder"
  printf -v name 'IMG_%04d.JPG' $((i % 9999 + 1))
  printf '%d photo' "$i" >"$folder/$name"
done
umount "$media/EOS_R5"  # its pages leave the cache: the program reads the card from the image

mkfifo "$run/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$run/display" >/dev/null 2>&1 &
xvfb=$!
read -r -t 30 display <"$run/display" || { echo "no virtual display" >&2; exit 1; }
export DISPLAY=:$display

home=$run/home
shots=${VANTEL_SHOTS:-}

# A home whose settings give the disks their roles, as an earlier run left them.
fresh_home() {
  rm -rf "$home"
  mkdir -p "$home/.config/Vantel Studio"
  local disks="\\\"workDisks\\\":[{\\\"uuid\\\":\\\"$work_uuid\\\",\\\"folder\\\":\\\"\\\"}]"
  disks+=",\\\"backupDisks\\\":[{\\\"uuid\\\":\\\"$backup_uuid\\\",\\\"folder\\\":\\\"\\\"}]"
  printf '[General]\nsettings="{%s,\\"parallelImports\\":1,\\"ejectWhenDone\\":false}"\n' "$disks" \
    >"$home/.config/Vantel Studio/Vantel Studio.conf"
}

start_program() {
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
    VANTEL_MOUNT_ROOTS=$media setsid "$program" >"$run/program.log" 2>&1 &
  app=$!
  if [ -n "${VANTEL_RSS_TRACE:-}" ]; then
    (while [ -r "/proc/$app/status" ]; do
      echo "$(date +%s.%N | cut -c1-14) $(awk '/^(VmRSS|RssAnon|RssFile|RssShmem)/ {printf "%d ", $2 / 1024}' \
        "/proc/$app/status" 2>/dev/null)"
      sleep 0.1
    done >>"$VANTEL_RSS_TRACE") &
  fi
  window=$(timeout 60 xdotool search --sync --onlyvisible --name "Vantel Studio" | head -n 1)
  xdotool windowmove "$window" 0 0 windowsize "$window" 1280 900
  sleep 3
  # The welcome tour of a first start: "Plus tard".
  xdotool mousemove --window "$window" 387 539 click 1
  sleep 1
}

# step <name>: the step marked in the resident-size trace.
step() { [ -z "${VANTEL_RSS_TRACE:-}" ] || echo "$(date +%s.%N | cut -c1-14) step $1" >>"$VANTEL_RSS_TRACE"; }

shot() {
  [ -n "$shots" ] || return 0
  mkdir -p "$shots"
  ffmpeg -loglevel error -y -f x11grab -video_size 1280x900 -i "$DISPLAY" -frames:v 1 "$shots/$1.png"
}

# Milliseconds of processor the program has used, with the tools it ran and waited for (exiftool, ffmpeg for its
# pictures): a program waiting for them is not idle.
cpu_ms() {
  local stat
  stat=$(cut -d ')' -f 2- "/proc/$app/stat")
  read -r -a fields <<<"$stat"
  echo $(((fields[11] + fields[12] + fields[13] + fields[14]) * 1000 / $(getconf CLK_TCK)))
}

# Waits until the program has used under 5 % of a processor for two seconds, with no tool of its own running;
# prints the seconds waited (at most $1, default 1800).
wait_idle() {
  local from=$SECONDS before after most=${1:-1800}
  before=$(cpu_ms)
  while sleep 2; do
    after=$(cpu_ms)
    ((after - before < 100)) && ! pgrep -P "$app" >/dev/null && break
    before=$after
    ((SECONDS - from > most)) && break
  done
  echo $((SECONDS - from))
}

# signal_and_time <step> <guard asks>: SIGTERM now; prints when the process ended against the limit.
signal_and_time() {
  local start end elapsed beyond
  start=$(date +%s%N)
  kill -TERM "$app"
  while kill -0 "$app" 2>/dev/null && [ "$(cut -d ' ' -f 3 "/proc/$app/stat" 2>/dev/null)" != Z ]; do sleep 0.01; done
  end=$(date +%s%N)
  wait "$app" || true
  app=""
  elapsed=$(((end - start) / 1000000))
  if [ "$2" = yes ]; then beyond=$((elapsed - limit * 1000)); else beyond=$elapsed; fi
  printf '%s: the process ended %d.%03d s after the signal; %d.%03d s beyond the %s\n' "$1" \
    $((elapsed / 1000)) $((elapsed % 1000)) $((beyond / 1000)) $((beyond % 1000)) \
    "$([ "$2" = yes ] && echo "guard's ${limit} s limit" || echo "signal (nothing to ask about)")"
}

# The red of the window's pixel at x y, 0 to 255.
red_at() {
  ffmpeg -loglevel error -f x11grab -video_size 1x1 -grab_x "$1" -grab_y "$2" -i "$DISPLAY" -frames:v 1 \
    -f rawvideo -pix_fmt rgb24 - | od -An -tu1 -N1 | tr -d ' '
}

# The program's resident size now and its high-water mark, with the machine's load (1, 5 and 15 minutes).
resident() {
  awk '/^VmRSS/ {rss = $2} /^VmHWM/ {hwm = $2}
       END {printf "resident %d MB, high-water mark %d MB", rss / 1024, hwm / 1024}' "/proc/$app/status"
  printf ' (load %s)' "$(cut -d ' ' -f 1-3 /proc/loadavg)"
}

inodes() { df --output=iused "$1" | tail -n 1 | tr -d ' '; }

# The card goes in and is read, then copied: the signal comes a quarter into the copy. The time its reading took
# then places the second signal, a quarter into the reading of the same card by a new run.
fresh_home
start_program
mount_card
reading=$(wait_idle)
shot card-read
echo "card read (the program idle again) in about $reading s; $(resident)"
# The project found on the work disk, under the card, then the import button (places in a 1280×900 window).
step project-chosen
xdotool mousemove --window "$window" 361 233 click 1
sleep 2
shot project-chosen
sleep "${VANTEL_CARD_SHOWN:-0}"
((${VANTEL_CARD_SHOWN:-0} > 0)) && echo "the card shown ${VANTEL_CARD_SHOWN} s more, its project chosen; $(resident)"
# The button lights up once the card's plan is made (a while, for a card of many files).
from=$SECONDS
until (($(red_at 400 350) > 200)); do
  sleep 1
  ((SECONDS - from > 1800)) && { echo "the import button stays off" >&2; exit 1; }
done
echo "the import button lit $((SECONDS - from)) s after the project was chosen"
# Counted before the click: a second later, the copy of a card of small files is well under way.
before=$(inodes "$media/TRAVAIL")
step import-clicked
xdotool mousemove --window "$window" 590 350 click 1
sleep 1
shot import-clicked
quarter=$((before + files / 4))
from=$SECONDS
until (($(inodes "$media/TRAVAIL") >= quarter)); do
  sleep 0.2
  ((SECONDS - from > 3600)) && { echo "the copy did not reach a quarter" >&2; exit 1; }
done
shot copying
step quarter-copied
echo "a quarter of the card copied in $((SECONDS - from)) s; $(resident)"
if [ -n "${VANTEL_IMPORT_WHOLE:-}" ]; then
  # The whole import, its reports and the library's indexing at its end, before the signal.
  until (($(inodes "$media/TRAVAIL") >= before + files)); do
    sleep 1
    ((SECONDS - from > 3600)) && { echo "the copy did not end" >&2; exit 1; }
  done
  step all-copied
  echo "every file copied in $((SECONDS - from)) s; $(resident)"
  # Its end, the pictures of every file copied included: the program and its tools idle.
  echo "the import's end (reports, library, pictures) took $(wait_idle "${VANTEL_PICTURES_MOST:-7200}") s more; $(resident)"
  step import-ended
  shot import-ended
  sleep 40
  echo "40 s later: $(resident)"
  step after-40s
  signal_and_time "after the import" no
else
  signal_and_time "during the copy" yes
fi
umount "$media/EOS_R5"

fresh_home
start_program
mount_card
sleep $((reading / 4 > 1 ? reading / 4 : 1))
shot reading
signal_and_time "during the card's reading" no
umount "$media/EOS_R5"
