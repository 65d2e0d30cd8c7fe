#include <gtest/gtest.h>

#include "tests/support/Environment.h"

#include <cstdlib>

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

}  // namespace
}  // namespace clavis::audio
