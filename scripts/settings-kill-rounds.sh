#!/usr/bin/env bash
# Two copies of Clavis on one settings file, 1,000 rounds: one changes the looks
# through its dropdowns, the other starts, stores and is SIGKILLed at a random
# moment. Prints lost values, damaged files and temporary files left behind.
# The suite itself runs a few rounds (tests/app/SettingsRaceTest.cpp).
#   scripts/settings-kill-rounds.sh [ROUNDS] [BUILD_DIR]   (default 1000, build/debug)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/build-if-missing.sh
rounds="${1:-1000}"
build="${2:-build/debug}"
build_if_missing "$build/tests/clavis_app_tests" debug clavis clavis_app_tests
start=$(date +%s)
CLAVIS_SETTINGS_KILL_ROUNDS="$rounds" "$build/tests/clavis_app_tests" --gtest_filter='SettingsRace.*' 2>&1 |
  grep -E '^settings kill rounds|^\[  (PASSED|FAILED) |Failure|round ' || true
echo "settings kill rounds: $(( $(date +%s) - start )) s"
