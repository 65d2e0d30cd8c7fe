#!/usr/bin/env python3
"""Writes the count-in's clicks as WAV files (mono, 16-bit, 48 kHz).

Each click is a short tone with a 1 ms rise and a fast decay: the first beat of the
bar higher and louder than the others, as a metronome marks it. They are made here
from a formula, so the files are the project's own.

    tools/gen_clicks.py            write assets/sounds/click-bar.wav and click-beat.wav
    tools/gen_clicks.py --check    exit 1 when a file differs from what would be written
"""

import argparse
import io
import math
import os
import struct
import sys
import wave

from generated_files import write_or_check

RATE = 48000
LENGTH = 0.06  # seconds
RISE = 0.001

# (file name, pitch in Hz, peak level of full scale, decay time constant in seconds)
CLICKS = [
    ("click-bar.wav", 1760.0, 0.7, 0.010),
    ("click-beat.wav", 1175.0, 0.5, 0.008),
]


def click_wav(hz, level, decay):
    frames = []
    for i in range(int(LENGTH * RATE)):
        t = i / RATE
        rise = 0.5 - 0.5 * math.cos(math.pi * t / RISE) if t < RISE else 1.0
        # A fifth above for a woody edge; the sum stays under the peak level.
        tone = 0.8 * math.sin(2 * math.pi * hz * t) + 0.2 * math.sin(2 * math.pi * 1.5 * hz * t)
        frames.append(round(level * rise * math.exp(-t / decay) * tone * 32767))
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % len(frames), *frames))
    return out.getvalue()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="exit 1 when a written file is out of date")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--out-dir", default=os.path.join(here, "..", "assets", "sounds"))
    args = parser.parse_args()
    files = [(name, click_wav(hz, level, decay)) for name, hz, level, decay in CLICKS]
    stale = write_or_check(args.out_dir, files, args.check)
    if not args.check:
        for name, _ in files:
            print("wrote " + os.path.normpath(os.path.join(args.out_dir, name)))
    if stale:
        print("out of date (run tools/gen_clicks.py): " + ", ".join(os.path.normpath(p) for p in stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
