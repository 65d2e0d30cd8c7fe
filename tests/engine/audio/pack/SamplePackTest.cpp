/*
 * Writes small sample packs of known tones, damages or alters them on disk, and checks what
 * SamplePack hands back, clip by clip. ToyPack makes the files and the manifest and keeps the
 * tones as the reference; its Open collects the pack, the instruments reported broken and any
 * error. Two readers with hand-driven answers replace the file reader, so that a test decides when
 * starts and whole notes arrive. The last tests take real renders through a pack and back, first
 * in memory and then through the packing tool and the running program.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/Clip.h"
#include "engine/audio/bank/InstrumentBank.h"
#include "engine/audio/pack/PackAudioFile.h"
#include "engine/audio/pack/PackManifest.h"
#include "engine/audio/pack/PackWriter.h"
#include "engine/audio/pack/SamplePack.h"
#include "tests/support/ClavisProcess.h"
#include "tests/support/Environment.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFile.h"

namespace clavis::test {
namespace {

using audio::ClipData;
using audio::SamplePack;
namespace fs = std::filesystem;

// The tests at the end that need real renders skip or fail when this font is not installed.
constexpr const char* kFluidFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// A made-up note: a decaying tone, stereo or mono, with a loop when asked.
ClipData Tone(int note, int channels, size_t frames, size_t loopStart = 0, size_t loopEnd = 0) {
    ClipData data;
    data.channels = channels;
    data.samples.resize(frames * channels);
    // Equal temperament around note 69 at 440 Hz: note 60 is nine semitones lower, 440 *
    // 2^(-9/12), about 261.6 Hz. Neighbouring keys thus differ in their samples, and a mixed-up
    // note shows.
    const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    // The tone falls to e^-3, about a twentieth of its start, by the last frame. Adding c to the
    // phase sets the second channel one radian ahead, so swapped or merged channels show as a
    // difference.
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            data.samples[f * channels + c] =
                static_cast<int16_t>(std::lround(12000.0 * std::exp(-3.0 * f / frames) * std::sin(2 * M_PI * hz * f / 48000.0 + c)));
    // Both are zero for a tone without a loop.
    data.loopStart = loopStart;
    data.loopEnd = loopEnd;
    return data;
}

// A pack of two instruments of three keys each, written as clavis-pack writes.
struct ToyPack {
    // Must stay declared before folder, whose initialiser uses it: members are initialised in the
    // order of their declaration.
    TempDir dir;
    fs::path folder = dir / "pack";
    audio::PackManifest manifest;
    std::map<std::string, ClipData> notes;  // "<instrument>/<note>"

    // Writes the note files first and the manifest last, taking the manifest's numbers from the
    // same data that went into the files. A test that wants a lying manifest changes it afterwards
    // and saves it again.
    explicit ToyPack(const std::string& encoding = "wav") {
        manifest.encoding = encoding;
        for (const char* name : {"Organ", "Harp"}) {
            fs::create_directories(folder / name);
            audio::PackInstrument instrument{name, name, {}, ""};
            for (int note : {60, 61, 62}) {
                // Between them the two instruments cover mono and stereo, looped and unlooped:
                // Organ has 4800 mono frames looping from 1000 to 3000, Harp 7200 stereo frames
                // with no loop.
                ClipData data = std::string(name) == "Organ" ? Tone(note, 1, 4800, 1000, 3000) : Tone(note, 2, 7200);
                const std::string file = std::string(name) + "/" + std::to_string(note) + audio::PackFileExtension(encoding);
                // EXPECT rather than ASSERT, because a fatal assertion returns from its function
                // and GoogleTest does not allow that in a constructor.
                EXPECT_TRUE(audio::WritePackAudioFile(folder / file, data, encoding).Ok());
                instrument.notes.push_back({note, file, data.Frames(), data.channels, data.loopStart, data.loopEnd});
                notes[std::string(name) + "/" + std::to_string(note)] = data;
            }
            manifest.instruments.push_back(instrument);
        }
        EXPECT_TRUE(manifest.Save(folder).Ok());
    }

    struct Opened {
        // Null when the pack could not be opened; error then holds the reason.
        std::unique_ptr<SamplePack> pack;
        std::vector<std::pair<std::string, std::string>> broken;  // instrument, problem
        std::string error;
    };
    // Reads the folder anew at each call, so damage done to the files or to the saved manifest
    // beforehand is seen. A change to the manifest member alone is not.
    Opened Open() const {
        Opened opened;
        SamplePack::Options options;
        auto* broken = &opened.broken;
        options.onBroken = [broken](const std::string& instrument, const std::string& problem) { broken->emplace_back(instrument, problem); };
        auto pack = SamplePack::Open(folder, options);
        if (pack) opened.pack = std::move(*pack);
        else opened.error = pack.Message();
        return opened;
    }
};

// The samples are compared inside EXPECT_TRUE so that a mismatch prints one line instead of
// thousands of numbers. Comparing the vectors also catches a different length.
void ExpectSameNote(const ClipData& played, const ClipData& rendered, const std::string& name) {
    EXPECT_EQ(played.channels, rendered.channels) << name;
    EXPECT_EQ(played.loopStart, rendered.loopStart) << name;
    EXPECT_EQ(played.loopEnd, rendered.loopEnd) << name;
    EXPECT_TRUE(played.samples == rendered.samples) << name << ": the samples differ";
}

// How far a lossy note is from the original: the error's RMS against the note's, in dB.
double ErrorDb(const ClipData& played, const ClipData& rendered) {
    double error = 0, signal = 0;
    // Compares the common part only; a difference in length does not count here, so callers check
    // the frames themselves.
    const size_t n = std::min(played.samples.size(), rendered.samples.size());
    for (size_t i = 0; i < n; ++i) {
        const double d = double(played.samples[i]) - rendered.samples[i];
        error += d * d;
        signal += double(rendered.samples[i]) * rendered.samples[i];
    }
    // The small terms keep the division and the logarithm finite for silence or a perfect copy. An
    // error with a tenth of the note's RMS has a hundredth of its energy, which gives -20 dB.
    return 10.0 * std::log10((error + 1e-9) / (signal + 1e-9));
}

TEST(SamplePack, LosslessPacksGiveBackEveryNoteExactlyWithItsLoop) {
    for (const char* encoding : {"wav", "flac"}) {
        ToyPack toy(encoding);
        auto opened = toy.Open();
        ASSERT_TRUE(opened.pack) << opened.error;
        // The first instrument is the one the manifest lists first, in the order ToyPack adds
        // them.
        EXPECT_EQ(opened.pack->FirstInstrument(), "Organ");
        for (const char* instrument : {"Organ", "Harp"}) {
            ASSERT_TRUE(opened.pack->WaitUntilReady(instrument, std::chrono::seconds(5)).Ok()) << encoding;
            for (int note : {60, 61, 62}) {
                const std::string name = std::string(instrument) + "/" + std::to_string(note);
                auto clip = opened.pack->GetClip(instrument, note);
                ASSERT_TRUE(clip && clip->Data()) << name;
                EXPECT_EQ(clip->Name(), name);
                ExpectSameNote(*clip->Data(), toy.notes[name], std::string(encoding) + " " + name);
            }
        }
        EXPECT_TRUE(opened.broken.empty());
    }
}

TEST(SamplePack, OpusNotesComeBackWithinTheCodecsError) {
    ToyPack toy("opus");
    auto opened = toy.Open();
    ASSERT_TRUE(opened.pack) << opened.error;
    ASSERT_TRUE(opened.pack->WaitUntilReady("Harp", std::chrono::seconds(5)).Ok());
    for (int note : {60, 61, 62}) {
        const ClipData& played = *opened.pack->GetClip("Harp", note)->Data();
        const ClipData& rendered = toy.notes["Harp/" + std::to_string(note)];
        // Opus codes sound in packets of fixed lengths, so a decoded stream can run past the
        // note's end. The pack must give back exactly the 7200 frames rendered.
        EXPECT_EQ(played.Frames(), rendered.Frames()) << "cut to the rendered length";
        EXPECT_LT(ErrorDb(played, rendered), -20.0) << note;
    }
}

// Each damage leaves the other instrument playing, and names the one it hits.
TEST(SamplePack, ADamagedInstrumentIsSilentAndNamedWhileTheOthersPlay) {
    struct Case {
        const char* what;
        std::function<void(ToyPack&)> damage;
        const char* problem;  // part of the reason given
    };
    // All the damage is done to Harp, the second instrument, so Organ can show that the rest still
    // plays. The halved WAV keeps its header and can be read, which is why its error is about the
    // number of frames and not about an unreadable file.
    const Case cases[] = {
        {"a missing file", [](ToyPack& toy) { fs::remove(toy.folder / "Harp/61.wav"); }, "Harp/61.wav is missing"},
        {"a truncated file",
         [](ToyPack& toy) { fs::resize_file(toy.folder / "Harp/62.wav", fs::file_size(toy.folder / "Harp/62.wav") / 2); },
         "the manifest says 7200"},
        {"a file that is not sound", [](ToyPack& toy) { std::ofstream(toy.folder / "Harp/60.wav") << "not a sound"; }, "cannot be read"},
        {"a manifest that lies about the frames",
         [](ToyPack& toy) {
             // Index 1 is Harp and its note 0 is key 60. The file keeps its 7200 frames; the
             // manifest has to be saved again because Open reads it from disk.
             toy.manifest.instruments[1].notes[0].frames = 9000;
             ASSERT_TRUE(toy.manifest.Save(toy.folder).Ok());
         },
         "holds 7200 frames, the manifest says 9000"},
        {"a manifest that lies about the channels",
         [](ToyPack& toy) {
             // Key 62's file stays stereo while the manifest now calls it mono.
             toy.manifest.instruments[1].notes[2].channels = 1;
             ASSERT_TRUE(toy.manifest.Save(toy.folder).Ok());
         },
         "not what the manifest says"},
        {"a malformed note entry",
         [](ToyPack& toy) {
             // Edited as JSON because PackNote entries in the manifest member always carry a
             // frames value; a missing field can be made only in the file itself.
             nlohmann::json json = nlohmann::json::parse(ReadFile(toy.folder / "manifest.json"));
             json["instruments"][1]["notes"][1].erase("frames");
             std::ofstream(toy.folder / "manifest.json") << json.dump();
         },
         "malformed"},
    };
    for (const Case& c : cases) {
        // A fresh pack for each case, so that one case's damage does not reach the next.
        ToyPack toy;
        c.damage(toy);
        auto opened = toy.Open();
        // Damage to one instrument, even a malformed entry in the manifest, must not stop the pack
        // from opening.
        ASSERT_TRUE(opened.pack) << c.what << ": " << opened.error;
        EXPECT_FALSE(opened.pack->WaitUntilReady("Harp", std::chrono::seconds(5)).Ok()) << c.what;
        EXPECT_FALSE(opened.pack->IsReady("Harp")) << c.what;
        ASSERT_EQ(opened.broken.size(), 1u) << c.what;
        EXPECT_EQ(opened.broken[0].first, "Harp") << c.what;
        EXPECT_NE(opened.broken[0].second.find(c.problem), std::string::npos) << c.what << ": " << opened.broken[0].second;
        for (int note : {60, 61, 62}) EXPECT_FALSE(opened.pack->GetClip("Harp", note)->Data()) << c.what << ": all or nothing";
        // Asked again, it is not reported again.
        opened.pack->Request("Harp");
        EXPECT_EQ(opened.broken.size(), 1u) << c.what;
        // Nothing here asks for Organ or waits for it: with the default options the pack has read
        // its first instrument by the time Open returns.
        ASSERT_TRUE(opened.pack->IsReady("Organ")) << c.what;
        ExpectSameNote(*opened.pack->GetClip("Organ", 61)->Data(), toy.notes["Organ/61"], c.what);
    }
}

TEST(SamplePack, AnInstrumentThePackLacksIsSilentOverThePacksKeys) {
    ToyPack toy;
    auto opened = toy.Open();
    ASSERT_TRUE(opened.pack) << opened.error;
    // An unknown instrument still gets a clip for each key the pack covers, here 60 to 62, so a
    // caller has something to play, though it stays silent.
    EXPECT_EQ(opened.pack->Clips("Flute").size(), 3u);
    EXPECT_FALSE(opened.pack->WaitUntilReady("Flute", std::chrono::seconds(1)).Ok());
    // Clips and the wait both name Flute, yet it is reported once.
    ASSERT_EQ(opened.broken.size(), 1u);
    EXPECT_EQ(opened.broken[0].first, "Flute");
    EXPECT_TRUE(opened.pack->IsReady("Organ"));
}

TEST(SamplePack, PacksThatCannotBeOpenedSayWhy) {
    struct Case {
        const char* what;
        std::function<void(ToyPack&)> damage;
        const char* message;
    };
    // These faults concern the manifest as a whole, so Open itself fails with a message, unlike
    // damage to one instrument, which goes to onBroken.
    const Case cases[] = {
        {"no manifest", [](ToyPack& toy) { fs::remove(toy.folder / "manifest.json"); }, "no sample pack at"},
        {"not a manifest", [](ToyPack& toy) { std::ofstream(toy.folder / "manifest.json") << "{\"format\": \"other\"}"; },
         "is not a sample pack's manifest"},
        {"another version",
         [](ToyPack& toy) {
             toy.manifest.version = 2;
             ASSERT_TRUE(toy.manifest.Save(toy.folder).Ok());
         },
         "is of version 2; this program reads version 1"},
    };
    for (const Case& c : cases) {
        ToyPack toy;
        c.damage(toy);
        auto opened = toy.Open();
        EXPECT_FALSE(opened.pack) << c.what;
        EXPECT_NE(opened.error.find(c.message), std::string::npos) << c.what << ": " << opened.error;
    }
}

TEST(SamplePack, AtAnotherRateTheNotesAreResampledWithTheirLoops) {
    ToyPack toy;
    SamplePack::Options options;
    options.sampleRate = 44100;
    auto pack = SamplePack::Open(toy.folder, options);
    ASSERT_TRUE(pack) << pack.Message();
    const ClipData& organ = *(*pack)->GetClip("Organ", 60)->Data();
    EXPECT_EQ(organ.sampleRate, 44100);
    // 4800 frames become 4410 at 44100 Hz. The loop points scale by the same factor, to 918.75 and
    // 2756.25, and the tolerances leave room for rounding.
    EXPECT_NEAR(double(organ.Frames()), 4800 * 44100.0 / 48000, 2);
    EXPECT_NEAR(double(organ.loopStart), 1000 * 44100.0 / 48000, 1);
    EXPECT_NEAR(double(organ.loopEnd), 3000 * 44100.0 / 48000, 1);
}

// A reader that answers when the test says (as a page's, which fetches and decodes),
// from the toy pack's notes, or with a file that could not be had.
class LateReader final : public audio::PackReader {
public:
    // Keeps a reference, so the pack's notes must outlive the reader.
    explicit LateReader(const ToyPack& toy) : toy_(toy) {}
    // Stores the request and returns without calling done, so an instrument stays in loading until
    // the test calls Answer.
    void Read(std::vector<File> files, int sampleRate, Done done) override {
        asked.push_back({std::move(files), std::move(done)});
        rate = sampleRate;
    }
    // Answers the oldest request; `failing` names a file that cannot be had. With
    // `atRate`, the notes come at that rate (a reader that resamples as it decodes).
    void Answer(const std::string& failing = "", int atRate = 0) {
        // Needs a pending request. The request is taken out of the list before done runs, so the
        // list is already up to date if done leads to another Read.
        auto [files, done] = std::move(asked.front());
        asked.erase(asked.begin());
        std::vector<Note> notes;
        for (const File& file : files) {
            // An error ends the answer, which is then shorter than the request: when Harp/61.wav
            // fails, key 60 comes whole, 61 as an error and 62 not at all.
            if (file.path == failing) {
                notes.push_back(Note::Error("its file " + file.path + " is missing"));
                break;
            }
            // A copy, so that cutting it below leaves the reference notes as they were.
            auto data = std::make_shared<ClipData>(toy_.notes.at(file.clipName));
            data->sampleRate = 48000;
            if (atRate) {
                // Imitates resampling by length and rate alone: 4800 frames are cut to 4410, and
                // the samples are not interpolated. The loop points are left at their 48000 Hz
                // values, so that moving them is the pack's work.
                const size_t frames = std::lround(data->Frames() * double(atRate) / 48000);
                data->samples.resize(frames * data->channels);
                data->sampleRate = atRate;
            }
            notes.emplace_back(std::move(data));
        }
        done(std::move(notes));
    }
    std::vector<std::pair<std::vector<File>, Done>> asked;
    int rate = 0;

private:
    const ToyPack& toy_;
};

TEST(SamplePack, ALaterReaderMakesAnInstrumentReadyOnlyOnceEveryNoteCameWhole) {
    ToyPack toy;
    auto reader = std::make_shared<LateReader>(toy);
    std::vector<std::pair<std::string, std::string>> broken;
    SamplePack::Options options;
    options.reader = reader;
    // Without this the pack would ask for its first instrument on opening, and the reader would
    // have a request before the test makes one.
    options.readFirst = false;
    options.sampleRate = 44100;
    options.onBroken = [&](const std::string& instrument, const std::string& problem) { broken.emplace_back(instrument, problem); };
    auto pack = SamplePack::Open(toy.folder, options);
    ASSERT_TRUE(pack) << pack.Message();
    EXPECT_TRUE(reader->asked.empty()) << "nothing is read before it is asked for";

    (*pack)->Request("Organ");
    (*pack)->Request("Organ");
    ASSERT_EQ(reader->asked.size(), 1u) << "asked once while it loads";
    EXPECT_EQ(reader->rate, 44100) << "the reader may resample to the program's rate";
    EXPECT_FALSE((*pack)->IsReady("Organ"));
    EXPECT_FALSE((*pack)->GetClip("Organ", 60)->IsReady());
    // No answer can arrive during this wait, so it has to end by its timeout and report failure.
    EXPECT_FALSE((*pack)->WaitUntilReady("Organ", std::chrono::milliseconds(10)).Ok()) << "still loading";

    // Resampled by the reader: the loop points follow, the manifest's frames are checked at that rate.
    reader->Answer("", 44100);
    // Ready straight after Answer, with no wait: the pack fills its clips inside the done
    // callback.
    ASSERT_TRUE((*pack)->IsReady("Organ"));
    const ClipData& organ = *(*pack)->GetClip("Organ", 60)->Data();
    EXPECT_EQ(organ.sampleRate, 44100);
    EXPECT_EQ(organ.Frames(), 4410u);
    // The manifest's 1000 and 3000 scale to 918.75 and 2756.25, rounded to the nearest frame.
    EXPECT_EQ(organ.loopStart, 919u);
    EXPECT_EQ(organ.loopEnd, 2756u);

    // A file that could not be had leaves the whole instrument silent, named once.
    (*pack)->Request("Harp");
    reader->Answer("Harp/61.wav");
    EXPECT_FALSE((*pack)->IsReady("Harp"));
    // Key 60 did arrive whole, before the error for 61. It must still stay silent, because an
    // instrument is published complete or not at all.
    EXPECT_FALSE((*pack)->GetClip("Harp", 60)->IsReady()) << "no note of a broken instrument plays";
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].first, "Harp");
    EXPECT_NE(broken[0].second.find("Harp/61.wav is missing"), std::string::npos) << broken[0].second;
    EXPECT_TRUE((*pack)->IsReady("Organ")) << "the other instrument plays on";
}

// A reader that gives each note's start first (as a page's, which decodes a file's
// first pages alone): the instrument plays from the starts, and each note moves on to
// its whole PCM when that comes; whole notes that cannot be had take the starts away.
class HeadsFirstReader final : public audio::PackReader {
public:
    explicit HeadsFirstReader(const ToyPack& toy) : toy_(toy) {}
    void Read(std::vector<File>, int, Done) override { ADD_FAILURE() << "a pack asks for heads where it can"; }
    // Holds one request at a time: a second call would replace the files and callbacks of the
    // first, so a test asks for one instrument and then answers it.
    void ReadWithHeads(std::vector<File> files, int, double seconds, Done heads, Done done) override {
        asked = std::move(files);
        headSeconds = seconds;
        heads_ = std::move(heads);
        done_ = std::move(done);
    }
    // The first `frames` of each note, of which `headFrames` are marked as the whole's.
    void AnswerHeads(size_t frames, size_t headFrames) {
        std::vector<Note> notes;
        for (const File& file : asked) {
            auto data = std::make_shared<ClipData>(toy_.notes.at(file.clipName));
            // The start keeps the note's loop points although they may lie past its end: Organ's
            // loop ends at 3000 while 1200 frames remain. The pack has to drop them, which the
            // test checks.
            data->samples.resize(frames * data->channels);
            data->headFrames = headFrames;
            notes.emplace_back(std::move(data));
        }
        heads_(std::move(notes));
    }
    void AnswerWhole(const std::string& failing = "") {
        std::vector<Note> notes;
        for (const File& file : asked) {
            // As with LateReader, the first file that cannot be had ends the answer with an error.
            if (file.path == failing) {
                notes.push_back(Note::Error("its file " + file.path + " is missing"));
                break;
            }
            notes.emplace_back(std::make_shared<ClipData>(toy_.notes.at(file.clipName)));
        }
        done_(std::move(notes));
    }
    std::vector<File> asked;
    double headSeconds = 0;

private:
    const ToyPack& toy_;
    // Set by ReadWithHeads, so an instrument must be requested before either answer is given.
    Done heads_, done_;
};

TEST(SamplePack, AnInstrumentPlaysFromItsNotesStartsUntilTheWholeNotesCome) {
    struct Case {
        const char* what;
        // The mark is what makes a start playable. With 0 the frames are not declared to match the
        // whole note, so the pack must wait for the whole notes instead.
        size_t headFrames;     // of the 1200 frames each start holds
        const char* failing;   // a whole file that cannot be had
        bool readyOnStarts;
        bool readyAtEnd;
    };
    const Case cases[] = {
        {"starts, then the whole notes", 1100, "", true, true},
        {"starts that are no heads", 0, "", false, true},
        {"starts, then a whole file missing", 1100, "Organ/61.wav", true, false},
    };
    for (const Case& c : cases) {
        ToyPack toy;
        auto reader = std::make_shared<HeadsFirstReader>(toy);
        int broken = 0;
        SamplePack::Options options;
        options.reader = reader;
        options.readFirst = false;
        options.onBroken = [&](const std::string&, const std::string&) { ++broken; };
        // Paired with GetCapturedStderr below. GoogleTest allows one capture of stderr at a time,
        // so it has to be closed before the next case opens another.
        testing::internal::CaptureStderr();
        auto pack = SamplePack::Open(toy.folder, options);
        ASSERT_TRUE(pack) << pack.Message();
        (*pack)->Request("Organ");
        ASSERT_EQ(reader->asked.size(), 3u) << c.what;
        EXPECT_GT(reader->headSeconds, 0.0) << c.what;

        reader->AnswerHeads(1200, c.headFrames);
        // This one clip is held across both answers. Its data must change from the start to the
        // whole note in place, since a voice already playing it has no other way to move on.
        auto clip = (*pack)->GetClip("Organ", 60);
        EXPECT_EQ((*pack)->IsReady("Organ"), c.readyOnStarts) << c.what;
        if (c.readyOnStarts) {
            ASSERT_TRUE(clip->IsReady()) << c.what;
            EXPECT_EQ(clip->Data()->headFrames, c.headFrames) << c.what << ": a voice moves on to the whole note there";
            EXPECT_EQ(clip->Data()->Frames(), 1200u) << c.what;
            EXPECT_EQ(clip->Data()->loopEnd, 0u) << c.what << ": no sustain loop past the start's end";
        } else {
            EXPECT_FALSE(clip->IsReady()) << c.what;
        }

        // In the failing case this must also take back the starts that are already playable, so
        // readiness goes from true to false.
        reader->AnswerWhole(c.failing);
        (void)testing::internal::GetCapturedStderr();
        EXPECT_EQ((*pack)->IsReady("Organ"), c.readyAtEnd) << c.what;
        if (c.readyAtEnd) {
            ASSERT_TRUE(clip->IsReady()) << c.what;
            EXPECT_EQ(clip->Data()->headFrames, 0u) << c.what;
            EXPECT_EQ(clip->Data()->samples, toy.notes.at("Organ/60").samples) << c.what;
            EXPECT_EQ(clip->Data()->loopStart, 1000u) << c.what;
            EXPECT_EQ(broken, 0) << c.what;
        } else {
            EXPECT_FALSE(clip->IsReady()) << c.what << ": no note of a broken instrument plays, its start neither";
            EXPECT_EQ(broken, 1) << c.what;
        }
    }
}

// The desktop's own renders, through a pack and back.
TEST(SamplePackFromTheBank, EachNoteDecodesToTheBanksRender) {
    if (!CLAVIS_WITH_FLUIDSYNTH) GTEST_SKIP() << "this build has no FluidSynth";
    if (!fs::exists(kFluidFont)) CLAVIS_SKIP_OR_FAIL("fluid-soundfont-gm not installed");
    audio::InstrumentBankOptions options;
    options.prefetchFirst = options.prefetchOthers = false;
    // No heads, so the bank's clips compared below hold whole renders and not just their starts.
    options.headSeconds = 0;
    auto bank = audio::InstrumentBank::Load(std::string(CLAVIS_DEFAULT_ASSETS_DIR) + "/instruments.json", options);
    ASSERT_TRUE(bank) << bank.Message();
    // A piano (no loop) and a held instrument (with a sustain loop).
    std::string held;
    // Takes the first instrument marked as sustained, so the test does not depend on a particular
    // name in the bank's file.
    for (const auto& def : (*bank)->Instruments())
        if (def.sustain && held.empty()) held = def.name;
    ASSERT_FALSE(held.empty());
    const std::vector<std::string> instruments = {"Piano1", held};
    for (const char* encoding : {"wav", "flac", "opus"}) {
        TempDir dir;
        // Writing the pack makes the bank render the chosen instruments, which is why the loop
        // below can read the bank's clips without waiting for them.
        ASSERT_TRUE(audio::WriteSamplePack(**bank, dir / "pack", encoding, instruments).Ok()) << encoding;
        auto pack = SamplePack::Open(dir / "pack", {});
        ASSERT_TRUE(pack) << pack.Message();
        ASSERT_EQ((*pack)->Manifest().instruments.size(), 2u);
        for (const std::string& instrument : instruments) {
            ASSERT_TRUE((*pack)->WaitUntilReady(instrument, std::chrono::seconds(10)).Ok()) << encoding << " " << instrument;
            bool looped = false;
            for (int note = (*bank)->FirstNote(); note <= (*bank)->LastNote(); ++note) {
                const ClipData& rendered = *(*bank)->GetClip(instrument, note)->Data();
                const ClipData& played = *(*pack)->GetClip(instrument, note)->Data();
                // Gathered over the whole range of keys: one looped note is enough for the held
                // instrument, while the piano must have none.
                looped = looped || rendered.HasSustainLoop();
                const std::string name = std::string(encoding) + " " + rendered.name;
                if (std::string(encoding) == "opus") {
                    EXPECT_EQ(played.Frames(), rendered.Frames()) << name;
                    EXPECT_EQ(played.loopEnd, rendered.loopEnd) << name;
                    // At the pack's 32 kbit/s a channel the codec keeps what is heard, not
                    // the waveform: up to about -17 dB of waveform error (a note shifted
                    // by a frame, or another note, comes out near 0 dB).
                    EXPECT_LT(ErrorDb(played, rendered), -14.0) << name;
                } else {
                    ExpectSameNote(played, rendered, name);
                }
            }
            EXPECT_EQ(looped, instrument == held) << instrument;
        }
    }
}

#ifdef CLAVIS_PACK_BINARY_PATH
// The tool and the program: a performance played from a pack is the one played
// from the SoundFont, and a broken instrument of the pack is named on screen.
TEST(SamplePackInTheProgram, PlaysThePerformanceTheSoundFontPlays) {
    if (!fs::exists(kFluidFont)) CLAVIS_SKIP_OR_FAIL("fluid-soundfont-gm not installed");
    TempDir dir;
    const std::string pack = (dir / "pack").string();
    // Output and errors go to a file in the temporary folder, so that a failing run can show what
    // the tool said.
    const std::string tool = std::string(CLAVIS_PACK_BINARY_PATH) + " --out '" + pack + "' --instruments Piano1 > '" +
                             (dir / "tool.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(tool.c_str()), 0) << ReadFile(dir / "tool.txt");
    ASSERT_TRUE(fs::exists(dir / "pack/manifest.json"));

    // Runs the same key presses each time, with just the arguments differing, and returns the left
    // channel recorded and the dumped state. Parsing with exceptions off turns an unreadable dump
    // into a discarded value, which fails the checks below instead of throwing.
    auto perform = [&](const std::string& name, std::vector<std::string> args) {
        const std::string wav = (dir / (name + ".wav")).string(), dump = (dir / (name + ".json")).string();
        RunResult run = RunScript("frame\nrecord start " + wav +
                                      "\nkey down A\nwait 0.4\nkey down G\nwait 0.3\nkey up A\nkey up G\nwait 1\n"
                                      "record stop\ndump " + dump + "\nquit\n",
                                  dir, args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return std::make_pair(ReadWavLeft(wav), nlohmann::json::parse(ReadFile(dump), nullptr, false));
    };
    // Both runs get the same fixed time, which leaves the source of the samples as the one
    // difference in their arguments.
    auto [rendered, renderedDump] = perform("rendered", {"--now", "2025-03-14T10:00:00"});
    auto [packed, packedDump] = perform("packed", {"--now", "2025-03-14T10:00:00", "--samples", pack});
    // The script waits 0.4, 0.3 and 1 s while recording. At 48000 Hz that is about 81600 frames,
    // so the limit leaves a wide margin.
    ASSERT_GT(rendered.size(), 48000u);
    // Without a check of the peak, two silent recordings would pass as equal.
    double peak = 0;
    for (float v : rendered) peak = std::max(peak, double(std::fabs(v)));
    EXPECT_GT(peak, 0.05) << "the keys sounded";
    EXPECT_TRUE(packed == rendered) << "the pack's performance differs from the SoundFont's";
    EXPECT_EQ(packedDump["notices"], nlohmann::json::array());

    // One file of the pack gone: the piano is named, and the program runs on.
    fs::remove(dir / "pack/Piano1/60.wav");
    // Needs no fixed time, because this run's sound is not compared; only its notices matter.
    auto [broken, brokenDump] = perform("broken", {"--samples", pack});
    EXPECT_NE(brokenDump["notices"].dump().find("Piano1 cannot play: its file Piano1/60.wav is missing"), std::string::npos)
        << brokenDump["notices"];
}
#endif

}  // namespace
}  // namespace clavis::test
