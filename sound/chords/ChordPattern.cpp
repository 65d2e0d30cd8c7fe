#include "sound/chords/ChordPattern.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace clavis {

namespace {

constexpr int kDrumChannel = 9;

// Each kind's scale above its root: degrees 1 to 7; the chord's tones are degrees
// 1, 3, 5 and 7.
std::array<int, 7> ScaleOf(ChordKind kind) {
    switch (kind) {
        case ChordKind::Major: return {0, 2, 4, 5, 7, 9, 11};
        case ChordKind::Minor: return {0, 2, 3, 5, 7, 8, 10};
        case ChordKind::Seventh: return {0, 2, 4, 5, 7, 9, 10};
        case ChordKind::MajorSeventh: return {0, 2, 4, 5, 7, 9, 11};
        case ChordKind::MinorSeventh: return {0, 2, 3, 5, 7, 9, 10};
        case ChordKind::Diminished: return {0, 2, 3, 5, 6, 8, 9};
        case ChordKind::Augmented: return {0, 2, 4, 5, 8, 9, 11};
        case ChordKind::SuspendedFourth: return {0, 2, 5, 5, 7, 9, 10};
        case ChordKind::Sixth: return {0, 2, 4, 5, 7, 9, 9};
    }
    return {0, 2, 4, 5, 7, 9, 11};
}

int PitchClass(int note) { return ((note % 12) + 12) % 12; }

// ---- reading and writing Standard MIDI Files -----------------------------------

struct Event {
    uint32_t tick = 0;
    std::vector<unsigned char> bytes;  // status first (never running status)
};

struct Smf {
    uint16_t format = 1;
    uint16_t division = 0;
    std::vector<std::vector<Event>> tracks;
};

class Reader {
public:
    explicit Reader(std::span<const unsigned char> data) : data_(data) {}
    bool Has(size_t n) const { return at_ + n <= data_.size(); }
    unsigned char Byte() { return data_[at_++]; }
    uint32_t Big(int bytes) {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value = (value << 8) | Byte();
        return value;
    }
    std::optional<uint32_t> Vlq() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            if (!Has(1)) return std::nullopt;
            const unsigned char b = Byte();
            value = (value << 7) | (b & 0x7F);
            if (!(b & 0x80)) return value;
        }
        return std::nullopt;
    }
    size_t At() const { return at_; }
    void Skip(size_t n) { at_ += n; }
    std::span<const unsigned char> Take(size_t n) {
        auto span = data_.subspan(at_, n);
        at_ += n;
        return span;
    }

private:
    std::span<const unsigned char> data_;
    size_t at_ = 0;
};

std::optional<std::vector<Event>> ReadTrack(std::span<const unsigned char> chunk) {
    Reader in(chunk);
    std::vector<Event> events;
    uint32_t tick = 0;
    unsigned char running = 0;
    while (in.Has(1)) {
        auto delta = in.Vlq();
        if (!delta || !in.Has(1)) return std::nullopt;
        tick += *delta;
        Event event{tick, {}};
        unsigned char status = in.Byte();
        if (status == 0xFF) {
            if (!in.Has(1)) return std::nullopt;
            const unsigned char kind = in.Byte();
            auto length = in.Vlq();
            if (!length || !in.Has(*length)) return std::nullopt;
            event.bytes = {0xFF, kind};
            // The length again, as a variable-length quantity.
            std::vector<unsigned char> vlq;
            uint32_t v = *length;
            vlq.insert(vlq.begin(), static_cast<unsigned char>(v & 0x7F));
            while (v >>= 7) vlq.insert(vlq.begin(), static_cast<unsigned char>((v & 0x7F) | 0x80));
            event.bytes.insert(event.bytes.end(), vlq.begin(), vlq.end());
            auto body = in.Take(*length);
            event.bytes.insert(event.bytes.end(), body.begin(), body.end());
            events.push_back(std::move(event));
            if (kind == 0x2F) break;  // end of track
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            const size_t start = in.At() - 1;
            auto length = in.Vlq();
            if (!length || !in.Has(*length)) return std::nullopt;
            in.Skip(*length);
            auto whole = chunk.subspan(start, in.At() - start);
            event.bytes.assign(whole.begin(), whole.end());
            events.push_back(std::move(event));
            continue;
        }
        int first = -1;  // a data byte read in place of a status: running status
        if (status & 0x80) {
            running = status;
        } else {
            if (!running) return std::nullopt;
            first = status;
            status = running;
        }
        const int data = (status >> 4) == 0xC || (status >> 4) == 0xD ? 1 : 2;
        const int left = first >= 0 ? data - 1 : data;
        if (!in.Has(static_cast<size_t>(left))) return std::nullopt;
        event.bytes.push_back(status);
        if (first >= 0) event.bytes.push_back(static_cast<unsigned char>(first));
        for (int i = 0; i < left; ++i) event.bytes.push_back(in.Byte());
        events.push_back(std::move(event));
    }
    return events;
}

std::optional<Smf> ReadSmf(std::span<const unsigned char> data) {
    Reader in(data);
    if (!in.Has(14) || in.Big(4) != 0x4D546864) return std::nullopt;  // "MThd"
    const uint32_t headerLength = in.Big(4);
    if (headerLength < 6 || !in.Has(headerLength)) return std::nullopt;
    Smf smf;
    smf.format = static_cast<uint16_t>(in.Big(2));
    const uint32_t tracks = in.Big(2);
    smf.division = static_cast<uint16_t>(in.Big(2));
    in.Skip(headerLength - 6);
    if (smf.format > 1 || smf.division == 0 || (smf.division & 0x8000)) return std::nullopt;  // ticks per quarter only
    for (uint32_t t = 0; t < tracks; ++t) {
        if (!in.Has(8)) return std::nullopt;
        const uint32_t id = in.Big(4);
        const uint32_t length = in.Big(4);
        if (!in.Has(length)) return std::nullopt;
        auto chunk = in.Take(length);
        if (id != 0x4D54726B) continue;  // not "MTrk": skipped, as readers should
        auto events = ReadTrack(chunk);
        if (!events) return std::nullopt;
        smf.tracks.push_back(std::move(*events));
    }
    return smf;
}

void PutBig(std::vector<unsigned char>& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFF));
}

void PutVlq(std::vector<unsigned char>& out, uint32_t value) {
    unsigned char bytes[5];
    int n = 0;
    bytes[n++] = value & 0x7F;
    while (value >>= 7) bytes[n++] = static_cast<unsigned char>((value & 0x7F) | 0x80);
    while (n > 0) out.push_back(bytes[--n]);
}

std::vector<unsigned char> WriteSmf(const Smf& smf) {
    std::vector<unsigned char> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    PutBig(out, smf.tracks.size() > 1 ? 1 : smf.format, 2);
    PutBig(out, static_cast<uint32_t>(smf.tracks.size()), 2);
    PutBig(out, smf.division, 2);
    for (const auto& track : smf.tracks) {
        std::vector<unsigned char> body;
        uint32_t tick = 0;
        for (const Event& event : track) {
            PutVlq(body, event.tick - tick);
            tick = event.tick;
            body.insert(body.end(), event.bytes.begin(), event.bytes.end());
        }
        const bool ended = !track.empty() && track.back().bytes.size() >= 2 && track.back().bytes[0] == 0xFF && track.back().bytes[1] == 0x2F;
        if (!ended) body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        PutBig(out, static_cast<uint32_t>(body.size()), 4);
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

bool IsNoteOn(const Event& e) { return e.bytes.size() == 3 && (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0; }
bool IsNoteOff(const Event& e) {
    return e.bytes.size() == 3 && ((e.bytes[0] & 0xF0) == 0x80 || ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] == 0));
}
int ChannelOf(const Event& e) { return e.bytes[0] & 0x0F; }

void MapTrack(std::vector<Event>& track, uint32_t ticksPerBar, uint32_t early, const std::vector<Chord>& barChords, const Chord& to) {
    const std::span<const int> tones = to.Intervals();
    // Each chord struck, by channel and the thirty-second of a bar it falls in (the
    // grooves loosen their timing by a few ticks), with the note that takes the
    // added tone: a root doubled above its lowest note, else its highest fifth.
    const uint32_t together = std::max(1u, ticksPerBar / 32);
    auto strikeOf = [&](const Event& e) { return std::pair{(e.tick + together / 2) / together, ChannelOf(e)}; };
    std::map<std::pair<uint32_t, int>, std::vector<int>> struck;
    for (const Event& e : track)
        if (IsNoteOn(e) && ChannelOf(e) != kDrumChannel) struck[strikeOf(e)].push_back(e.bytes[1]);
    auto addedOf = [&](const std::vector<int>& notes, const Chord& from) {
        if (notes.size() < 3 || tones.size() < 4) return std::pair{-1, 0};
        const int lowest = *std::min_element(notes.begin(), notes.end());
        int root = -1, fifth = -1;
        for (int n : notes) {
            if (n == lowest) continue;
            if (PitchClass(n - from.root) == 0) root = std::max(root, n);
            if (PitchClass(n - from.root) == 7) fifth = std::max(fifth, n);
        }
        // From the note as mapped to the added one: down from the root, up from the fifth.
        return root >= 0 ? std::pair{root, tones[3] - 12} : std::pair{fifth, tones[3] - tones[2]};
    };
    std::map<std::pair<int, int>, std::vector<int>> sounding;  // (channel, written note) -> mapped notes
    for (Event& e : track) {
        if ((!IsNoteOn(e) && !IsNoteOff(e)) || ChannelOf(e) == kDrumChannel) continue;
        const int channel = ChannelOf(e);
        const int written = e.bytes[1];
        int mapped = 0;
        if (IsNoteOn(e)) {
            // A note struck just before its bar line (the grooves' loose timing) is in that bar.
            const Chord& from = barChords[((e.tick + early) / ticksPerBar) % barChords.size()];
            mapped = MapNote(written, from, to);
            if (const auto [note, by] = addedOf(struck[strikeOf(e)], from); note == written) mapped += by;
            sounding[{channel, written}].push_back(mapped);
        } else {
            auto& stack = sounding[{channel, written}];
            if (stack.empty()) continue;  // a note-off of nothing: left as it is
            mapped = stack.front();
            stack.erase(stack.begin());
        }
        e.bytes[1] = static_cast<unsigned char>(std::clamp(mapped, 0, 127));
    }
}

}  // namespace

std::optional<Chord> ParseChord(std::string_view name) {
    for (int root = 0; root < 12; ++root)
        for (int kind = 0; kind <= static_cast<int>(ChordKind::Sixth); ++kind)
            if (Chord chord{root, static_cast<ChordKind>(kind)}; chord.Name() == name) return chord;
    return std::nullopt;
}

int MapNote(int note, const Chord& from, const Chord& to) {
    const int interval = PitchClass(note - from.root);
    const std::array<int, 7> source = ScaleOf(from.kind);
    const std::array<int, 7> target = ScaleOf(to.kind);
    // The highest degree at or below the interval, and how far above it the note is.
    int degree = 0;
    for (int d = 0; d < 7; ++d)
        if (source[static_cast<size_t>(d)] <= interval) degree = d;
    const int altered = interval - source[static_cast<size_t>(degree)];
    int shift = PitchClass(to.root - from.root);
    if (shift > 7) shift -= 12;  // a fifth up at most, else down
    return note - interval + shift + target[static_cast<size_t>(degree)] + altered;
}

std::vector<unsigned char> MapLoopToChord(std::span<const unsigned char> smf, std::span<const unsigned char> extra,
                                          const std::vector<Chord>& barChords, int beatsPerBar, const Chord& to) {
    std::optional<Smf> loop = ReadSmf(smf);
    if (!loop || barChords.empty() || beatsPerBar <= 0) return {};
    if (!extra.empty()) {
        std::optional<Smf> more = ReadSmf(extra);
        if (!more || more->division != loop->division) return {};
        // Its first track is tempo and metre, which the loop has already.
        for (size_t t = 1; t < more->tracks.size(); ++t) loop->tracks.push_back(std::move(more->tracks[t]));
    }
    const uint32_t ticksPerBar = static_cast<uint32_t>(loop->division) * static_cast<uint32_t>(beatsPerBar);
    for (auto& track : loop->tracks) MapTrack(track, ticksPerBar, loop->division / 8u, barChords, to);
    return WriteSmf(*loop);
}

}  // namespace clavis
