/*
 * Runs the real program as a separate process, feeds it script commands and judges it by what it
 * leaves behind: WAV samples, MIDI events, JSON dumps, printed output and exit code. Most tests
 * hand a whole script to RunScript and check the exit code before reading any file; the kill test
 * keeps a LiveClavis open so that it can end it mid-take. XDG_MUSIC_DIR is set before the program
 * starts, because a child process copies its environment at launch, and is unset right after.
 * Recordings go into a fresh TempDir, so the takes found there belong to the run being tested.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include "tests/support/WavFile.h"
#include "tests/support/AudioAnalysis.h"
#include "tests/support/ClavisProcess.h"
#include "tests/support/MidiFileReader.h"
#include "tests/support/Environment.h"

#include <cstdio>
#include <iostream>

namespace clavis::test {
namespace {

const std::string kC4 = "/Canvas/Keyboard/Viewport/keysPanel/C4";
const std::string kRecordSwitch = "/Canvas/TopBar/Record/Switch";

// A command's exit code and standard output.
std::pair<int, std::string> RunTool(const std::string& command) {
    std::string output;
    // Only standard output is captured; error output is dropped so that it cannot mix with the
    // numbers the callers parse.
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return {-1, ""};
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // The exit status exists only once pclose has waited for the command. A tool that isn't
    // installed makes the shell exit with 127, so a caller testing for non-zero catches that too.
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// The recordings the record switch made in `music`/Clavis: the WAV and the MIDI file.
std::pair<fs::path, fs::path> TakeIn(const fs::path& music) {
    fs::path wav, midi;
    // With the error code, a folder that doesn't exist gives an empty listing instead of an
    // exception, and both paths come back empty. Any file not ending in .wav counts as the MIDI
    // file, and a later match replaces an earlier one, so this suits a folder holding a single
    // take.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(music / "Clavis", error))
        (entry.path().extension() == ".wav" ? wav : midi) = entry.path();
    return {wav, midi};
}

// Gives a null value when the path or the component isn't in the dump. A field looked up in that
// null equals neither true nor false, so a comparison with either fails rather than passing by
// accident.
nlohmann::json ComponentAt(const nlohmann::json& dump, const std::string& path, const std::string& type) {
    for (const auto& object : dump["objects"])
        if (object["path"] == path) return object["components"].value(type, nlohmann::json());
    return {};
}

// The whole road through the real program: a script presses key 24, holds it,
// releases it and records the master output.
TEST(RecordScenario, APressOfKeyTwentyFourRecordsAPianoC4ThatFades) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    TempDir dir;
    std::string wav = (dir / "c4.wav").string();
    auto run = RunScript("frame\nrecord start " + wav + "\ncall " + kC4 + " KeyScript.SoundPlay\nwait 1\ncall " + kC4 +
                             " KeyScript.SoundStop\nwait 1\nrecord stop\nquit\n",
                         dir);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    int rate = 0;
    auto left = ReadWavLeft(wav, &rate);
    ASSERT_EQ(rate, 48000);
    // Two waits of 1 s at 48000 Hz make 96000 samples, give or take 2400.
    ASSERT_NEAR(left.size(), 2.0 * rate, 0.05 * rate);
    // The window leaves out the attack and ends before the release at 1 s. The tolerance of 2.6 Hz
    // is about 1 %, while the next semitone lies some 15.5 Hz higher, so a neighbouring key would
    // fail.
    EXPECT_NEAR(AudioAnalysis::PeakHz(left, rate, 200, 330, size_t(0.1 * rate), size_t(0.9 * rate)), 261.63, 2.6);
    double held = AudioAnalysis::Rms(left, size_t(0.5 * rate), size_t(0.9 * rate));
    // Starts half a second after the release. A thousandth of the held level is 60 dB down.
    double after = AudioAnalysis::Rms(left, size_t(1.5 * rate), size_t(2.0 * rate) - 1);
    EXPECT_GT(held, 0.01);
    EXPECT_LT(after, held / 1000) << "released, the key fades out";
}

TEST(RecordScenario, MidiBytesThroughTheScriptPlayTheKeysWhileMidiIsOn) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    TempDir dir;
    std::string wav = (dir / "midi.wav").string();
    // 90 3C 64 is a note-on for note 60 at velocity 100, and 80 3C 00 its note-off. The note
    // sounds from 0 to 0.5 s; at 1.0 s MIDI is switched off and the same note-on is sent again,
    // with recording running until 1.5 s.
    auto run = RunScript("frame\ncall /AppManager AppManagerScript.MidiActive\nrecord start " + wav +
                             "\nmidi 903C64\nwait 0.5\nmidi 803C00\nwait 0.5\ncall /AppManager AppManagerScript.MidiOff\nmidi 903C64\nwait 0.5\n"
                             "record stop\ndump " + (dir / "dump.json").string() + "\n",
                         dir);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    int rate = 0;
    auto left = ReadWavLeft(wav, &rate);
    ASSERT_GT(left.size(), size_t(1.4 * rate));
    EXPECT_GT(AudioAnalysis::Rms(left, size_t(0.1 * rate), size_t(0.4 * rate)), 0.01);
    // This window lies wholly after the second note-on, so a note let through would show up here.
    EXPECT_LT(AudioAnalysis::Rms(left, size_t(1.1 * rate), size_t(1.45 * rate)), 1e-4) << "MIDI off: the last note-on is ignored";
}

// The record switch of the top bar: both files land in the music folder, the WAV's
// onsets where the MIDI file has its notes.
TEST(RecordScenario, TheRecordSwitchWritesTheOutputAndTheKeysIntoTheMusicFolder) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    TempDir dir;
    ::setenv("XDG_MUSIC_DIR", (dir / "Music").c_str(), 1);
    const std::string recordSwitch = "/Canvas/TopBar/Record/Switch";
    // Counted from the first key: T goes down at 0 s and up at 0.5, Q goes down at 1.0 and up at
    // 1.25, and the take ends at 1.75.
    auto run = RunScript("frame\ntoggle " + recordSwitch + " on\nframe\nkey down T\nwait 0.5\nkey up T\nwait 0.5\n"
                         "key down Q\nwait 0.25\nkey up Q\nwait 0.5\ntoggle " + recordSwitch + " off\nquit\n",
                         dir);
    ::unsetenv("XDG_MUSIC_DIR");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<fs::path> wavs, midis;
    for (const auto& entry : fs::directory_iterator(dir / "Music" / "Clavis"))
        (entry.path().extension() == ".wav" ? wavs : midis).push_back(entry.path());
    // The program picks the file names, so the files are found by listing the folder. These counts
    // must hold before element 0 is used below.
    ASSERT_EQ(wavs.size(), 1u);
    ASSERT_EQ(midis.size(), 1u);
    EXPECT_NE(run.output.find("Recording to " + wavs[0].string()), std::string::npos) << run.output;

    auto midi = MidiFileReader::Read(midis[0].string());
    ASSERT_TRUE(midi);
    ASSERT_EQ(midi->events.size(), 4u);
    // T plays note 60 and Q note 53, each giving a note-on at an even index and its note-off at
    // the odd index after it.
    const int notes[] = {60, 60, 53, 53};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(midi->events[i].status, i % 2 ? 0x80 : 0x90) << i;
        EXPECT_EQ(midi->events[i].data1, notes[i]) << i;
    }
    // Times are compared with the first note, not with zero, as the take begins a little before
    // the first key.
    EXPECT_NEAR(midi->events[1].seconds - midi->events[0].seconds, 0.5, 0.02);
    EXPECT_NEAR(midi->events[2].seconds - midi->events[0].seconds, 1.0, 0.02);

    int rate = 0;
    auto left = ReadWavLeft(wavs[0].string(), &rate);
    ASSERT_EQ(rate, 48000);
    for (int i : {0, 2}) {
        // The search starts 50 ms ahead of the MIDI time, held at zero or above, so that a sound
        // coming too early is noticed as well. For Q this relies on T having faded below 0.01 by
        // then; otherwise the onset would be found at the start of the search.
        const size_t from = size_t(std::max(0.0, midi->events[i].seconds - 0.05) * rate);
        size_t onset = from;
        while (onset < left.size() && std::fabs(left[onset]) < 0.01f) ++onset;
        // If nothing reaches the threshold, the onset is the end of the file, which is far from
        // the note's time and fails. The 5 ms allowed are 240 samples.
        EXPECT_NEAR(double(onset) / rate, midi->events[i].seconds, 0.005) << "note " << i << " sounds where the MIDI file has it";
    }
}

// A take the program never finished: killed once the writer caught up, or in the
// middle of writing. Both files open in sox and mido, and hold everything up to at
// most a second before the kill.
TEST(RecordScenario, AKilledTakeLeavesBothFilesReadableWithAllButTheLastSecond) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    if (RunTool("sox --version").first != 0) CLAVIS_SKIP_OR_FAIL("no sox (scripts/install-deps.sh installs it)");
    // Debian's own interpreter, which python3-mido installs for.
    if (RunTool("/usr/bin/python3 -c 'import mido'").first != 0) CLAVIS_SKIP_OR_FAIL("no python3-mido (scripts/install-deps.sh installs it)");
    struct Case { const char* when; bool midWrite; };
    for (const Case c : {Case{"after the writer caught up", false}, Case{"while a long wait renders", true}}) {
        SCOPED_TRACE(c.when);
        TempDir dir;
        ::setenv("XDG_MUSIC_DIR", (dir / "Music").c_str(), 1);
        LiveClavis live(dir);
        ::unsetenv("XDG_MUSIC_DIR");
        const int notes = 8;  // one every 0.5 s: 4 s
        std::string script = "frame\ntoggle " + kRecordSwitch + " on\n";
        for (int i = 0; i < notes; ++i) script += "key down T\nwait 0.25\nkey up T\nwait 0.25\n";
        const fs::path dumped = dir / "dump.json";
        live.Send(script + "dump " + dumped.string() + "\n");
        // Commands run in order, so once the dump file exists, all eight notes have been played.
        ASSERT_TRUE(LiveClavis::WaitFor([&] { return fs::exists(dumped); }, std::chrono::seconds(60)));
        // Gives the program a long stretch still to render, so the kill arrives while the take is
        // growing.
        if (c.midWrite) live.Send("wait 600\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // SIGKILL cannot be handled, so no closing code runs: the files are readable only if they
        // were kept valid on disk during the take.
        live.Signal(SIGKILL);
        // The negative signal number shows that the kill ended the program, and not an earlier
        // exit of its own.
        EXPECT_EQ(live.Wait(), -SIGKILL);

        auto [wav, midi] = TakeIn(dir / "Music");
        ASSERT_FALSE(wav.empty());
        ASSERT_FALSE(midi.empty());
        auto [soxExit, soxSeconds] = RunTool("soxi -D '" + wav.string() + "'");
        ASSERT_EQ(soxExit, 0) << "sox opens " << wav;
        auto [midoExit, midoNotes] = RunTool("/usr/bin/python3 -c \"import mido, sys; f = mido.MidiFile(sys.argv[1]); "
                                         "print(sum(1 for m in f.tracks[0] if m.type == 'note_on'), "
                                         "sum(1 for m in f.tracks[0] if m.type == 'note_off'))\" '" + midi.string() + "'");
        ASSERT_EQ(midoExit, 0) << "mido opens " << midi;
        auto strict = MidiFileReader::Read(midi.string());
        ASSERT_TRUE(strict) << "a complete file, end of track and all";
        const double seconds = std::stod(soxSeconds);
        int on = 0, off = 0;
        std::sscanf(midoNotes.c_str(), "%d %d", &on, &off);
        std::cout << "[kill " << c.when << "] " << notes * 0.5 << " s and " << notes << " notes played; the WAV holds " << seconds
                  << " s, the MIDI file " << on << " note-ons and " << off << " note-offs\n";
        // Eight notes of 0.5 s make 4 s, so at least 3 s must be there. There is no upper limit,
        // since the long wait adds silence to the WAV.
        EXPECT_GE(seconds, notes * 0.5 - 1.0);
        EXPECT_EQ(on, notes) << "every note played a second before the kill";
        // The last release comes only 0.25 s before the dump, so its note-off may be lost: 7 or 8
        // pass.
        EXPECT_GE(off, notes - 1);
    }
}

// The record switch says what happens, one notice at a time: "Recording to ..." is
// answered by "Saved ..." in its place; a start that fails leaves the switch off.
TEST(RecordScenario, TheRecordSwitchNoticeFollowsTheTakeAndAFailedStartLeavesTheSwitchOff) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    struct Case { const char* what; bool blocked; };
    for (const Case c : {Case{"a take", false}, Case{"no folder can be made", true}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // A folder cannot be created beneath a regular file whatever the user's rights, so the
        // blocked case also fails when the tests run as root.
        std::ofstream(dir / "file") << "in the way";
        const fs::path music = c.blocked ? dir / "file" / "Music" : dir / "Music";
        ::setenv("XDG_MUSIC_DIR", music.c_str(), 1);
        auto run = RunScript("frame\ntoggle " + kRecordSwitch + " on\nframe\ndump " + (dir / "on.json").string() +
                                 "\nkey down T\nwait 0.5\nkey up T\ntoggle " + kRecordSwitch + " off\nframe\ndump " + (dir / "off.json").string() + "\n",
                             dir);
        ::unsetenv("XDG_MUSIC_DIR");
        // Holds in the blocked case too: a switch that cannot start recording reports it in a
        // notice and doesn't fail the script.
        ASSERT_EQ(run.exitCode, 0) << run.output;
        auto on = nlohmann::json::parse(ReadFile(dir / "on.json"));
        auto off = nlohmann::json::parse(ReadFile(dir / "off.json"));
        EXPECT_EQ(ComponentAt(on, kRecordSwitch, "Toggle")["isOn"], !c.blocked);
        EXPECT_EQ(ComponentAt(off, kRecordSwitch, "Toggle")["isOn"], false);
        ASSERT_EQ(on["notices"].size(), 1u) << on["notices"].dump();
        // Still one notice after the switch goes off, which shows that the later text took the
        // earlier one's place instead of joining it.
        ASSERT_EQ(off["notices"].size(), 1u) << off["notices"].dump();
        const std::string said = on["notices"][0], saidAfter = off["notices"][0];
        if (c.blocked) {
            EXPECT_EQ(said.rfind("Cannot record: ", 0), 0u) << said;
            // Nothing was being recorded, so switching off has nothing to save and the refusal
            // stays on show.
            EXPECT_EQ(saidAfter, said);
        } else {
            EXPECT_EQ(said.rfind("Recording to ", 0), 0u) << said;
            EXPECT_EQ(saidAfter.rfind("Saved: ", 0), 0u) << saidAfter;
            auto [wav, midi] = TakeIn(music);
            EXPECT_NE(saidAfter.find(wav.string()), std::string::npos) << saidAfter;
            EXPECT_NE(saidAfter.find(midi.string()), std::string::npos) << saidAfter;
        }
    }
}

// The headless commands refuse a file that exists, and a symbolic link, and leave
// what is there as it was.
TEST(RecordScenario, TheRecordCommandsRefuseAnExistingFileAndASymbolicLink) {
    TempDir dir;
    std::ofstream(dir / "precious.txt") << "precious";
    fs::create_symlink(dir / "precious.txt", dir / "link.mid");
    std::ofstream(dir / "old.wav") << "precious";
    // One case for each command: the WAV recording meets a regular file, the MIDI recording a link
    // to one.
    for (const std::string& command : {"record start " + (dir / "old.wav").string(), "record midi " + (dir / "link.mid").string()}) {
        SCOPED_TRACE(command);
        auto run = RunScript("frame\n" + command + "\nquit\n", dir);
        // Unlike the switch, a refused record command makes the whole run fail.
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("exists already"), std::string::npos) << run.output;
    }
    // Read by its own name, the link's target shows that nothing was written through the link.
    EXPECT_EQ(ReadFile(dir / "precious.txt"), "precious");
    EXPECT_EQ(ReadFile(dir / "old.wav"), "precious");
}

}  // namespace
}  // namespace clavis::test
