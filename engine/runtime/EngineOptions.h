#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/DateTime.h"

namespace clavis {

// Everything the command line can choose.
struct EngineOptions {
    std::filesystem::path assetsDir;
    std::filesystem::path settingsFile;  // empty: SettingsStore::DefaultPath()
    std::string scene = "scenes/piano.json";
    bool headless = false;
    bool noWindow = false;  // real time, real audio and MIDI, but no window (a MIDI sound module)
    std::string script;  // headless: a file of commands, or "-" for standard input
    std::string audio = "sdl";  // sdl, jack, none
    int audioBufferFrames = 256;
    std::string soundFont;  // empty: Debian's standard paths
    std::filesystem::path samples;  // a sample pack to play from; empty: render from the SoundFont
    std::string midi;  // "all" (ALSA, JACK and the virtual device) or "virtual"; empty: all, virtual when headless
    // Under JACK, a MIDI note-on starts its voice in the audio callback that reads it;
    // false: only through the main thread, one period later (for comparison).
    bool midiStartOnAudioThread = true;
    // The app switches its MIDI input on at start, as its switch would (stored).
    bool midiOnAtStart = false;
    // The master limiter at the end of the output; without it the sound leaves its
    // look-ahead sooner, and may clip.
    bool limiter = true;
    int width = 1280;
    int height = 720;
    // The window never gets smaller than this (window pixels): the screen's layout is
    // made for every shape down to it.
    int minWidth = 360;
    int minHeight = 360;
    std::string renderer = "auto";  // window: auto, software or accelerated (see UiRenderer)
    std::string screenshotAtStart;  // window: a PNG of the first drawn screen
    float quitAfterSeconds = 0;     // window or --no-window: an orderly quit after this long (0: never)
    std::optional<DateTime> now;    // --now: the local date and time fixed (tests and scripts)
    std::vector<std::string> openFiles;  // --open FILE, as often as given: files to open at start
    bool showHelp = false;
    bool showVersion = false;
    bool loadInstruments = true;  // tests of logic alone leave the SoundFont bank out
    // True once the user asked to quit before the engine runs (a quit signal during
    // start-up): a wait for the settings lock ends then. Not from the command line.
    std::function<bool()> quitBeforeStart;
};

}  // namespace clavis
