#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>

namespace clavis::audio {

// Which source an input event may start straight from the audio thread, by the
// event's code (0..127; a MIDI note number for MIDI input), at what volume and
// with what tone (the low-pass cutoff of Playback::SetTone, in Hz).
// The main thread publishes the whole table whenever what it decides on changes;
// the audio thread looks one code up at a time.
//
// Threads: Publish is the main thread's; Lookup is the audio thread's and never
// blocks or allocates. A lookup that overlaps a publication finds nothing (a
// sequence lock), and the event then takes the ordinary road through the main thread.
class InputStartTable {
public:
    static constexpr int kCodes = 128;
    static constexpr uint32_t kNoSlot = UINT32_MAX;

    struct Entry {
        uint32_t slot = kNoSlot;  // the source's slot in the render graph
        float volume = 1.0f;      // the volume the source plays at
        float tone = 0.0f;        // the cutoff in Hz it plays with (0: none)
    };
    // Factors on an entry's volume and tone for one event velocity.
    struct Velocity {
        float volume = 1.0f;
        float tone = 0.0f;  // 0: no filter, whatever the entry's tone
    };

    // `entries`: one per code; an entry without a slot starts nothing. With
    // enabled false nothing starts at all. `byVelocity`: the factors for each event
    // velocity 0..127 (a MIDI note-on's).
    void Publish(bool enabled, std::span<const Entry, kCodes> entries, std::span<const Velocity, kCodes> byVelocity);
    void Disable();

    // The entry for the code, its volume and tone times the factors for `velocity`.
    std::optional<Entry> Lookup(int code, int velocity) const;

private:
    std::atomic<uint32_t> sequence_{0};  // odd while a publication is being written
    std::atomic<bool> enabled_{false};
    std::array<std::atomic<uint32_t>, kCodes> slots_{};
    std::array<std::atomic<float>, kCodes> volumes_{};
    std::array<std::atomic<float>, kCodes> tones_{};
    std::array<std::atomic<float>, kCodes> volumeByVelocity_{};
    std::array<std::atomic<float>, kCodes> toneByVelocity_{};
};

}  // namespace clavis::audio
