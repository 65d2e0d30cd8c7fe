// clavis_chords_bench: following the player's chords. For every loop of the clip set,
// the time to render it over another chord as a chord change asks for it: with the
// workers cold (their SoundFont let go, as when following is off) and warm (as while
// it is on), per bar, and what a chord change waits for in all: the render, then the
// loop's next beat (at 100 BPM, 0.6 s apart; the change falls anywhere in a beat).
// Also a chord change while the loops are still rendering at start-up, and the
// resident memory: loops ready, renderers warm, eight followed loops kept, and after
// following is off again.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/files/MidiFilePrograms.h"
#include "engine/audio/scene/ClipLibrary.h"
#include "sound/chords/ChordPattern.h"

using namespace clavis;
using namespace clavis::audio;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kBeatMs = 600.0;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

std::vector<unsigned char> Mapped(ClipLibrary& library, const Clip& clip, const Chord& chord) {
    const ClipLibrary::ClipSetEntry* entry = library.ClipSetEntryOf(clip);
    std::vector<Chord> bars;
    for (const char* name : {"C", "Am", "F", "G"}) bars.push_back(*ParseChord(name));
    const auto midi = ReadMidiFile(entry->midiPath);
    std::vector<unsigned char> bass;
    if (auto it = entry->fields.find("bass"); it != entry->fields.end())
        if (auto path = library.AssetFile(it->second)) bass = ReadMidiFile(path->string());
    return MapLoopToChord(midi, bass, bars, std::stoi(entry->fields.at("beatsPerBar")), chord);
}

// Renders `clip` over `chord` as a chord change does (the mapping included) and
// waits for its PCM; milliseconds.
double Render(ClipLibrary& library, const std::shared_ptr<Clip>& clip, const Chord& chord, std::vector<std::shared_ptr<Clip>>& kept) {
    const auto start = Clock::now();
    auto followed = library.RenderLoopLike(*clip, clip->Name() + " in " + chord.Name(), Mapped(library, *clip, chord));
    while (!followed->IsReady() && Ms(Clock::now() - start) < 10000) {
        library.Poll();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    kept.push_back(followed);
    if (kept.size() > 8) kept.erase(kept.begin());
    return Ms(Clock::now() - start);
}

double Bars(const ClipLibrary& library, const Clip& clip) {
    const ClipLibrary::ClipSetEntry* entry = library.ClipSetEntryOf(clip);
    return entry->beats / std::stod(entry->fields.at("beatsPerBar"));
}

// From a chord change to the first beat that plays it, the change falling anywhere
// in a beat: the first beat boundary once the render is done.
struct Wait {
    double mean = 0, worst = 0;
};
Wait ChangeToBeat(const std::vector<double>& renders) {
    Wait wait;
    int n = 0;
    for (double render : renders)
        for (int step = 0; step < 600; ++step) {
            const double untilBeat = kBeatMs - step * kBeatMs / 600.0;  // the change is this long before a beat
            const double waited = untilBeat + std::ceil(std::max(0.0, render - untilBeat) / kBeatMs) * kBeatMs;
            wait.mean += waited;
            wait.worst = std::max(wait.worst, waited);
            ++n;
        }
    wait.mean /= n;
    return wait;
}

void Report(const char* what, const std::vector<double>& renders, const std::vector<double>& perBar) {
    auto mean = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size()); };
    const Wait wait = ChangeToBeat(renders);
    std::printf("%-8s render: mean %6.1f ms, worst %6.1f ms; per bar mean %5.1f ms, worst %5.1f ms; "
                "chord change to its first beat: mean %6.1f ms, worst %6.1f ms\n",
                what, mean(renders), *std::max_element(renders.begin(), renders.end()), mean(perBar),
                *std::max_element(perBar.begin(), perBar.end()), wait.mean, wait.worst);
}

}  // namespace

int main() {
    ClipFileOptions files;
    files.assetsDir = CLAVIS_DEFAULT_ASSETS_DIR;
    files.workers = 1;  // as the app has them
    ClipLibrary library(nullptr, false, files);
    std::vector<std::shared_ptr<Clip>> kept;
    const Chord g7 = *ParseChord("G7"), dm = *ParseChord("Dm"), bb = *ParseChord("Bb");

    // A chord change while the loops still render at start-up: it waits for the loop
    // being rendered, then goes first.
    while (!library.ClipSetClips().front()->IsReady()) {
        library.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double duringStart = Render(library, library.ClipSetClips().back(), g7, kept);
    const auto start = Clock::now();
    while (!library.ClipSetsReady() && Ms(Clock::now() - start) < 30000) {
        library.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kept.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the worker idles and lets its font go
    const long before = ResidentKb();

    std::vector<double> cold, coldPerBar;
    for (const auto& clip : library.ClipSetClips()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // idle again: the font goes
        cold.push_back(Render(library, clip, g7, kept));
        coldPerBar.push_back(cold.back() / Bars(library, *clip));
    }
    kept.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    library.KeepLoopRenderersWarm(true);
    Render(library, library.ClipSetClips().front(), bb, kept);  // the first after turning it on loads the font
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // idle: what the render left free goes back
    const long warmed = ResidentKb();
    std::vector<double> warm, warmPerBar;
    for (const auto& clip : library.ClipSetClips())
        for (const Chord& chord : {dm, g7}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            warm.push_back(Render(library, clip, chord, kept));
            warmPerBar.push_back(warm.back() / Bars(library, *clip));
        }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long withKept = ResidentKb();
    const double pcmMb = kept.front()->Data()->Bytes() / 1048576.0;
    const size_t keptCount = kept.size();
    kept.clear();
    library.KeepLoopRenderersWarm(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long offAgain = ResidentKb();

    std::printf("%zu loops at 100 BPM, one loop worker\n", library.ClipSetClips().size());
    Report("cold", cold, coldPerBar);
    Report("warm", warm, warmPerBar);
    std::printf("during start-up (behind the loops still rendering): %6.1f ms\n", duringStart);
    std::printf("resident memory: %ld MB loops ready, %ld MB renderer warm (one followed loop kept), %ld MB with %zu followed loops kept "
                "(%.1f MB of PCM each), %ld MB once they and the warm renderer are let go\n",
                before / 1024, warmed / 1024, withKept / 1024, keptCount, pcmMb, offAgain / 1024);
    return 0;
}
