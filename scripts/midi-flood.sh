#!/usr/bin/env bash
# 16 MB of `midi` lines (the hex digits of note-ons and note-offs, 2.8 million
# events, in lines as long as a script line may be: 1 MB) through a headless
# Clavis: prints the peak memory beside that of a run without them (target: the
# flood costs under 100 MB), the time, and whether any event was refused by the
# main-thread queue. With MIDI switched on ("on") every event also plays a key,
# which renders the instrument's samples as the keys are first used.
#   scripts/midi-flood.sh [MEGABYTES] [BUILD_DIR] [off|on]   (default 16, build/release, off)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/build-if-missing.sh
megabytes="${1:-16}"
build="${2:-build/release}"
midi="${3:-off}"
build_if_missing "$build/app/clavis" release clavis
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$megabytes" "$work" "$midi" <<'PY'
import sys
size, work, midi = int(sys.argv[1]) << 20, sys.argv[2], sys.argv[3]
pair = "903C64803C00"  # note-on C4, note-off C4: 12 hex digits, 2 events
start = "frame\n" + ("call /AppManager AppManagerScript.MidiActive\n" if midi == "on" else "")
per_line = ((1 << 20) - len("midi ")) // len(pair)  # pairs in a line of at most 1 MB
pairs = size // len(pair)
with open(work + "/flood.txt", "w") as out:
    out.write(start)
    while pairs > 0:
        out.write("midi " + pair * min(per_line, pairs) + "\n")
        pairs -= per_line
    out.write("frame\nquit\n")
with open(work + "/quiet.txt", "w") as out:
    out.write(start + "midi " + pair + "\nframe\nquit\n")
PY
run() {
  /usr/bin/time -f "%M %e" -o "$work/time.txt" "$build/app/clavis" --headless --script "$work/$1.txt" \
    --settings "$work/settings.json" > "$work/out.txt" 2>&1 || { cat "$work/out.txt"; exit 1; }
  cat "$work/time.txt"
}
read -r quiet _ < <(run quiet)
read -r peak seconds < <(run flood)
dropped=$(grep -c 'were dropped' "$work/out.txt" || true)
echo "midi flood (MIDI ${midi}): ${megabytes} MB of hex digits, peak $(( peak / 1024 )) MB against $(( quiet / 1024 )) MB without it" \
     "(+$(( (peak - quiet) / 1024 )) MB), ${seconds} s, ${dropped} drop reports"
