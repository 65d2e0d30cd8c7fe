// A held (or pedalled) note of a decaying instrument goes on as the SoundFont's own
// note does until it has died away, for as long as the key is down.
#include <gtest/gtest.h>

#include "tests/support/Environment.h"

#include <cmath>
#include <string>
#include <vector>

#include <fluidsynth.h>

#include "BankTestFiles.h"
#include "engine/audio/Voice.h"
#include "engine/audio/bank/InstrumentBank.h"
#include "engine/audio/bank/InstrumentBankFile.h"
#include "engine/audio/bank/NoteRenderer.h"

namespace clavis::audio {
namespace {

// Both signal paths run at this one rate, so a frame index means the same moment in the voice's
// output and in FluidSynth's.
constexpr int kRate = 48000;
constexpr double kHeldSeconds = 20.0;

// Both channels interleaved.
using Stereo = std::vector<float>;

// The level around `seconds` (RMS of both channels over 200 ms), in dBFS.
double LevelDb(const Stereo& frames, double seconds) {
    // At 1.0 s the window runs from frame 43200 to 52800, which is 9600 frames a channel. The
    // subtraction needs `seconds` to be at least 0.1, or the unsigned start would be meaningless.
    const size_t from = static_cast<size_t>((seconds - 0.1) * kRate), to = static_cast<size_t>((seconds + 0.1) * kRate);
    double sum = 0;
    for (size_t i = 2 * from; i < 2 * to && i < frames.size(); ++i) sum += double(frames[i]) * frames[i];
    // The tiny addend keeps the logarithm finite, so pure silence reads as -200 dB.
    return 10.0 * std::log10(sum / (2.0 * double(to - from)) + 1e-20);
}

// The program's sample played by its voice with the key down for kHeldSeconds.
Stereo PlayHeld(const ClipData& data) {
    Voice voice;
    voice.Start(&data, 1.0f, false);
    constexpr size_t kBlock = 1024;
    std::vector<float> left(kBlock), right(kBlock);
    // Rounded down to whole blocks: 960000 frames become 937 blocks, or 959488 frames, still well
    // past the last measurement, which ends at 10.1 s.
    const size_t frames = static_cast<size_t>(kHeldSeconds * kRate) / kBlock * kBlock;
    Stereo out(2 * frames);
    for (size_t done = 0; done < frames; done += kBlock) {
        // Cleared before each block so that nothing of the previous one can be counted again in
        // the next.
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        voice.Render(left.data(), right.data(), static_cast<int>(kBlock), 1.0);
        for (size_t i = 0; i < kBlock; ++i) {
            out[2 * (done + i)] = left[i];
            out[2 * (done + i) + 1] = right[i];
        }
    }
    return out;
}

// FluidSynth's own note, held for kHeldSeconds, with the settings the bank renders with.
Stereo FluidSynthHeld(const RenderSpec& spec, int note) {
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_synth_t* synth = new_fluid_synth(settings);
    const int font = fluid_synth_sfload(synth, spec.fontPath.c_str(), 0);
    // When the font has no such preset in the wanted bank, the same program of bank 0 is taken
    // instead.
    if (fluid_synth_program_select(synth, 0, font, spec.bank, spec.program) != FLUID_OK)
        fluid_synth_program_select(synth, 0, font, 0, spec.program);
    fluid_synth_set_gen(synth, 0, GEN_FILTERFC, spec.cutoffCents);
    fluid_synth_set_gain(synth, spec.gain);
    fluid_synth_noteon(synth, 0, note, spec.velocity);
    // No note-off is sent, so the key stays down for the whole buffer.
    Stereo out(2 * static_cast<size_t>(kHeldSeconds * kRate));
    for (size_t frame = 0; frame < out.size() / 2; frame += 1024) {
        // The last piece is shorter: 960000 frames are 937 pieces of 1024 and one of 512.
        const int count = static_cast<int>(std::min<size_t>(1024, out.size() / 2 - frame));
        // Both channels go into the same buffer with a stride of 2, left at the even places and
        // right at the odd ones, which is the layout PlayHeld returns.
        fluid_synth_write_float(synth, count, out.data(), static_cast<int>(2 * frame), 2, out.data(),
                                static_cast<int>(2 * frame + 1), 2);
    }
    // The synth goes before its settings, because it refers to them for as long as it lives.
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return out;
}

TEST(DecayingHold, EachDecayingInstrumentsC2AndC5HeldTwentySecondsFollowFluidSynthsOwnNote) {
    if (!test::HaveStandardSoundFonts()) CLAVIS_SKIP_OR_FAIL("fluid-soundfont-gm / timgm6mb-soundfont not installed");
    auto file = InstrumentBankFile::Load(InstrumentBank::DefaultPath());
    ASSERT_TRUE(file.Ok()) << file.Message();
    NoteRenderer renderer(kRate);
    int compared = 0;
    for (const InstrumentDef& def : file->instruments) {
        if (def.sustain) continue;  // held by a loop of their steady part (HeldNotesTest)
        RenderSpec spec = InstrumentBank::SpecOf(def);
        // The path is replaced in the spec itself, so the renderer and the reference note both
        // read the same font file.
        spec.fontPath = def.soundFont == "timgm6mb" ? test::kTimGmPath : test::kFluidPath;
        for (int note : {36, 72}) {
            SCOPED_TRACE(def.name + "/" + std::to_string(note));
            auto sample = renderer.Render(spec, note, def.name);
            ASSERT_TRUE(sample.Ok()) << sample.Message();
            const Stereo held = PlayHeld(**sample);
            const Stereo own = FluidSynthHeld(spec, note);
            for (double seconds : {1.0, 5.0, 10.0}) {
                const double expected = LevelDb(own, seconds);
                // Once the reference has fallen below the renderer's quiet threshold there is no
                // level worth matching, so that time is neither checked nor counted.
                if (expected < NoteRenderer::kQuietDb) continue;
                EXPECT_NEAR(LevelDb(held, seconds), expected, 3.0) << "at " << seconds << " s";
                ++compared;
            }
        }
    }
    // Quiet moments are skipped above, so without a minimum count the test could pass having
    // compared next to nothing.
    EXPECT_GE(compared, 60) << "most notes are still sounding at 5 s, the low ones at 10 s";
}

}  // namespace
}  // namespace clavis::audio
