#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "AudioTestSupport.h"
#include "engine/audio/files/SoundFileReader.h"
#include "engine/audio/scene/ClipLibrary.h"

namespace clavis::audio::test {
namespace {

namespace fs = std::filesystem;

struct TempAssets {
    TempAssets() : dir(fs::temp_directory_path() / ("clavis-clips-" + std::to_string(::getpid()) + "-" + std::to_string(counter++))) {
        fs::create_directories(dir / "sounds");
    }
    ~TempAssets() { fs::remove_all(dir); }
    fs::path dir;
    static inline int counter = 0;
};

// A sine in a sound file of the given libsndfile format.
void WriteSine(const fs::path& path, int format, int rate, int channels, double hz, double seconds) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> frames(size_t(seconds * rate) * channels);
    for (size_t i = 0; i < frames.size() / channels; ++i)
        for (int c = 0; c < channels; ++c) frames[i * channels + c] = float(0.5 * std::sin(2 * M_PI * hz * double(i) / rate));
    sf_writef_float(file, frames.data(), sf_count_t(frames.size() / channels));
    sf_close(file);
}

std::vector<float> Left(const ClipData& data) {
    std::vector<float> x(data.Frames());
    for (size_t i = 0; i < x.size(); ++i) x[i] = data.samples[i * data.channels] / 32768.0f;
    return x;
}

TEST(ClipFiles, WavFlacAndOggAreReadAtTheDeviceRateWithTheirPitch) {
    struct Case { const char* name; int format; int rate; int channels; };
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
        EXPECT_NEAR(double((*data)->Frames()), 48000.0, 48.0) << c.name;
        auto x = Left(**data);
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
}

TEST(ClipFiles, AFileClipPlaysThroughASource) {
    TempAssets assets;
    WriteSine(assets.dir / "sounds" / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 330.0, 0.5);
    ClipFileOptions files;
    files.assetsDir = assets.dir;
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

// The queue between the threads is full while the device is stalled: the changes
// wait in order, and the clip they replace stays alive until they really applied.
TEST(CommandBacklog, AClipReplacedWhileTheQueueIsFullLivesUntilTheAudioThreadSawTheChange) {
    AudioEngineConfig config;
    config.commandCapacity = 64;
    config.limiter = false;  // the samples as the voice plays them, without the look-ahead
    AudioEngine engine(config);
    engine.AttachDevice(48000, RenderThread::Device);
    std::vector<float> buffer(512);
    SourceId id = engine.CreateSource();
    auto first = MakeClip(ConstantData(0.5, 1.0), "first");
    std::weak_ptr<Clip> watch = first;
    std::weak_ptr<const ClipData> watchData = first->Data();
    engine.SetLoop(id, true);
    engine.SetClip(id, std::move(first));
    engine.Play(id);
    engine.Render(buffer.data(), 256);
    EXPECT_NEAR(buffer[0], 0.5f, 1e-3f);

    for (int i = 0; i < 200; ++i) engine.SetVolume(id, 1.0f);  // the device stalls; the queue fills
    EXPECT_GT(engine.WaitingCommands(), 0u);
    engine.SetClip(id, MakeClip(ConstantData(0.25, 1.0), "second"));
    engine.CollectGarbage();
    EXPECT_FALSE(watch.expired()) << "the audio thread still names the first clip";
    EXPECT_FALSE(watchData.expired());

    for (int block = 0; block < 8; ++block) {  // the device comes back
        engine.Render(buffer.data(), 256);
        engine.CollectGarbage();
    }
    EXPECT_EQ(engine.WaitingCommands(), 0u);
    EXPECT_NEAR(buffer[2 * 200], 0.25f, 1e-3f) << "the change was not lost";
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(watchData.expired());
    engine.DetachDevice();
}

}  // namespace
}  // namespace clavis::audio::test
