#!/usr/bin/env bash
# A take longer than a WAV can hold (4 GiB: 3 h 6 min of 48 kHz stereo float),
# rendered offline: records SECONDS of a note every ten seconds with the headless
# record commands, then reads the file back. Prints the seconds written and read
# back, the file's format and size, and the time it took. Needs about 4.6 GB of
# free disk in DIR for the default length. The suite tests the switch to RF64 with
# a file that keeps only its header (tests/engine/audio/RecorderTest.cpp).
#   scripts/long-take.sh [SECONDS] [DIR] [BUILD_DIR]   (default 12007, a new folder in $TMPDIR, build/debug)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/build-if-missing.sh
seconds="${1:-12007}"
dir="${2:-$(mktemp -d)}"
build="${3:-build/debug}"
build_if_missing "$build/app/clavis" debug clavis
wav="$dir/long-take.wav"
rm -f "$wav"
script="$dir/long-take.txt"
{
  echo "frame"
  echo "record start $wav"
  left="$seconds"
  while [ "$left" -gt 0 ]; do
    echo "key down T"; echo "wait 1"; echo "key up T"
    step=$(( left < 10 ? left : 10 ))
    [ "$step" -gt 1 ] && echo "wait $(( step - 1 ))"
    left=$(( left - step ))
  done
  echo "record stop"
  echo "quit"
} > "$script"
start=$(date +%s)
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$build/app/clavis" --headless --script "$script" --settings "$dir/settings.json" \
  2>&1 | grep -E "recorded|error|fail" || true
took=$(( $(date +%s) - start ))
read_back=$(soxi -D "$wav" 2>/dev/null || echo "unreadable")
format=$(head -c 4 "$wav")
size=$(stat -c %s "$wav")
echo "long take: ${seconds} s written, ${read_back} s read back, ${format}, ${size} bytes, ${took} s to render"
rm -f "$wav"
