#include "engine/audio/files/MidiFilePrograms.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "engine/core/TextFile.h"

namespace clavis::audio {

namespace {
constexpr size_t kMaxMidiFileBytes = size_t{16} << 20;
}  // namespace

std::set<std::pair<int, int>> MidiFilePrograms(std::span<const unsigned char> d) {
    std::set<std::pair<int, int>> programs;
    auto be32 = [&](size_t at) {
        return uint64_t{d[at]} << 24 | uint64_t{d[at + 1]} << 16 | uint64_t{d[at + 2]} << 8 | d[at + 3];
    };
    size_t i = 0;
    while (i + 8 <= d.size()) {
        const uint64_t length = be32(i + 4);
        const bool track = std::equal(d.begin() + static_cast<std::ptrdiff_t>(i), d.begin() + static_cast<std::ptrdiff_t>(i) + 4, "MTrk");
        const size_t end = static_cast<size_t>(std::min<uint64_t>(d.size(), i + 8 + length));
        size_t j = i + 8;
        i = end;
        if (!track) continue;
        unsigned char running = 0;
        // A variable-length quantity of at most four bytes; stops at the chunk's end.
        auto vlq = [&]() {
            uint64_t v = 0;
            for (int n = 0; n < 4 && j < end; ++n) {
                const unsigned char b = d[j++];
                v = v << 7 | (b & 0x7F);
                if (b < 0x80) break;
            }
            return v;
        };
        auto skip = [&](uint64_t bytes) { j = static_cast<size_t>(std::min<uint64_t>(end, j + bytes)); };
        while (j < end) {
            vlq();  // delta time
            if (j >= end) break;
            const unsigned char status = d[j];
            if (status == 0xFF) {  // meta event: type, length, data
                skip(2);
                if (j > end) break;
                skip(vlq());
            } else if (status == 0xF0 || status == 0xF7) {  // SysEx: length, data
                skip(1);
                skip(vlq());
            } else {
                if (status & 0x80) {
                    running = status;
                    skip(1);
                }
                if (!(running & 0x80) || j >= end) break;
                const int kind = running >> 4;
                if (kind == 0xC && d[j] < 0x80) programs.insert({running & 0x0F, d[j]});
                skip(kind == 0xC || kind == 0xD ? 1 : 2);
            }
        }
    }
    return programs;
}

std::vector<unsigned char> ReadMidiFile(const std::string& path) {
    auto bytes = ReadTextFile(path, kMaxMidiFileBytes);
    if (!bytes) return {};
    return {bytes->begin(), bytes->end()};
}

}  // namespace clavis::audio
