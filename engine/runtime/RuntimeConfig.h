#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace clavis {

// What the user is told when a service fails. Each text is the whole sentence shown;
// the application words them (what to install, which option to try). The defaults
// say what went wrong and nothing more.
struct RuntimeTexts {
    std::function<std::string(const std::string& problem)> settingsNotRead = [](const std::string& problem) {
        return "The settings were not read: " + problem + ".";
    };
    std::function<std::string(const std::string& problem)> settingsNotSaved = [](const std::string& problem) {
        return "The settings could not be saved: " + problem + ".";
    };
    std::function<std::string(const std::string& reasons)> noMidiSystem = [](const std::string& reasons) {
        return "MIDI devices cannot play: no MIDI system is running (" + reasons + ").";
    };
    // The sound device named `device` (a backend's name) did not open.
    std::function<std::string(const std::string& problem, const std::string& device)> noSound =
        [](const std::string& problem, const std::string&) { return "No sound: " + problem + "."; };
    // A sound server went away, and came back.
    std::string soundLost = "The sound server has gone away.";
    std::string soundBack = "The sound server is back.";
    // Nothing in this build or platform makes the instruments' notes.
    std::string noSampleSource = "No instrument sounds can be made here: the keys are silent.";
    // A pack's instrument cannot play (a file missing or damaged).
    std::function<std::string(const std::string& instrument, const std::string& problem)> packInstrumentBroken =
        [](const std::string& instrument, const std::string& problem) { return instrument + " cannot play: " + problem + "."; };
    // The sample bank found no sound source at all, or only some.
    std::string noSamples = "No instrument sounds were found: the keys are silent.";
    std::function<std::string(const std::string& missing)> someSamplesMissing = [](const std::string& missing) {
        return "Some instruments sound different: " + missing + ".";
    };
    std::function<std::string(const std::string& problem)> instrumentsNotLoaded = [](const std::string& problem) {
        return "The instruments could not be loaded (" + problem + "): the keys are silent.";
    };
    // A web address the platform could not open (the notice offers to copy it).
    std::function<std::string(const std::string& address, const std::string& problem)> linkNotOpened =
        [](const std::string& address, const std::string& problem) { return "The link could not be opened: " + problem + ": " + address; };
};

// The application's choices the runtime follows: file names under the assets
// folder, memory budgets, and the texts above. Without an instruments file there
// is no sample bank.
struct RuntimeConfig {
    std::string title;                       // the window's title
    std::filesystem::path iconFile;          // under the assets folder; empty: none
    std::filesystem::path mixersFolder;      // under the assets folder: every *.json in it is a mixer
    std::filesystem::path instrumentsFile;   // under the assets folder
    size_t bankBudgetBytes = 0;              // rendered samples kept (0: the bank's default)
    size_t bankPrefetchBudgetBytes = 0;      // of which rendered ahead without being asked for
    std::chrono::milliseconds bankPinWindow{0};  // instruments asked for this recently may exceed it (0: default)
    int loopWorkers = 0;                     // threads rendering the loops (0: the clip library's default)
    bool loopsWhenChosen = false;            // a loop renders when first chosen, not all of them ahead
    size_t loopBudgetBytes = 0;              // PCM kept of the loops rendered when chosen (0: no limit)
    RuntimeTexts texts;
};

}  // namespace clavis
