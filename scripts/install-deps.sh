#!/usr/bin/env bash
# The one list of Debian 12 packages Clavis needs to build, run and test.
# Does nothing when everything is already installed; uses sudo when not root.
#
#   bash scripts/install-deps.sh          the desktop program and its tests
#   bash scripts/install-deps.sh --web    and the browser build: emscripten, chromium and
#                                         node, the browser tests' packages, and the C
#                                         libraries built for WebAssembly (once)
set -euo pipefail
WEB=0
if [ "${1:-}" = "--web" ]; then WEB=1; fi

PACKAGES=(
  build-essential make cmake ninja-build pkg-config clang libclang-rt-14-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev
  libfluidsynth-dev libglib2.0-dev fluidsynth fluid-soundfont-gm timgm6mb-soundfont
  librtmidi-dev libjack-jackd2-dev jackd2 libasound2-dev
  libsoundtouch-dev libsndfile1-dev nlohmann-json3-dev
  libfontconfig-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth sox mma xdotool jack-keyboard python3-mido
  locales
)
if [ "$WEB" = 1 ]; then
  # dpkg-dev: apt-get source unpacks the Debian sources the web libraries build from.
  PACKAGES+=(emscripten chromium dpkg-dev)
  # A node from elsewhere (with its own npm) serves as well as Debian's.
  command -v node >/dev/null || PACKAGES+=(nodejs)
  command -v npm >/dev/null || PACKAGES+=(npm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

web_parts() {
  [ "$WEB" = 1 ] || return 0
  local root
  root="$(cd "$(dirname "$0")/.." && pwd)"
  # The browser tests drive Debian's chromium: no browser download.
  if [ ! -d "$root/tests/web/node_modules/playwright-core" ]; then
    (cd "$root/tests/web" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
  fi
  bash "$root/scripts/web/build-deps.sh"
}

if [ ${#missing[@]} -eq 0 ]; then
  web_parts
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
# jackd2 asks about real-time priority; answer without a terminal.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
web_parts
