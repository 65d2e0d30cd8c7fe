#!/usr/bin/env bash
# The shutdown storms at full strength, under AddressSanitizer: 100 rounds of
# "quit from standard input while more input follows" and 100 of "SIGTERM, then
# Ctrl-C again and again", plus the named-pipe start-up. Prints the figures.
# The suite itself runs a few rounds of each (tests/app/ShutdownTest.cpp).
#   scripts/shutdown-storms.sh [ROUNDS] [BUILD_DIR]   (default 100, build/asan)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/build-if-missing.sh
rounds="${1:-100}"
build="${2:-build/asan}"
build_if_missing "$build/tests/clavis_app_tests" asan clavis clavis_app_tests
start=$(date +%s)
CLAVIS_STORM_ROUNDS="$rounds" "$build/tests/clavis_app_tests" --gtest_filter='Shutdown.*' 2>&1 |
  grep -E '^(quit with|SIGTERM and)|^\[  (PASSED|FAILED) |OK \]|FAILED \]|Failure' || true
echo "shutdown storms: ${rounds} rounds each with $(basename "$build"), $(( $(date +%s) - start )) s"
