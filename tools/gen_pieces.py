#!/usr/bin/env python3
"""Writes the Practice panel's starting pieces as Standard MIDI Files (type 1).

The pieces are public-domain tunes and two short studies, written out here note by
note, so the files are the project's own. Each has a tempo track (tempo, time
signature, name) and a track per hand: track 1 the right hand (channel 1), track 2
the left hand (channel 2), as the play-along tells the hands apart.

A note list is "NOTE:BEATS" items separated by spaces: NOTE is a name with its
octave (C4 is middle C, sharps as F#4), a chord of names joined by "+"
(C4+E4+G4), or "R" for a rest; BEATS is the length in quarter notes.

    tools/gen_pieces.py            write assets/pieces/*.mid
    tools/gen_pieces.py --check    exit 1 when a file differs from what would be written
"""

import argparse
import os
import sys

from generated_files import write_or_check
import midi_file
from midi_file import text_event

TICKS = 480  # a quarter note
NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}

# (file name, title, beats per bar, quarter notes per minute, right hand, left hand)
PIECES = [
    ("Ode to Joy", "Ode to Joy (Beethoven)", 4, 100,
     "E4:1 E4:1 F4:1 G4:1  G4:1 F4:1 E4:1 D4:1  C4:1 C4:1 D4:1 E4:1  E4:1.5 D4:0.5 D4:2 "
     "E4:1 E4:1 F4:1 G4:1  G4:1 F4:1 E4:1 D4:1  C4:1 C4:1 D4:1 E4:1  D4:1.5 C4:0.5 C4:2",
     "C3:4 G2:4 C3:4 G2:4 C3:4 G2:4 C3:4 G2:2 C3:2"),
    ("Minuet in G", "Minuet in G (Petzold)", 3, 110,
     "D5:1 G4:0.5 A4:0.5 B4:0.5 C5:0.5  D5:1 G4:1 G4:1  E5:1 C5:0.5 D5:0.5 E5:0.5 F#5:0.5  G5:1 G4:1 G4:1 "
     "C5:1 D5:0.5 C5:0.5 B4:0.5 A4:0.5  B4:1 C5:0.5 B4:0.5 A4:0.5 G4:0.5  F#4:1 G4:0.5 A4:0.5 B4:0.5 G4:0.5  A4:3",
     "G3+B3:2 A3:1  B3:3  C4:3  B3:3  A3:3  G3:3  D4:2 B3:1  D3:3"),
    ("Twinkle, Twinkle", "Twinkle, Twinkle, Little Star (folk tune)", 4, 100,
     "C4:1 C4:1 G4:1 G4:1  A4:1 A4:1 G4:2  F4:1 F4:1 E4:1 E4:1  D4:1 D4:1 C4:2 "
     "G4:1 G4:1 F4:1 F4:1  E4:1 E4:1 D4:2  G4:1 G4:1 F4:1 F4:1  E4:1 E4:1 D4:2 "
     "C4:1 C4:1 G4:1 G4:1  A4:1 A4:1 G4:2  F4:1 F4:1 E4:1 E4:1  D4:1 D4:1 C4:2",
     "C3+G3:4  F3:2 C3:2  G2:2 C3:2  G2:2 C3:2  C3:2 G2:2  C3:2 G2:2  C3:2 G2:2  C3:2 G2:2 "
     "C3+G3:4  F3:2 C3:2  G2:2 C3:2  G2:2 C3:2"),
    ("Study for the right hand", "Study for the right hand: five fingers and a chord", 4, 90,
     "C4:1 D4:1 E4:1 F4:1  G4:1 F4:1 E4:1 D4:1  C4:1 E4:1 G4:1 E4:1  D4:1 F4:1 E4:1 D4:1  C4+E4+G4:4",
     ""),
    ("Study for the left hand", "Study for the left hand: five fingers and a chord", 4, 90,
     "",
     "C3:1 B2:1 A2:1 G2:1  F2:1 G2:1 A2:1 B2:1  C3:1 A2:1 F2:1 A2:1  G2:1 B2:1 A2:1 G2:1  C2+G2+C3:4"),
]


def note_number(name):
    """'C4' is 60, 'F#5' 78."""
    letter, rest = name[0], name[1:]
    sharp = rest.startswith("#")
    octave = int(rest[1:] if sharp else rest)
    return 12 * (octave + 1) + NAMES[letter] + (1 if sharp else 0)


def parse(notes):
    """(start tick, length in ticks, [note numbers]) for each item; rests leave a gap."""
    events, tick = [], 0
    for item in notes.split():
        pitch, beats = item.split(":")
        length = round(float(beats) * TICKS)
        if pitch != "R":
            events.append((tick, length, [note_number(p) for p in pitch.split("+")]))
        tick += length
    return events


def track(events):
    """events: (tick, bytes) in any order; written in time order (a release before a
    press at the same tick) with an end of track."""
    timed, last = [], 0
    for tick, body in sorted(events, key=lambda e: (e[0], e[1][0] & 0xF0 != 0x80)):
        timed.append((tick - last, body))
        last = tick
    return midi_file.track(timed)


def hand_track(name, notes, channel, velocity):
    events = [(0, text_event(0x03, name))]
    for start, length, pitches in parse(notes):
        for p in pitches:
            events.append((start, bytes([0x90 | channel, p, velocity])))
            # Released a little early, so a repeated note is struck again.
            events.append((start + length - TICKS // 16, bytes([0x80 | channel, p, 0])))
    return track(events)


def piece_file(title, beats_per_bar, bpm, right, left):
    micros = round(60_000_000 / bpm)
    tempo = track([(0, text_event(0x03, title)),
                   (0, b"\xff\x58\x04" + bytes([beats_per_bar, 2, 24, 8])),
                   (0, b"\xff\x51\x03" + micros.to_bytes(3, "big"))])
    tracks = [tempo, hand_track("Right hand", right, 0, 88), hand_track("Left hand", left, 1, 72)]
    return midi_file.header(1, len(tracks), TICKS) + b"".join(tracks)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="exit 1 when a written file is out of date")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--out-dir", default=os.path.join(here, "..", "assets", "pieces"))
    args = parser.parse_args()
    files = [(name + ".mid", piece_file(title, beats, bpm, right, left)) for name, title, beats, bpm, right, left in PIECES]
    stale = write_or_check(args.out_dir, files, args.check)
    if not args.check:
        for name, _ in files:
            print("wrote " + os.path.normpath(os.path.join(args.out_dir, name)))
    if stale:
        print("out of date (run tools/gen_pieces.py): " + ", ".join(os.path.normpath(p) for p in stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
