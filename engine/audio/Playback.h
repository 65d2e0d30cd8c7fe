#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "engine/audio/ClipData.h"

namespace clavis::audio {

// How one source's sound is pulled from its clip's PCM, block by block, into a
// stereo bus. The mix bus only pulls; what a playback does with the clip is its own
// business: the resampling Voice reads it at any rate, a stretching playback reads
// as much input as it needs to give a block at another tempo.
//
// A source's slot holds two playbacks (the sounding note and one fading out after a
// restart) of one kind, chosen by the group the source is routed to.
//
// Thread rules: audio thread only, except InUse, which the main thread reads to learn
// whether the playback may still touch a given ClipData.
class Playback {
public:
    virtual ~Playback() = default;

    // Starts `data` from its first frame at `gain`, at once.
    virtual void Start(const ClipData* data, float gain, bool loop) = 0;
    virtual void SetGain(float gain, int rampFrames) = 0;
    // Stops a gain ramp where it is.
    virtual void HoldGain() = 0;
    // Ramps to silence over rampFrames, then ends.
    virtual void FadeOut(int rampFrames) = 0;
    virtual void SetLoop(bool loop) = 0;
    // Ends at once.
    virtual void Kill() = 0;

    // Playing a head (ClipData::headFrames), moves on to `whole`, the PCM that
    // replaced it in its clip, at the same frame, seamlessly. A playback that cannot
    // follow (or is past the head's exact part) goes on with the head.
    virtual void ContinueWith(const ClipData* whole) { (void)whole; }

    // A low-pass on the note started last (two one-pole stages: 12 dB per octave,
    // no resonance, unity at low frequencies): `cutoff` as a fraction of the output
    // rate; 0, or 0.5 and above: none. Start clears it. A playback that cannot
    // filter ignores it.
    virtual void SetTone(float cutoff) { (void)cutoff; }

    // How far the sound it gives has come through the note started last: clip frames
    // from the note's start, counting on through every repeat, switch and head's
    // continuation (a repeating note of N frames is in its clip at PlayedFrames mod N);
    // and the clip frames it moves on by per output frame now. Both as of the end of
    // the last Render; 0 for a playback that does not count.
    virtual double PlayedFrames() const { return 0.0; }
    virtual double Speed() const { return 0.0; }

    virtual bool Active() const = 0;
    virtual bool FadingOut() const = 0;
    virtual const ClipData* Data() const = 0;

    // Adds `frames` frames into left/right. `rate`: clip frames per output frame
    // (the clip's and the device's sample rates and the group's pitch); `tempo`: the
    // group's tempo factor, which only a stretching playback follows.
    virtual void Render(float* left, float* right, int frames, double rate, double tempo) = 0;

    // A repeating playback moves on to `next` at the next multiple of `gridFrames`
    // frames of its clip position (at once if it is on one), at the same position in
    // `next`, cross-fading over `crossfadeFrames` output frames from there. A later
    // call replaces a switch that has not begun. False for a playback that cannot
    // (not repeating, fading out, or of a kind without switches): the caller restarts.
    virtual bool SwitchAt(const ClipData* next, uint64_t gridFrames, int crossfadeFrames) {
        (void)next, (void)gridFrames, (void)crossfadeFrames;
        return false;
    }

    // The PCM this playback may read, as last published by the audio thread.
    virtual const ClipData* InUse() const = 0;
    // Every PCM it may read: InUse and those of a switch under way. Read in an order
    // that never misses a PCM moving from one of them to another. Main thread.
    static constexpr int kMaxInUse = 4;
    virtual int InUseAll(std::array<const ClipData*, kMaxInUse>& out) const {
        out[0] = InUse();
        return 1;
    }

    // Peeking: between BeginPeek and EndPeek, Render (and Start, FadeOut, Kill) show
    // what the playback would give next, for at most PeekAheadFrames frames in all;
    // EndPeek puts it back where BeginPeek found it. Nothing of a peek is published
    // (InUse stays as it was), and the PCM it reads is what the playback may read anyway.
    virtual void BeginPeek() = 0;
    virtual void EndPeek() = 0;
};

// A source's two playbacks of a kind other than the built-in resampling voices,
// made and prepared on the main thread and handed to the audio thread by a command.
struct PlaybackPair {
    std::array<std::unique_ptr<Playback>, 2> playbacks;
};

}  // namespace clavis::audio
