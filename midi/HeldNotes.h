#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace clavis {

// What the MIDI sources hold right now: for every sounding note (by source, channel
// and note number) the key its note-on pressed, and which sources have their
// sustain pedal down (CC 64, by source and channel). The bridge asks it so that a
// note-off releases the key its own note-on pressed whatever changed in between
// (the transpose), and so that everything a source holds can be let go at once
// when the source goes (detached, MIDI switched off, a reset message).
//
// At most one entry per (source, channel, note) and per (source, channel): its size
// is bounded by what the sources can hold, however many messages arrive.
class HeldNotes {
public:
    static constexpr int kAllChannels = -1;

    // A note-on of `note` pressed `key`; a second note-on of the same note replaces it.
    void Press(const std::string& source, int channel, int note, size_t key);
    // The key the note's note-on pressed, forgotten; nothing if it holds none.
    std::optional<size_t> Release(const std::string& source, int channel, int note);
    // `key` has been released: no note holds it any longer.
    void ForgetKey(size_t key);
    // Every key that the source holds (on `channel`, or on all), forgotten; each
    // key once, in the order pressed.
    std::vector<size_t> ReleaseSource(const std::string& source, int channel = kAllChannels);
    std::vector<size_t> ReleaseAll();

    void SetPedal(const std::string& source, int channel, bool down);
    void LiftPedals(const std::string& source, int channel = kAllChannels);
    void LiftAllPedals() { pedals_.clear(); }
    bool PedalDown() const { return !pedals_.empty(); }

    bool Empty() const { return held_.empty(); }

private:
    struct Held {
        std::string source;
        int channel;
        int note;
        size_t key;
    };
    struct Pedal {
        std::string source;
        int channel;
    };
    static std::vector<size_t> Keys(std::vector<Held>& taken);

    std::vector<Held> held_;
    std::vector<Pedal> pedals_;
};

}  // namespace clavis
