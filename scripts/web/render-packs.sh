#!/usr/bin/env bash
# Renders the page's sample pack: every instrument in Ogg Opus, by the desktop's
# clavis-pack (the notes the desktop program plays, through the same SoundFonts),
# into OUT (the page loads OUT/manifest.json and each instrument's files from there),
# and the clip sets' loops beside them (OUT/Loops/Drum1.opus ...), which the page
# cannot render itself. Each part is rendered again only when its inputs changed.
#
#   bash scripts/web/render-packs.sh CLAVIS_PACK OUT
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
TOOL="$1"
OUT="$2"
FONTS=(/usr/share/sounds/sf2/FluidR3_GM.sf2 /usr/share/sounds/sf2/TimGM6mb.sf2)

# digest FILE...: one hash of what the files hold (paths inside the checkout relative).
digest() { sha256sum "$@" 2>/dev/null | sed "s|$ROOT/||" | sha256sum | cut -d' ' -f1; }

# What the notes depend on: the instruments, the SoundFonts, the renderer and the writer.
NOTES="$(digest "$ROOT/assets/instruments.json" "${FONTS[@]}" "$ROOT"/engine/audio/bank/*.cpp "$ROOT"/engine/audio/bank/*.h \
  "$ROOT"/engine/audio/pack/PackWriter.cpp "$ROOT"/engine/audio/pack/PackAudioFile.cpp "$ROOT"/engine/audio/pack/PackManifest.cpp \
  "$ROOT"/app/pack/*.cpp)"
# What the loops depend on: the clip sets, their MIDI files, the SoundFonts, the loop renderer and the writer.
LOOPS="$(digest "$ROOT"/assets/clipsets/*.json "$ROOT"/assets/loops/*.mid "${FONTS[@]}" "$ROOT"/engine/audio/files/MidiLoopRenderer.* \
  "$ROOT"/engine/audio/pack/PackAudioFile.cpp "$ROOT"/app/pack/*.cpp)"

if [ ! -f "$OUT/manifest.json" ] || [ "$(cat "$OUT/.inputs" 2>/dev/null)" != "$NOTES" ]; then
  NEW="$OUT.new"
  rm -rf "$NEW"
  start=$(date +%s)
  # Holds of at most 5 s (a decaying note still sounding then loops its settled end):
  # an instrument is then about 200 s of sound, which a page decodes in well under a
  # second and keeps in about 35 MB.
  CLAVIS_ASSETS="$ROOT/assets" "$TOOL" --out "$NEW" --format opus --longest-hold 5 >/dev/null 2>"$NEW.log" \
    || { tail -n 20 "$NEW.log"; exit 1; }
  echo "$NOTES" > "$NEW/.inputs"
  # The loops, when rendered already, stay.
  if [ -d "$OUT/Loops" ]; then mv "$OUT/Loops" "$NEW/Loops"; fi
  rm -rf "$OUT" "$NEW.log"
  mv "$NEW" "$OUT"
  echo "Sample pack for the page: $(du -sh "$OUT" | cut -f1) in $(( $(date +%s) - start )) s ($OUT)"
fi

if [ ! -d "$OUT/Loops" ] || [ "$(cat "$OUT/Loops/.inputs" 2>/dev/null)" != "$LOOPS" ]; then
  NEW="$OUT/loops.new"
  rm -rf "$NEW"
  start=$(date +%s)
  CLAVIS_ASSETS="$ROOT/assets" "$TOOL" --out "$NEW" --format opus --loops >/dev/null 2>"$NEW.log" \
    || { tail -n 20 "$NEW.log"; exit 1; }
  echo "$LOOPS" > "$NEW/Loops/.inputs"
  rm -rf "$OUT/Loops"
  mv "$NEW/Loops" "$OUT/Loops"
  rm -rf "$NEW" "$NEW.log"
  echo "Loops for the page: $(du -sh "$OUT/Loops" | cut -f1) in $(( $(date +%s) - start )) s ($OUT/Loops)"
fi
