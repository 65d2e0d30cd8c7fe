"""Standard MIDI File pieces the generators share (tools/gen_pieces.py, tools/gen_loops.py,
tests/data/midi/make_two_hands.py): variable-length numbers, chunks, tracks.

A track's events are (delta ticks, bytes as written): the bytes are the event as it
stands in the file, so running status is whatever the caller wrote.
"""

import struct

END_OF_TRACK = b"\xff\x2f\x00"


def vlq(value):
    """A variable-length number: seven bits a byte, the high bit set on all but the last."""
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def read_vlq(data, i):
    """(the variable-length number at data[i], the index after it)."""
    value = 0
    while True:
        b = data[i]
        i += 1
        value = (value << 7) | (b & 0x7F)
        if b < 0x80:
            return value, i


def track_chunk(data):
    """An MTrk chunk around a track's bytes (the end of track included)."""
    return b"MTrk" + struct.pack(">I", len(data)) + data


def track(events):
    """An MTrk chunk of (delta ticks, bytes) events, in the order given, with an end of track."""
    data = b"".join(vlq(delta) + bytes(body) for delta, body in events)
    return track_chunk(data + vlq(0) + END_OF_TRACK)


def header(file_format, tracks, division):
    """The MThd chunk: the format (0, 1), the number of tracks, ticks a quarter note."""
    return b"MThd" + struct.pack(">IHHH", 6, file_format, tracks, division)


def text_event(kind, text):
    """A meta event of text (kind 0x03: a track's name), in UTF-8."""
    raw = text.encode("utf-8")
    return b"\xff" + bytes([kind]) + vlq(len(raw)) + raw


def chunks(smf):
    """(the header chunk, [each track chunk whole]) of a file's bytes."""
    assert smf[:4] == b"MThd", "not a MIDI file"
    header_len = struct.unpack(">I", smf[4:8])[0]
    tracks = []
    i = 8 + header_len
    while i < len(smf):
        assert smf[i:i + 4] == b"MTrk", "not a track chunk"
        length = struct.unpack(">I", smf[i + 4:i + 8])[0]
        tracks.append(smf[i:i + 8 + length])
        i += 8 + length
    return smf[:8 + header_len], tracks
