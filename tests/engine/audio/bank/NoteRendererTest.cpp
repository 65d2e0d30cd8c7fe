#include <gtest/gtest.h>

#include "tests/support/Environment.h"

#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "BankTestFiles.h"
#include "SignalMeasure.h"
#include "engine/audio/bank/NoteRenderer.h"

namespace clavis::audio {
namespace {

RenderSpec Spec(const std::string& font, int program, double hold, double tail) {
    RenderSpec spec;
    spec.fontPath = font;
    spec.program = program;
    spec.holdSeconds = hold;
    spec.tailSeconds = tail;
    return spec;
}

// Workers render whatever comes next, so a sample must not depend on what its
// renderer played before: no leftover voice, no filter or pan carried over.
TEST(NoteRenderer, ANoteSoundsTheSameWhateverWasRenderedBefore) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    if (!test::HaveStandardSoundFonts()) CLAVIS_SKIP_OR_FAIL("fluid-soundfont-gm / timgm6mb-soundfont not installed");
    const RenderSpec organ = Spec(test::kFluidPath, 16, 0.5, 0.0);  // stopped while still loud
    const RenderSpec strings = Spec(test::kFluidPath, 48, 1.0, 0.0);
    const RenderSpec piano = Spec(test::kTimGmPath, 0, 0.5, 0.5);
    for (int note : {40, 60, 71}) {
        SCOPED_TRACE(note);
        NoteRenderer fresh(48000), used(48000);
        auto expected = fresh.Render(piano, note, "fresh");
        ASSERT_TRUE(expected.Ok()) << expected.Message();
        ASSERT_TRUE(used.Render(organ, 50, "before").Ok());
        ASSERT_TRUE(used.Render(strings, note + 1, "before").Ok());
        ASSERT_TRUE(used.Render(piano, note - 1, "before").Ok());
        auto again = used.Render(piano, note, "again");
        ASSERT_TRUE(again.Ok()) << again.Message();
        EXPECT_EQ((*again)->channels, (*expected)->channels);
        EXPECT_TRUE((*again)->samples == (*expected)->samples);
    }
}

TEST(NoteRenderer, NotesStartAtOnceAndUnknownPresetsFail) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    if (!test::HaveStandardSoundFonts()) CLAVIS_SKIP_OR_FAIL("fluid-soundfont-gm / timgm6mb-soundfont not installed");
    NoteRenderer renderer(48000);
    // A length that is no whole number of synth blocks must not delay the next note.
    ASSERT_TRUE(renderer.Render(Spec(test::kFluidPath, 16, 0.10001, 0.0), 60, "odd length").Ok());
    auto piano = renderer.Render(Spec(test::kFluidPath, 0, 0.3, 0.0), 60, "piano");
    ASSERT_TRUE(piano.Ok()) << piano.Message();
    const auto& samples = (*piano)->samples;
    size_t onset = 0;
    while (onset < samples.size() && samples[onset] == 0) ++onset;
    EXPECT_LT(onset / 2, 16u) << "the note starts " << onset / 2 << " frames late";

    RenderSpec missing = Spec(test::kTimGmPath, 0, 0.3, 0.0);
    missing.bank = 5;  // falls back to bank 0, which exists
    EXPECT_TRUE(renderer.Render(missing, 60, "bank fallback").Ok());
    missing.bank = 128;
    missing.program = 100;  // no such drum kit
    auto failed = renderer.Render(missing, 60, "none");
    ASSERT_FALSE(failed.Ok());
    EXPECT_NE(failed.Message().find("128:100"), std::string::npos) << failed.Message();
}

// The bank's renderers read their SoundFonts at the same time, outside the font
// lock (only presets are selected under it): each still renders what one alone does.
TEST(NoteRenderer, RenderersLoadingTheirFontsAtOnceRenderAsOneAlone) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    if (!test::HaveStandardSoundFonts()) CLAVIS_SKIP_OR_FAIL("fluid-soundfont-gm / timgm6mb-soundfont not installed");
    const std::vector<RenderSpec> specs{Spec(test::kFluidPath, 0, 0.3, 0.1), Spec(test::kTimGmPath, 48, 0.3, 0.1),
                                        Spec(test::kFluidPath, 19, 0.3, 0.1), Spec(test::kTimGmPath, 0, 0.3, 0.1)};
    std::vector<std::vector<int16_t>> alone;
    for (const RenderSpec& spec : specs) {
        NoteRenderer renderer(48000);
        auto note = renderer.Render(spec, 60, "alone");
        ASSERT_TRUE(note.Ok()) << note.Message();
        alone.push_back((*note)->samples);
    }
    std::mutex fontLock;
    for (int round = 0; round < 3; ++round) {
        std::vector<std::vector<int16_t>> together(specs.size() * 2);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < together.size(); ++t)
            threads.emplace_back([&, t] {
                NoteRenderer renderer(48000, &fontLock);
                renderer.Preload(test::kFluidPath);
                renderer.Preload(test::kTimGmPath);
                auto note = renderer.Render(specs[t % specs.size()], 60, "together");
                if (note) together[t] = (*note)->samples;
            });
        for (std::thread& thread : threads) thread.join();
        for (size_t t = 0; t < together.size(); ++t) EXPECT_TRUE(together[t] == alone[t % specs.size()]) << round << " " << t;
    }
}

// A press before its sample is ready plays a head, and the voice moves on to the
// whole sample at the same frame: the two must agree sample for sample, whatever
// channel the head was kept on and whatever the renderers played before.
TEST(NoteRenderer, AHeadIsExactlyTheStartOfItsNote) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    if (!test::HaveStandardSoundFonts()) CLAVIS_SKIP_OR_FAIL("fluid-soundfont-gm / timgm6mb-soundfont not installed");
    RenderSpec piano = Spec(test::kFluidPath, 0, 20.0, 0.5);  // held until it has died away
    piano.gain = 2.3f;
    piano.holdUntilQuiet = true;
    RenderSpec dark = Spec(test::kFluidPath, 48, 1.0, 0.5);  // strings with the filter lowered
    dark.cutoffCents = -1200.0f;
    dark.sustainLoop = true;
    RenderSpec variation = Spec(test::kFluidPath, 6, 1.0, 0.5);
    variation.bank = 8;
    RenderSpec shortNote = Spec(test::kTimGmPath, 4, 0.1, 0.05);  // shorter than a head
    RenderSpec missing = Spec(test::kFluidPath, 100, 0.5, 0.5);
    missing.bank = 128;
    const std::vector<RenderSpec> kept{piano, dark, variation, shortNote, missing};

    NoteRenderer heads(48000), whole(48000);
    ASSERT_TRUE(heads.KeepPresets(kept).Ok());
    ASSERT_TRUE(heads.KeepPreset(1).Ok());  // the others are kept by their first head
    ASSERT_TRUE(whole.Render(dark, 50, "before").Ok());
    const int headFrames = 9600;  // 0.2 s
    for (size_t k = 0; k + 1 < kept.size(); ++k) {
        for (int note : {48, 67}) {
            SCOPED_TRACE(testing::Message() << "spec " << k << " note " << note);
            auto head = heads.RenderHead(k, note, "head", headFrames);
            auto full = whole.Render(kept[k], note, "full");
            ASSERT_TRUE(head.Ok()) << head.Message();
            ASSERT_TRUE(full.Ok()) << full.Message();
            const ClipData& h = **head;
            const ClipData& f = **full;
            ASSERT_GT(h.headFrames, 0u);
            EXPECT_LE(h.headFrames, static_cast<size_t>(headFrames));
            EXPECT_LE(h.headFrames + static_cast<size_t>(NoteRenderer::kFadeSeconds * 48000), f.Frames() + 64);
            if (k != 3) {
                EXPECT_GE(h.headFrames, static_cast<size_t>(headFrames) - 64);
            }
            ASSERT_LE(h.headFrames, f.Frames());
            size_t differing = 0;
            for (size_t frame = 0; frame < h.headFrames; ++frame)
                for (int c = 0; c < 2; ++c)
                    differing += h.samples[frame * h.channels + std::min(c, h.channels - 1)] !=
                                 f.samples[frame * f.channels + std::min(c, f.channels - 1)];
            EXPECT_EQ(differing, 0u);
            // After its exact part a head fades out instead of stopping dead.
            const int16_t last = h.samples.back();
            EXPECT_LT(std::abs(last), 200);
        }
    }
    EXPECT_FALSE(heads.KeepPreset(kept.size() - 1).Ok());
    EXPECT_FALSE(heads.RenderHead(kept.size() - 1, 60, "missing", headFrames).Ok());
    EXPECT_FALSE(heads.RenderHead(kept.size(), 60, "beyond", headFrames).Ok());
}

}  // namespace
}  // namespace clavis::audio
