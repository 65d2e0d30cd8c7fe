#!/usr/bin/env python3
"""Writes two_hands.mid: a short two-hand piece as a keyboard or a sequencer sends it.

Format 1, 480 ticks a quarter note, 120 beats a minute (a quarter note is 0.5 s):
  track 0  tempo only
  track 1  channel 1 (status 90), the right hand: C4 E4 G4 C5, a quarter note each
  track 2  channel 2 (status 91), the left hand: a C3-E3-G3 chord held for two beats,
           then F2 (note 41) for one beat, then C2 (note 36) for one beat
  track 3  channel 10 (status 99), one short note at 72, the top key
Every release is a note-on with velocity 0 under running status, as most devices
send them; no 8n status byte occurs in the file. The whole piece lasts 2 s.
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tools"))
from midi_file import header, track  # noqa: E402  (the generators' MIDI writer)


Q = 480
tempo = track([(0, [0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20])])  # 500000 us a quarter note
right = track([
    (0, [0x90, 60, 100]), (Q - 20, [60, 0]),
    (20, [64, 90]), (Q - 20, [64, 0]),
    (20, [67, 80]), (Q - 20, [67, 0]),
    (20, [72, 110]), (Q - 20, [72, 0]),
])
left = track([
    (0, [0x91, 48, 70]), (0, [52, 70]), (0, [55, 70]),
    (2 * Q - 10, [48, 0]), (0, [52, 0]), (0, [55, 0]),
    (10, [41, 60]), (Q - 10, [41, 0]),
    (10, [36, 60]), (Q - 10, [36, 0]),
])
drums = track([(Q // 2, [0x99, 72, 127]), (Q // 4, [72, 0])])

out = pathlib.Path(__file__).with_name("two_hands.mid")
out.write_bytes(header(1, 4, Q) + tempo + right + left + drums)
print(out)
