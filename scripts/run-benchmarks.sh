#!/usr/bin/env bash
# Runs every benchmark built under build/release/bench (or $BENCH_DIR) and prints
# its figures; `make bench` builds them first. Each folder of bench/ is looked at:
# one whose program was not built is named and skipped. A benchmark that fails is
# reported at the end and makes the exit status non-zero.
#   BENCH_FILTER=REGEX   run only the programs whose names match
set -uo pipefail
cd "$(dirname "$0")/.."
BENCH_DIR="${BENCH_DIR:-build/release/bench}"
FILTER="${BENCH_FILTER:-.}"

if [ ! -d "$BENCH_DIR" ]; then
  echo "run-benchmarks: $BENCH_DIR does not exist; build with:"
  echo "  cmake --preset release -DCLAVIS_BENCH=ON && cmake --build --preset release"
  exit 1
fi

ran=0
failed=()
missing=()
for source in bench/*/; do
  name="$(basename "$source")"
  [ -f "$source/CMakeLists.txt" ] || continue
  programs=()
  if [ -d "$BENCH_DIR/$name" ]; then
    while IFS= read -r program; do programs+=("$program"); done \
      < <(find "$BENCH_DIR/$name" -maxdepth 1 -type f -executable -name 'clavis_*' | sort)
  fi
  if [ ${#programs[@]} -eq 0 ]; then
    missing+=("bench/$name")
    continue
  fi
  for program in "${programs[@]}"; do
    base="$(basename "$program")"
    echo "$base" | grep -Eq "$FILTER" || continue
    echo
    echo "=================== $base ==================="
    start=$(date +%s)
    "$program"
    status=$?
    echo "------------------- $base: exit $status, $(( $(date +%s) - start )) s"
    ran=$((ran + 1))
    [ $status -eq 0 ] || failed+=("$base (exit $status)")
  done
done

echo
echo "run-benchmarks: $ran benchmark(s) run"
[ ${#missing[@]} -eq 0 ] || echo "run-benchmarks: not built, skipped: ${missing[*]}"
if [ ${#failed[@]} -ne 0 ]; then
  echo "run-benchmarks: failed: ${failed[*]}"
  exit 1
fi
