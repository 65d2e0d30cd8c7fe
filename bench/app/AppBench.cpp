// Prints, each beside its target:
//  - start-up: from making the engine until Piano 1 is playable, and until a first
//    press of any instrument sounds at once (from a head)
//  - instrument switch: main-thread time of the 36 operations (p99), time from a
//    switch to a cold instrument until key 24 can sound and until all 37 keys can
//  - render cost: 37 sounding keys through the instrument mixer, every effect on,
//    pitch 1.2, 128-frame blocks at 48 kHz, against FluidSynth rendering the same 37
//    notes of the same preset with its reverb and chorus on, in the same run: the
//    notes are struck again each second after all sound is cut, so it never plays
//    more than those 37 notes; its voices are counted every block (this preset gives
//    a note two to four), and beside the totals each side's cost per voice is shown
// Memory is clavis_memory_bench's (it runs the main loop as the app does).
#include <fluidsynth.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/ClavisConfig.h"
#include "app/AppTypes.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/Mixer.h"
#include "engine/audio/bank/InstrumentBank.h"
#include "engine/platform/Engine.h"
#include "keyboard/ActiveKeyManagerScript.h"
#include "keyboard/KeyScript.h"
#include "sound/DrumManagerScript.h"

using namespace clavis;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

void Figure(const char* what, double value, const char* unit, const char* target) {
    std::printf("%-58s %10.2f %-4s (target %s)\n", what, value, unit, target);
}

std::unique_ptr<Engine> MakeEngine(const std::filesystem::path& settings) {
    EngineOptions options;
    options.assetsDir = CLAVIS_DEFAULT_ASSETS_DIR;
    options.settingsFile = settings;
    // As the app runs (samples are not waited for), without a sound device or a window.
    options.noWindow = true;
    options.audio = "none";
    options.midi = "virtual";
    auto engine = std::make_unique<Engine>(options, ClavisConfig());
    RegisterAppTypes(engine->Registry());
    if (Status loaded = engine->LoadScene("scenes/piano.json"); !loaded) {
        std::fprintf(stderr, "%s\n", loaded.Message().c_str());
        std::exit(1);
    }
    engine->Frame(1.0f / 60);
    return engine;
}

// Runs posted work and the bank's handoff until `done` or the timeout.
template <class Done>
double TimeUntil(Engine& engine, Done done, double timeoutMs = 5000) {
    auto start = Clock::now();
    while (!done() && Ms(Clock::now() - start) < timeoutMs) {
        engine.MainThread().WaitUntil(Clock::now() + std::chrono::microseconds(200));
        engine.MainThread().RunPending();
        engine.Bank()->Poll();
    }
    return Ms(Clock::now() - start);
}

}  // namespace

int main() {
    auto folder = std::filesystem::temp_directory_path() / "clavis-app-bench";
    std::filesystem::create_directories(folder);

    // Start-up.
    auto startupBegin = Clock::now();
    auto engine = MakeEngine(folder / "settings.json");
    TimeUntil(*engine, [&] { return engine->Bank()->IsReady("Piano1"); });
    Figure("start-up until Piano 1 is playable", Ms(Clock::now() - startupBegin), "ms", "< 500 ms");

    // A press of a note not rendered yet sounds from a head; the first instrument's
    // preset is kept for heads from the start, another's from when it is picked.
    TimeUntil(*engine, [&] { return engine->Bank()->HeadReady("Piano1"); });
    Figure("start-up until Piano 1's first press is instant", Ms(Clock::now() - startupBegin), "ms", "< 1000 ms");
    // Once what start-up renders ahead (the first instruments, the loops) is done.
    TimeUntil(*engine, [&] { return false; }, 3000);

    GameObject* manager = engine->GetScene().FindByPath("/ActiveKeyManager");
    Component* selector = manager->GetComponent<ActiveKeyManagerScript>();
    auto c4 = engine->GetScene().FindByPath("/Canvas/Keyboard/Viewport/keysPanel/C4")->GetComponent<audio::AudioSource>();

    // Instrument switches: each of the 36, cold (not rendered yet), once each.
    std::vector<double> mainThread, firstKey, allKeys;
    for (const auto& instrument : ActiveKeyManagerScript::Instruments()) {
        bool cold = !engine->Bank()->IsReady(instrument.name);
        auto begin = Clock::now();
        engine->Registry().Call(*selector, std::string(instrument.name) + "Set");
        mainThread.push_back(Ms(Clock::now() - begin));
        if (!cold) continue;
        c4->Play();  // the player presses key 24 at once
        firstKey.push_back(Ms(Clock::now() - begin) + TimeUntil(*engine, [&] { return c4->GetClip()->IsReady(); }));
        allKeys.push_back(Ms(Clock::now() - begin) + TimeUntil(*engine, [&] { return engine->Bank()->IsReady(instrument.name); }));
        engine->Frame(1.0f / 60);
    }
    Figure("instrument operation, main-thread time, p99", Percentile(mainThread, 0.99), "ms", "< 5 ms");
    if (!firstKey.empty()) {
        Figure("switch to a cold instrument, key 24 pressed: sounds, median", Percentile(firstKey, 0.5), "ms", "< 10 ms");
        Figure("switch to a cold instrument, key 24 pressed: sounds, p99", Percentile(firstKey, 0.99), "ms", "< 10 ms");
        Figure("switch to a cold instrument until all 37 keys ready, p99", Percentile(allKeys, 0.99), "ms", "< 300 ms");
        std::vector<double> slowest = firstKey;
        std::sort(slowest.rbegin(), slowest.rend());
        std::printf("  the five slowest first presses:");
        for (size_t i = 0; i < std::min<size_t>(5, slowest.size()); ++i) std::printf(" %.1f", slowest[i]);
        std::printf(" ms\n");
    }
    // And the accompaniment: the first drum loop, started.
    GameObject* drums = engine->GetScene().FindByPath("/DrumManager");
    if (Component* loops = drums ? drums->GetComponent<DrumManagerScript>() : nullptr) {
        engine->Registry().Call(*loops, "Drum1Active");
        TimeUntil(*engine, [&] { return false; }, 1000);
        engine->Frame(1.0f / 60);
    }

    // Render cost: every key of Piano 1 sounding, every effect on, pitch 1.2.
    engine->Registry().Call(*selector, "Piano1Set");
    TimeUntil(*engine, [&] { return engine->Bank()->IsReady("Piano1"); });
    audio::AudioEngine& audio = engine->Audio();
    audio::Mixer* mixer = audio.FindMixer("InstrumentMixer");
    mixer->SetFloat("InstrumentReverb", 0);
    mixer->SetFloat("InstrumentDelay", 1);
    mixer->SetFloat("InstrumentDelay2", 0.6f);
    mixer->SetFloat("InstrumentFlange", 1);
    mixer->SetFloat("PitchShifter", 1.2f);
    int clavisVoices = 0;  // one resampling voice per sounding key
    engine->GetScene().Walk([&](GameObject& object) {
        if (!object.GetComponent<KeyScript>()) return;  // the keys only, not the loop player
        if (auto* source = object.GetComponent<audio::AudioSource>()) {
            source->SetLoop(true);
            source->SetVolume(1.0f);
            source->Play();
            ++clavisVoices;
        }
    });
    // Render on this thread as a device would (the offline device renders here).
    constexpr int kBlock = 128, kBlocks = 48000 * 20 / kBlock;
    std::vector<float> block(kBlock * 2);
    audio.Render(block.data(), kBlock);
    auto renderBegin = Clock::now();
    for (int i = 0; i < kBlocks; ++i) audio.Render(block.data(), kBlock);
    double clavisSeconds = std::chrono::duration<double>(Clock::now() - renderBegin).count();
    double clavisFactor = 20.0 / clavisSeconds;
    Figure("37 keys, every effect on, pitch 1.2: times real time", clavisFactor, "x", ">= 300x");
    const double clavisPerVoice = 1e6 * clavisSeconds / kBlocks / std::max(1, clavisVoices);
    std::printf("  Clavis voices sounding: %d; per voice and 128-frame block: %.3f us\n", clavisVoices, clavisPerVoice);

    // FluidSynth, same preset, the same 37 notes, its reverb and chorus on.
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", 48000);
    fluid_settings_setint(settings, "synth.reverb.active", 1);
    fluid_settings_setint(settings, "synth.chorus.active", 1);
    fluid_settings_setint(settings, "synth.polyphony", 256);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_synth_t* synth = new_fluid_synth(settings);
    double fluidFactor = 0;
    if (fluid_synth_sfload(synth, "/usr/share/sounds/sf2/FluidR3_GM.sf2", 1) >= 0) {
        fluid_synth_program_select(synth, 0, 1, 0, 0);
        std::vector<float> left(kBlock), right(kBlock);
        auto fluidBegin = Clock::now();
        int fluidBlocks = 0;
        long voiceBlocks = 0;
        int fewestVoices = 1 << 30, mostVoices = 0;
        // FluidSynth's piano voices decay and end: every second the 37 notes are cut
        // (no release left sounding) and struck again, so the notes are Clavis's.
        for (; fluidBlocks < kBlocks / 4; ++fluidBlocks) {
            if (fluidBlocks % 375 == 0) {
                fluid_synth_all_sounds_off(synth, 0);
                for (int note = 36; note <= 72; ++note) fluid_synth_noteon(synth, 0, note, 100);
            }
            fluid_synth_write_float(synth, kBlock, left.data(), 0, 1, right.data(), 0, 1);
            int voices = fluid_synth_get_active_voice_count(synth);
            voiceBlocks += voices;
            fewestVoices = std::min(fewestVoices, voices);
            mostVoices = std::max(mostVoices, voices);
        }
        double fluidSeconds = std::chrono::duration<double>(Clock::now() - fluidBegin).count();
        fluidFactor = (double(fluidBlocks) * kBlock / 48000.0) / fluidSeconds;
        const double meanVoices = double(voiceBlocks) / fluidBlocks;
        const double fluidPerVoice = 1e6 * fluidSeconds / fluidBlocks / std::max(1.0, meanVoices);
        Figure("FluidSynth, the same 37 notes with reverb and chorus: x", fluidFactor, "x", "reference");
        std::printf("  FluidSynth voices: mean %.1f (%d to %d); per voice and 128-frame block: %.3f us\n", meanVoices, fewestVoices,
                    mostVoices, fluidPerVoice);
        Figure("Clavis faster than FluidSynth by, the same 37 notes", clavisFactor / fluidFactor, "x", ">= 5x");
        Figure("Clavis faster than FluidSynth per voice by", fluidPerVoice / clavisPerVoice, "x", "reference");
    } else {
        std::printf("FluidSynth comparison skipped: FluidR3_GM.sf2 not found\n");
    }
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    engine.reset();
    std::filesystem::remove_all(folder);
    return 0;
}
