#!/usr/bin/env python3
"""Composes the 24 accompaniment loops with mma and writes them as small MIDI files.

Every loop is four bars in C major at one native tempo, so that any loop fits any
other and the keys can play along. A drum loop keeps only the groove's drum kit
(MIDI channel 10); a chord loop keeps everything else (chords, bass, arpeggios).
The program renders these files with FluidSynth at run time; the clip set
assets/clipsets/loops.json says which file is which loop, how many beats long it is,
the chord of each bar and where a drum loop's bass line is (for following the
player's chords).

Needs Debian's mma (scripts/install-deps.sh installs it); run `mma -G` once so that
mma knows its grooves. Usage: tools/gen_loops.py [--check]
"""
import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from generated_files import write_or_check
from midi_file import chunks, read_vlq, track_chunk, vlq

TEMPO = 100          # beats per minute: the loops' native tempo
BARS = 4
PROGRESSION = ["C", "Am", "F", "G"]   # I vi IV V in C major, one chord a bar
LEVEL_DB = -25.0     # every rendered loop is brought to this RMS level (dB full scale)

# (loop name, mma groove, beats per bar, style in words)
DRUMS = [
    ("Drum1", "BasicRock", 4, "rock"),
    ("Drum2", "8Beat", 4, "pop eight-beat"),
    ("Drum3", "Swing", 4, "swing"),
    ("Drum4", "ShuffleBoggie", 4, "shuffle"),
    ("Drum5", "BossaNova", 4, "bossa nova"),
    ("Drum6", "Ska", 4, "ska / reggae off-beat"),
    ("Drum7", "Waltz", 3, "waltz"),
    ("Drum8", "BVFunk", 4, "funk"),
    ("Drum9", "Ballad", 4, "ballad"),
    ("Drum10", "March", 4, "march"),
    ("Drum11", "SambaPlus", 4, "samba"),
    ("Drum12", "Trance", 4, "four-on-the-floor dance"),
]
CHORDS = [
    ("Chord1", "SoftRock", 4, "soft rock"),
    ("Chord2", "8Beat", 4, "pop eight-beat"),
    ("Chord3", "Swing", 4, "swing piano"),
    ("Chord4", "BossaNova", 4, "bossa nova guitar"),
    ("Chord5", "Ska", 4, "ska"),
    ("Chord6", "Waltz", 3, "waltz"),
    ("Chord7", "PianoBallad", 4, "piano ballad"),
    ("Chord8", "StringBallad", 4, "string ballad"),
    ("Chord9", "Rhumba", 4, "rhumba"),
    ("Chord10", "Polka", 4, "polka"),
    ("Chord11", "Folk", 4, "folk guitar"),
    ("Chord12", "Hymn", 4, "organ hymn"),
]
DRUM_CHANNEL = 9     # channel 10, counted from 0
BASS_TRACKS = ("Bass", "Walk")  # mma's bass lines: a drum loop's, played while the loops follow the chords


def filter_channels(smf, keep_drums):
    """The file with only the drum channel (keep_drums) or only the others; meta events stay."""
    head, tracks = chunks(smf)
    out = bytearray(head)
    for chunk in tracks:
        track = chunk[8:]
        kept = bytearray()
        j = 0
        running = 0
        carried = 0  # delta time of dropped events, added to the next kept one
        while j < len(track):
            delta, j = read_vlq(track, j)
            start = j
            status = track[j]
            if status == 0xFF:
                j, (length_, j2) = j + 2, read_vlq(track, j + 2)
                j = j2 + length_
                keep = True
            elif status in (0xF0, 0xF7):
                length_, j2 = read_vlq(track, j + 1)
                j = j2 + length_
                keep = True
            else:
                if status & 0x80:
                    running = status
                    j += 1
                j += 1 if (running >> 4) in (0xC, 0xD) else 2
                keep = ((running & 0x0F) == DRUM_CHANNEL) == keep_drums
            if keep:
                event = track[start:j]
                if not (event[0] & 0x80):  # running status: spell the status out
                    event = bytes([running]) + event
                kept += vlq(delta + carried) + event
                carried = 0
            else:
                carried += delta
        out += track_chunk(bytes(kept))
    return bytes(out)


def track_name(track):
    """The name (meta event 03) of a track chunk's events, or ''."""
    j = 0
    while j < len(track):
        _, j = read_vlq(track, j)
        if track[j] != 0xFF:
            return ""  # mma names a track before its first note
        kind = track[j + 1]
        length, k = read_vlq(track, j + 2)
        if kind == 0x03:
            return track[k:k + length].decode("latin-1")
        j = k + length
    return ""


def bass_tracks(smf):
    """The file with only its first track (tempo and metre) and its bass lines."""
    head, tracks = chunks(smf)
    kept = [tracks[0]] + [t for t in tracks[1:] if track_name(t[8:]).startswith(BASS_TRACKS)]
    header = bytearray(head)
    header[10:12] = struct.pack(">H", len(kept))
    return bytes(header) + b"".join(kept)


def compose(groove, beats_per_bar, work):
    # A fixed seed: the grooves vary timing and velocity at random, and the files must come out the same.
    lines = ["RndSeed 1", "Time %d" % beats_per_bar, "Groove " + groove, "Tempo %d" % TEMPO]
    lines += ["%d %s" % (bar + 1, chord) for bar, chord in enumerate(PROGRESSION[:BARS])]
    source = os.path.join(work, groove + ".mma")
    target = os.path.join(work, groove + ".mid")
    with open(source, "w") as f:
        f.write("\n".join(lines) + "\n")
    # Relative names: mma writes the input's name into the file, which must not vary.
    result = subprocess.run(["mma", groove + ".mma", "-f", groove + ".mid"], cwd=work, capture_output=True, text=True)
    if result.returncode != 0 or not os.path.exists(target):
        sys.exit("mma failed for groove %s:\n%s%s" % (groove, result.stdout, result.stderr))
    with open(target, "rb") as f:
        return f.read()


def file_name(name, groove):
    return "%s_%s.mid" % (name.lower(), groove.lower())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="exit 1 when a written file is out of date")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--out-dir", default=os.path.join(here, "..", "assets", "loops"))
    args = parser.parse_args()
    if shutil.which("mma") is None:
        sys.exit("gen_loops: mma is not installed (bash scripts/install-deps.sh installs it)")
    if not os.path.exists("/usr/share/mma/lib/stdlib/.mmaDB"):
        subprocess.run(["mma", "-G"], capture_output=True)  # mma's groove index, built once

    outputs = {}
    manifest = {"note": "Written by tools/gen_loops.py. Each loop is a MIDI file rendered with FluidSynth at run time; "
                        "'beats' at 'tempo' is its exact length, and what rings past it is folded onto its start.",
                "tempo": TEMPO, "soundFont": "fluid", "levelDb": LEVEL_DB, "clips": []}
    with tempfile.TemporaryDirectory() as work:
        for group, drums in ((DRUMS, True), (CHORDS, False)):
            for name, groove, beats, style in group:
                composed = compose(groove, beats, work)
                smf = filter_channels(composed, keep_drums=drums)
                midi = file_name(name, groove)
                outputs[midi] = smf
                # What the loops follow the player's chords with (sound/chords): the chord
                # of each bar, and a drum loop's bass line, kept in a file of its own.
                entry = {"name": "Loops/" + name, "midi": "loops/" + midi, "beats": beats * BARS,
                         "style": style, "groove": groove, "beatsPerBar": str(beats), "chords": " ".join(PROGRESSION[:BARS])}
                if drums:
                    bass = file_name(name, groove + "_bass")
                    outputs[bass] = bass_tracks(filter_channels(composed, keep_drums=False))
                    entry["bass"] = "loops/" + bass
                manifest["clips"].append(entry)
    outputs[os.path.join("..", "clipsets", "loops.json")] = (json.dumps(manifest, indent=1) + "\n").encode()

    stale = write_or_check(args.out_dir, outputs.items(), args.check)
    if stale:
        print("out of date (run tools/gen_loops.py): " + ", ".join(os.path.normpath(p) for p in stale), file=sys.stderr)
        return 1
    if not args.check:
        print("wrote %d MIDI files to %s and the clip set" % (len(outputs) - 1, os.path.normpath(args.out_dir)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
