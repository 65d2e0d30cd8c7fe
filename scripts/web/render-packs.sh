#!/usr/bin/env bash
# Renders the page's sample pack: every instrument in Ogg Opus, by the desktop's
# clavis-pack (the notes the desktop program plays, through the same SoundFonts),
# into OUT (the page loads OUT/manifest.json and each instrument's files from there).
# Does nothing when OUT was rendered from the same instruments, SoundFonts and code.
#
#   bash scripts/web/render-packs.sh CLAVIS_PACK OUT
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
TOOL="$1"
OUT="$2"

# What the notes depend on: the instruments, the SoundFonts, the renderer and the writer.
inputs() {
  sha256sum "$ROOT/assets/instruments.json" /usr/share/sounds/sf2/FluidR3_GM.sf2 /usr/share/sounds/sf2/TimGM6mb.sf2 \
    "$ROOT"/engine/audio/bank/*.cpp "$ROOT"/engine/audio/bank/*.h "$ROOT"/engine/audio/pack/*.cpp \
    "$ROOT"/app/pack/*.cpp 2>/dev/null | sed "s|$ROOT/||" | sha256sum | cut -d' ' -f1
}
STAMP="$(inputs)"
if [ -f "$OUT/manifest.json" ] && [ "$(cat "$OUT/.inputs" 2>/dev/null)" = "$STAMP" ]; then exit 0; fi

NEW="$OUT.new"
rm -rf "$NEW"
start=$(date +%s)
# Holds of at most 5 s (a decaying note still sounding then loops its settled end):
# an instrument is then about 200 s of sound, which a page decodes in well under a
# second and keeps in about 35 MB.
CLAVIS_ASSETS="$ROOT/assets" "$TOOL" --out "$NEW" --format opus --longest-hold 5 >/dev/null 2>"$NEW.log" \
  || { tail -n 20 "$NEW.log"; exit 1; }
echo "$STAMP" > "$NEW/.inputs"
rm -rf "$OUT" "$NEW.log"
mv "$NEW" "$OUT"
echo "Sample pack for the page: $(du -sh "$OUT" | cut -f1) in $(( $(date +%s) - start )) s ($OUT)"
