#include "engine/audio/files/MidiLoopRenderer.h"

#include "engine/audio/files/MidiFilePrograms.h"

#include <fluidsynth.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace clavis::audio {

namespace {
constexpr int kBlockFrames = 512;
constexpr double kLongestTailSeconds = 6.0;
constexpr float kSilence = 2.5e-4f;  // about -72 dB full scale
constexpr float kPeakLimit = 0.98f;  // -0.2 dB full scale

// Loading the SoundFont and the samples of its presets was most of a loop's cost
// (25 ms for the font, 10 to 40 ms of samples a loop), so each worker thread loads
// the font once, into a synth kept only to hold it, and pins there the presets its
// loops play (their samples stay loaded), until ReleaseMidiLoopFont. Every loop
// still gets a fresh synth of its own (a reused one would start each loop from a
// slightly different state), which borrows the loaded font for the render: made
// and let go again, it costs about a millisecond.
struct Synth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_sfont_t* borrowed = nullptr;
    ~Synth() {
        if (synth && borrowed) fluid_synth_remove_sfont(synth, borrowed);  // the holder's, not ours to free
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
};

struct FontHolder {
    Synth synth;
    fluid_sfont_t* font = nullptr;
    int fontId = FLUID_FAILED;
    std::string path;
    int sampleRate = 0;
    std::set<std::pair<int, int>> pinned;  // (bank, program) whose samples stay loaded (or not in the font)
};

struct Player {
    fluid_player_t* player = nullptr;
    ~Player() {
        if (player) {
            fluid_player_stop(player);
            delete_fluid_player(player);
        }
    }
};

thread_local std::unique_ptr<FontHolder> tFont;

Status MakeSynth(Synth& s, int sampleRate) {
    s.settings = new_fluid_settings();
    if (!s.settings) return Status::Error("cannot create FluidSynth settings");
    fluid_settings_setnum(s.settings, "synth.sample-rate", sampleRate);
    fluid_settings_setint(s.settings, "synth.chorus.active", 0);
    fluid_settings_setint(s.settings, "synth.reverb.active", 1);
    fluid_settings_setint(s.settings, "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(s.settings, "synth.lock-memory", 0);
    fluid_settings_setint(s.settings, "synth.threadsafe-api", 0);
    fluid_settings_setint(s.settings, "player.reset-synth", 0);
    s.synth = new_fluid_synth(s.settings);
    if (!s.synth) return Status::Error("cannot create a FluidSynth synthesizer");
    return {};
}

std::unique_lock<std::mutex> LockIf(std::mutex* m) { return m ? std::unique_lock(*m) : std::unique_lock<std::mutex>(); }

}  // namespace

void ReleaseMidiLoopFont(std::mutex* loadLock) {
    if (!tFont) return;
    {
        auto lock = LockIf(loadLock);
        tFont.reset();
    }
    TrimMidiLoopMemory();  // the font lived in this thread's malloc arena, which glibc would keep mapped
}

void TrimMidiLoopMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

Result<std::shared_ptr<ClipData>> RenderMidiLoop(const MidiLoopSpec& spec, int sampleRate, std::mutex* loadLock, double* gainUsed) {
    using R = Result<std::shared_ptr<ClipData>>;
    const std::string what = "loop " + spec.name + " (" + spec.midiPath + ")";
    const auto loopFrames = static_cast<size_t>(std::llround(spec.seconds * sampleRate));
    if (loopFrames == 0) return R::Error(what + ": no length");
    const bool inMemory = spec.midiData != nullptr;
    if (inMemory ? spec.midiData->size() < 14 || spec.midiData->at(0) != 'M' : fluid_is_midifile(spec.midiPath.c_str()) == 0)
        return R::Error(what + ": not a readable MIDI file");

    Synth s;
    Player p;
    if (!tFont || tFont->path != spec.fontPath || tFont->sampleRate != sampleRate) {
        auto holder = std::make_unique<FontHolder>();
        {
            auto lock = LockIf(loadLock);
            tFont.reset();
            if (Status made = MakeSynth(holder->synth, sampleRate); !made) return R::Error(what + ": " + made.Message());
        }
        // Reads the font's preset structure into this synth only (its samples load as
        // presets are selected, below): no need to hold up the others' loads.
        holder->fontId = fluid_synth_sfload(holder->synth.synth, spec.fontPath.c_str(), 0);
        holder->font = holder->fontId == FLUID_FAILED ? nullptr : fluid_synth_get_sfont_by_id(holder->synth.synth, holder->fontId);
        if (!holder->font) {
            auto lock = LockIf(loadLock);
            holder.reset();
            return R::Error(what + ": cannot load SoundFont " + spec.fontPath);
        }
        holder->path = spec.fontPath;
        holder->sampleRate = sampleRate;
        tFont = std::move(holder);
    }
    {
        auto lock = LockIf(loadLock);
        // The presets a new synth starts with (the first of banks 0 and 128, the drums)
        // and those the file selects are pinned on the holder, under the lock: loading
        // their samples fills the process-wide sample cache. The loop's synth then
        // finds them loaded, when it starts and when the player changes programs, and
        // rendering runs free. The previous loop's other presets are let go: the loops
        // rendered one after another over the player's chords are mostly one loop.
        const std::set<std::pair<int, int>> programs = MidiFilePrograms(inMemory ? *spec.midiData : ReadMidiFile(spec.midiPath));
        std::set<std::pair<int, int>> presets = {{0, 0}, {128, 0}};
        for (const auto& [channel, program] : programs) presets.insert({channel == 9 ? 128 : 0, program});
        for (const auto& [bank, program] : tFont->pinned)
            if (!presets.count({bank, program})) (void)fluid_synth_unpin_preset(tFont->synth.synth, tFont->fontId, bank, program);
        for (const auto& [bank, program] : presets)
            if (!tFont->pinned.count({bank, program}))
                (void)fluid_synth_pin_preset(tFont->synth.synth, tFont->fontId, bank, program);  // not in the font: silence, as before
        tFont->pinned = std::move(presets);
        if (Status made = MakeSynth(s, sampleRate); !made) return R::Error(what + ": " + made.Message());
        const int font = fluid_synth_add_sfont(s.synth, tFont->font);
        if (font == FLUID_FAILED) return R::Error(what + ": cannot use SoundFont " + spec.fontPath);
        s.borrowed = tFont->font;
        for (const auto& [channel, program] : programs)
            fluid_synth_program_select(s.synth, channel, font, channel == 9 ? 128 : 0, program);
        p.player = new_fluid_player(s.synth);
        const int added = !p.player ? FLUID_FAILED
                          : inMemory ? fluid_player_add_mem(p.player, spec.midiData->data(), spec.midiData->size())
                                     : fluid_player_add(p.player, spec.midiPath.c_str());
        if (added != FLUID_OK) return R::Error(what + ": cannot read the MIDI file");
        if (fluid_player_play(p.player) != FLUID_OK) return R::Error(what + ": cannot play the MIDI file");
    }
    fluid_synth_t* synth = s.synth;

    const size_t longest = loopFrames + static_cast<size_t>(kLongestTailSeconds * sampleRate);
    std::vector<float> left, right;
    left.reserve(longest);
    right.reserve(longest);
    std::vector<float> blockLeft(kBlockFrames), blockRight(kBlockFrames);
    size_t quietFrames = 0;
    while (left.size() < longest) {
        if (fluid_synth_write_float(synth, kBlockFrames, blockLeft.data(), 0, 1, blockRight.data(), 0, 1) != FLUID_OK)
            return R::Error(what + ": FluidSynth could not render");
        left.insert(left.end(), blockLeft.begin(), blockLeft.end());
        right.insert(right.end(), blockRight.begin(), blockRight.end());
        float peak = 0.0f;
        for (int i = 0; i < kBlockFrames; ++i) peak = std::max({peak, std::abs(blockLeft[i]), std::abs(blockRight[i])});
        quietFrames = peak < kSilence ? quietFrames + kBlockFrames : 0;
        const bool played = fluid_player_get_status(p.player) != FLUID_PLAYER_PLAYING;
        if (left.size() >= loopFrames && played && quietFrames >= static_cast<size_t>(sampleRate / 10)) break;
        if (left.size() >= loopFrames && left.size() - loopFrames > static_cast<size_t>(sampleRate) && !played)
            fluid_player_stop(p.player);  // a file longer than its loop: the rest is cut
    }
    left.resize(std::max(left.size(), loopFrames), 0.0f);
    right.resize(left.size(), 0.0f);

    // The tail rings on over the next time round.
    for (size_t i = loopFrames; i < left.size(); ++i) {
        left[i % loopFrames] += left[i];
        right[i % loopFrames] += right[i];
    }
    double energy = 0.0;
    float peak = 0.0f;
    for (size_t i = 0; i < loopFrames; ++i) {
        energy += double(left[i]) * left[i] + double(right[i]) * right[i];
        peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
    }
    const double rms = std::sqrt(energy / (2.0 * static_cast<double>(loopFrames)));
    if (rms < 1e-6) return R::Error(what + ": renders silent");
    double gain = spec.gain > 0.0 ? spec.gain : std::pow(10.0, spec.levelDb / 20.0) / rms;
    gain = std::min(gain, static_cast<double>(kPeakLimit / peak));
    if (gainUsed) *gainUsed = gain;

    auto data = std::make_shared<ClipData>();
    data->name = spec.name;
    data->sampleRate = sampleRate;
    data->channels = 2;
    data->samples.resize(2 * loopFrames);
    for (size_t i = 0; i < loopFrames; ++i) {
        data->samples[2 * i] = static_cast<int16_t>(std::lrint(std::clamp(left[i] * gain, -1.0, 1.0) * 32767.0));
        data->samples[2 * i + 1] = static_cast<int16_t>(std::lrint(std::clamp(right[i] * gain, -1.0, 1.0) * 32767.0));
    }
    return data;
}

}  // namespace clavis::audio
