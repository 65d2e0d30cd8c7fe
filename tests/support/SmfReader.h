#pragma once
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace clavis::test {

// A Standard MIDI File (format 0 or 1) as one device would send it: the channel
// messages of every track merged in time order, each with its time in seconds
// (tempo changes followed). Tests only; it trusts the file.
struct SmfEvent {
    double seconds = 0;
    int track = 0;
    std::vector<uint8_t> message;  // complete, with its status byte
};

inline std::vector<SmfEvent> ReadSmf(const std::string& path, std::string* error = nullptr) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto fail = [&](const char* why) {
        if (error) *error = path + ": " + why;
        return std::vector<SmfEvent>{};
    };
    auto be = [&](size_t at, int bytes) {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value = value << 8 | file[at + i];
        return value;
    };
    if (file.size() < 14 || std::string(file.begin(), file.begin() + 4) != "MThd") return fail("not a MIDI file");
    const int tracks = int(be(10, 2));
    const int division = int(be(12, 2));
    if (division & 0x8000) return fail("SMPTE time is not supported");

    struct Raw {
        uint64_t tick;
        int track;
        size_t order;
        std::vector<uint8_t> message;
        uint32_t tempo;  // set for tempo events (message empty)
    };
    std::vector<Raw> raw;
    size_t at = 8 + be(4, 4);
    for (int t = 0; t < tracks && at + 8 <= file.size(); ++t) {
        size_t end = at + 8 + be(at + 4, 4);
        if (std::string(file.begin() + at, file.begin() + at + 4) != "MTrk" || end > file.size()) return fail("bad track");
        at += 8;
        uint64_t tick = 0;
        uint8_t status = 0;
        auto varLen = [&] {
            uint32_t value = 0;
            while (at < end) {
                uint8_t byte = file[at++];
                value = value << 7 | (byte & 0x7F);
                if (!(byte & 0x80)) break;
            }
            return value;
        };
        while (at < end) {
            tick += varLen();
            uint8_t first = file[at];
            if (first == 0xFF) {
                uint8_t type = file[at + 1];
                at += 2;
                uint32_t length = varLen();
                if (type == 0x51 && length == 3) raw.push_back({tick, t, raw.size(), {}, be(at, 3)});
                at += length;
                continue;
            }
            if (first == 0xF0 || first == 0xF7) {
                ++at;
                at += varLen();
                continue;
            }
            if (first & 0x80) status = file[at++];
            const int dataBytes = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
            std::vector<uint8_t> message{status};
            for (int i = 0; i < dataBytes; ++i) message.push_back(file[at++]);
            raw.push_back({tick, t, raw.size(), std::move(message), 0});
        }
        at = end;
    }
    std::stable_sort(raw.begin(), raw.end(), [](const Raw& a, const Raw& b) { return a.tick < b.tick; });

    std::vector<SmfEvent> events;
    double seconds = 0;
    uint64_t lastTick = 0;
    uint32_t tempo = 500000;  // microseconds a quarter note
    for (const Raw& event : raw) {
        seconds += double(event.tick - lastTick) * tempo / 1e6 / division;
        lastTick = event.tick;
        if (event.message.empty()) {
            tempo = event.tempo;
            continue;
        }
        events.push_back({seconds, event.track, event.message});
    }
    return events;
}

// The bytes of a run of events as one MIDI cable carries them: a status byte is left
// out when it repeats the one before (running status).
inline std::vector<uint8_t> WithRunningStatus(const std::vector<SmfEvent>& events, uint8_t& runningStatus) {
    std::vector<uint8_t> bytes;
    for (const SmfEvent& event : events) {
        auto from = event.message.begin();
        if (event.message[0] == runningStatus) ++from;
        runningStatus = event.message[0];
        bytes.insert(bytes.end(), from, event.message.end());
    }
    return bytes;
}

}  // namespace clavis::test
