#pragma once
#include <memory>
#include <string_view>

namespace clavis::audio {

// One stage of a mixer group's chain. Every effect has the same shape:
//  - Prepare allocates everything for the worst case (main thread, never while live);
//  - Reset clears the state (delay lines, filters);
//  - Process works in place on one block (at most maxBlock frames) and never
//    allocates, locks or logs.
// Settings are addressed by an index found once by name (SettingIndex, main thread).
// SetSetting is called on the audio thread while live, or on the main thread
// before the effect is live; values that reach the sound are smoothed inside.
// Prepare snaps every smoothed value to its target, so settings written before
// Prepare are in force from the first sample.
// Peeking (audio thread): between BeginPeek and EndPeek, Process shows what the effect
// would give over the next frames (at most PeekAheadFrames of the prepared rate, in
// any number of calls); EndPeek puts every bit of state back as BeginPeek found it,
// so the next real Process goes on as if the peek never ran.
class Effect {
public:
    virtual ~Effect() = default;

    virtual void Prepare(int sampleRate, int maxBlock) = 0;
    virtual void Reset() = 0;
    virtual void Process(float* left, float* right, int frames) = 0;
    virtual void BeginPeek() = 0;
    virtual void EndPeek() = 0;

    virtual int SettingIndex(std::string_view name) const = 0;  // -1 when unknown
    virtual void SetSetting(int index, float value) = 0;

    virtual std::string_view Type() const = 0;

    // "reverb", "delay" or "flanger"; null for an unknown type.
    static std::unique_ptr<Effect> Create(std::string_view type);
};

}  // namespace clavis::audio
