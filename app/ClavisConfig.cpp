#include "app/ClavisConfig.h"

namespace clavis {

RuntimeConfig ClavisConfig() {
    RuntimeConfig config;
    config.title = "Clavis";
    config.iconFile = "icons/hicolor/64x64/apps/clavis.png";
    config.mixersFolder = "mixers";
    config.instrumentsFile = "instruments.json";
    // Rendered samples kept in memory: about one piano's (most take 55 MB), so the
    // instrument played now is whole and the program stays near 200 MB however many
    // instruments are visited (the rest of it, synths, loops and all, takes about
    // 125 MB). Only instruments asked for within the last 200 ms may go over the
    // budget, and the ones rendered ahead without being asked for fill it only to
    // 32 MB. An instrument dropped costs little: its first press sounds at once from
    // a head (the head renderer keeps the presets of the last four asked for), the
    // note pressed is rendered first, and all its keys are back within about 100 ms.
    config.bankBudgetBytes = size_t{64} << 20;
    config.bankPrefetchBudgetBytes = size_t{32} << 20;
    config.bankPinWindow = std::chrono::milliseconds(200);
    // One thread renders the loops ahead, each loop with a synth of its own and the font's
    // presets read (about 30 MB while it works): two took 60 MB at once during start-up,
    // while the first piano renders. A loop started before its turn goes first.
    config.loopWorkers = 1;
    // A loop renders when it is first chosen (it starts playing a fraction of a second
    // later), instead of all 24 (41 MB of PCM) at start-up; the loops chosen last keep
    // their PCM up to 8 MB (four loops), so going back to one of them is at once.
    config.loopsWhenChosen = true;
    config.loopBudgetBytes = size_t{8} << 20;

    RuntimeTexts& texts = config.texts;
    texts.settingsNotRead = [](const std::string& problem) { return "Your settings were not read: " + problem + "."; };
    texts.settingsNotSaved = [](const std::string& problem) {
        return "Your settings could not be saved: " + problem + ". Clavis keeps them and tries again.";
    };
    texts.noMidiSystem = [](const std::string& reasons) {
        return "MIDI keyboards cannot play: no MIDI system is running (" + reasons +
               "). Connect the keyboard, start JACK or load the ALSA sequencer (modprobe snd-seq), then restart Clavis.";
    };
    texts.noSound = [](const std::string& problem, const std::string& device) {
        std::string advice = device == "jack"
                                 ? "Start the JACK server (jackd or qjackctl), or run clavis --audio sdl for the default sound device."
                                 : "Check that a sound device is connected and not taken by another program; with a JACK server "
                                   "running, try clavis --audio jack.";
        return "No sound: " + problem + ". The keys play silently. " + advice;
    };
    texts.soundLost = "The JACK server has gone away: Clavis plays on without sound and reconnects as soon as a JACK server is back.";
    texts.soundBack = "The JACK server is back: sound is on again.";
    const std::string install =
        "Install the fluid-soundfont-gm package, or start Clavis with --soundfont FILE naming a General MIDI SoundFont.";
    texts.noSamples = "No SoundFont found: the keys are silent. " + install;
    texts.someSamplesMissing = [](const std::string& missing) {
        return "Some instruments sound different: " + missing + ". Start Clavis with --soundfont FILE to name another General MIDI SoundFont.";
    };
    texts.noSampleSource =
        "This Clavis cannot render its instruments (it was built without FluidSynth): the keys are silent. Start it with "
        "--samples PACKDIR, naming a sample pack made by clavis-pack.";
    texts.packInstrumentBroken = [](const std::string& instrument, const std::string& problem) {
        return instrument + " cannot play: " + problem + ". The other instruments play; make the pack again with clavis-pack.";
    };
    texts.instrumentsNotLoaded = [](const std::string& problem) {
        return "The instruments could not be loaded (" + problem + "): the keys are silent. Reinstall Clavis.";
    };
    texts.linkNotOpened = [](const std::string& address, const std::string& problem) {
        return "A link could not be opened: " + problem + ". Copy its address into a browser: " + address;
    };
    return config;
}

}  // namespace clavis
