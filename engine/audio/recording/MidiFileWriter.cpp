#include "engine/audio/recording/MidiFileWriter.h"

#include <algorithm>
#include <cmath>

namespace clavis::audio {

namespace {

constexpr uint64_t kTrackLengthAt = 18;  // after "MThd", its 6 bytes, "MTrk"
constexpr uint64_t kTrackStart = 22;
const std::vector<uint8_t> kEndOfTrack = {0x00, 0xFF, 0x2F, 0x00};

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

const std::string& MidiFileWriter::Name() const {
    static const std::string none;
    return file_ ? file_->Name() : none;
}

Status MidiFileWriter::Begin(std::unique_ptr<RecordingFile> file, const std::string& trackName) {
    if (!file) return Status::Error("no file to record into");
    std::vector<uint8_t> bytes = {'M', 'T', 'h', 'd'};
    Be32(bytes, 6);
    Be16(bytes, 0);  // type 0
    Be16(bytes, 1);  // one track
    Be16(bytes, kTicksPerQuarter);
    bytes.insert(bytes.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
    Vlq(bytes, 0);  // track name
    bytes.insert(bytes.end(), {0xFF, 0x03});
    Vlq(bytes, static_cast<uint32_t>(trackName.size()));
    bytes.insert(bytes.end(), trackName.begin(), trackName.end());
    Vlq(bytes, 0);  // tempo
    bytes.insert(bytes.end(), {0xFF, 0x51, 0x03, static_cast<uint8_t>(kMicrosPerQuarter >> 16),
                               static_cast<uint8_t>(kMicrosPerQuarter >> 8), static_cast<uint8_t>(kMicrosPerQuarter)});
    const uint64_t endOfTrack = bytes.size();
    bytes.insert(bytes.end(), kEndOfTrack.begin(), kEndOfTrack.end());
    const uint32_t trackLength = static_cast<uint32_t>(bytes.size() - kTrackStart);
    for (int i = 0; i < 4; ++i) bytes[kTrackLengthAt + i] = static_cast<uint8_t>(trackLength >> (24 - 8 * i));
    if (Status written = file->WriteAt(0, bytes.data(), bytes.size()); !written) return written;
    file_ = std::move(file);
    endOfTrack_ = endOfTrack;
    lastTick_ = 0;
    eventsWritten_ = 0;
    return {};
}

Status MidiFileWriter::SetTrackLength(uint64_t length) {
    std::vector<uint8_t> bytes;
    Be32(bytes, static_cast<uint32_t>(std::min<uint64_t>(length, UINT32_MAX)));
    return file_->WriteAt(kTrackLengthAt, bytes.data(), bytes.size());
}

// The track always ends in an end-of-track, and the track length always covers
// whole events. The new events B go in without a moment where that is not so:
//   1. B and an end-of-track after the old end-of-track E (past the track: ignored)
//   2. the length takes them in: ... E B E (a reader stops at the first E)
//   3. B and an end-of-track over E:  ... B E E
//   4. the length drops the last E:   ... B E
//   5. the file is cut after it.
// Each length is a 4-byte write within one page, which a kill does not split.
Status MidiFileWriter::Append(const std::vector<MidiFileEvent>& events) {
    if (!file_) return Status::Error("no MIDI file is open");
    if (events.empty()) return {};
    const double ticksPerSecond = kTicksPerQuarter * 1e6 / kMicrosPerQuarter;
    std::vector<uint8_t> bytes;
    uint64_t lastTick = lastTick_;
    for (const MidiFileEvent& event : events) {
        const uint64_t tick = static_cast<uint64_t>(std::llround(std::max(0.0, event.seconds) * ticksPerSecond));
        Vlq(bytes, static_cast<uint32_t>(std::min<uint64_t>(tick - std::min(tick, lastTick), 0x0FFFFFFF)));
        lastTick = std::max(lastTick, tick);
        bytes.push_back(event.status);
        bytes.push_back(event.data1 & 0x7F);
        bytes.push_back(event.data2 & 0x7F);
    }
    bytes.insert(bytes.end(), kEndOfTrack.begin(), kEndOfTrack.end());
    const uint64_t end = endOfTrack_ + kEndOfTrack.size();
    if (Status s = file_->WriteAt(end, bytes.data(), bytes.size()); !s) return s;
    if (Status s = SetTrackLength(end + bytes.size() - kTrackStart); !s) return s;
    if (Status s = file_->WriteAt(endOfTrack_, bytes.data(), bytes.size()); !s) return s;
    if (Status s = SetTrackLength(endOfTrack_ + bytes.size() - kTrackStart); !s) return s;
    if (Status s = file_->Truncate(endOfTrack_ + bytes.size()); !s) return s;
    endOfTrack_ += bytes.size() - kEndOfTrack.size();
    lastTick_ = lastTick;
    eventsWritten_ += events.size();
    return {};
}

Status MidiFileWriter::Write(const std::string& path, std::vector<MidiFileEvent> events) {
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    auto file = RecordingFile::CreateNew(path);
    if (!file) return file.AsStatus();
    MidiFileWriter writer;
    if (Status begun = writer.Begin(std::move(*file)); !begun) return begun;
    return writer.Append(events);
}

}  // namespace clavis::audio
