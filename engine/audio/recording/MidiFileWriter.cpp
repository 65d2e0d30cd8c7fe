/*
 * Builds a complete MIDI file in memory and then writes it out in one go. Encode sorts the events,
 * turns their times into tick distances and fills the track first, because the track's byte length
 * has to stand in front of it. Write passes its events through Encode and reports a file that
 * cannot be opened or fully written.
 */
#include "engine/audio/recording/MidiFileWriter.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace clavis::audio {

namespace {

void Be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
void Be16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
// A variable-length quantity: 7 bits a byte, the high bit set on all but the last.
void Vlq(std::vector<uint8_t>& out, uint32_t v) {
    // Five groups of 7 bits cover all 32 bits of v. The groups are collected lowest first and
    // emitted in reverse: 960 is 7 * 128 + 64, so it becomes 0x87 0x40.
    uint8_t bytes[5];
    int n = 0;
    do {
        bytes[n++] = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v && n < 5);
    while (n-- > 0) out.push_back(static_cast<uint8_t>(bytes[n] | (n ? 0x80 : 0)));
}

}  // namespace

std::vector<uint8_t> MidiFileWriter::Encode(std::vector<MidiFileEvent> events, const std::string& trackName) {
    // A stable sort keeps events with equal times in the order they were played, so a note off
    // stays ahead of the note on that followed it.
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    const double ticksPerSecond = kTicksPerQuarter * 1e6 / kMicrosPerQuarter;

    std::vector<uint8_t> track;
    Vlq(track, 0);  // track name
    track.insert(track.end(), {0xFF, 0x03});
    Vlq(track, static_cast<uint32_t>(trackName.size()));
    track.insert(track.end(), trackName.begin(), trackName.end());
    Vlq(track, 0);  // tempo
    track.insert(track.end(), {0xFF, 0x51, 0x03, static_cast<uint8_t>(kMicrosPerQuarter >> 16),
                               static_cast<uint8_t>(kMicrosPerQuarter >> 8), static_cast<uint8_t>(kMicrosPerQuarter)});
    uint64_t lastTick = 0;
    for (const MidiFileEvent& event : events) {
        // Rounding the absolute time, not the gap between events, keeps rounding errors from
        // adding up over a long recording.
        const uint64_t tick = static_cast<uint64_t>(std::llround(std::max(0.0, event.seconds) * ticksPerSecond));
        // The distance is capped at the largest value a four-byte quantity can hold.
        Vlq(track, static_cast<uint32_t>(std::min<uint64_t>(tick - std::min(tick, lastTick), 0x0FFFFFFF)));
        lastTick = std::max(lastTick, tick);
        track.push_back(event.status);
        track.push_back(event.data1 & 0x7F);
        track.push_back(event.data2 & 0x7F);
    }
    Vlq(track, 0);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    std::vector<uint8_t> file = {'M', 'T', 'h', 'd'};
    Be32(file, 6);
    Be16(file, 0);  // type 0
    Be16(file, 1);  // one track
    Be16(file, kTicksPerQuarter);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    Be32(file, static_cast<uint32_t>(track.size()));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

Status MidiFileWriter::Write(const std::string& path, std::vector<MidiFileEvent> events) {
    const std::vector<uint8_t> bytes = Encode(std::move(events));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return Status::Error(path + ": cannot write the MIDI file");
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so a failure at that point still shows in the check
    // below.
    out.close();
    if (!out) return Status::Error(path + ": writing the MIDI file failed");
    return {};
}

}  // namespace clavis::audio
