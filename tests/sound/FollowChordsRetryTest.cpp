#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "engine/audio/bank/SoundFontLocator.h"
#include "engine/audio/scene/AudioSource.h"
#include "engine/audio/scene/ClipLibrary.h"
#include "engine/core/Notices.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/TypeRegistry.h"
#include "engine/storage/SettingsStore.h"
#include "settings/SettingKeys.h"
#include "sound/ChordFollowScript.h"
#include "tests/support/Environment.h"
#include "tests/support/TempDir.h"

namespace clavis::test {
namespace {

namespace fs = std::filesystem;

// A loop of one bar over C: a C major chord, on the piano.
void WriteLoop(const fs::path& path) {
    const unsigned char smf[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 28,
                                 0x00, 0xC0, 0x00, 0x00, 0x90, 60, 100, 0x00, 64, 100, 0x00, 67, 100,  // C E G
                                 0x83, 0x00, 0x80, 60, 0, 0x00, 64, 0, 0x00, 67, 0,                    // four beats later, off
                                 0x00, 0xFF, 0x2F, 0x00};
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(smf), sizeof smf);
}

// A scene with the loop player's source and the chord follower, a clip set of one
// loop (its SoundFont must be there, though it is never opened), and a renderer that renders the loop as written but fails, while told to,
// to render it over another chord (a loop in memory), counting its tries.
struct FollowFixture {
    explicit FollowFixture(bool withFont = true) {
        fs::create_directories(dir / "clipsets");
        fs::create_directories(dir / "m");
        WriteLoop(dir / "m" / "c.mid");
        std::ofstream(dir / "clipsets" / "set.json")
            << R"({"tempo": 100, "clips": [{"name": "Loops/C", "midi": "m/c.mid", "beats": 4, "beatsPerBar": "4", "chords": "C"}]})";
        audio::ClipFileOptions files;
        files.assetsDir = dir.path;
        files.workers = 1;
        if (!withFont) files.soundFonts = {{"fluid", (dir / "none.sf2").string()}};
        files.renderLoop = [this](const audio::MidiLoopSpec& spec, int rate, std::mutex*, double*) -> Result<std::shared_ptr<audio::ClipData>> {
            if (spec.midiData) {
                ++followedTries;
                if (failing) return Result<std::shared_ptr<audio::ClipData>>::Error("loop " + spec.name + ": the synth is out of voices");
            }
            auto data = std::make_shared<audio::ClipData>();
            data->sampleRate = rate;
            data->channels = 2;
            data->samples.assign(2 * static_cast<size_t>(spec.seconds * rate), 1000);
            return data;
        };
        library = std::make_unique<audio::ClipLibrary>(nullptr, true, files);
        audio::AudioSource::Register(registry);
        ChordFollowScript::Register(registry);
        scene.SetService<audio::ClipLibrary>(library.get());
        scene.SetService<SettingsStore>(&settings);
        scene.SetService<Notices>(&notices);
        scene.SetService<SceneLoader>(&loader);
        scene.MakeCurrent();
        settings.Store(SettingKeys::kMidi, 1);
        settings.Store(SettingKeys::kFollowChords, 1);
        Status loaded = loader.LoadSceneText(R"({"objects": [
            {"name": "Loop", "components": [{"type": "AudioSource", "clip": "Loops/C", "loop": true}]},
            {"name": "Follow", "components": [{"type": "ChordFollowScript", "loopSource": "/Loop"}]}]})",
                                             "fixture scene");
        EXPECT_TRUE(loaded.Ok()) << loaded.Message();
        if (withFont) library->BeforePlay(*Source().GetClip());
        Frames(0.1);
    }
    audio::AudioSource& Source() { return *scene.FindByPath("/Loop")->GetComponent<audio::AudioSource>(); }
    // G B D from a MIDI keyboard, below the split point.
    void HoldG() {
        auto& follow = *scene.FindByPath("/Follow")->GetComponent<ChordFollowScript>();
        for (int note : {43, 47, 38}) follow.OnNoteOn("keyboard", 0, 0, note, 100);
        for (int note : {43, 47, 38}) follow.OnNoteOff("keyboard", 0, 0, note, 0);
    }
    void Frames(double seconds) {
        const double until = scene.Time().time + seconds - 1e-6;
        while (scene.Time().time < until) scene.RunFrame(1.0f / 60.0f);
    }
    bool NoticeSaysSo() const {
        for (const auto& notice : notices.Shown())
            if (notice.text.find("Loops/C cannot follow your chords") != std::string::npos &&
                notice.text.find("out of voices") != std::string::npos)
                return true;
        return false;
    }

    TempDir dir;
    bool failing = true;
    int followedTries = 0;
    std::unique_ptr<audio::ClipLibrary> library;
    SettingsStore settings{dir / "settings.json"};
    Notices notices;
    TypeRegistry registry;
    Scene scene{registry};
    SceneLoader loader{scene, dir.path};
};

// A render that fails leaves the loop playing as written and is tried again after
// one second, then two, then four...; the third failure in a row is shown, naming
// the loop and why. Once a render succeeds the loop follows and the notice goes.
TEST(FollowChordsRetry, AFailedRenderIsTriedAgainLessAndLessOftenAndShownOnTheThirdFailure) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");  // which tells a SoundFont
    if (!audio::SoundFontLocator().Find("fluid").Ok()) CLAVIS_SKIP_OR_FAIL("fluid-soundfont-gm not installed");
    FollowFixture f;
    const std::shared_ptr<audio::Clip> written = f.Source().GetClip();
    ASSERT_TRUE(written && written->IsReady());
    f.HoldG();
    f.Frames(0.5);
    EXPECT_EQ(f.followedTries, 1);
    EXPECT_EQ(f.Source().GetClip(), written) << "the loop as written plays on";
    f.Frames(0.7);  // 1.2 s after the first
    EXPECT_EQ(f.followedTries, 2);
    f.Frames(1.5);
    EXPECT_EQ(f.followedTries, 2) << "the second wait is two seconds";
    EXPECT_FALSE(f.NoticeSaysSo());
    f.Frames(0.7);  // 3.4 s
    EXPECT_EQ(f.followedTries, 3);
    EXPECT_TRUE(f.NoticeSaysSo());
    EXPECT_EQ(f.Source().GetClip(), written);
    f.Frames(3.5);
    EXPECT_EQ(f.followedTries, 3) << "the third wait is four seconds";

    f.failing = false;
    f.Frames(1.0);  // 7.9 s
    EXPECT_EQ(f.followedTries, 4);
    ASSERT_NE(f.Source().GetClip(), written);
    EXPECT_EQ(f.Source().GetClip()->Name(), "Loops/C in G");
    EXPECT_TRUE(f.Source().GetClip()->IsReady());
    EXPECT_FALSE(f.NoticeSaysSo()) << "withdrawn";
}

// Where the loops cannot be rendered over other chords (here: no SoundFont; in the
// browser: no synth), following stays off whatever was stored, and the lowest keys
// are no chord keys.
TEST(FollowChordsRetry, WhereNoLoopCanBeRenderedFollowingStaysOff) {
    testing::internal::CaptureStderr();
    FollowFixture f(false);
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(f.settings.GetInt(SettingKeys::kFollowChords), 0) << "the stored 1 was set back";
    f.HoldG();
    f.Frames(0.5);
    auto& follow = *f.scene.FindByPath("/Follow")->GetComponent<ChordFollowScript>();
    EXPECT_FALSE(follow.Current().has_value());
    EXPECT_EQ(f.followedTries, 0);
}

}  // namespace
}  // namespace clavis::test
