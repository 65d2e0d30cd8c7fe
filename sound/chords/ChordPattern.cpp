#include "sound/chords/ChordPattern.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "engine/midi/MidiFile.h"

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

// ---- a loop's MIDI file, as events to map and write again -----------------------

struct Event {
    uint32_t tick = 0;
    std::vector<unsigned char> bytes;  // as written: status first (never running status)
};

struct Smf {
    uint16_t format = 1;
    uint16_t division = 0;
    std::vector<std::vector<Event>> tracks;
};

void PutVlq(std::vector<unsigned char>& out, uint32_t value);

// The event as a file writes it: a meta or system exclusive event with its length.
std::vector<unsigned char> BytesOf(const midi::FileEvent& e) {
    std::vector<unsigned char> bytes = {static_cast<unsigned char>(e.status)};
    if (e.status == 0xFF) bytes.push_back(static_cast<unsigned char>(e.metaType));
    if (e.status >= 0xF0) PutVlq(bytes, static_cast<uint32_t>(e.data.size()));
    bytes.insert(bytes.end(), e.data.begin(), e.data.end());
    return bytes;
}

// Format 0 or 1, in ticks a quarter note (the loops' files): anything else, or
// damage, is none.
std::optional<Smf> ReadSmf(std::span<const unsigned char> data) {
    Result<midi::FileHeader> header = midi::ReadFileHeader(data, "the loop");
    if (!header || header->format > 1 || header->division == 0 || (header->division & 0x8000)) return std::nullopt;
    Smf smf;
    smf.format = static_cast<uint16_t>(header->format);
    smf.division = header->division;
    Result<int> tracks = midi::ReadFileEvents(data, *header, "the loop", [&](const midi::FileEvent& e) {
        if (smf.tracks.size() <= static_cast<size_t>(e.track)) smf.tracks.resize(static_cast<size_t>(e.track) + 1);
        smf.tracks[static_cast<size_t>(e.track)].push_back({static_cast<uint32_t>(e.tick), BytesOf(e)});
        return true;
    });
    if (!tracks) return std::nullopt;
    smf.tracks.resize(static_cast<size_t>(*tracks));  // with the tracks that had no events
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
