#include <gtest/gtest.h>

#include "tests/support/Environment.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "BankTestFiles.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/backends/null/OfflineRenderer.h"
#include "engine/audio/bank/InstrumentBank.h"

namespace clavis::audio {
namespace {

using namespace std::chrono_literals;
constexpr int kBlock = 256;

template <class Done>
bool PollUntil(InstrumentBank& bank, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        bank.Poll();
        std::this_thread::sleep_for(200us);
    }
    return done();
}

void RenderInto(OfflineRenderer& device, std::vector<float>& out, int blocks) {
    for (int i = 0; i < blocks; ++i) {
        std::span<const float> block = device.Render(kBlock);
        out.insert(out.end(), block.begin(), block.end());
    }
}

// An engine with its device open, as the app runs it: PCM a voice may still read
// is freed only once it no longer does.
struct Rig {
    Rig() { EXPECT_TRUE(device.Open(engine).Ok()); }
    ~Rig() { device.Close(); }
    AudioEngine engine;
    OfflineRenderer device;
};

// The whole road of a key pressed on an instrument not rendered yet: the bank's
// head, the source's voice, the whole sample taking over mid-note. Heard from the
// first frame on, it is exactly the whole sample played from its start. The font
// lock is held meanwhile, so the worker cannot even begin the whole sample until
// the head sounds: the head renderer loads nothing at a press.
TEST(PressBeforeReady, AKeySoundsAtOnceAndExactlyAsItsWholeSample) {
    if (!test::HaveStandardSoundFonts()) CLAVIS_SKIP_OR_FAIL("fluid-soundfont-gm / timgm6mb-soundfont not installed");
    test::TempDir dir;
    Rig rig;
    AudioEngine& engine = rig.engine;
    InstrumentBankOptions options;
    options.prefetchFirst = false;
    options.prefetchOthers = false;
    options.workers = 1;
    options.retirer = &engine;
    auto loaded = InstrumentBank::Load(dir.Write("bank.json", test::SmallBankJson(1.0)), options);
    ASSERT_TRUE(loaded.Ok()) << loaded.Message();
    InstrumentBank& bank = **loaded;
    ASSERT_TRUE(PollUntil(bank, [&] { return bank.HeadsReady(); }));

    std::shared_ptr<Clip> clip = bank.GetClip("C", 60);
    SourceId key = engine.CreateSource();
    std::vector<float> heard;
    {
        std::lock_guard fontLock(bank.SoundFontLoadLock());
        engine.SetClip(key, clip);
        engine.Play(key);
        ASSERT_TRUE(PollUntil(bank, [&] { return clip->IsReady(); }));
        ASSERT_GT(clip->Data()->headFrames, 0u) << "the key waited for its whole sample";
        RenderInto(rig.device, heard, 10);
    }
    ASSERT_TRUE(PollUntil(bank, [&] { return clip->IsReady() && clip->Data()->headFrames == 0; }));
    RenderInto(rig.device, heard, 90);  // 0.53 s in all: past the 0.4 s head

    Rig referenceRig;
    AudioEngine& reference = referenceRig.engine;
    SourceId same = reference.CreateSource();
    auto whole = std::make_shared<Clip>("C/60 whole");
    whole->SetData(clip->Data());
    reference.SetClip(same, whole);
    reference.Play(same);
    std::vector<float> expected;
    RenderInto(referenceRig.device, expected, 100);

    ASSERT_EQ(heard.size(), expected.size());
    size_t firstDifference = heard.size();
    for (size_t i = 0; i < heard.size() && firstDifference == heard.size(); ++i)
        if (heard[i] != expected[i]) firstDifference = i;
    EXPECT_EQ(firstDifference, heard.size()) << "differs from frame " << firstDifference / 2;
    float loudest = 0;
    for (float x : heard) loudest = std::max(loudest, std::abs(x));
    EXPECT_GT(loudest, 0.01f) << "the key was silent";
    engine.DestroySource(key);
    reference.DestroySource(same);
}

}  // namespace
}  // namespace clavis::audio
