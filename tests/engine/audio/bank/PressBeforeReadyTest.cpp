#include <gtest/gtest.h>

#include "tests/support/Environment.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "BankTestFiles.h"
#include "engine/audio/bank/InstrumentBank.h"
#include "tests/engine/audio/AudioTestSupport.h"

namespace clavis::audio {
namespace {

using namespace std::chrono_literals;

template <class Done>
bool PollUntil(InstrumentBank& bank, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        bank.Poll();
        std::this_thread::sleep_for(200us);
    }
    return done();
}

// The whole road of a key pressed on an instrument not rendered yet: the bank's
// head, the source's voice, the whole sample taking over mid-note. Heard from the
// first frame on, it is exactly the whole sample played from its start. The font
// lock is held meanwhile, so the worker cannot even begin the whole sample until
// the head sounds: the head renderer loads nothing at a press of an instrument
// whose preset it keeps (the first one's from the start).
TEST(PressBeforeReady, AKeySoundsAtOnceAndExactlyAsItsWholeSample) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    if (!test::HaveStandardSoundFonts()) CLAVIS_SKIP_OR_FAIL("fluid-soundfont-gm / timgm6mb-soundfont not installed");
    test::TempDir dir;
    test::OfflineRig rig;
    AudioEngine& engine = rig.engine;
    InstrumentBankOptions options;
    options.prefetchFirst = false;
    options.prefetchOthers = false;
    options.workers = 1;
    options.retirer = &engine;
    auto loaded = InstrumentBank::Load(dir.Write("bank.json", test::SmallBankJson(1.0)), options);
    ASSERT_TRUE(loaded.Ok()) << loaded.Message();
    InstrumentBank& bank = **loaded;
    ASSERT_TRUE(PollUntil(bank, [&] { return bank.HeadReady("A"); }));

    std::shared_ptr<Clip> clip = bank.GetClip("A", 60);
    SourceId key = engine.CreateSource();
    {
        std::lock_guard fontLock(bank.SoundFontLoadLock());
        engine.SetClip(key, clip);
        engine.Play(key);
        ASSERT_TRUE(PollUntil(bank, [&] { return clip->IsReady(); }));
        ASSERT_GT(clip->Data()->headFrames, 0u) << "the key waited for its whole sample";
        rig.RenderFrames(2560);
    }
    ASSERT_TRUE(PollUntil(bank, [&] { return clip->IsReady() && clip->Data()->headFrames == 0; }));
    rig.RenderFrames(23040);  // 0.53 s in all: past the 0.4 s head

    test::OfflineRig reference;
    SourceId same = reference.engine.CreateSource();
    auto whole = std::make_shared<Clip>("A/60 whole");
    whole->SetData(clip->Data());
    reference.engine.SetClip(same, whole);
    reference.engine.Play(same);
    reference.RenderFrames(25600);

    for (auto [heard, expected] : {std::pair{&rig.left, &reference.left}, std::pair{&rig.right, &reference.right}}) {
        ASSERT_EQ(heard->size(), expected->size());
        size_t firstDifference = heard->size();
        for (size_t i = 0; i < heard->size() && firstDifference == heard->size(); ++i)
            if ((*heard)[i] != (*expected)[i]) firstDifference = i;
        EXPECT_EQ(firstDifference, heard->size()) << "differs from frame " << firstDifference;
    }
    EXPECT_GT(test::MaxAbs(rig.left), 0.01) << "the key was silent";
    engine.DestroySource(key);
    reference.engine.DestroySource(same);
}

// The head renderer keeps only the presets of the instruments asked for last (each
// costs megabytes of FluidSynth's samples): asking for one keeps it before any key
// is pressed, the one asked for longest ago is let go, and a press of a let-go
// instrument keeps it again and still sounds from a head.
TEST(PressBeforeReady, TheHeadRendererKeepsThePresetsOfTheInstrumentsAskedForLast) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    if (!test::HaveStandardSoundFonts()) CLAVIS_SKIP_OR_FAIL("fluid-soundfont-gm / timgm6mb-soundfont not installed");
    test::TempDir dir;
    InstrumentBankOptions options;
    options.prefetchFirst = false;
    options.prefetchOthers = false;
    options.workers = 1;
    options.headPresets = 2;
    auto loaded = InstrumentBank::Load(dir.Write("bank.json", test::SmallBankJson(1.0)), options);
    ASSERT_TRUE(loaded.Ok()) << loaded.Message();
    InstrumentBank& bank = **loaded;
    auto keptAre = [&](std::vector<const char*> expected) {
        return PollUntil(bank, [&] {
            for (const char* name : {"A", "B", "C", "D"})
                if (bank.HeadReady(name) != (std::find(expected.begin(), expected.end(), std::string_view(name)) != expected.end()))
                    return false;
            return true;
        });
    };
    EXPECT_TRUE(keptAre({"A"}));
    bank.Request("B");
    EXPECT_TRUE(keptAre({"A", "B"}));
    bank.Request("C");
    EXPECT_TRUE(keptAre({"B", "C"}));

    std::shared_ptr<Clip> clip = bank.GetClip("A", 60);
    {
        std::lock_guard fontLock(bank.SoundFontLoadLock());  // neither a whole sample nor a keep yet
        clip->RequestData(Clip::Need::Now);  // a key pressed
    }
    ASSERT_TRUE(PollUntil(bank, [&] { return clip->IsReady(); }));
    EXPECT_TRUE(keptAre({"C", "A"}));
}

}  // namespace
}  // namespace clavis::audio
