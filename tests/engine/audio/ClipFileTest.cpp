#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "AudioTestSupport.h"
#include "tests/support/Environment.h"
#include "tests/support/TempDir.h"
#include "engine/audio/bank/SoundFontLocator.h"
#include "engine/audio/files/ClipLoader.h"
#include "engine/audio/files/MidiLoopRenderer.h"
#include "engine/audio/files/SoundFileReader.h"
#include "engine/audio/scene/ClipLibrary.h"
#include "engine/audio/Voice.h"
#include "engine/core/FrameTaskRunner.h"

namespace clavis::audio::test {
namespace {

namespace fs = std::filesystem;

// An assets folder with its sounds/ folder.
struct TempAssets {
    TempAssets() { fs::create_directories(dir / "sounds"); }
    clavis::test::TempDir temp;
    // Refers into temp, so temp has to be declared first: members are initialised in order, and
    // the constructor body already uses dir.
    const fs::path& dir = temp.path;
};

// A sine in a sound file of the given libsndfile format.
void WriteSine(const fs::path& path, int format, int rate, int channels, double hz, double seconds) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // A fatal assertion leaves only this helper, not the test that called it; the test then goes
    // on without the file.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> frames(size_t(seconds * rate) * channels);
    for (size_t i = 0; i < frames.size() / channels; ++i)
        for (int c = 0; c < channels; ++c) frames[i * channels + c] = float(0.5 * std::sin(2 * M_PI * hz * double(i) / rate));
    // The count is in frames, not in single values, hence the division by the channels.
    sf_writef_float(file, frames.data(), sf_count_t(frames.size() / channels));
    // Closing completes the file, so it must happen before a test reads it.
    sf_close(file);
}

std::vector<float> Left(const ClipData& data) {
    std::vector<float> x(data.Frames());
    // Stepping by the channel count takes the first channel, which for a mono clip is every
    // sample.
    for (size_t i = 0; i < x.size(); ++i) x[i] = data.samples[i * data.channels] / 32768.0f;
    return x;
}

TEST(ClipFiles, WavFlacAndOggAreReadAtTheDeviceRateWithTheirPitch) {
    struct Case { const char* name; int format; int rate; int channels; };
    // Between them the cases cover one file already at the target rate and three that must be
    // resampled, mono and stereo, integer, float and lossy data.
    const Case cases[] = {
        {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2},
        {"b.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1},
        {"c.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 22050, 2},
        {"d.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2},
    };
    TempAssets assets;
    for (const Case& c : cases) {
        WriteSine(assets.dir / "sounds" / c.name, c.format, c.rate, c.channels, 440.0, 1.0);
        auto data = ReadSoundFile((assets.dir / "sounds" / c.name).string(), 48000, c.name);
        ASSERT_TRUE(data.Ok()) << c.name << ": " << data.Message();
        EXPECT_EQ((*data)->sampleRate, 48000) << c.name;
        EXPECT_EQ((*data)->channels, c.channels) << c.name;
        // Each file lasts 1 s, so 22050 or 44100 frames must turn into about 48000. The tolerance
        // is 1 ms, as a resampler or codec may add or lose a few frames.
        EXPECT_NEAR(double((*data)->Frames()), 48000.0, 48.0) << c.name;
        auto x = Left(**data);
        // A tenth of a second is cut from both ends to keep the edges, where a resampler or codec
        // may ring, out of the measurement.
        EXPECT_NEAR(PeakFrequency(std::vector<float>(x.begin() + 4800, x.end() - 4800), 48000), 440.0, 0.5) << c.name;
        EXPECT_NEAR(Rms(x, 4800, x.size() - 4800), 0.5 / std::sqrt(2.0), 0.02) << c.name << ": resampling keeps the level";
    }
}

TEST(ClipFiles, AMissingOrDamagedFileIsOneErrorThatNamesIt) {
    TempAssets assets;
    std::ofstream(assets.dir / "sounds" / "broken.wav") << "RIFF\x10\x00\x00\x00WAVEjunkjunkjunk";
    std::ofstream(assets.dir / "sounds" / "empty.flac");
    for (const char* name : {"broken.wav", "empty.flac", "absent.ogg"}) {
        const std::string path = (assets.dir / "sounds" / name).string();
        auto data = ReadSoundFile(path, 48000, name);
        ASSERT_FALSE(data.Ok()) << name;
        EXPECT_NE(data.Message().find(path), std::string::npos) << data.Message();
    }

    ClipFileOptions files;
    files.assetsDir = assets.dir;
    ClipLibrary library(nullptr, true, files);
    auto missing = library.Lookup("sounds/absent.ogg");
    ASSERT_FALSE(missing.Ok());
    EXPECT_NE(missing.Message().find("absent.ogg"), std::string::npos) << missing.Message();
    auto outside = library.Lookup("../outside.wav");
    ASSERT_FALSE(outside.Ok()) << "names may not leave the assets folder";
    auto broken = library.Lookup("sounds/broken.wav");
    ASSERT_TRUE(broken.Ok()) << "an existing file is a clip; it is read later, on a worker";
    library.BeforePlay(**broken);
    EXPECT_FALSE((*broken)->IsReady()) << "and stays silent when damaged";
    EXPECT_FALSE((*broken)->CanBeRendered()) << "for good: a source repeating it does not wait for it";
}

TEST(ClipFiles, SoundHeldAs16BitPlaysWithin90DecibelsOfItsFloatOriginal) {
    // A loud piano-like tone (partials decaying at their own rates) as 32-bit float.
    constexpr int kRate = 48000;
    std::vector<float> original(kRate);
    for (size_t i = 0; i < original.size(); ++i) {
        const double t = double(i) / kRate;
        original[i] = float(0.97 * (0.6 * std::exp(-2 * t) * std::sin(2 * M_PI * 261.6 * t) +
                                     0.3 * std::exp(-5 * t) * std::sin(2 * M_PI * 523.3 * t + 1) +
                                     0.1 * std::exp(-9 * t) * std::sin(2 * M_PI * 1569.8 * t + 2)));
    }
    TempAssets assets;
    const fs::path path = assets.dir / "sounds" / "float.wav";
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    sf_writef_float(file, original.data(), sf_count_t(original.size()));
    sf_close(file);

    auto data = ReadSoundFile(path.string(), kRate, "float");
    ASSERT_TRUE(data.Ok()) << data.Message();
    Voice voice;
    voice.Start(data->get(), 1.0f, false);
    std::vector<float> left(original.size(), 0.0f), right(original.size(), 0.0f);
    voice.Render(left.data(), right.data(), static_cast<int>(left.size()), 1.0);
    double worst = 0;
    for (size_t i = 0; i < original.size(); ++i) worst = std::max(worst, double(std::fabs(left[i] - original[i])));
    EXPECT_LT(20 * std::log10(worst), -90.0) << "the largest difference, in dBFS";
}

// On worker threads, or (a page) decoded from the waiting thread's own steps.
TEST(ClipFiles, AFileClipPlaysThroughASource) {
    for (const bool threads : {true, false}) {
        SCOPED_TRACE(threads ? "threads" : "no threads");
        TempAssets assets;
        WriteSine(assets.dir / "sounds" / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 330.0, 0.5);
        FrameTaskRunner frames;
        ClipFileOptions files;
        files.assetsDir = assets.dir;
        if (!threads) files.tasks = &frames;
        ClipLibrary library(nullptr, true, files);
        auto clip = library.Lookup("sounds/tone.wav");
        ASSERT_TRUE(clip.Ok()) << clip.Message();
        EXPECT_EQ(library.Lookup("sounds/tone.wav")->get(), clip->get()) << "one clip per file";
        library.BeforePlay(**clip);
        ASSERT_TRUE((*clip)->IsReady());
        OfflineRig rig;
        SourceId id = rig.engine.CreateSource();
        rig.engine.SetClip(id, *clip);
        rig.engine.Play(id);
        rig.Render(0.4);
        EXPECT_NEAR(PeakFrequency(std::vector<float>(rig.left.begin() + 2400, rig.left.end()), 48000), 330.0, 0.5);
    }
}

// A one-track MIDI file: middle C on a piano for one beat at 120 BPM, ending at 1 beat.
void WriteMidi(const fs::path& path, unsigned char program = 0) {
    const unsigned char smf[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,  // format 0, 96 ticks a beat
                                 'M', 'T', 'r', 'k', 0, 0, 0, 20,
                                 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,            // 500000 us a beat
                                 0x00, 0xC0, program, 0x00, 0x90, 60, 100,            // piano (by default), note on
                                 0x60, 0x80, 60, 0,                                    // a beat later, note off
                                 0x00, 0xFF, 0x2F, 0x00};
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(smf), sizeof smf);
}

// Assets with one clip set (clipsets/set.json, given as JSON) whose MIDI clips may
// all play m/a.mid.
void WriteMidiClipSet(const TempAssets& assets, const std::string& setJson) {
    fs::create_directories(assets.dir / "clipsets");
    fs::create_directories(assets.dir / "m");
    WriteMidi(assets.dir / "m" / "a.mid");
    std::ofstream(assets.dir / "clipsets" / "set.json") << setJson;
}

TEST(ClipSets, ABadSetIsRefusedWholeWithItsReason) {
    struct Case { const char* what; std::string json; const char* reason; };
    const Case cases[] = {
        {"not JSON", "{tempo", "not a JSON object"},
        {"tempo as text", R"({"tempo": "fast", "clips": []})", "tempo"},
        {"no clips", R"({"tempo": 100})", "clips"},
        {"a clip without beats", R"({"tempo": 100, "clips": [{"name": "L/1", "midi": "m/a.mid"}]})", "beats"},
        {"a missing MIDI file", R"({"tempo": 100, "clips": [{"name": "L/1", "midi": "m/none.mid", "beats": 2}]})", "none.mid"},
        {"a path out of the assets", R"({"tempo": 100, "clips": [{"name": "L/1", "midi": "../a.mid", "beats": 2}]})", "inside the assets"},
        {"a name twice", R"({"tempo": 100, "clips": [{"name": "L/1", "midi": "m/a.mid", "beats": 2},
                                                    {"name": "L/1", "midi": "m/a.mid", "beats": 2}]})", "twice"},
    };
    for (const Case& c : cases) {
        TempAssets assets;
        WriteMidiClipSet(assets, c.json);
        ClipFileOptions files;
        files.assetsDir = assets.dir;
        testing::internal::CaptureStderr();
        ClipLibrary library(nullptr, true, files);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(library.ClipSetClips().empty()) << c.what;
        EXPECT_NE(log.find("set.json"), std::string::npos) << c.what << ": " << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << c.what << ": " << log;
    }
}

TEST(ClipSets, AMidiClipRendersToExactlyItsBeats) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    if (!SoundFontLocator().Find("fluid").Ok()) CLAVIS_SKIP_OR_FAIL("fluid-soundfont-gm not installed");
    TempAssets assets;
    // 3 beats at 120 BPM: 1.5 s, though the note and its release ring on past 0.5 s.
    WriteMidiClipSet(assets, R"({"tempo": 120, "levelDb": -20, "clips": [{"name": "L/1", "midi": "m/a.mid", "beats": 3}]})");
    ClipFileOptions files;
    files.assetsDir = assets.dir;
    ClipLibrary library(nullptr, true, files);
    auto clip = library.Lookup("L/1");
    ASSERT_TRUE(clip.Ok()) << clip.Message();
    library.BeforePlay(**clip);
    ASSERT_TRUE((*clip)->IsReady());
    EXPECT_EQ((*clip)->Data()->Frames(), 72000u);
    auto x = Left(*(*clip)->Data());
    std::vector<float> both((*clip)->Data()->samples.size());
    for (size_t i = 0; i < both.size(); ++i) both[i] = (*clip)->Data()->samples[i] / 32768.0f;
    const double level = 20 * std::log10(Rms(both));
    // Brought to its level (both channels), or as near as its peaks allow (-0.2 dB full scale).
    EXPECT_TRUE(std::abs(level + 20.0) < 0.1 || std::abs(MaxAbs(both) - 0.98) < 0.01) << level << " dB, peak " << MaxAbs(both);
    EXPECT_LT(level, -19.9);
    EXPECT_NEAR(PeakFrequency(std::vector<float>(x.begin() + 2400, x.begin() + 19200), 48000), 261.6, 2.6) << "middle C";
}

// A loop worker keeps its font, and the presets of its last loop, from one loop to
// the next, and lets them go once it runs out of loops. A loop comes out the same
// whatever the thread rendered before it: another loop with other presets (which
// the thread then kept instead), or nothing since it let its font go.
TEST(ClipSets, ALoopRendersTheSameWhateverItsThreadRenderedBefore) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    Result<std::string> font = SoundFontLocator().Find("fluid");
    if (!font.Ok()) CLAVIS_SKIP_OR_FAIL("fluid-soundfont-gm not installed");
    TempAssets assets;
    WriteMidi(assets.dir / "a.mid");
    WriteMidi(assets.dir / "violin.mid", 40);
    const MidiLoopSpec spec{"L/1", (assets.dir / "a.mid").string(), *font, 1.0, -20.0, nullptr, 0.0};
    const MidiLoopSpec other{"L/2", (assets.dir / "violin.mid").string(), *font, 1.0, -20.0, nullptr, 0.0};
    std::mutex lock;
    auto first = RenderMidiLoop(spec, 48000, &lock);
    ASSERT_TRUE(first.Ok()) << first.Message();
    auto violin = RenderMidiLoop(other, 48000, &lock);
    ASSERT_TRUE(violin.Ok()) << violin.Message();
    EXPECT_FALSE((*violin)->samples == (*first)->samples) << "another preset";
    auto afterOther = RenderMidiLoop(spec, 48000, &lock);
    ASSERT_TRUE(afterOther.Ok()) << afterOther.Message();
    EXPECT_TRUE((*first)->samples == (*afterOther)->samples) << "after another loop";
    ReleaseMidiLoopFont(&lock);
    ReleaseMidiLoopFont(&lock);  // with nothing loaded, nothing to do
    auto again = RenderMidiLoop(spec, 48000, &lock);
    ASSERT_TRUE(again.Ok()) << again.Message();
    EXPECT_TRUE((*first)->samples == (*again)->samples) << "after the font was let go";
}

// A worker runs out of work once after its jobs, and once more each time it is
// asked to (what it kept was wanted longer, and no longer is); else it just waits.
TEST(ClipLoader, AnIdleWorkerLetsGoAfterItsJobsAndAgainWhenAsked) {
    std::atomic<int> idle{0};
    ClipLoader loader(1, nullptr, [&] { ++idle; });
    auto until = [&](int n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (idle.load() < n && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return idle.load();
    };
    auto clip = std::make_shared<Clip>("c");
    loader.Add(clip, [] { return Result<std::shared_ptr<ClipData>>(ConstantData(0.5, 0.1)); });
    loader.Start();
    ASSERT_TRUE(loader.WaitFor(*clip, std::chrono::seconds(10)).Ok());
    EXPECT_EQ(until(1), 1);
    loader.RunIdleAgain();
    EXPECT_EQ(until(2), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(idle.load(), 2) << "nothing more to let go";
}

// Loops rendered when chosen: nothing renders ahead; each chosen loop renders and
// starts, and only the loops asked for last keep their PCM within the budget. One let
// go while a source still plays it sounds on, and when chosen again it renders the same.
TEST(ClipSets, LoopsRenderedWhenChosenKeepOnlyTheLastChosenWithinTheirBudget) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    if (!SoundFontLocator().Find("fluid").Ok()) CLAVIS_SKIP_OR_FAIL("fluid-soundfont-gm not installed");
    TempAssets assets;
    // Three loops of 2 beats at 120 BPM: 1 s, 192,000 bytes each.
    WriteMidiClipSet(assets, R"({"tempo": 120, "clips": [
        {"name": "L/1", "midi": "m/a.mid", "beats": 2}, {"name": "L/2", "midi": "m/a.mid", "beats": 2},
        {"name": "L/3", "midi": "m/a.mid", "beats": 2}]})");
    OfflineRig rig;
    ClipFileOptions files;
    files.assetsDir = assets.dir;
    files.retirer = &rig.engine;
    files.renderLoopsAhead = false;
    files.loopBudgetBytes = 2 * 192000;
    ClipLibrary library(nullptr, false, files);
    auto loop = [&](const char* name) { return *library.Lookup(name); };
    auto pollUntil = [&](auto done) {
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30); !done() && std::chrono::steady_clock::now() < until;) {
            library.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    // Well past the time the workers start: still nothing rendered.
    for (int i = 0; i < 100; ++i) {
        library.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(library.ClipSetBytes(), 0u) << "no loop renders before it is chosen";

    SourceId sources[3];
    auto choose = [&](int index) {
        sources[index] = rig.engine.CreateSource();
        rig.engine.SetLoop(sources[index], true);
        rig.engine.SetClip(sources[index], loop(("L/" + std::to_string(index + 1)).c_str()));
        rig.engine.Play(sources[index]);
        pollUntil([&] { return loop(("L/" + std::to_string(index + 1)).c_str())->IsReady(); });
    };
    choose(0);
    ASSERT_TRUE(loop("L/1")->IsReady());
    const std::vector<int16_t> first = loop("L/1")->Data()->samples;
    const size_t start = rig.Render(0.2);
    EXPECT_GT(MaxAbs(rig.left, start), 0.01) << "the chosen loop plays once in";
    EXPECT_FALSE(loop("L/2")->IsReady());

    choose(1);
    choose(2);
    library.Poll();
    EXPECT_FALSE(loop("L/1")->IsReady()) << "asked for longest ago: over the budget";
    EXPECT_TRUE(loop("L/2")->IsReady() && loop("L/3")->IsReady());
    EXPECT_LE(library.ClipSetBytes(), files.loopBudgetBytes);
    // The first source still plays the PCM it started with.
    rig.engine.Stop(sources[1]);
    rig.engine.Stop(sources[2]);
    rig.Render(0.1);
    const size_t after = rig.Render(1.0);
    EXPECT_GT(MaxAbs(rig.left, after), 0.01) << "a loop let go sounds on";

    rig.engine.SetClip(sources[0], loop("L/1"));
    rig.engine.Play(sources[0]);
    pollUntil([&] { return loop("L/1")->IsReady(); });
    library.Poll();
    ASSERT_TRUE(loop("L/1")->IsReady()) << "chosen again, it renders again";
    EXPECT_TRUE(loop("L/1")->Data()->samples == first);
    EXPECT_FALSE(loop("L/2")->IsReady());
    EXPECT_TRUE(loop("L/3")->IsReady());
}

// Headless runs wait for a chosen loop's render, though nothing had queued it yet.
TEST(ClipSets, AHeadlessRunWaitsForALoopRenderedWhenChosen) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    if (!SoundFontLocator().Find("fluid").Ok()) CLAVIS_SKIP_OR_FAIL("fluid-soundfont-gm not installed");
    TempAssets assets;
    WriteMidiClipSet(assets, R"({"tempo": 120, "clips": [{"name": "L/1", "midi": "m/a.mid", "beats": 2}]})");
    ClipFileOptions files;
    files.assetsDir = assets.dir;
    files.renderLoopsAhead = false;
    ClipLibrary library(nullptr, true, files);
    auto clip = library.Lookup("L/1");
    ASSERT_TRUE(clip.Ok()) << clip.Message();
    library.BeforePlay(**clip);
    EXPECT_TRUE((*clip)->IsReady());
}

// A platform that cannot render loops reads them, rendered ahead of time, through a
// reader (a page fetches them): each once, when a source first needs it, and with no
// SoundFont at hand. This reader answers when the test says.
class AnswerLaterReader final : public PackReader {
public:
    struct Asked {
        std::vector<File> files;
        int sampleRate;
        Done done;
    };
    void Read(std::vector<File> files, int sampleRate, Done done) override {
        asked.push_back({std::move(files), sampleRate, std::move(done)});
    }
    std::vector<Asked> asked;
};

TEST(ClipSets, LoopsRenderedAheadAreReadOnceWhenNeeded) {
    TempAssets assets;
    WriteMidiClipSet(assets, R"({"tempo": 100, "clips": [
        {"name": "Loops/One", "midi": "m/a.mid", "beats": 4}, {"name": "Loops/Two", "midi": "m/a.mid", "beats": 4}]})");
    auto reader = std::make_shared<AnswerLaterReader>();
    ClipFileOptions files;
    files.assetsDir = assets.dir;
    files.soundFonts["fluid"] = (assets.dir / "no-such-font.sf2").string();
    files.sampleRate = 44100;
    files.loopReader = reader;
    testing::internal::CaptureStderr();
    ClipLibrary library(nullptr, false, files);
    auto one = library.Find("Loops/One"), two = library.Find("Loops/Two");
    ASSERT_TRUE(one && two);
    EXPECT_TRUE(one->CanBeRendered()) << "a source repeating it waits for it";
    EXPECT_EQ(library.ClipSetClips().size(), 2u);
    EXPECT_TRUE(reader->asked.empty()) << "nothing is read before it is needed";

    two->RequestData(Clip::Need::Soon);
    library.Poll();
    EXPECT_TRUE(reader->asked.empty()) << "a loop only given to a source waits while the instruments load";
    one->RequestData(Clip::Need::Now);
    one->RequestData(Clip::Need::Now);
    ASSERT_EQ(reader->asked.size(), 1u) << "a loop about to play is read at once, once";
    // With no instruments, the loops wait 300 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    library.Poll();
    ASSERT_EQ(reader->asked.size(), 2u) << "then the waiting one is read";
    EXPECT_EQ(reader->asked[0].files.size(), 1u);
    EXPECT_EQ(reader->asked[0].files[0].path, "Loops/One.opus");
    EXPECT_EQ(reader->asked[0].files[0].clipName, "Loops/One");
    EXPECT_EQ(reader->asked[0].sampleRate, 44100) << "at the device's rate";

    auto pcm = std::make_shared<ClipData>();
    pcm->name = "Loops/One";
    pcm->sampleRate = 44100;
    pcm->channels = 2;
    pcm->samples.assign(2 * 1000, 100);
    reader->asked[0].done({pcm});
    EXPECT_EQ(one->Data().get(), pcm.get()) << "the answer is the loop's PCM";
    reader->asked[1].done({PackReader::Note::Error("its file Loops/Two.opus is missing")});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(two->IsReady());
    EXPECT_NE(log.find("Loops/Two cannot play: its file Loops/Two.opus is missing"), std::string::npos) << log;
    EXPECT_EQ(log.find("SoundFont"), std::string::npos) << "no SoundFont is looked for: " << log;
    two->RequestData(Clip::Need::Now);
    EXPECT_EQ(reader->asked.size(), 2u) << "a file that could not be had is not asked for again";
    one->RequestData(Clip::Need::Now);
    EXPECT_EQ(reader->asked.size(), 2u) << "nor one whose PCM is here";
    one->SetData(nullptr);  // let go of to stay within the loops' budget
    one->RequestData(Clip::Need::Now);
    EXPECT_EQ(reader->asked.size(), 3u) << "a loop whose PCM was let go of is read again";
}

// The queue between the threads is full while the device is stalled: the changes
// wait in order, and the clip they replace stays alive until they really applied.
TEST(CommandBacklog, AClipReplacedWhileTheQueueIsFullLivesUntilTheAudioThreadSawTheChange) {
    AudioEngineConfig config;
    config.commandCapacity = 64;
    config.limiter = false;  // the samples as the voice plays them, without the look-ahead
    AudioEngine engine(config);
    // Tells the engine that a device thread renders, though the test itself makes the Render calls
    // and so decides when blocks run.
    engine.AttachDevice(48000, RenderThread::Device);
    // Room for 256 frames of interleaved stereo.
    std::vector<float> buffer(512);
    SourceId id = engine.CreateSource();
    auto first = MakeClip(ConstantData(0.5, 1.0), "first");
    // The watchers do not keep anything alive. Once first is moved into SetClip the test holds no
    // strong reference, so they expire exactly when the last other owner lets go.
    std::weak_ptr<Clip> watch = first;
    std::weak_ptr<const ClipData> watchData = first->Data();
    // The source loops so that the second clip takes over at once, without another Play.
    engine.SetLoop(id, true);
    engine.SetClip(id, std::move(first));
    engine.Play(id);
    engine.Render(buffer.data(), 256);
    EXPECT_NEAR(buffer[0], 0.5f, 1e-3f);

    // 200 commands against a capacity of 64, with no Render in between to take any out, so some
    // have to wait outside the queue.
    for (int i = 0; i < 200; ++i) engine.SetVolume(id, 1.0f);  // the device stalls; the queue fills
    EXPECT_GT(engine.WaitingCommands(), 0u);
    // This change lines up behind the waiting volume commands, so the audio side cannot have seen
    // it when garbage is collected next.
    engine.SetClip(id, MakeClip(ConstantData(0.25, 1.0), "second"));
    engine.CollectGarbage();
    EXPECT_FALSE(watch.expired()) << "the audio thread still names the first clip";
    EXPECT_FALSE(watchData.expired());

    // Render and CollectGarbage alternate because both are needed: a block makes room and applies
    // commands, and the call after it can then pass on waiting ones and free what is no longer
    // used.
    for (int block = 0; block < 8; ++block) {  // the device comes back
        engine.Render(buffer.data(), 256);
        engine.CollectGarbage();
    }
    EXPECT_EQ(engine.WaitingCommands(), 0u);
    // Index 400 is the left sample of frame 200 in the last block, where the second clip has long
    // taken over from the first.
    EXPECT_NEAR(buffer[2 * 200], 0.25f, 1e-3f) << "the change was not lost";
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(watchData.expired());
    engine.DetachDevice();
}

}  // namespace
}  // namespace clavis::audio::test
