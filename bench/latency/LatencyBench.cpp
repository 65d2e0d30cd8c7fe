// clavis_latency_bench [--notes N] [--periods 128,64] [--spacing SECONDS] [--busy-period FRAMES|0]
//                      [--threshold-db DB] [--clavis PATH] [--scene PATH] [--soundfont PATH]
//                      [--clavis-arg ARG]...   (e.g. --clavis-arg --no-limiter)
//
// Note-on to sound latency of Clavis and of FluidSynth, side by side: on a JACK
// dummy server at 48 kHz a probe client sends the same note-on to both programs at
// a known frame time (a random place in the cycle), records both outputs and finds
// each onset to the frame. The figures run probe -> program -> probe, so they hold
// one period for the loop. Not a pass/fail test: it prints each figure with its target.
//
// Runs: each period with Clavis's main thread idle (--no-window), then at the busy
// period one run with Clavis started normally with its window under Xvfb (where
// Xvfb exists), and one with the app's scene without a window while every core is
// kept busy by this process.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/latency/LatencyStats.h"
#include "tests/support/jack/ChildProcess.h"
#include "tests/support/jack/LoopbackProbe.h"
#include "tests/support/jack/JackServer.h"
#include "tests/support/ClavisProcess.h"

using namespace std::chrono_literals;
using clavis::bench::LatencyStats;
using namespace clavis::test;

namespace {

// Parses the options, measures each period and load in turn and prints one block per run, then a
// summary table. Run does the whole measurement: it starts the server, both programs and the
// probe, wires them up, warms them up, schedules the notes and only afterwards searches the
// recordings for onsets. Its RunFigures go to Print and into the list behind the summary. Index 0
// stands for Clavis and 1 for FluidSynth throughout: in the probe's MIDI outputs and audio inputs,
// the peaks, the thresholds and the labels, so these must stay in step.
constexpr int kRate = 48000;
constexpr int kNote = 60;  // Piano1's C4 in Clavis; bank 0 program 0 (the default preset) in FluidSynth
constexpr int kVelocity = 100;

struct Options {
    int notes = 500;
    std::vector<int> periods{128, 64};
    double spacing = 0.5;  // s between note-ons; each note is released after 50 ms
    double thresholdDb = -90;  // an onset: the first frame this far under the program's peak
    // Zero or less leaves out both loaded runs, the windowed one and the one with busy cores.
    int busyPeriod = 128;
    std::string clavis = CLAVIS_BINARY_PATH;
    std::string scene = CLAVIS_TEST_DATA_DIR "/e2e/midi_keys.json";
    std::string appScene = CLAVIS_DEFAULT_ASSETS_DIR "/scenes/piano.json";
    std::string soundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    std::vector<std::string> clavisArgs;  // more arguments for Clavis (--no-limiter, --midi-start main)
};

enum class Load { Idle, Window, AllCoresBusy };

// Each note of a run ends up either as one latency behind stats or in skipped, so many skipped
// notes mean the percentiles rest on few samples.
struct SynthResult {
    LatencyStats stats;
    size_t skipped = 0;  // notes not preceded by silence, or not heard within 250 ms
};

// When problem is not empty the run stopped early and the figures are still zeros; check it before
// reading them, as Print and the summary do.
struct RunFigures {
    int period = 0;
    std::string load;
    SynthResult clavis;
    SynthResult fluid;
    uint32_t xruns = 0;
    uint32_t clavisLoggedXruns = 0;
    uint32_t lateMessages = 0;
    std::string problem;
};

const char* kPrograms[2] = {"Clavis", "FluidSynth"};

// Keeps every core busy at normal priority, as a loaded machine would.
class CpuHog {
public:
    // hardware_concurrency() may return 0 when the count is unknown, hence at least one thread.
    // The flag is cleared before the threads exist, so none of them can see an old stop.
    void Start() {
        stop_ = false;
        unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i)
            threads_.emplace_back([this] {
                // volatile keeps the compiler from dropping arithmetic whose result nobody reads.
                volatile double x = 1.0;
                while (!stop_.load(std::memory_order_relaxed)) x = x * 1.0000001 + 1e-9;
            });
    }
    // The flag must be set before the joins, or they would wait forever. If Start was never called
    // the vector is empty and nothing is joined. Relaxed loads are enough because the flag guards
    // no other data.
    ~CpuHog() {
        stop_ = true;
        for (auto& t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// Clavis writes "JACK: N xrun(s), M in all"; the last M.
uint32_t LoggedXruns(const std::string& log) {
    uint32_t total = 0;
    for (size_t at = log.find(" in all"); at != std::string::npos; at = log.find(" in all", at + 1)) {
        // Searches backwards from " in all" for the comma before the total: in "JACK: 2 xrun(s), 7
        // in all" it finds ", 7", and atoi reads 7 and stops at the space. M is a running total,
        // so a later line replaces an earlier one instead of being added; Run subtracts two
        // readings to get its own share.
        size_t begin = log.rfind(", ", at);
        if (begin != std::string::npos) total = static_cast<uint32_t>(std::atoi(log.c_str() + begin + 2));
    }
    return total;
}

// Trailing newlines go first, since otherwise a log ending in one would give an empty line:
// "a\nb\n" gives "b". An empty log gives an empty string.
std::string LastLine(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    size_t at = trimmed.rfind('\n');
    return at == std::string::npos ? trimmed : trimmed.substr(at + 1);
}

// Falls back to the first name when none contains the preferred text, and to an empty string when
// there are no names.
std::string First(const std::vector<std::string>& names, const std::string& preferred) {
    for (const auto& name : names)
        if (name.find(preferred) != std::string::npos) return name;
    return names.empty() ? std::string() : names.front();
}

// Failures are returned in problem, never thrown from here on purpose-made paths, and each early
// return relies on destructors for cleanup. Locals are destroyed in reverse order, so the probe
// and the programs go before Xvfb, the temporary directory and the JACK server they depend on;
// keep the declarations in this order.
RunFigures Run(const Options& options, int period, Load load) {
    RunFigures result;
    result.period = period;
    result.load = load == Load::Idle     ? "main thread idle (--no-window)"
                  : load == Load::Window ? "main thread drawing (window under Xvfb)"
                                         : "app scene without a window, every core busy";
    JackServer server(kRate, period);
    if (!server.Running()) {
        result.problem = server.Problem();
        return result;
    }
    TempDir dir;
    // The temporary stream closes at the end of the statement, so the settings are on disk before
    // Clavis starts.
    std::ofstream(dir / "settings.json") << "{\"MIDI\": 1}\n";
    // Directs both programs to the server of this run instead of any JACK server the user already
    // has running.
    std::vector<std::string> environment = {"JACK_DEFAULT_SERVER=" + server.Name()};
    std::vector<std::string> args = {options.clavis, "--audio", "jack", "--midi", "all", "--settings",
                                     (dir / "settings.json").string(), "--assets", CLAVIS_DEFAULT_ASSETS_DIR};
    std::unique_ptr<ChildProcess> xvfb;
    if (load == Load::Window) {
        std::string program = FindProgram("Xvfb");
        if (program.empty()) {
            result.problem = "Xvfb is not installed";
            return result;
        }
        // Display numbers run from 50 to 249 by process id, which keeps benches running side by
        // side mostly apart: pid 12345 gives 195, hence ":195" and the socket X195.
        int number = 50 + static_cast<int>(getpid() % 200);
        std::string display = ":" + std::to_string(number);
        xvfb = std::make_unique<ChildProcess>(
            std::vector<std::string>{program, display, "-screen", "0", "1280x720x24", "-nolisten", "tcp"},
            std::vector<std::string>{}, dir / "xvfb.log");
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        // The socket's appearance tells that the X server is listening; Clavis started any sooner
        // could fail to open its window.
        if (!LiveClavis::WaitFor([&] { struct stat s; return ::stat(socket.c_str(), &s) == 0; }, 10s)) {
            result.problem = "Xvfb did not start: " + LastLine(xvfb->Log());
            return result;
        }
        environment.push_back("DISPLAY=" + display);
        args.insert(args.end(), {"--scene", options.appScene});
    } else {
        // SDL's dummy drivers let Clavis run without a display or sound device; its audio still
        // goes through JACK.
        environment.insert(environment.end(), {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
        args.insert(args.end(), {"--no-window", "--scene", load == Load::Idle ? options.scene : options.appScene});
    }
    // The user's own arguments come after the built-in ones.
    args.insert(args.end(), options.clavisArgs.begin(), options.clavisArgs.end());
    ChildProcess clavis(args, environment, dir / "clavis.log");
    std::string fluidsynth = FindProgram("fluidsynth");
    if (fluidsynth.empty()) {
        result.problem = "fluidsynth is not installed";
        return result;
    }
    // Gives a port from 20000 to 39999 by process id, so that two benches are unlikely to want the
    // same one for FluidSynth's command server.
    std::string shellPort = std::to_string(20000 + getpid() % 20000);
    ChildProcess fluid({fluidsynth, "-a", "jack", "-m", "jack", "-s", "-i", "-r", std::to_string(kRate), "-R", "0",
                        "-C", "0", "-o", "shell.port=" + shellPort, options.soundFont},
                       environment, dir / "fluidsynth.log");

    // The last argument is the length of the run in seconds with a minute to spare: 500 notes at
    // 0.5 s give 310.
    LoopbackProbe probe("latency_probe", 2, 2, options.notes * options.spacing + 60.0);
    if (!probe.Ok()) {
        result.problem = probe.Problem();
        return result;
    }
    if (!probe.WaitForPort("clavis:midi_in", 60s) || !probe.WaitForPort("clavis:out_l", 5s)) {
        result.problem = clavis.Running() ? "clavis registered no ports within 60 s"
                                          : "clavis ended: " + LastLine(clavis.Log());
        return result;
    }
    std::vector<std::string> fluidMidi, fluidAudio;
    // The lambda fills the outer vectors on each look, so after a timeout they still hold what was
    // last seen; the check below therefore tests them and not the result of the wait.
    LiveClavis::WaitFor([&] {
        fluidMidi = probe.Ports("^fluidsynth", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
        fluidAudio = probe.Ports("^fluidsynth", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        return !fluidMidi.empty() && !fluidAudio.empty();
    }, 60s);
    if (fluidMidi.empty() || fluidAudio.empty()) {
        result.problem = "fluidsynth registered no ports: " + LastLine(fluid.Log());
        return result;
    }
    // Builds two separate loops, output 0 through Clavis to input 0 and output 1 through
    // FluidSynth to input 1. The first connection that fails ends the chain.
    bool connected = probe.Connect(probe.MidiOutput(0), "clavis:midi_in") &&
                     probe.Connect("clavis:out_l", probe.AudioInput(0)) &&
                     probe.Connect(probe.MidiOutput(1), fluidMidi.front()) &&
                     probe.Connect(First(fluidAudio, "left"), probe.AudioInput(1));
    if (!connected) {
        result.problem = "cannot connect the probe";
        return result;
    }

    // Warm-up: until both programs sound (Clavis renders its instrument after start),
    // noting each one's peak for its onset threshold.
    float peaks[2] = {0, 0};
    probe.StartRecording();
    auto warmUntil = std::chrono::steady_clock::now() + 120s;
    // Needs three rounds in which both programs sound; a round where either stays silent is
    // repeated without resetting the count, until 120 s have passed.
    for (int heard = 0; heard < 3;) {
        if (std::chrono::steady_clock::now() > warmUntil || !clavis.Running() || !fluid.Running()) {
            result.problem = "no sound from " + std::string(peaks[0] == 0 ? "clavis" : "fluidsynth") + " during the warm-up";
            return result;
        }
        // Placed 50 ms (2400 frames) ahead, well over a default period, so the notes are queued
        // before their cycle comes round.
        uint64_t on = probe.Now() + probe.Frames(0.05);
        for (int s = 0; s < 2; ++s) probe.Schedule(s, on, {0x90, kNote, kVelocity});
        for (int s = 0; s < 2; ++s) probe.Schedule(s, on + probe.Frames(0.05), {0x80, kNote, 0});
        // Only FluidSynth gets this message (all sound off), which cuts its ringing note 200 ms
        // before the round ends.
        probe.Schedule(1, on + probe.Frames(0.3), {0xB0, 120, 0});
        probe.WaitRecordedUntil(on + probe.Frames(0.5), 10s);
        float now[2];
        for (int s = 0; s < 2; ++s) now[s] = probe.Take(s).Peak(on, on + probe.Frames(0.5));
        if (now[0] > 0.01f && now[1] > 0.005f) {
            ++heard;
            for (int s = 0; s < 2; ++s) peaks[s] = std::max(peaks[s], now[s]);
        }
    }
    // Clavis renders the other instruments in the background after start; let that end.
    for (int quiet = 0, waited = 0; quiet < 2 && waited < 90; ++waited) {
        double before = clavis.CpuSeconds();
        std::this_thread::sleep_for(1s);
        // Under 0.1 s of CPU time in a second counts as quiet, and two such seconds in a row are
        // needed. After 90 rounds the run goes on regardless.
        quiet = clavis.CpuSeconds() - before < 0.1 ? quiet + 1 : 0;
    }

    // By default 90 dB under each program's peak: within a few frames of the first sound,
    // and still well above the silence between notes (exact zeros in both programs).
    const float relative = static_cast<float>(std::pow(10.0, options.thresholdDb / 20.0));
    // At -90 dB the factor is 10^-4.5, about 0.0000316, so a peak of 0.2 gives a threshold of
    // about 0.0000063. Each program has its own, so a difference in loudness does not shift its
    // onsets.
    float thresholds[2] = {peaks[0] * relative, peaks[1] * relative};
    // Started only after the warm-up, so the peaks are taken without this load. Being declared
    // last among the helpers, it stops its threads first on every return below.
    CpuHog hog;
    if (load == Load::AllCoresBusy) hog.Start();
    // The seed depends on the period alone, so idle and loaded runs at one period use the same
    // offsets and can be compared.
    std::mt19937 random(1234u + static_cast<unsigned>(period));
    // Without this offset the spacing would pick the places in the cycle: 0.5 s is 24000 frames,
    // or 187.5 periods of 128, so notes would hit just two places, and at 64 frames just one.
    std::uniform_int_distribution<int> place(0, period - 1);
    // on keeps what Schedule returned for each program, which SentAt later turns into the frame
    // the note really went out.
    struct Note {
        uint64_t at;
        int on[2];
    };
    std::vector<Note> notes(static_cast<size_t>(options.notes));
    probe.StartRecording();
    const uint64_t base = probe.Now() + probe.Frames(0.5);
    // Baselines: xruns and late messages from start-up and warm-up must not count against the run.
    const uint32_t xrunsBefore = probe.Xruns(), lateBefore = probe.LateMessages();
    const uint32_t loggedBefore = LoggedXruns(clavis.Log());
    for (size_t i = 0; i < notes.size(); ++i)
        notes[i].at = base + static_cast<uint64_t>(std::llround(double(i) * options.spacing * kRate)) +
                      static_cast<uint64_t>(place(random));
    for (size_t i = 0; i < notes.size();) {
        // Notes are handed over up to a second ahead, about two at the default spacing, while the
        // loop wakes every 20 ms; a delayed wake-up of this thread therefore does not make them
        // late.
        while (i < notes.size() && notes[i].at < probe.Now() + probe.Frames(1.0)) {
            uint64_t at = notes[i].at;
            for (int s = 0; s < 2; ++s) notes[i].on[s] = probe.Schedule(s, at, {0x90, kNote, kVelocity});
            for (int s = 0; s < 2; ++s) probe.Schedule(s, at + probe.Frames(0.05), {0x80, kNote, 0});
            probe.Schedule(1, at + probe.Frames(0.3), {0xB0, 120, 0});  // FluidSynth: all sound off
            ++i;
        }
        if (!clavis.Running()) {
            result.problem = "clavis ended during the run: " + LastLine(clavis.Log());
            return result;
        }
        std::this_thread::sleep_for(20ms);
    }
    // Half a second past the last note covers its 250 ms search window. main keeps at least 10
    // notes, so back() is valid.
    probe.WaitRecordedUntil(notes.back().at + probe.Frames(0.5), 60s);
    result.xruns = probe.Xruns() - xrunsBefore;
    result.lateMessages = probe.LateMessages() - lateBefore;

    for (int s = 0; s < 2; ++s) {
        Recording out = probe.Take(s);
        std::vector<int64_t> latencies;
        SynthResult& synth = s == 0 ? result.clavis : result.fluid;
        for (const Note& note : notes) {
            // Latency counts from the frame the note was really sent, not the one asked for, so a
            // late message does not lengthen it. A note with no send time is skipped.
            auto sent = probe.SentAt(note.on[s]);
            if (!sent) {
                ++synth.skipped;
                continue;
            }
            // The 100 ms before the note must stay under half the threshold, or the tail of the
            // previous note could pass for an onset. By default FluidSynth is cut at 300 ms and
            // the next note comes near 500 ms, which leaves this window silent.
            bool quietBefore = out.Peak(*sent - out.Seconds(0.1), *sent) < thresholds[s] * 0.5f;
            auto onset = out.FirstAbove(*sent, *sent + out.Seconds(0.25), thresholds[s]);
            if (!quietBefore || !onset) {
                ++synth.skipped;
                continue;
            }
            // Sent at frame 100000 and first heard at 100256 gives 256 frames, two periods of 128
            // or 5.33 ms.
            latencies.push_back(static_cast<int64_t>(*onset - *sent));
        }
        synth.stats = LatencyStats::Of(std::move(latencies));
    }
    result.clavisLoggedXruns = LoggedXruns(clavis.Log()) - loggedBefore;
    return result;
}

// 128 frames at 48 kHz give "2.67".
std::string Ms(int64_t frames) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", double(frames) * 1000.0 / kRate);
    return text;
}

// A divisor of zero, as in statistics without any measured note, prints as a dash.
std::string Ratio(int64_t a, int64_t b) {
    if (b <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", double(a) / double(b));
    return text;
}

void PrintTarget(const char* what, const std::string& value, bool met) {
    std::printf("  target: %-52s %-12s %s\n", what, value.c_str(), met ? "met" : "MISSED");
}

void Print(const RunFigures& r) {
    std::printf("\n== %d frames a period (%s ms) at %d Hz; Clavis: %s ==\n", r.period, Ms(r.period).c_str(), kRate,
                r.load.c_str());
    if (!r.problem.empty()) {
        std::printf("  not measured: %s\n", r.problem.c_str());
        return;
    }
    std::printf("  %-11s %6s %8s %8s %8s %8s %8s %8s %9s\n", "program", "notes", "min", "p1", "median", "p99", "max",
                "jitter", "skipped");
    for (int s = 0; s < 2; ++s) {
        const SynthResult& synth = s == 0 ? r.clavis : r.fluid;
        const LatencyStats& x = synth.stats;
        // The casts match %lld, since int64_t is plain long on some platforms.
        std::printf("  %-11s %6zu %8lld %8lld %8lld %8lld %8lld %8lld %9zu   frames\n", kPrograms[s], x.count,
                    (long long)x.min, (long long)x.p1, (long long)x.median, (long long)x.p99, (long long)x.max,
                    (long long)x.Jitter(), synth.skipped);
        std::printf("  %-11s %6s %8s %8s %8s %8s %8s %8s %9s   ms\n", "", "", Ms(x.min).c_str(), Ms(x.p1).c_str(),
                    Ms(x.median).c_str(), Ms(x.p99).c_str(), Ms(x.max).c_str(), Ms(x.Jitter()).c_str(), "");
    }
    std::printf("  %-11s %6s %8s %8s %8s %8s %8s   Clavis / FluidSynth, same notes\n", "ratio", "", Ratio(r.clavis.stats.min, r.fluid.stats.min).c_str(),
                Ratio(r.clavis.stats.p1, r.fluid.stats.p1).c_str(), Ratio(r.clavis.stats.median, r.fluid.stats.median).c_str(),
                Ratio(r.clavis.stats.p99, r.fluid.stats.p99).c_str(), Ratio(r.clavis.stats.max, r.fluid.stats.max).c_str());
    std::printf("  (probe -> program -> probe, one period of it the loop; jitter = p99 - p1)\n");
    std::printf("  xruns: %u reported by the server, %u logged by Clavis; probe messages sent late: %u\n", r.xruns,
                r.clavisLoggedXruns, r.lateMessages);
    const LatencyStats &c = r.clavis.stats, &f = r.fluid.stats;
    // With FluidSynth's p99 at 256 the limit is 264: 264 meets it and 265 misses. Both counts must
    // be above zero, because empty statistics are all zeros and would otherwise pass.
    PrintTarget(("Clavis p99 <= FluidSynth p99 + 8 (" + std::to_string(f.p99 + 8) + ")").c_str(), std::to_string(c.p99),
                c.count > 0 && f.count > 0 && c.p99 <= f.p99 + 8);
    PrintTarget("Clavis jitter (p99 - p1) <= 4 frames", std::to_string(c.Jitter()), c.count > 0 && c.Jitter() <= 4);
    const uint32_t xruns = std::max(r.xruns, r.clavisLoggedXruns);  // the same xruns, seen by both
    PrintTarget("zero xruns", std::to_string(xruns), xruns == 0);
}

// atoi turns text that is no number into 0, and only positive values are kept, so "128,,x,64"
// gives 128 and 64. If nothing remains, the idle runs are left out.
std::vector<int> ParseList(const std::string& text) {
    std::vector<int> values;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (int value = std::atoi(item.c_str()); value > 0) values.push_back(value);
    return values;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows while it runs
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument and moves i past it. When there is none it returns an empty
        // string, which the numeric options read as 0 and then clamp: a trailing --notes gives 10,
        // a trailing --threshold-db gives -6.
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--notes") options.notes = std::max(10, std::atoi(value().c_str()));
        else if (arg == "--periods") options.periods = ParseList(value());
        else if (arg == "--spacing") options.spacing = std::max(0.2, std::atof(value().c_str()));
        else if (arg == "--busy-period") options.busyPeriod = std::atoi(value().c_str());
        else if (arg == "--threshold-db") options.thresholdDb = std::min(-6.0, std::atof(value().c_str()));
        else if (arg == "--clavis") options.clavis = value();
        else if (arg == "--scene") options.scene = value();
        else if (arg == "--soundfont") options.soundFont = value();
        else if (arg == "--clavis-arg") options.clavisArgs.push_back(value());
        else {
            std::fprintf(stderr, "usage: %s [--notes N] [--periods 128,64] [--spacing S] [--busy-period P|0] "
                                 "[--threshold-db DB] [--clavis PATH] [--scene PATH] [--soundfont PATH] [--clavis-arg ARG]...\n", argv[0]);
            return 2;
        }
    }
    // A missing JACK server is no failure here: the bench says so and exits with 0.
    if (FindProgram("jackd").empty()) {
        std::printf("clavis_latency_bench: jackd is not installed; nothing measured\n");
        return 0;
    }
    std::printf("Latency from note-on to sound, Clavis and FluidSynth on one JACK dummy server, %d notes a run\n",
                options.notes);
    if (!options.clavisArgs.empty()) {
        std::printf("Clavis runs with");
        for (const auto& arg : options.clavisArgs) std::printf(" %s", arg.c_str());
        std::printf("\n");
    }

    std::vector<RunFigures> results;
    for (int period : options.periods) {
        results.push_back(Run(options, period, Load::Idle));
        Print(results.back());
    }
    if (options.busyPeriod > 0) {
        // If the windowed run fails it is only mentioned here and stays out of the summary,
        // whereas the other runs are stored even when they fail and show up there as "not
        // measured".
        RunFigures windowed = Run(options, options.busyPeriod, Load::Window);
        if (!windowed.problem.empty())
            std::printf("\n(a run with Clavis's window under Xvfb was not possible: %s)\n", windowed.problem.c_str());
        else
            results.push_back(windowed), Print(results.back());
        results.push_back(Run(options, options.busyPeriod, Load::AllCoresBusy));
        Print(results.back());
    }

    std::printf("\n== Summary (frames; jitter = p99 - p1) ==\n");
    std::printf("  %-6s %-48s %-11s %7s %7s %7s %7s %6s\n", "period", "Clavis's main thread", "program", "median",
                "p99", "max", "jitter", "xruns");
    for (const auto& r : results) {
        if (r.problem.empty())
            std::printf("  %-6d %-48s %-11s %7s %7s %7s\n", r.period, r.load.c_str(), "ratio",
                        Ratio(r.clavis.stats.median, r.fluid.stats.median).c_str(),
                        Ratio(r.clavis.stats.p99, r.fluid.stats.p99).c_str(), Ratio(r.clavis.stats.max, r.fluid.stats.max).c_str());
        for (int s = 0; s < 2; ++s) {
            const LatencyStats& x = s == 0 ? r.clavis.stats : r.fluid.stats;
            if (!r.problem.empty()) {
                std::printf("  %-6d %-48s %-11s %s\n", r.period, r.load.c_str(), kPrograms[s], "not measured");
                continue;
            }
            // The xrun figure is the same in both programs' rows, because it belongs to the run as
            // a whole.
            std::printf("  %-6d %-48s %-11s %7lld %7lld %7lld %7lld %6u\n", r.period, r.load.c_str(), kPrograms[s],
                        (long long)x.median, (long long)x.p99, (long long)x.max, (long long)x.Jitter(),
                        std::max(r.xruns, r.clavisLoggedXruns));
        }
    }
    // Missed targets and runs that could not be measured do not change the exit code.
    return 0;
}
