// clavis_bank_bench [--bank FILE] [--soundfont PATH] [--dwell MS]  latency, memory, speed
//   --dwell: time spent on each instrument once it is ready (0: back to back, the worst case for memory)
// clavis_bank_bench [--bank FILE] --calibrate [TARGET_RMS]   suggested gains (JSON) and the C4 levels
// clavis_bank_bench [--bank FILE] --loops   which notes of each instrument carry a sustain loop
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "SignalMeasure.h"
#include "engine/audio/bank/InstrumentBank.h"
#include "engine/audio/bank/InstrumentBankFile.h"
#include "engine/audio/bank/NoteRenderer.h"
#include "engine/audio/bank/SoundFontLocator.h"

using namespace clavis;
using namespace clavis::audio;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kMaxPeak = 0.89;  // -1 dBFS

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The field has to include its colon and is matched only at the start of a line. atol then skips
// the blanks and stops at the unit, so "VmRSS:   2048 kB" gives 2048. The result is -1 when the
// field or the file is not there.
long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
    return -1;
}

// The spec of the bank's definition with the font's path filled in. A font that is not found is no
// error here: the path is left empty.
RenderSpec SpecFor(const InstrumentDef& def, const std::map<std::string, std::string>& fonts) {
    RenderSpec spec = InstrumentBank::SpecOf(def);
    auto path = SoundFontLocator(fonts).Find(def.soundFont);
    spec.fontPath = path ? *path : std::string();
    return spec;
}

// Renders each key of each instrument at gain 1 and derives the gain that brings C4 to the target
// level. The JSON goes to stdout and the measurements to stderr, so the output can be redirected
// to a file on its own.
int Calibrate(const InstrumentBankFile& file, const std::map<std::string, std::string>& fonts, double target) {
    NoteRenderer renderer(48000);
    std::printf("{\n");
    for (size_t i = 0; i < file.instruments.size(); ++i) {
        const InstrumentDef& def = file.instruments[i];
        RenderSpec spec = SpecFor(def, fonts);
        // Replaces the gain from the bank file, so that the result is a whole new gain and not a
        // correction to the present one.
        spec.gain = 1.0f;
        auto c4 = renderer.Render(spec, 60, def.name);
        if (!c4) {
            std::fprintf(stderr, "%s: %s\n", def.name.c_str(), c4.Message().c_str());
            continue;
        }
        // The level comes from C4 alone, but the peak from the whole range, because another key
        // may be the loudest. Keys that fail to render are left out of the peak.
        double rms = test::Rms(**c4, 0.0, 1.0);
        double peak = 0.0;
        for (int note = file.firstNote; note <= file.lastNote; ++note) {
            auto clip = renderer.Render(spec, note, def.name);
            if (clip) peak = std::max(peak, test::Peak(**clip));
        }
        // The loudest key of the instrument must stay below full scale.
        double gain = std::min(target / rms, kMaxPeak / peak);
        // With a target of 0.1, an rms of 0.05 asks for a gain of 2.0; if the peak is 0.5, the
        // limit is 0.89 / 0.5 = 1.78, and that smaller gain is used.
        std::fprintf(stderr, "%-8s rms(C4, 0-1 s) %.4f  length %.2f s  gain %.3f  -> peak over all keys %.3f%s\n",
                     def.name.c_str(), rms, (*c4)->Frames() / 48000.0, gain, peak * gain,
                     peak * gain >= 1.0 ? "  CLIPS" : "");
        std::printf("  \"%s\": %.4f%s\n", def.name.c_str(), gain, i + 1 < file.instruments.size() ? "," : "");
    }
    std::printf("}\n");
    return 0;
}

// How steady each instrument's held notes are (level near the note-off over the
// level after the attack) and how many of its notes got a sustain loop.
int Loops(const InstrumentBankFile& file, const std::map<std::string, std::string>& fonts) {
    NoteRenderer renderer(48000);
    for (const InstrumentDef& def : file.instruments) {
        RenderSpec spec = SpecFor(def, fonts);
        int looped = 0, notes = 0;
        double lowest = 1e9, highest = 0, loopSeconds = 0;
        for (int note = file.firstNote; note <= file.lastNote; ++note) {
            auto clip = renderer.Render(spec, note, def.name);
            if (!clip) continue;
            ++notes;
            const ClipData& data = **clip;
            // Level of the first channel between two times in seconds. The window is cut at the
            // end of the clip, and one that starts beyond the end gives 0.
            auto rms = [&](double from, double to) {
                double sum = 0;
                size_t n = 0;
                for (size_t f = size_t(from * 48000); f < size_t(to * 48000) && f < data.Frames(); ++f, ++n) {
                    double x = data.samples[f * data.channels] / 32768.0;
                    sum += x * x;
                }
                return n ? std::sqrt(sum / n) : 0.0;
            };
            // Compares two windows of half a second: with a hold of 4 s, 3.45 to 3.95 s against
            // 0.6 to 1.1 s. A ratio of 1 is a steady note, 0.5 one that has lost half its
            // amplitude. The floor of 1e-9 avoids dividing by zero when the early window is
            // silent.
            double ratio = rms(def.holdSeconds - 0.55, def.holdSeconds - 0.05) / std::max(1e-9, rms(0.6, 1.1));
            lowest = std::min(lowest, ratio);
            highest = std::max(highest, ratio);
            if (data.HasSustainLoop()) {
                ++looped;
                loopSeconds += (data.loopEnd - data.loopStart) / 48000.0;
            }
        }
        // The mean is worked out only when some note loops, which avoids a division by zero.
        // Cutting the text to four characters turns 1.234567 into 1.23. The temporary string lives
        // until printf returns, so its c_str() is valid there.
        std::printf("%-8s steadiness %.2f..%.2f  %2d of %2d notes loop%s\n", def.name.c_str(), lowest, highest, looped, notes,
                    looped ? (", mean loop " + std::to_string(loopSeconds / looped).substr(0, 4) + " s").c_str() : "");
    }
    return 0;
}

void RenderSpeed(const InstrumentBankFile& file, const std::map<std::string, std::string>& fonts) {
    NoteRenderer renderer(48000);
    for (const char* name : {"Piano1", "Bell3", "Other11"}) {
        auto it = std::find_if(file.instruments.begin(), file.instruments.end(),
                               [&](const InstrumentDef& d) { return d.name == name; });
        if (it == file.instruments.end()) continue;
        RenderSpec spec = SpecFor(*it, fonts);
        // An untimed render first, so that costs of the first use stay out of the measurement.
        renderer.Render(spec, 60, "warm-up");
        double audioSeconds = 0.0;
        Clock::time_point start = Clock::now();
        // The length of the audio is computed from the spec: 37 notes of 4 s hold and 1 s tail
        // would be 185 s, and rendering them in 500 ms would be 370x.
        for (int note = file.firstNote; note <= file.lastNote; ++note) audioSeconds += spec.holdSeconds + spec.tailSeconds;
        for (int note = file.firstNote; note <= file.lastNote; ++note) renderer.Render(spec, note, "speed");
        double seconds = Ms(Clock::now() - start) / 1000.0;
        std::printf("render speed, one thread, %-8s %6.1f s of audio in %6.1f ms: %5.0fx real time\n", name,
                    audioSeconds, seconds * 1000.0, audioSeconds / seconds);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string bankPath = InstrumentBank::DefaultPath();
    std::map<std::string, std::string> fonts;
    bool calibrate = false;
    bool loops = false;
    int dwellMs = 0;
    double target = 0.1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option that takes a value counts only if another argument follows it; unknown
        // arguments are passed over.
        if (arg == "--bank" && i + 1 < argc) bankPath = argv[++i];
        else if (arg == "--soundfont" && i + 1 < argc) fonts["fluid"] = argv[++i];
        else if (arg == "--dwell" && i + 1 < argc) dwellMs = std::atoi(argv[++i]);
        else if (arg == "--loops") loops = true;
        else if (arg == "--calibrate") {
            calibrate = true;
            // The target is optional: the next argument is taken as the number unless it starts
            // with a dash, so "--calibrate --bank FILE" keeps 0.1.
            if (i + 1 < argc && argv[i + 1][0] != '-') target = std::atof(argv[++i]);
        }
    }
    auto file = InstrumentBankFile::Load(bankPath);
    if (!file) {
        std::fprintf(stderr, "%s\n", file.Message().c_str());
        return 1;
    }
    // Both modes need only the parsed file and a renderer of their own, so they finish before a
    // bank is loaded. Calibration wins if both are given.
    if (calibrate) return Calibrate(*file, fonts, target);
    if (loops) return Loops(*file, fonts);

    InstrumentBankOptions options;
    options.soundFonts = fonts;
    // The other instruments must still be cold when the loop below asks for them, or its latencies
    // would mean nothing.
    options.prefetchOthers = false;
    Clock::time_point start = Clock::now();
    auto loaded = InstrumentBank::Load(bankPath, options);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", loaded.Message().c_str());
        return 1;
    }
    InstrumentBank& bank = **loaded;
    double loadMs = Ms(Clock::now() - start);
    Status first = bank.WaitUntilReady(bank.Instruments()[0].name, std::chrono::seconds(30));
    std::printf("load %.1f ms; first instrument %s ready %.1f ms after start (%s); RSS %.1f MB with %.1f MB of PCM\n",
                loadMs, bank.Instruments()[0].name.c_str(), Ms(Clock::now() - start),
                first ? "ok" : first.Message().c_str(), StatusKb("VmRSS:") / 1024.0, bank.ResidentBytes() / 1048576.0);

    // A cold instrument, asked for the way a pressed key asks: one clip's RequestData(Now),
    // which sounds from a head until its whole sample is in.
    std::vector<double> firstKey, allKeys;
    size_t peakPcm = 0;
    const int midNote = 60;
    // Starts at 1 because instrument 0 has been waited for above and is no longer cold.
    for (size_t i = 1; i < bank.Instruments().size(); ++i) {
        const std::string& name = bank.Instruments()[i].name;
        std::shared_ptr<Clip> clip = bank.GetClip(name, midNote);
        Clock::time_point asked = Clock::now();
        clip->RequestData(Clip::Need::Now);
        double firstMs = -1.0;
        // Nothing else polls the bank here, so the loop does it itself. The sleep of 200 us sets
        // the resolution of both times, and an instrument that is not ready after 30 s is given up
        // and marked in its row.
        while (!bank.IsReady(name) && Clock::now() - asked < std::chrono::seconds(30)) {
            bank.Poll();
            if (firstMs < 0 && clip->IsReady()) firstMs = Ms(Clock::now() - asked);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // The loop can end before the clip was seen ready, by the timeout or because the whole
        // instrument became ready between two checks; the time elapsed is used then.
        if (firstMs < 0) firstMs = Ms(Clock::now() - asked);
        firstKey.push_back(firstMs);
        allKeys.push_back(Ms(Clock::now() - asked));
        std::printf("  %-8s key %d after %6.1f ms, all %zu keys after %6.1f ms, %5.1f MB %s%s\n", name.c_str(), midNote,
                    firstMs, bank.Clips(name).size(), allKeys.back(), bank.ResidentBytes(name) / 1048576.0,
                    clip->Data() && clip->Data()->channels == 1 ? "mono" : "stereo",
                    bank.IsReady(name) ? "" : " (NOT READY)");
        peakPcm = std::max(peakPcm, bank.ResidentBytes());
        // With a dwell of 0 the body does not run. Otherwise the bank is polled about once per
        // frame of a 60 Hz display, and the PCM peak is followed meanwhile.
        for (Clock::time_point until = Clock::now() + std::chrono::milliseconds(dwellMs); Clock::now() < until;) {
            bank.Poll();
            peakPcm = std::max(peakPcm, bank.ResidentBytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }
    // Sorts a copy and takes the middle element: of 35 times, the one at index 17. With an even
    // count it is the upper of the two middle ones.
    std::vector<double> sorted = allKeys;
    std::sort(sorted.begin(), sorted.end());
    std::printf("cold instrument, request -> all keys ready: median %.1f ms, max %.1f ms (target < 300 ms)\n",
                sorted[sorted.size() / 2], sorted.back());
    std::sort(firstKey.begin(), firstKey.end());
    std::printf("cold instrument, request -> requested key ready: median %.1f ms, max %.1f ms\n",
                firstKey[firstKey.size() / 2], firstKey.back());
    // VmHWM is the kernel's own high-water mark of resident memory, so it also catches peaks
    // between polls; the PCM peak is the highest of the values sampled above.
    std::printf("after visiting all %zu instruments (%d ms on each): peak RSS %.1f MB (target < 400 MB), peak PCM %.1f MB "
                "(budget %.0f MB, exceeded while instruments asked for in the last %lld ms stay pinned)\n",
                bank.Instruments().size(), dwellMs, StatusKb("VmHWM:") / 1024.0, peakPcm / 1048576.0,
                options.budgetBytes / 1048576.0, static_cast<long long>(options.pinWindow.count()));
    // Waits until the last instrument asked for is out of the pin window, then polls once more, so
    // that the figures show the memory kept at rest.
    std::this_thread::sleep_for(options.pinWindow);
    bank.Poll();
    std::printf("one pin window later: RSS %.1f MB, PCM %.1f MB\n", StatusKb("VmRSS:") / 1024.0,
                bank.ResidentBytes() / 1048576.0);

    // Comes last because the memory of its own renderer would otherwise count in the RSS figures
    // above.
    RenderSpeed(*file, fonts);
    return 0;
}
