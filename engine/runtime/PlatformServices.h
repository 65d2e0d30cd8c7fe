#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Result.h"
#include "engine/midi/MidiOptions.h"
#include "engine/ui/FontFiles.h"

namespace clavis {
class AnalyticsSdk;
class MainThreadQueue;
class SettingsStore;
class TaskRunner;
class WebBrowser;
class Notices;
struct EngineOptions;
struct RuntimeConfig;
namespace audio {
class AudioDevice;
class AudioEngine;
class ClipRetirer;
class PackReader;
class SampleSource;
}  // namespace audio

// What a sample source is made with.
struct SampleSourceSetup {
    const EngineOptions& options;
    const RuntimeConfig& config;
    Notices& notices;  // problems found later (a damaged file) are posted here too
    MainThreadQueue& mainThread;
    audio::ClipRetirer& retirer;
    TaskRunner& tasks;  // where its workers run
    int sampleRate = 48000;
};

// What a platform gives the runtime: one factory per service, called once while
// the runtime is built (in the order below), and the runtime owns what they make.
// A platform that lacks a service leaves its factory empty (no MIDI backend, no
// sound device) and the runtime runs without it. New backends are registered where
// a platform fills this in (the desktop's: engine/platform/DesktopServices.cpp).
struct PlatformServices {
    // Runs the work done beside the main thread (files decoded, loops rendered, a
    // recording written): threads on the desktop; where the platform has none (a
    // page without shared memory), a runner the frame pumps, a piece each frame.
    // Empty: a thread per worker.
    std::function<std::unique_ptr<TaskRunner>()> tasks;
    // Where the UI's font files are (empty: the build's own lookup, FindFontFiles).
    FontFinder fontFiles;
    // Where the settings live.
    std::function<std::unique_ptr<SettingsStore>()> settings;
    std::function<std::unique_ptr<AnalyticsSdk>(MainThreadQueue& mainThread)> analytics;
    // Opens web addresses. An address that could not be opened after all (the
    // opener missing, or failing once started) goes to `onFailed` on the main thread
    // (through the queue), with why in words for the user.
    std::function<std::unique_ptr<WebBrowser>(
        MainThreadQueue& mainThread, std::function<void(const std::string& address, const std::string& problem)> onFailed)>
        linkOpener;
    // The sound output, not yet opened (the runtime opens it); null: no sound.
    std::function<std::unique_ptr<audio::AudioDevice>(audio::AudioEngine& audio)> audioDevice;
    // The system MIDI backends, given the sound device once it is open (null when
    // none opened): a backend may ride on it (one client for sound and MIDI).
    std::function<std::vector<midi::MidiBackendFactory>(audio::AudioDevice* device, audio::AudioEngine& audio)> midiBackends;
    // Where the instruments' notes come from (a SoundFont bank, a pack); empty:
    // nowhere, the keys are silent. An error is the reason nothing could be loaded.
    std::function<Result<std::unique_ptr<audio::SampleSource>>(const SampleSourceSetup& setup)> samples;
    // Where the clip sets' loops come from on a platform that cannot render them (no
    // FluidSynth): a reader of the files rendered ahead of time, "<clip name>.opus"
    // (ClipFileOptions::loopReader); empty: they are rendered from their MIDI files.
    std::function<std::shared_ptr<audio::PackReader>(MainThreadQueue& mainThread)> loopReader;
    // What this build or platform does without (a backend left out), said once at start.
    std::vector<std::string> missing;
};

}  // namespace clavis
