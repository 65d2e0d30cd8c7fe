#!/usr/bin/env bash
# What each optional backend costs: builds the program (Release, no tests) with
# every CLAVIS_WITH_* option on, with each one off in turn, and with all four off,
# and prints a Markdown table of the program's size (as built, stripped), the shared
# libraries it loads, and its start-up time.
#
#   tools/backend_costs.sh [--jobs N] [--runs N] [--out FOLDER]
#
# Start-up: the wall time from launch to the end of an orderly quit, headless, with
# the system MIDI backends opened (--midi all), the scene's first frame run and a
# screenshot drawn (so the UI font is looked up), as wall time and as CPU time (user
# and system; less swayed by a busy machine): medians of --runs runs, after one run
# that warms the disk cache. Builds go to FOLDER (build/costs); ccache makes the
# later ones quick.
set -euo pipefail

JOBS=4
RUNS=7
OUT=build/costs
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) JOBS="$2"; shift 2 ;;
    --runs) RUNS="$2"; shift 2 ;;
    --out) OUT="$2"; shift 2 ;;
    *) echo "usage: $0 [--jobs N] [--runs N] [--out FOLDER]"; exit 2 ;;
  esac
done

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OPTIONS="JACK ALSA FLUIDSYNTH FONTCONFIG"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
printf 'frame\nframe\nscreenshot %s/shot.png\nquit\n' "$WORK" >"$WORK/script.txt"

# variant name, then the options it turns off
VARIANTS=("all-on:" "no-jack:JACK" "no-alsa:ALSA" "no-fluidsynth:FLUIDSYNTH" "no-fontconfig:FONTCONFIG"
          "all-off:$OPTIONS")

build() {  # folder, options off
  local dir="$1" off="$2" flags=()
  for option in $OPTIONS; do
    if [[ " $off " == *" $option "* ]]; then flags+=("-DCLAVIS_WITH_$option=OFF"); else flags+=("-DCLAVIS_WITH_$option=ON"); fi
  done
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCLAVIS_TESTS=OFF -DCLAVIS_BENCH=OFF "${flags[@]}" >"$dir.configure.log" 2>&1
  cmake --build "$dir" -j "$JOBS" --target clavis >"$dir.build.log" 2>&1
}

startup() {  # program → the medians of the start-up's wall time and CPU time (user + system), in ms
  local program="$1" walls=() cpus=()
  local run=("$program" --headless --midi all --settings "$WORK/settings.json" --assets "$ROOT/assets" --script "$WORK/script.txt")
  "${run[@]}" >/dev/null 2>&1 || true
  for _ in $(seq "$RUNS"); do
    local TIMEFORMAT='%3R %3U %3S' measured
    measured=$( { time "${run[@]}" >/dev/null 2>&1; } 2>&1 ) || true
    read -r wall user system <<<"$measured"
    walls+=("$(echo "$wall * 1000 / 1" | bc)")
    cpus+=("$(echo "($user + $system) * 1000 / 1" | bc)")
  done
  median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
  echo "$(median "${walls[@]}") | $(median "${cpus[@]}")"
}

mkdir -p "$OUT"
echo "| Build | Options off | Program (MB) | Stripped (MB) | Shared libraries | Start-up, wall (ms) | Start-up, CPU (ms) |"
echo "|---|---|---|---|---|---|---|"
for variant in "${VARIANTS[@]}"; do
  name="${variant%%:*}"
  off="${variant#*:}"
  dir="$OUT/$name"
  if ! build "$dir" "$off"; then
    echo "| $name | ${off:-none} | build failed: $dir.build.log | | | | |"
    continue
  fi
  program="$dir/app/clavis"
  strip -o "$WORK/stripped" "$program"
  size=$(stat -c %s "$program")
  stripped=$(stat -c %s "$WORK/stripped")
  libraries=$(ldd "$program" | grep -c '=>' || true)
  echo "| $name | ${off:-none} | $(echo "scale=2; $size / 1048576" | bc) | $(echo "scale=2; $stripped / 1048576" | bc) | $libraries | $(startup "$program") |"
done
