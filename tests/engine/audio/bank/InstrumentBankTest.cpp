/*
 * Loads instrument banks, asks them for sounds and checks what becomes ready, in which order, and
 * what is dropped when memory runs short. Rendering happens on worker threads, but its results
 * reach the clips only when the test's own thread calls Poll or WaitUntilReady, or runs the queue
 * given in the options. That is why the waiting loops keep polling up to a deadline. Most tests
 * use the four-instrument bank with short notes and prefetching switched off, so that only their
 * own requests cause work; a few load the shipped bank and measure its sound.
 */
#include <gtest/gtest.h>

#include "tests/support/Environment.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BankTestFiles.h"
#include "SignalMeasure.h"
#include "engine/audio/bank/InstrumentBank.h"
#include "engine/core/MainThreadQueue.h"

namespace clavis::audio {
namespace {

using namespace std::chrono_literals;

// The closest two of the shipped instruments (two General MIDI pianos of the
// small font) are about 3 dB apart; the same preset twice scores below 1 dB.
constexpr double kMinCharacterDistanceDb = 2.5;

// GoogleTest builds a new fixture for each test, so each one gets its own scratch folder and no
// bank file is shared between tests.
class InstrumentBankTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::HaveStandardSoundFonts()) CLAVIS_SKIP_OR_FAIL("fluid-soundfont-gm / timgm6mb-soundfont not installed");
    }

    // Without prefetching, nothing renders until a test asks for it, which makes the order of
    // requests and the resident sizes predictable.
    static InstrumentBankOptions Quiet() {
        InstrumentBankOptions options;
        options.prefetchFirst = false;
        options.prefetchOthers = false;
        return options;
    }

    // A failed load is recorded here and returned as null, so callers assert on the pointer before
    // using it. The default hold of 0.25 s is 12000 frames a note at 48 kHz.
    std::unique_ptr<InstrumentBank> LoadSmall(InstrumentBankOptions options, double hold = 0.25) {
        auto bank = InstrumentBank::Load(dir_.Write("bank.json", test::SmallBankJson(hold)), options);
        EXPECT_TRUE(bank.Ok()) << bank.Message();
        return bank.Ok() ? std::move(*bank) : nullptr;
    }

    // PCM bytes of each instrument of the small bank (clips of equal channels are stored mono).
    std::map<std::string, size_t> SmallBankSizes() {
        // Sizes are measured from a real render under the default budget, because they depend on
        // whether a clip ends up mono or stereo and cannot be computed beforehand.
        auto bank = LoadSmall(Quiet());
        std::map<std::string, size_t> sizes;
        for (const char* name : {"A", "B", "C", "D"}) {
            EXPECT_TRUE(bank->WaitUntilReady(name, 20s).Ok());
            sizes[name] = bank->ResidentBytes(name);
        }
        return sizes;
    }

    static int ReadyClips(const InstrumentBank& bank, const std::string& instrument) {
        const auto& clips = bank.Clips(instrument);
        return static_cast<int>(std::count_if(clips.begin(), clips.end(), [](const auto& c) { return c->IsReady(); }));
    }

    test::TempDir dir_;
};

// Clips are created at load, empty but named, so callers can hold and compare them before there is
// any sound. GetClip has to return the very object that Clips lists, not an equal one.
TEST_F(InstrumentBankTest, EveryClipExistsWithItsNameBeforeAnythingIsRendered) {
    auto loaded = InstrumentBank::Load(InstrumentBank::DefaultPath(), Quiet());
    ASSERT_TRUE(loaded.Ok()) << loaded.Message();
    const InstrumentBank& bank = **loaded;
    ASSERT_EQ(bank.Instruments().size(), 36u);
    for (const InstrumentDef& def : bank.Instruments()) {
        const auto& clips = bank.Clips(def.name);
        ASSERT_EQ(clips.size(), 37u) << def.name;
        for (int note = 36; note <= 72; ++note) {
            // The list starts at note 36, so note 60 is at index 24 and note 72 at index 36.
            const auto& clip = clips[static_cast<size_t>(note - 36)];
            EXPECT_EQ(clip->Name(), def.name + "/" + std::to_string(note));
            EXPECT_EQ(bank.GetClip(def.name, note), clip);
            EXPECT_FALSE(clip->IsReady());
        }
    }
    // One key below and one above the range, then a name the bank does not have: lookups answer
    // with null, an empty list or false instead of failing.
    EXPECT_EQ(bank.GetClip("Piano1", 35), nullptr);
    EXPECT_EQ(bank.GetClip("Piano1", 73), nullptr);
    EXPECT_EQ(bank.GetClip("Piano13", 60), nullptr);
    EXPECT_TRUE(bank.Clips("Piano13").empty());
    EXPECT_FALSE(bank.IsReady("Piano13"));
    EXPECT_EQ(bank.ResidentBytes(), 0u);
}

TEST_F(InstrumentBankTest, FirstPianoIsInTune) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    auto loaded = InstrumentBank::Load(InstrumentBank::DefaultPath());  // prefetches Piano1 at start
    ASSERT_TRUE(loaded.Ok()) << loaded.Message();
    InstrumentBank& bank = **loaded;
    Status ready = bank.WaitUntilReady("Piano1", 30s);
    ASSERT_TRUE(ready.Ok()) << ready.Message();
    EXPECT_TRUE(bank.IsReady("Piano1"));
    const struct {
        int note;
        double hz;
    } keys[] = {{60, 261.63}, {69, 440.0}, {72, 523.25}};
    for (const auto& key : keys) {
        SCOPED_TRACE(key.note);
        const ClipData& data = *bank.GetClip("Piano1", key.note)->Data();
        EXPECT_EQ(data.sampleRate, 48000);
        EXPECT_EQ(data.channels, 2);
        // One percent is far less than a semitone, which is about six: for 440 Hz the peak may be
        // off by 4.4 Hz, while the neighbouring key is some 26 Hz away.
        EXPECT_NEAR(test::PeakFrequency(data, 0.05, 1.05, 50.0, 5000.0), key.hz, key.hz * 0.01);
    }
}

TEST_F(InstrumentBankTest, SamplesEndInSilenceWithoutAClick) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    auto bank = LoadSmall(Quiet(), 0.3);
    ASSERT_TRUE(bank);
    ASSERT_TRUE(bank->WaitUntilReady("A", 20s).Ok());
    for (const auto& clip : bank->Clips("A")) {
        const ClipData& data = *clip->Data();
        // The organ sounds until note-off; only its faded last 10 ms may be missing.
        EXPECT_NEAR(static_cast<double>(data.Frames()), 0.3 * 48000, 0.011 * 48000) << clip->Name();
        // The last two stored values are checked: both channels of the final frame in a stereo
        // clip, or the final two frames in a mono one.
        EXPECT_LE(std::abs(data.samples[data.samples.size() - 1]), 2) << clip->Name();
        EXPECT_LE(std::abs(data.samples[data.samples.size() - 2]), 2) << clip->Name();
        // A clip of plain silence would also end without a click, so its middle has to be audible.
        EXPECT_GT(test::Rms(data, 0.1, 0.2), 0.01) << clip->Name();
    }
}

// All 36: every key sounds, no key clips, C4 is about as loud on each, and no two
// instruments sound alike.
TEST_F(InstrumentBankTest, AllInstrumentsRenderDistinctSoundsOfEvenLoudness) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    InstrumentBankOptions options = Quiet();
    // With no pin window, instruments measured earlier may be dropped as the loop goes on, so the
    // whole set can pass through within the budget.
    options.pinWindow = 0ms;
    auto loaded = InstrumentBank::Load(InstrumentBank::DefaultPath(), options);
    ASSERT_TRUE(loaded.Ok()) << loaded.Message();
    InstrumentBank& bank = **loaded;

    std::vector<std::string> names;
    // Shared ownership keeps each C4 sample alive for the comparisons below, even after the bank
    // has dropped its instrument.
    std::vector<std::shared_ptr<const ClipData>> c4;
    for (const InstrumentDef& def : bank.Instruments()) {
        Status ready = bank.WaitUntilReady(def.name, 30s);
        ASSERT_TRUE(ready.Ok()) << ready.Message();
        // The clips are measured straight after the wait, while this instrument is the most recent
        // one and so cannot have been dropped yet.
        for (const auto& clip : bank.Clips(def.name)) {
            EXPECT_GT(test::Peak(*clip->Data()), 0.01) << clip->Name();
            EXPECT_LT(test::Peak(*clip->Data()), 0.999) << clip->Name() << " reaches full scale";
        }
        names.push_back(def.name);
        c4.push_back(bank.GetClip(def.name, 60)->Data());
        EXPECT_LE(bank.ResidentBytes(), InstrumentBankOptions().budgetBytes);
    }

    std::vector<double> levels;
    for (const auto& data : c4) levels.push_back(20.0 * std::log10(test::Rms(*data, 0.0, 1.0)));
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    // With 36 levels this is the nineteenth, the upper of the two middle ones. A median keeps one
    // instrument that is far too loud or quiet from shifting the reference for the others.
    const double median = sorted[sorted.size() / 2];
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_NEAR(levels[i], median, 6.0) << names[i] << " C4 level (dBFS) is out of line";

    std::vector<std::vector<double>> characters;
    for (const auto& data : c4) characters.push_back(test::Character(*data));
    double closest = 1e9;
    std::string closestPair;
    for (size_t i = 0; i < names.size(); ++i) {
        // Starting at i + 1 compares each pair once, 630 pairs for 36 instruments, and never an
        // instrument with itself.
        for (size_t j = i + 1; j < names.size(); ++j) {
            EXPECT_NE(c4[i]->samples, c4[j]->samples) << names[i] << " and " << names[j] << " are the same sound";
            double distance = test::CharacterDistance(characters[i], characters[j]);
            if (distance < closest) {
                closest = distance;
                closestPair = names[i] + " / " + names[j];
            }
            EXPECT_GT(distance, kMinCharacterDistanceDb) << names[i] << " and " << names[j] << " sound alike";
        }
    }
    std::printf("closest pair of instruments: %s, %.1f dB apart\n", closestPair.c_str(), closest);
}

TEST_F(InstrumentBankTest, AClipRequestPutsItsInstrumentAndKeyFirst) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    InstrumentBankOptions options = Quiet();
    // A single worker makes the order of rendering visible; with several, keys of both instruments
    // could be finished side by side.
    options.workers = 1;
    auto bank = LoadSmall(options, 2.0);
    ASSERT_TRUE(bank);
    bank->Request("A");
    // Asked for after A, this request has to overtake it in two ways: C goes before A, and key 40
    // before the other keys of C.
    bank->GetClip("C", 40)->RequestData();

    const auto deadline = InstrumentBank::Clock::now() + 20s;
    while (!bank->GetClip("C", 40)->IsReady() && InstrumentBank::Clock::now() < deadline) {
        bank->Poll();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(bank->GetClip("C", 40)->IsReady());
    // Had key 40 waited for all the others, the 37 clips of C would be complete by now.
    EXPECT_LT(ReadyClips(*bank, "C"), test::kSmallBankNotes) << "the requested key was not rendered first";

    ASSERT_TRUE(bank->WaitUntilReady("C", 20s).Ok());
    // In plain order of request A would have been complete before C began. The wait that follows
    // shows that an overtaken instrument is still finished.
    EXPECT_LT(ReadyClips(*bank, "A"), test::kSmallBankNotes) << "the instrument queued earlier was not overtaken";
    ASSERT_TRUE(bank->WaitUntilReady("A", 20s).Ok());
}

// Keys pressed on an instrument not rendered yet: each sounds at once from a head,
// the start of its very sample, until the whole sample takes its place. The one
// worker renders whole notes far slower than the head renderer renders heads, so
// most of the 37 keys are heard from their heads first.
TEST_F(InstrumentBankTest, PressedKeysSoundFromHeadsUntilTheirWholeSamplesCome) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    InstrumentBankOptions options = Quiet();
    options.workers = 1;
    auto bank = LoadSmall(options, 2.0);
    ASSERT_TRUE(bank);
    std::map<int, std::shared_ptr<const ClipData>> heads;
    for (int note = bank->FirstNote(); note <= bank->LastNote(); ++note)
        bank->GetClip("C", note)->RequestData(Clip::Need::Now);
    const auto deadline = InstrumentBank::Clock::now() + 30s;
    while (!bank->IsReady("C") && InstrumentBank::Clock::now() < deadline) {
        bank->Poll();
        // The clip is a reference into the bank's list, so its address minus the start of the list
        // is its index. Emplace keeps the first head seen for a key, and the shared pointer holds
        // it after the whole sample has replaced it in the clip.
        for (const auto& clip : bank->Clips("C"))
            if (clip->Data() && clip->Data()->headFrames > 0) heads.emplace(&clip - bank->Clips("C").data(), clip->Data());
        EXPECT_LT(bank->ResidentBytes(), size_t{1} << 30);
        // The pause is short so that a head is seen before its whole sample takes over.
        std::this_thread::sleep_for(200us);
    }
    ASSERT_TRUE(bank->IsReady("C"));
    EXPECT_GE(heads.size(), 5u) << "too few keys sounded before their whole sample was in";
    for (const auto& [index, head] : heads) {
        SCOPED_TRACE(index);
        const ClipData& whole = *bank->Clips("C")[static_cast<size_t>(index)]->Data();
        EXPECT_EQ(whole.headFrames, 0u);
        ASSERT_LE(head->headFrames, whole.Frames());
        size_t differing = 0;
        // Only the first channel is compared. Each side steps by its own channel count, so a
        // stereo head can be matched with a whole sample stored as mono.
        for (size_t frame = 0; frame < head->headFrames; ++frame)
            differing += head->samples[frame * head->channels] != whole.samples[frame * whole.channels];
        EXPECT_EQ(differing, 0u) << "a head that is not the start of its sample would click at the hand-over";
    }
}

// An instrument dropped to keep the budget takes its heads along: a clip left
// holding one would never ask for its sample again.
TEST_F(InstrumentBankTest, ADroppedInstrumentLeavesNoHeadBehind) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    InstrumentBankOptions options = Quiet();
    options.workers = 1;
    options.pinWindow = 0ms;
    // One byte puts the bank over budget as soon as it holds any sample, so whatever is not
    // protected has to go.
    options.budgetBytes = 1;
    auto bank = LoadSmall(options, 2.0);
    ASSERT_TRUE(bank);
    ASSERT_TRUE(bank->WaitUntilReady("A", 20s).Ok());
    for (int note = bank->FirstNote(); note <= bank->LastNote(); ++note)
        bank->GetClip("C", note)->RequestData(Clip::Need::Now);
    const auto deadline = InstrumentBank::Clock::now() + 20s;
    // Counts the clips of C that are sounding from a head at this moment; a whole sample has
    // headFrames of 0.
    auto headCount = [&] {
        const auto& clips = bank->Clips("C");
        return std::count_if(clips.begin(), clips.end(), [](const auto& c) { return c->Data() && c->Data()->headFrames; });
    };
    // Some keys of C from their heads and some whole (an instrument of heads alone
    // holds next to nothing, and is not dropped).
    while ((headCount() == 0 || bank->ResidentBytes("C") == 0) && InstrumentBank::Clock::now() < deadline) {
        bank->Poll();
        std::this_thread::sleep_for(200us);
    }
    // The loop above also ends at its deadline, so both conditions are checked again before the
    // drop is provoked.
    ASSERT_GT(headCount(), 0);
    ASSERT_GT(bank->ResidentBytes("C"), 0u);
    ASSERT_TRUE(bank->WaitUntilReady("D", 20s).Ok());  // C is no longer the newest: over budget, it goes
    EXPECT_EQ(ReadyClips(*bank, "C"), 0) << "no whole sample and no head of C is left";
    // The request goes through the clip itself, since a clip still holding a head would have data
    // and ask for nothing.
    bank->GetClip("C", 60)->RequestData(Clip::Need::Now);
    ASSERT_TRUE(bank->WaitUntilReady("C", 20s).Ok()) << "and C renders again when a key asks";
}

TEST_F(InstrumentBankTest, WorkersNeverInstallPcmThemselves) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    MainThreadQueue queue;
    InstrumentBankOptions options = Quiet();
    // Rendering of the first instrument, A, starts with the load, so no request is needed here.
    options.prefetchFirst = true;
    options.mainThreadQueue = &queue;
    auto bank = LoadSmall(options);
    ASSERT_TRUE(bank);
    // Wait until a worker has finished something, and a bit longer for the rest.
    const auto deadline = InstrumentBank::Clock::now() + 20s;
    while (!queue.HasPending() && InstrumentBank::Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(queue.HasPending());
    std::this_thread::sleep_for(100ms);
    // Work is finished and waiting in the queue, but this thread has neither polled nor run the
    // queue, so no clip and no byte count may have changed.
    EXPECT_EQ(ReadyClips(*bank, "A"), 0);
    EXPECT_EQ(bank->ResidentBytes(), 0u);
    // The hand-over happens here, on the calling thread. Some keys may still be rendering, so only
    // a count above zero is expected until the wait below has finished.
    queue.RunPending();
    EXPECT_GT(ReadyClips(*bank, "A"), 0);
    ASSERT_TRUE(bank->WaitUntilReady("A", 20s).Ok());
    EXPECT_EQ(ReadyClips(*bank, "A"), test::kSmallBankNotes);
}

TEST_F(InstrumentBankTest, PostedWorkInstallsPcmAndOutlivesTheBankSafely) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    // Declared before the bank, so it is destroyed after it and the bank's pointer to it stays
    // valid.
    MainThreadQueue queue;
    InstrumentBankOptions options = Quiet();
    options.mainThreadQueue = &queue;
    auto bank = LoadSmall(options);
    ASSERT_TRUE(bank);

    bank->Request("B");
    const auto deadline = InstrumentBank::Clock::now() + 20s;
    // Poll is not called directly, so B can only become ready through the posted work. Waiting in
    // steps of 50 ms lets the loop notice its deadline even if nothing is posted.
    while (!bank->IsReady("B") && InstrumentBank::Clock::now() < deadline)
        if (queue.WaitUntil(InstrumentBank::Clock::now() + 50ms)) queue.RunPending();
    EXPECT_TRUE(bank->IsReady("B"));

    bank->Request("C");
    while (!queue.HasPending() && InstrumentBank::Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    // Taken before the reset, so that the clip outlives the bank that made it, while finished work
    // for C is still queued.
    std::shared_ptr<Clip> kept = bank->GetClip("C", 60);
    bank.reset();
    EXPECT_GT(queue.RunPending(), 0);  // a Poll posted for a bank that is gone does nothing
    kept->RequestData();               // nor does a clip that outlived its bank
}

TEST_F(InstrumentBankTest, OverBudgetDropsTheLeastRecentlyUsedInstrument) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    // A budget that holds any two of the instruments and no three.
    std::map<std::string, size_t> size = SmallBankSizes();
    std::vector<size_t> sorted;
    for (const auto& [name, bytes] : size) sorted.push_back(bytes);
    std::sort(sorted.begin(), sorted.end());
    // The left side is the largest possible pair and the right side the smallest possible trio.
    // Only if this holds does the budget below fit any two instruments and no three, whichever
    // ones a step leaves resident.
    ASSERT_LT(sorted[2] + sorted[3], sorted[0] + sorted[1] + sorted[2]);
    InstrumentBankOptions options = Quiet();
    // Without a pin window only the most recent instrument is protected, and the order of use
    // decides between the others.
    options.pinWindow = 0ms;
    options.budgetBytes = sorted[2] + sorted[3];
    auto bank = LoadSmall(options);
    ASSERT_TRUE(bank);
    auto resident = [&] {
        std::string which;
        for (const char* name : {"A", "B", "C", "D"})
            if (bank->ResidentBytes(name) > 0) which += name;
        return which;
    };

    ASSERT_TRUE(bank->WaitUntilReady("A", 20s).Ok());
    ASSERT_TRUE(bank->WaitUntilReady("B", 20s).Ok());
    EXPECT_EQ(resident(), "AB");
    EXPECT_EQ(bank->ResidentBytes(), size["A"] + size["B"]);

    // A was used longest ago, so it makes room for C.
    ASSERT_TRUE(bank->WaitUntilReady("C", 20s).Ok());
    EXPECT_EQ(resident(), "BC");
    EXPECT_EQ(ReadyClips(*bank, "A"), 0);
    EXPECT_LE(bank->ResidentBytes(), options.budgetBytes);

    // Using B again makes C the oldest.
    bank->Request("B");
    // Since B was asked for again after C, the order of use is C, B, D, and C is the one to go.
    ASSERT_TRUE(bank->WaitUntilReady("D", 20s).Ok());
    EXPECT_EQ(resident(), "BD");

    // A dropped instrument renders again when a key asks for it.
    bank->GetClip("A", 60)->RequestData();
    // Now B was used longest ago, before D, so A comes back in its place.
    ASSERT_TRUE(bank->WaitUntilReady("A", 20s).Ok());
    EXPECT_EQ(resident(), "AD");
}

TEST_F(InstrumentBankTest, PinnedInstrumentsAreNeverDropped) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    const struct {
        const char* what;
        std::chrono::milliseconds pinWindow;
        const char* residentAfterB;          // null: depends on how fast A and B render
        const char* residentAfterTheWindow;  // null: the window is too long to wait for
    } cases[] = {
        {"only the most recent is pinned", 0ms, "B", "B"},
        {"both were asked for within the window", 60s, "AB", nullptr},
        {"the window passes", 300ms, nullptr, "B"},
    };
    // With a budget of one byte, anything left resident besides the newest instrument is there
    // because of its pin.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstrumentBankOptions options = Quiet();
        options.pinWindow = c.pinWindow;
        options.budgetBytes = 1;
        auto bank = LoadSmall(options);
        ASSERT_TRUE(bank);
        auto resident = [&] {
            std::string which;
            for (const char* name : {"A", "B"})
                if (bank->IsReady(name)) which += name;
            return which;
        };
        ASSERT_TRUE(bank->WaitUntilReady("A", 20s).Ok());
        EXPECT_TRUE(bank->IsReady("A")) << "the one instrument in use is kept even over budget";
        ASSERT_TRUE(bank->WaitUntilReady("B", 20s).Ok());
        // Nothing is checked when the answer depends on timing: with a window of 300 ms, A may or
        // may not have expired by the time B is ready.
        if (c.residentAfterB) {
            EXPECT_EQ(resident(), c.residentAfterB);
        }
        if (c.residentAfterTheWindow) {
            // The extra 50 ms puts the check clearly after the window. No request is made then, so
            // it is the Poll that has to drop the expired instrument.
            std::this_thread::sleep_for(c.pinWindow + 50ms);
            bank->Poll();
            EXPECT_EQ(resident(), c.residentAfterTheWindow);
        }
    }
}

TEST_F(InstrumentBankTest, PrefetchStopsAtTheBudget) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    // Before rendering, the bank can only bound an instrument's size: stereo, every frame kept.
    const size_t upperBound = size_t{test::kSmallBankNotes} * (12000 + 1) * 2 * sizeof(int16_t);
    std::map<std::string, size_t> size = SmallBankSizes();
    // Once A and B are resident, what remains is one byte less than the bound for C, so C must not
    // be started even though its real size might fit.
    const size_t roomForB = size["A"] + size["B"] + upperBound - 1;  // room for B after A, none for C
    // The whole budget, or a smaller one for prefetching alone.
    for (bool ownPrefetchBudget : {false, true}) {
        SCOPED_TRACE(ownPrefetchBudget ? "prefetch budget" : "budget");
        InstrumentBankOptions options;
        // In the second round the whole budget is a hundred times larger, so only the prefetch
        // budget can be what stops C.
        options.budgetBytes = ownPrefetchBudget ? 100 * roomForB : roomForB;
        if (ownPrefetchBudget) options.prefetchBudgetBytes = roomForB;
        auto bank = LoadSmall(options);
        ASSERT_TRUE(bank);
        const auto deadline = InstrumentBank::Clock::now() + 20s;
        while (!(bank->IsReady("A") && bank->IsReady("B")) && InstrumentBank::Clock::now() < deadline) {
            bank->Poll();
            std::this_thread::sleep_for(2ms);
        }
        // Gives a prefetch of C or D time to show up before the checks that neither was rendered.
        std::this_thread::sleep_for(200ms);
        bank->Poll();
        EXPECT_TRUE(bank->IsReady("A"));
        EXPECT_TRUE(bank->IsReady("B"));
        EXPECT_EQ(bank->ResidentBytes("C") + bank->ResidentBytes("D"), 0u);
        EXPECT_LE(bank->ResidentBytes(), roomForB);
        if (ownPrefetchBudget) {
            EXPECT_TRUE(bank->WaitUntilReady("C", 20s)) << "asked for, an instrument renders beyond the prefetch budget";
        }
    }
}

TEST_F(InstrumentBankTest, WaitingForAnUnknownInstrumentFails) {
    auto bank = LoadSmall(Quiet());
    ASSERT_TRUE(bank);
    // The name matches no instrument, so the wait has to return a failure whose message quotes
    // that name.
    Status status = bank->WaitUntilReady("Z", 1s);
    EXPECT_FALSE(status.Ok());
    EXPECT_NE(status.Message().find("\"Z\""), std::string::npos) << status.Message();
}

}  // namespace
}  // namespace clavis::audio
