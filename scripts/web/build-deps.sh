#!/usr/bin/env bash
# Builds the C libraries the browser build links (SDL2, freetype, SDL2_ttf, SDL2_image,
# libsndfile, SoundTouch) for WebAssembly from Debian's own source packages, into
# build/web-deps/prefix. Emscripten's ports download their sources at build time, which
# this project does not rely on. Does nothing when the prefix is complete.
#
#   bash scripts/web/build-deps.sh [BUILD_ROOT]      (default: build/web-deps)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
OUT="${1:-$ROOT/build/web-deps}"
PREFIX="$OUT/prefix"
STAMP="$PREFIX/.complete-2"
JOBS="${JOBS:-$(nproc)}"
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

if [ -f "$STAMP" ]; then exit 0; fi
mkdir -p "$OUT/apt/lists/partial" "$OUT/apt/cache/archives/partial" "$OUT/src" "$PREFIX"

# A private APT configuration with deb-src lines: the machine's own sources stay untouched.
cat > "$OUT/apt/sources.list" <<'LIST'
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main
LIST
APT=(apt-get -q -o "Dir::Etc::SourceList=$OUT/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
     -o "Dir::State::Lists=$OUT/apt/lists" -o "Dir::Cache=$OUT/apt/cache"
     -o APT::Sandbox::User=root)
"${APT[@]}" update >/dev/null

# fetch PACKAGE DIRNAME: the unpacked Debian source (with Debian's patches) in src/DIRNAME.
fetch() {
  local package="$1" dir="$2"
  if [ -d "$OUT/src/$dir" ]; then return; fi
  local tmp="$OUT/src/.get-$package"
  rm -rf "$tmp" && mkdir -p "$tmp"
  (cd "$tmp" && "${APT[@]}" source "$package" >/dev/null 2>&1)
  local unpacked
  unpacked="$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -n1)"
  mv "$unpacked" "$OUT/src/$dir"
  rm -rf "$tmp"
}

# cmake_build DIR [CMAKE OPTIONS...]
cmake_build() {
  local dir="$1"; shift
  emcmake cmake -S "$OUT/src/$dir" -B "$OUT/obj/$dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DCMAKE_FIND_ROOT_PATH="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$OUT/obj-$dir.log" 2>&1 \
    || { tail -n 40 "$OUT/obj-$dir.log"; exit 1; }
  cmake --build "$OUT/obj/$dir" -j "$JOBS" >>"$OUT/obj-$dir.log" 2>&1 \
    && cmake --install "$OUT/obj/$dir" >>"$OUT/obj-$dir.log" 2>&1 \
    || { tail -n 40 "$OUT/obj-$dir.log"; exit 1; }
}

fetch libsdl2 sdl2
fetch freetype freetype
fetch libsdl2-ttf sdl2-ttf
fetch libsdl2-image sdl2-image
fetch libsndfile sndfile
fetch soundtouch soundtouch

cmake_build sdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF
cmake_build freetype -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
cmake_build sdl2-ttf -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
  -DSDL2TTF_INSTALL=ON
cmake_build sdl2-image -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_BACKEND_STB=ON \
  -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_AVIF=OFF \
  -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_INSTALL=ON
cmake_build sndfile -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
  -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DENABLE_CPACK=OFF -DINSTALL_PKGCONFIG_MODULE=ON

# SoundTouch's own CMake passes -Ofast, which emscripten's clang rejects with its defaults;
# its few sources build directly.
st="$OUT/src/soundtouch"
mkdir -p "$OUT/obj/soundtouch" "$PREFIX/include/soundtouch" "$PREFIX/lib"
objs=()
for f in AAFilter BPMDetect cpu_detect_x86 FIFOSampleBuffer FIRFilter InterpolateCubic \
         InterpolateLinear InterpolateShannon PeakFinder RateTransposer SoundTouch TDStretch \
         mmx_optimized sse_optimized; do
  em++ -O2 -DSOUNDTOUCH_FLOAT_SAMPLES=1 -I"$st/include" -c "$st/source/SoundTouch/$f.cpp" \
       -o "$OUT/obj/soundtouch/$f.o"
  objs+=("$OUT/obj/soundtouch/$f.o")
done
emar rcs "$PREFIX/lib/libSoundTouch.a" "${objs[@]}"
cp "$st"/include/*.h "$PREFIX/include/soundtouch/"
# pkg-config files for what installs none as a static library, so that the desktop's
# CMake finds every library the same way.
# write_pc NAME VERSION LIBS CFLAGS [REQUIRES]
write_pc() {
  mkdir -p "$PREFIX/lib/pkgconfig"
  cat > "$PREFIX/lib/pkgconfig/$1.pc" <<PC
prefix=$PREFIX
Name: $1
Description: $1 built for WebAssembly
Version: $2
Requires: ${5:-}
Libs: -L\${prefix}/lib $3
Cflags: -I\${prefix}/include $4
PC
}
write_pc soundtouch 2.3.2 -lSoundTouch "-I\${prefix}/include/soundtouch -DSOUNDTOUCH_FLOAT_SAMPLES=1"
write_pc SDL2_ttf 2.20.1 "-lSDL2_ttf -lfreetype" "-I\${prefix}/include/SDL2" sdl2
write_pc SDL2_image 2.6.3 -lSDL2_image "-I\${prefix}/include/SDL2" sdl2

# nlohmann-json is headers only: Debian's copy (installed for the desktop build) serves.
mkdir -p "$PREFIX/include/nlohmann"
cp -r /usr/include/nlohmann/. "$PREFIX/include/nlohmann/"

touch "$STAMP"
echo "Web libraries built in $PREFIX"
