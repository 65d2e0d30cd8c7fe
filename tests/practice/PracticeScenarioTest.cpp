#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/ClavisProcess.h"
#include "tests/support/Environment.h"
#include "tests/support/MidiFileReader.h"
#include "tests/support/WavFile.h"

namespace clavis::test {
namespace {

nlohmann::json LoadDump(const fs::path& file) { return nlohmann::json::parse(ReadFile(file)); }

const nlohmann::json* Find(const nlohmann::json& dump, const std::string& path) {
    for (const auto& object : dump["objects"])
        if (object["path"] == path) return &object;
    return nullptr;
}

// The screen rect of every key, by its note.
std::map<int, std::vector<float>> KeyRects(const nlohmann::json& dump) {
    std::map<int, std::vector<float>> keys;
    for (const auto& object : dump["objects"]) {
        const auto& components = object["components"];
        if (components.contains("KeyScript") && components.contains("RectTransform"))
            keys[components["KeyScript"]["note"].get<int>()] = components["RectTransform"]["screenRect"].get<std::vector<float>>();
    }
    return keys;
}

// The Minuet (110 quarter notes a minute, every note on an eighth) falls towards the
// keys: each bar lies over its key, and its lower edge is where the keys begin less
// the piece's time still to go before the note.
TEST(PracticeScenario, EachFallingNoteLiesOverItsKeyAndReachesTheKeysAtItsTime) {
    TempDir dir;
    auto run = RunScript("frame\n"
                         "call /Practice PracticeScript.OpenPiece 1\n"
                         "call /Practice PracticeScript.SetMode 0\n"
                         "call /Practice PracticeScript.StartRun\n"
                         "wait 1.3\n"
                         "dump " + (dir / "a.json").string() + "\n"
                         "wait 0.5\n"
                         "dump " + (dir / "b.json").string() + "\n",
                         dir);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const double eighth = 60.0 / 110 / 2;
    bool blackKeySeen = false;  // the F sharp, by the second dump
    for (const char* name : {"a.json", "b.json"}) {
        SCOPED_TRACE(name);
        nlohmann::json dump = LoadDump(dir / name);
        const auto* view = Find(dump, "/Canvas/Falling/Notes");
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE((*view)["activeInHierarchy"].get<bool>());
        auto area = (*view)["components"]["RectTransform"]["screenRect"].get<std::vector<float>>();
        auto bars = (*view)["components"]["FallingNotesView"]["bars"].get<std::vector<std::vector<float>>>();
        double ahead = (*view)["components"]["FallingNotesView"]["secondsAhead"].get<double>();
        double position = (*Find(dump, "/Practice"))["components"]["PracticeScript"]["position"].get<double>();
        auto keys = KeyRects(dump);
        ASSERT_GE(bars.size(), 4u);
        // The view ends where the keys begin.
        EXPECT_NEAR(area[1] + area[3], keys[60][1], 0.5);
        const double perSecond = area[3] / ahead;
        for (const auto& bar : bars) {  // [note, x, y, width, height]
            int note = int(bar[0]);
            ASSERT_TRUE(keys.count(note)) << note;
            const auto& key = keys[note];
            blackKeySeen = blackKeySeen || note % 12 == 6;
            EXPECT_GE(bar[1], key[0]) << note;
            EXPECT_LE(bar[1] + bar[3], key[0] + key[2] + 0.01) << note;
            // When its lower edge reaches the keys, in piece seconds: on an eighth. A bar
            // cut by the view's top or still sounding is left out of the timing.
            double bottom = bar[2] + bar[4];
            if (bar[2] <= area[1] + 0.5 || bottom >= area[1] + area[3] - 0.5) continue;
            double due = position + (area[1] + area[3] - bottom) / perSecond;
            double eighths = due / eighth;
            EXPECT_NEAR(eighths, std::round(eighths), 0.02) << note << " due at " << due;
        }
    }
    EXPECT_TRUE(blackKeySeen);
}

// A file that is no piece is named in a notice and opens nothing: the piece opened
// before it stays open.
TEST(PracticeScenario, AFileThatCannotBePlayedIsNamedAndTheOpenPieceStays) {
    const fs::path good = fs::path(CLAVIS_DEFAULT_ASSETS_DIR) / "pieces" / "Ode to Joy.mid";
    std::string whole = ReadFile(good);
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"empty.mid", "", "is empty"},
        {"notes.mid", "C D E F G\n", "is not a MIDI file"},
        {"cut.mid", whole.substr(0, whole.size() - 40), "is damaged"},
        {"silent.mid", std::string("MThd\0\0\0\6\0\0\0\1\1\xe0MTrk\0\0\0\4\0\xff\x2f\0", 26), "has no notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
        auto run = RunScript("frame\nframe\ndump " + (dir / "d.json").string() + "\n", dir,
                             {"--open", good.string(), "--open", (dir / c.name).string()});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        nlohmann::json dump = LoadDump(dir / "d.json");
        std::string notices = dump["notices"].dump();
        EXPECT_NE(notices.find(c.name), std::string::npos) << notices;
        EXPECT_NE(notices.find(c.says), std::string::npos) << notices;
        const auto* piece = Find(dump, "/Canvas/Panels/Practice/Body/Content/Piece");
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ((*piece)["components"]["Text"]["text"].get<std::string>().rfind("Ode to Joy", 0), 0u);
        // The good file is listed, the bad one is not.
        std::string takes = (*Find(dump, "/Practice"))["components"]["PracticeScript"]["takes"].dump();
        EXPECT_NE(takes.find("Ode to Joy.mid"), std::string::npos) << takes;
        EXPECT_EQ(takes.find(c.name), std::string::npos) << takes;
    }
}

}  // namespace
}  // namespace clavis::test

namespace clavis::test {
namespace {

// Headless frames of one audio period (256 frames at 48 kHz), so that what the keys
// do lands on the period it was done in.
constexpr double kPeriod = 256.0 / 48000;

std::string Periods(double seconds) {
    std::string lines;
    for (int i = 0; i < int(std::lround(seconds / kPeriod)); ++i) lines += "frame 0.00533333333\n";
    return lines;
}

struct KeyEvent {
    double at;  // seconds after the first note-on
    bool on;
    int note;
};

std::vector<KeyEvent> KeyEvents(const fs::path& file) {
    std::vector<KeyEvent> events;
    auto midi = MidiFileReader::Read(file.string());
    EXPECT_TRUE(midi) << file;
    if (!midi) return events;
    for (const auto& e : midi->events)
        if ((e.status & 0xE0) == 0x80) events.push_back({e.seconds, (e.status & 0xF0) == 0x90 && e.data2 > 0, e.data1});
    for (size_t i = 1; i < events.size(); ++i) events[i].at -= events[0].at;
    if (!events.empty()) events[0].at = 0;
    return events;
}

// A take played back presses and releases the keys as the performance did, each
// within one audio period; as a layer it comes round again one take's length later.
TEST(PracticeScenario, ATakePlayedBackAndAsALayerRepeatsThePerformanceItRecorded) {
    // Without FluidSynth the missing instruments' dialogue takes the computer keys.
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    TempDir dir;
    ::setenv("XDG_MUSIC_DIR", (dir / "Music").c_str(), 1);
    const std::string rec = "/Canvas/TopBar/Record/Switch";
    auto run = RunScript("frame\ntoggle " + rec + " on\n" + Periods(0.2) + "key down T\n" + Periods(0.3) + "key up T\nkey down U\n" +
                             Periods(0.15) + "key down O\n" + Periods(0.4) + "key up U\nkey up O\n" + Periods(0.3) + "toggle " + rec +
                             " off\nframe\n"
                             "record midi " + (dir / "playback.mid").string() + "\n"
                             "call /Practice PracticeScript.PlayTake 0\n" + Periods(1.5) + "record stop\n"
                             "record midi " + (dir / "layer.mid").string() + "\n"
                             "call /Practice PracticeScript.LayerTake 0\n" + Periods(2.6) + "call /Practice PracticeScript.StopRun\n"
                             "frame\nrecord stop\n",
                         dir);
    ::unsetenv("XDG_MUSIC_DIR");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<fs::path> takes;
    for (const auto& entry : fs::directory_iterator(dir / "Music" / "Clavis"))
        if (entry.path().extension() == ".mid") takes.push_back(entry.path());
    ASSERT_EQ(takes.size(), 1u);
    auto live = KeyEvents(takes[0]);
    ASSERT_EQ(live.size(), 6u);
    auto played = KeyEvents(dir / "playback.mid");
    ASSERT_EQ(played.size(), live.size());
    for (size_t i = 0; i < live.size(); ++i) {
        EXPECT_EQ(played[i].note, live[i].note) << i;
        EXPECT_EQ(played[i].on, live[i].on) << i;
        EXPECT_NEAR(played[i].at, live[i].at, kPeriod + 1e-6) << i;
    }
    // The layer's length: from the take's start to its first note again after the last
    // note ends (0.2 s of lead-in on both sides of 0.85 s of playing).
    auto layer = KeyEvents(dir / "layer.mid");
    ASSERT_GE(layer.size(), 2 * live.size());
    const double length = live.back().at + 2 * 0.2;
    for (size_t i = 0; i < 2 * live.size(); ++i) {
        const KeyEvent& expected = live[i % live.size()];
        EXPECT_EQ(layer[i].note, expected.note) << i;
        EXPECT_NEAR(layer[i].at, expected.at + (i >= live.size() ? length : 0), 2 * kPeriod) << i;
    }
}

}  // namespace
}  // namespace clavis::test

namespace clavis::test {
namespace {

// What a newcomer does: the right hand's study in Wait mode with the computer keys. The
// piece waits at its first note; a wrong key turns red and does not advance; the right
// one (T, middle C) sets the notes moving in the next frame.
TEST(PracticeScenario, WaitModeWithTheComputerKeysStopsForTheRightKeyAndShowsAWrongOneRed) {
    // Without FluidSynth the missing instruments' dialogue takes the computer keys.
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    TempDir dir;
    const std::string keys = "/Canvas/Keyboard/Viewport/keysPanel/";
    auto run = RunScript("frame\n"
                         "call /Practice PracticeScript.OpenPiece 3\n"
                         "call /Practice PracticeScript.StartRun\n"
                         "wait 0.5\n"
                         "key down Y\nframe\n"
                         "dump " + (dir / "wrong.json").string() + "\n"
                         "key up Y\nframe\nkey down T\nframe\n"
                         "dump " + (dir / "right.json").string() + "\n"
                         "frame\n"
                         "dump " + (dir / "moving.json").string() + "\n",
                         dir);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    nlohmann::json wrong = LoadDump(dir / "wrong.json"), right = LoadDump(dir / "right.json"), moving = LoadDump(dir / "moving.json");
    auto practice = [](const nlohmann::json& dump) { return (*Find(dump, "/Practice"))["components"]["PracticeScript"]; };
    EXPECT_EQ(practice(wrong)["position"].get<double>(), 0.0);
    EXPECT_NE(practice(wrong)["status"].get<std::string>().find("waiting for C4"), std::string::npos) << practice(wrong)["status"];
    EXPECT_NE(practice(wrong)["status"].get<std::string>().find("D4 is not the next note"), std::string::npos);
    EXPECT_EQ((*Find(wrong, keys + "D4"))["components"]["Image"]["color"], practice(wrong)["wrongColor"]);
    EXPECT_NE(practice(right)["status"].get<std::string>().find("C4 right"), std::string::npos) << practice(right)["status"];
    EXPECT_GT(practice(moving)["position"].get<double>(), 0.0);
    // The wrong key took its resting colour back when it came up.
    EXPECT_NE((*Find(right, keys + "D4"))["components"]["Image"]["color"], practice(wrong)["wrongColor"]);
}

}  // namespace
}  // namespace clavis::test

namespace clavis::test {
namespace {

// Where a sound begins after at least `gap` seconds of quiet: the first sample above `level`.
std::vector<double> SoundStarts(const std::vector<float>& x, int rate, float level = 0.01f, double gap = 0.15) {
    std::vector<double> starts;
    size_t lastLoud = 0;
    bool any = false;
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) < level) continue;
        if (!any || i - lastLoud > size_t(gap * rate)) starts.push_back(double(i) / rate);
        any = true;
        lastLoud = i;
    }
    return starts;
}

// The count-in is heard: a click on each beat of one bar at the piece's tempo times the
// tempo chosen, to the sample however the frames fall (60 a second here), and the
// piece's first note on the beat after the last click.
TEST(PracticeScenario, TheCountInClicksOnEachBeatAtTheTempoChosenAndThePieceComesInAfterIt) {
    struct Case {
        int piece;
        int tempoPercent;
        int beats;
        double bpm;  // the piece's own
    } cases[] = {
        {0, 150, 4, 100},  // Ode to Joy, 4/4
        {1, 50, 3, 110},   // the Minuet, 3/4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "piece " << c.piece << " at " << c.tempoPercent << " %");
        TempDir dir;
        const double beat = 60.0 / c.bpm / (c.tempoPercent / 100.0);
        auto run = RunScript("frame\n"
                             "call /Practice PracticeScript.OpenPiece " + std::to_string(c.piece) + "\n"
                             "call /Practice PracticeScript.SetMode 0\n"
                             "slider /Canvas/Panels/Practice/Body/Content/Timing/Tempo " + std::to_string(c.tempoPercent) + "\n"
                             "call /Practice PracticeScript.CountInOn\n"
                             "wait 0.3\n"
                             "record start " + (dir / "count-in.wav").string() + "\n"
                             "record midi " + (dir / "count-in.mid").string() + "\n"
                             "call /Practice PracticeScript.StartRun\n"
                             "wait " + std::to_string(c.beats * beat + 0.5) + "\n"
                             "record stop\n",
                             dir);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        int rate = 0;
        auto heard = ReadWavLeft((dir / "count-in.wav").string(), &rate);
        ASSERT_GT(rate, 0);
        auto starts = SoundStarts(heard, rate);
        ASSERT_GE(starts.size(), size_t(c.beats));
        for (int k = 0; k < c.beats; ++k) EXPECT_NEAR(starts[size_t(k)], k * beat, 0.001) << "click " << k + 1;
        // The piece itself (the only keys pressed) comes in a beat after the last click,
        // within a frame: it is played frame by frame.
        auto midi = MidiFileReader::Read((dir / "count-in.mid").string());
        ASSERT_TRUE(midi);
        double firstNote = -1;
        for (const auto& e : midi->events)
            if ((e.status & 0xF0) == 0x90 && e.data2 > 0) {
                firstNote = e.seconds;
                break;
            }
        EXPECT_NEAR(firstNote, c.beats * beat, 1.0 / 60 + 0.001);
    }
}

}  // namespace
}  // namespace clavis::test

namespace clavis::test {
namespace {

// A take as the record switch writes it: one track, 120 quarter notes a minute, so
// that 480 ticks are half a second. `notes`: (start s, length s, note).
std::string TakeFile(const std::vector<std::tuple<double, double, int>>& notes) {
    std::vector<std::pair<int, std::string>> events;  // tick, bytes
    for (const auto& [start, length, note] : notes) {
        events.push_back({int(std::lround(start * 960)), std::string{char(0x90), char(note), char(100)}});
        events.push_back({int(std::lround((start + length) * 960)), std::string{char(0x80), char(note), char(0)}});
    }
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string track = std::string("\x00\xff\x51\x03\x07\xa1\x20", 7);
    int at = 0;
    for (const auto& [tick, bytes] : events) {
        int delta = tick - at;
        at = tick;
        std::string vlq(1, char(delta & 0x7f));
        while (delta >>= 7) vlq.insert(vlq.begin(), char(0x80 | (delta & 0x7f)));
        track += vlq + bytes;
    }
    track += std::string("\x00\xff\x2f\x00", 4);
    auto be32 = [](size_t n) { return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)}; };
    return std::string("MThd\0\0\0\6\0\0\0\1\1\xe0", 14) + "MTrk" + be32(track.size()) + track;
}

// "Play as layer" while a loop runs: the layer waits for the loop's next bar line, is
// as long as a whole number of the loop's bars, and each of its notes comes on the
// loop's time: where the take had it after the bar line, within one audio period,
// repeat after repeat. The loop runs through the time stretch, at a tempo of its own,
// in bars of four and of three.
TEST(PracticeScenario, ALayerStartsOnTheRunningLoopsBarLineAndKeepsToItsBeat) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    struct Case {
        const char* loop;
        int bpm;
        int beatsPerBar;
    } cases[] = {
        {"Drum7", 120, 3},  // the waltz
        {"Drum1", 90, 4},   // rock
    };
    const std::vector<std::tuple<double, double, int>> notes = {{0.25, 0.2, 60}, {0.75, 0.2, 64}, {1.25, 0.2, 67}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        TempDir dir;
        std::ofstream(dir / "take.mid", std::ios::binary) << TakeFile(notes);
        const double bar = c.beatsPerBar * 60.0 / c.bpm;
        const double askedAt = 0.7;  // into the loop's first bar
        auto run = RunScript("frame\n"
                             "slider /Canvas/Panels/Sound/Body/Content/Levels/Tempo " + std::to_string(c.bpm) + "\n" +
                                 Periods(0.1) +
                                 "record start " + (dir / "layer.wav").string() + "\n"
                                 "record midi " + (dir / "layer.mid").string() + "\n" +
                                 Periods(0.05) +
                                 "call /DrumManager DrumManagerScript." + c.loop + "Active\n" + Periods(askedAt) +
                                 "call /Practice PracticeScript.LayerTake 0\n" + Periods(1 + 3 * bar) +
                                 "call /Practice PracticeScript.StopRun\nframe\nrecord stop\n",
                             dir, {"--open", (dir / "take.mid").string()});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        int rate = 0;
        auto heard = ReadWavLeft((dir / "layer.wav").string(), &rate);
        ASSERT_GT(rate, 0);
        size_t first = 0;
        while (first < heard.size() && heard[first] == 0.0f) ++first;
        ASSERT_LT(first, heard.size()) << "the loop was not heard";
        const double loopStart = double(first) / rate;
        auto midi = MidiFileReader::Read((dir / "layer.mid").string());
        ASSERT_TRUE(midi);
        std::vector<std::pair<double, int>> ons;  // seconds into the recording, note
        for (const auto& e : midi->events)
            if ((e.status & 0xF0) == 0x90 && e.data2 > 0) ons.push_back({e.seconds, e.data1});
        ASSERT_GE(ons.size(), 3 * notes.size()) << "three repeats";
        for (size_t i = 0; i < ons.size(); ++i) {
            const auto& [start, length, note] = notes[i % notes.size()];
            EXPECT_EQ(ons[i].second, note) << i;
            // From the first bar line after it was asked for, one bar a repeat.
            const double expected = loopStart + bar * double(1 + i / notes.size()) + start;
            EXPECT_GE(ons[i].first, expected - 1e-4) << "note " << i;
            EXPECT_LE(ons[i].first, expected + kPeriod + 1e-4) << "note " << i;
        }
    }
}

}  // namespace
}  // namespace clavis::test

namespace clavis::test {
namespace {

// The loop's tempo changes while the layer runs: the layer goes on at the loop's new
// beat. The loop starts with the recording, and its tempo changes at a known frame;
// each note of the layer comes on its beat of the loop, before and after the change,
// within one audio period.
TEST(PracticeScenario, ALayerFollowsTheLoopsBeatWhenTheLoopsTempoChanges) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    TempDir dir;
    std::ofstream(dir / "take.mid", std::ios::binary) << TakeFile({{0.6, 0.2, 60}, {1.2, 0.2, 64}});
    const std::string tempo = "/Canvas/Panels/Sound/Body/Content/Levels/Tempo";
    const int asked = 131, changed = 131 + 806, end = changed + 750;  // periods into the recording
    auto run = RunScript("frame\n"
                         "slider " + tempo + " 100\n" + Periods(0.1) +
                             "record start " + (dir / "layer.wav").string() + "\n"
                             "record midi " + (dir / "layer.mid").string() + "\n"
                             "call /DrumManager DrumManagerScript.Drum1Active\n" + Periods(asked * kPeriod) +
                             "call /Practice PracticeScript.LayerTake 0\n" + Periods((changed - asked) * kPeriod) +
                             "slider " + tempo + " 150\n" + Periods((end - changed) * kPeriod) +
                             "call /Practice PracticeScript.StopRun\nframe\nrecord stop\n",
                         dir, {"--open", (dir / "take.mid").string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The loop's beats: 0.6 s each from the start, 0.4 s from the change on.
    const double change = changed * kPeriod, beatsAtChange = change / 0.6;
    auto timeOfBeat = [&](double beat) { return beat <= beatsAtChange ? beat * 0.6 : change + (beat - beatsAtChange) * 0.4; };
    auto midi = MidiFileReader::Read((dir / "layer.mid").string());
    ASSERT_TRUE(midi);
    std::vector<double> ons;
    for (const auto& e : midi->events)
        if ((e.status & 0xF0) == 0x90 && e.data2 > 0) ons.push_back(e.seconds);
    // From the bar line after it was asked for (beat 4), notes on beats 1 and 2 of each bar.
    ASSERT_GE(ons.size(), 8u);
    int after = 0;
    for (size_t i = 0; i < ons.size(); ++i) {
        const double expected = timeOfBeat(4.0 * double(1 + i / 2) + double(1 + i % 2));
        // The new tempo is heard once the output the stretch made at the old one is
        // out (at most a sequence of it, 40 ms): a third of that later on the beat.
        const double heardLater = expected > change ? 0.040 / 3 : 0.0;
        EXPECT_GE(ons[i], expected - 1e-4) << "note " << i;
        EXPECT_LE(ons[i], expected + kPeriod + heardLater + 1e-4) << "note " << i;
        after += expected > change;
    }
    EXPECT_GE(after, 4) << "two bars at the new tempo";
}

}  // namespace
}  // namespace clavis::test
