// clavis_chords_bench: following the player's chords. For every loop of the clip set,
// the time to render it over another chord (as a chord change asks for it: after a
// pause, and back to back), per bar, and what a chord change waits for in all: the
// render, then the loop's next beat (at 100 BPM, 0.6 s apart). And the memory the
// followed loops take (the last eight are kept).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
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

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Renders `clip` over `chord` and waits for it; milliseconds.
double Render(ClipLibrary& library, const std::shared_ptr<Clip>& clip, const Chord& chord, std::vector<std::shared_ptr<Clip>>& kept) {
    const ClipLibrary::ClipSetEntry* entry = library.ClipSetEntryOf(*clip);
    std::vector<Chord> bars;
    for (const char* name : {"C", "Am", "F", "G"}) bars.push_back(*ParseChord(name));
    const auto midi = ReadMidiFile(entry->midiPath);
    std::vector<unsigned char> bass;
    if (auto it = entry->fields.find("bass"); it != entry->fields.end())
        if (auto path = library.AssetFile(it->second)) bass = ReadMidiFile(path->string());
    const int beatsPerBar = std::stoi(entry->fields.at("beatsPerBar"));
    const auto start = Clock::now();
    auto mapped = MapLoopToChord(midi, bass, bars, beatsPerBar, chord);
    auto followed = library.RenderLoopLike(*clip, clip->Name() + " in " + chord.Name(), std::move(mapped));
    while (!followed->IsReady() && Ms(Clock::now() - start) < 10000) {
        library.Poll();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kept.push_back(followed);
    if (kept.size() > 8) kept.erase(kept.begin());
    return Ms(Clock::now() - start);
}

}  // namespace

int main() {
    ClipFileOptions files;
    files.assetsDir = CLAVIS_DEFAULT_ASSETS_DIR;
    ClipLibrary library(nullptr, false, files);
    const auto start = Clock::now();
    while (!library.ClipSetsReady() && Ms(Clock::now() - start) < 30000) {
        library.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the workers idle and let their font go
    const long before = ResidentKb();
    std::vector<std::shared_ptr<Clip>> kept;
    std::vector<double> paused, backToBack, perBar;
    const Chord g7 = *ParseChord("G7"), dm = *ParseChord("Dm");
    for (const auto& clip : library.ClipSetClips()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        paused.push_back(Render(library, clip, g7, kept));
        backToBack.push_back(Render(library, clip, dm, kept));
        const double bars = library.ClipSetEntryOf(*clip)->beats / std::stod(library.ClipSetEntryOf(*clip)->fields.at("beatsPerBar"));
        perBar.push_back(backToBack.back() / bars);
    }
    const long after = ResidentKb();
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto worst = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    const double beatMs = 600.0;
    std::printf("render of a followed loop after a pause:  median %6.1f ms, worst %6.1f ms\n", median(paused), worst(paused));
    std::printf("render back to back (font kept):          median %6.1f ms, worst %6.1f ms\n", median(backToBack), worst(backToBack));
    std::printf("render per bar, back to back:             median %6.1f ms\n", median(perBar));
    std::printf("chord change to the first beat that plays it, at 100 BPM (render, then the next beat):\n");
    std::printf("                                          mean %6.1f ms, worst %6.1f ms\n", median(paused) + beatMs / 2,
                worst(paused) + beatMs);
    std::printf("resident memory: %ld MB before, %ld MB with %zu followed loops kept (%.1f MB of PCM each)\n", before / 1024,
                after / 1024, kept.size(), kept.front()->Data()->Bytes() / 1048576.0);
    return 0;
}
