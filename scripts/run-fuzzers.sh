#!/usr/bin/env bash
# Runs every fuzz target for a short time (seconds, default 30) on its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
status=0
for target in build/fuzz/fuzz/*/fuzz_*; do
  [ -x "$target" ] || continue
  name="$(basename "$target")"
  corpus_seed="fuzz/$(basename "$(dirname "$target")")/corpus"
  work="build/fuzz/corpus/$name"
  mkdir -p "$work"
  echo "== $name ($seconds s)"
  if ! "$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 "$work" $( [ -d "$corpus_seed" ] && echo "$corpus_seed" ) \
       >"build/fuzz/$name.log" 2>&1; then
    echo "$name found a problem:"; tail -40 "build/fuzz/$name.log"; status=1
  else
    tail -1 "build/fuzz/$name.log"
  fi
done
exit $status
