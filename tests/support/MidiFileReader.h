/*
 * Loads a whole MIDI file into memory and turns its tracks into a list of timed channel messages.
 * Read checks the header, then walks the tracks in file order, adding up delta times as seconds.
 * Events are therefore stored track by track, not merged by time. A file it rejects gives nullopt.
 */
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace clavis::test {

// A small Standard MIDI File reader for tests: type 0 or 1, ticks per quarter note,
// tempo changes, running status; channel messages come back with their time in seconds.
struct MidiFileReader {
    struct Event {
        double seconds;
        uint8_t status, data1, data2;
    };
    int format = -1;
    int tracks = 0;
    std::vector<Event> events;

    static std::optional<MidiFileReader> Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        MidiFileReader file;
        size_t p = 0;
        auto u32 = [&](size_t at) { return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3]; };
        auto u16 = [&](size_t at) { return uint16_t(b[at] << 8 | b[at + 1]); };
        if (b.size() < 14 || std::string(b.begin(), b.begin() + 4) != "MThd" || u32(4) != 6) return std::nullopt;
        file.format = u16(8);
        file.tracks = u16(10);
        const int division = u16(12);
        // A set top bit means SMPTE time, where the field is not ticks per quarter note.
        if (division & 0x8000) return std::nullopt;
        p = 14;
        for (int t = 0; t < file.tracks; ++t) {
            if (p + 8 > b.size() || std::string(b.begin() + p, b.begin() + p + 4) != "MTrk") return std::nullopt;
            const size_t end = p + 8 + u32(p + 4);
            if (end > b.size()) return std::nullopt;
            p += 8;
            // Until a tempo event, a quarter note lasts half a second; at 480 ticks each, a tick
            // is about 1.04 ms.
            double seconds = 0, secondsPerTick = 0.5 / division;
            uint8_t running = 0;
            bool ended = false;
            while (p < end && !ended) {
                uint32_t delta = 0;
                // Seven bits a byte, high bit set on all but the last: 0x81 0x48 gives 1 * 128 +
                // 72 = 200 ticks.
                for (int i = 0; i < 4; ++i) {
                    delta = delta << 7 | (b[p] & 0x7F);
                    if (!(b[p++] & 0x80)) break;
                }
                seconds += delta * secondsPerTick;
                // A byte below 0x80 is already data, so it is not consumed and the last channel
                // status applies again.
                uint8_t status = b[p] & 0x80 ? b[p++] : running;
                if (status == 0xFF) {
                    const uint8_t type = b[p++];
                    const uint8_t length = b[p++];
                    // The three bytes are microseconds per quarter note: 07 A1 20 is 500000, half
                    // a second.
                    if (type == 0x51 && length == 3) secondsPerTick = (b[p] << 16 | b[p + 1] << 8 | b[p + 2]) * 1e-6 / division;
                    if (type == 0x2F) ended = true;
                    p += length;
                    continue;
                }
                running = status;
                // Program change (0xC0) and channel pressure (0xD0) carry one data byte.
                const int size = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
                Event e{seconds, status, b[p], size == 2 ? b[p + 1] : uint8_t(0)};
                p += size;
                file.events.push_back(e);
            }
            // A track must close with its end-of-track event.
            if (!ended) return std::nullopt;
            p = end;
        }
        return file;
    }
};

}  // namespace clavis::test
