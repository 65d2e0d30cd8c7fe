#!/usr/bin/env bash
# The whole window under Xvfb, driven by scripted keys: CPU (share of one core) and
# memory of Clavis idle and while typing, at each window size, beside a peer program
# (any other on-screen keyboard, named with --peer COMMAND) given the same keys.
#
#   clavis_window_bench [--sizes "1280x720 1920x1080"] [--idle SECONDS] [--typing SECONDS]
#                       [--renderer auto|software|accelerated] [--peer COMMAND]
#
# Typing: 18.9 keys a second (each held 30 ms, 23 ms between keys), from xdotool's
# XTEST keys, in the window that has the focus. CPU is read from /proc (user +
# system time of the program's process, and of the X server beside it). Memory: the
# program's resident and proportional set sizes at the end, and the window's cost
# over the same program without a window (--no-window).
#
# Needs Xvfb (xvfb-run) and xdotool; says so and does nothing without them.
set -uo pipefail

CLAVIS="${CLAVIS_BIN:-@CLAVIS_BINARY@}"
SIZES="800x480 1280x720 1920x1080 3840x2160"
IDLE=60
TYPING=20
RENDERER=auto
PEER_COMMAND="${CLAVIS_BENCH_PEER:-}"
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) SIZES="$2"; shift 2 ;;
    --idle) IDLE="$2"; shift 2 ;;
    --typing) TYPING="$2"; shift 2 ;;
    --renderer) RENDERER="$2"; shift 2 ;;
    --peer) PEER_COMMAND="$2"; shift 2 ;;
    --inner) INNER=1; shift ;;
    *) echo "usage: $0 [--sizes \"WxH ...\"] [--idle S] [--typing S] [--renderer auto|software|accelerated] [--peer COMMAND]"; exit 2 ;;
  esac
done

for tool in xvfb-run xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "window bench: $tool is not installed (Debian: apt-get install ${tool/xvfb-run/xvfb}); nothing measured"
    exit 0
  fi
done
if [ ! -x "$CLAVIS" ]; then
  echo "window bench: no Clavis program at $CLAVIS (set CLAVIS_BIN)"
  exit 1
fi

# Everything below runs inside one X server as large as the largest window.
if [ -z "${INNER:-}" ]; then
  exec xvfb-run -a -s "-screen 0 3840x2160x24 -nolisten tcp" env -u SDL_VIDEODRIVER "$0" --inner \
    --sizes "$SIZES" --idle "$IDLE" --typing "$TYPING" --renderer "$RENDERER" --peer "$PEER_COMMAND"
fi

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
TICKS=$(getconf CLK_TCK)
XPID=$(pgrep -n -x Xvfb || true)  # the server xvfb-run has just started

ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
now() { date +%s.%N; }
share() { echo "scale=3; 100 * ($2 - $1) / $TICKS / $3" | bc; }  # ticks from, to, seconds → % of a core
kb() { awk -v k="$2" '$1 == k":" {print $2}' "/proc/$1/$3" 2>/dev/null; }

# Waits until the program has settled (under 2 % of a core for two seconds in a row).
settle() {
  local pid=$1 calm=0 prev cur
  prev=$(ticks "$pid")
  for _ in $(seq 1 90); do
    sleep 1
    cur=$(ticks "$pid")
    if [ $((cur - prev)) -le $((TICKS / 50)) ]; then calm=$((calm + 1)); else calm=0; fi
    prev=$cur
    [ $calm -ge 2 ] && return 0
  done
}

# The keys both programs play (their usual computer-key rows), as one xdotool chain.
key_chain() {
  local seconds=$1 keys=(z s x d c v g b h n j m q 2 w 3 e r 5 t 6 y 7 u i) chain="" i n
  n=$(echo "$seconds * 18.9 / 1" | bc)
  for ((i = 0; i < n; i++)); do
    k=${keys[$((i % ${#keys[@]}))]}
    # --delay 0: xdotool's own 12 ms after each key would slow the rate to 13 a second.
    chain+=" keydown --delay 0 $k sleep 0.030 keyup --delay 0 $k sleep 0.023"
  done
  echo "$chain"
}

RESULTS="$WORK/results"
# measure NAME SIZE PID WINDOW: idle, typing and memory of a running program.
measure() {
  local name=$1 size=$2 pid=$3 window=$4
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  settle "$pid"
  local t0 t1 x0 x1 s0 s1
  t0=$(ticks "$pid"); s0=$(now)
  sleep "$IDLE"
  t1=$(ticks "$pid"); s1=$(now)
  local idle; idle=$(share "$t0" "$t1" "$(echo "$s1 - $s0" | bc)")
  local chain; chain=$(key_chain "$TYPING")
  t0=$(ticks "$pid"); x0=$(ticks "$XPID"); s0=$(now)
  # shellcheck disable=SC2086
  xdotool $chain
  t1=$(ticks "$pid"); x1=$(ticks "$XPID"); s1=$(now)
  local seconds; seconds=$(echo "$s1 - $s0" | bc)
  local typing xserver rate
  typing=$(share "$t0" "$t1" "$seconds")
  rate=$(echo "scale=1; $(echo "$chain" | grep -o keydown | wc -l) / $seconds" | bc)
  xserver=$(share "$x0" "$x1" "$seconds")
  local rss pss
  rss=$(kb "$pid" VmRSS status)
  pss=$(kb "$pid" Pss smaps_rollup)
  printf "%-8s %-10s %10s %12s %8s %14s %9s %9s\n" "$name" "$size" "$idle" "$typing" "$rate" "$xserver" \
    "$((rss / 1024))" "$((${pss:-0} / 1024))" | tee -a "$RESULTS"
}

echo "window bench: Clavis $CLAVIS --renderer $RENDERER; idle ${IDLE} s, typing ${TYPING} s at 18.9 keys/s"
printf "%-8s %-10s %10s %12s %8s %14s %9s %9s\n" program size "idle %core" "typing %core" "keys/s" "X server %core" "RSS MB" "PSS MB"

for size in $SIZES; do
  "$CLAVIS" --audio none --renderer "$RENDERER" --size "$size" --settings "$WORK/settings.json" >"$WORK/clavis.log" 2>&1 &
  pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1)
  if [ -z "$window" ]; then
    echo "clavis at $size showed no window:"; sed 's/^/         /' "$WORK/clavis.log"
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    continue
  fi
  measure clavis "$size" "$pid" "$window"
  kill "$pid"; wait "$pid" 2>/dev/null
  grep -h "window:" "$WORK/clavis.log" | sed 's/^/         /'

  if [ -n "$PEER_COMMAND" ]; then
    mkdir -p "$WORK/peer"
    HOME="$WORK/peer" XDG_RUNTIME_DIR="$WORK/peer" $PEER_COMMAND >"$WORK/peer.log" 2>&1 &
    pid=$!
    # Its largest window: a program may show a small message window beside its main one.
    timeout 30 xdotool search --sync --onlyvisible --pid "$pid" >/dev/null 2>&1
    sleep 1
    window=$(for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$w")"; echo "$((WIDTH * HEIGHT)) $w"; done | sort -rn | head -1 | cut -d' ' -f2)
    if [ -n "$window" ]; then
      xdotool windowsize "$window" "${size%x*}" "${size#*x}"
      measure peer "$size" "$pid" "$window"
    else
      echo "the peer showed no window"
    fi
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  fi
done

# The window's memory over the same program without one.
"$CLAVIS" --no-window --audio none --settings "$WORK/settings.json" >"$WORK/headless.log" 2>&1 &
pid=$!
sleep 2
settle "$pid"
rss=$(kb "$pid" VmRSS status); pss=$(kb "$pid" Pss smaps_rollup)
kill "$pid"; wait "$pid" 2>/dev/null
printf "%-8s %-10s %10s %12s %8s %14s %9s %9s\n" clavis no-window - - - - "$((rss / 1024))" "$((pss / 1024))"
echo "targets: typing <= 1.2 x the peer at 1280x720 and 1920x1080, < 5 % at 3840x2160; idle < 0.1 %;"
echo "         window RSS over no-window < 30 MB"
