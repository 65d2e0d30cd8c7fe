// clavis_loops_bench: start-up as the program does it (the instrument bank renders its
// first instrument, then the clip library renders the loops), measuring
//   - when the first instrument is ready, with and without the loops being rendered,
//   - when all 24 loops are ready, and how many bytes of PCM they hold.
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "engine/audio/bank/InstrumentBank.h"
#include "engine/audio/scene/ClipLibrary.h"

using namespace clavis;
using namespace clavis::audio;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Run {
    double firstInstrumentMs = -1;
    double loopsMs = -1;
    size_t loopBytes = 0;
    size_t loops = 0;
};

Run StartUp(bool withLoops) {
    Run run;
    const auto start = Clock::now();
    InstrumentBankOptions options;
    options.prefetchOthers = false;  // the other instruments would compete for the cores; the app renders them later
    auto bank = InstrumentBank::Load(std::string(CLAVIS_DEFAULT_ASSETS_DIR) + "/instruments.json", options);
    if (!bank) {
        std::fprintf(stderr, "instrument bank: %s\n", bank.Message().c_str());
        return run;
    }
    std::unique_ptr<ClipLibrary> library;
    if (withLoops) {
        ClipFileOptions files;
        files.assetsDir = CLAVIS_DEFAULT_ASSETS_DIR;
        library = std::make_unique<ClipLibrary>(bank->get(), false, files);
        run.loops = library->ClipSetClips().size();
    }
    const std::string first = (*bank)->Instruments().front().name;
    while (Ms(Clock::now() - start) < 30000) {
        (*bank)->Poll();
        if (library) library->Poll();
        if (run.firstInstrumentMs < 0 && (*bank)->IsReady(first)) run.firstInstrumentMs = Ms(Clock::now() - start);
        if (library && run.loopsMs < 0 && library->ClipSetsReady()) {
            run.loopsMs = Ms(Clock::now() - start);
            run.loopBytes = library->ClipSetBytes();
        }
        if (run.firstInstrumentMs >= 0 && (!library || run.loopsMs >= 0)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return run;
}

}  // namespace

int main() {
    StartUp(false);  // warms the disk cache for the SoundFont, as a second start of the program would find it
    const Run alone = StartUp(false);
    const Run with = StartUp(true);
    std::printf("first instrument ready, bank alone:      %8.1f ms\n", alone.firstInstrumentMs);
    std::printf("first instrument ready, loops rendering: %8.1f ms\n", with.firstInstrumentMs);
    std::printf("all %zu loops ready after start-up:      %8.1f ms\n", with.loops, with.loopsMs);
    std::printf("PCM of the loops:                        %8.1f MB\n", with.loopBytes / 1048576.0);
    return with.loopsMs < 0 ? 1 : 0;
}
