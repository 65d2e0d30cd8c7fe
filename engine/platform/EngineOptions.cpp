/*
 * Holds the help text and turns the command line into EngineOptions or an error message. The
 * assets folder is settled first, from the environment, the installed layout or the build's
 * default, so that --assets can still replace it. The arguments are then taken from left to right:
 * a repeated option overrides its earlier value, except --open, which collects files. The first
 * bad argument ends the parse and the half-filled options are dropped. What depends on several
 * options together is checked after the last argument.
 */
#include "engine/platform/EngineOptions.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "engine/core/ArgumentWalker.h"

namespace clavis {

// The text is a raw string, printed with its line breaks and spacing exactly as they stand. The
// names, limits and defaults in it are written by hand, so a change in ParseCommandLine needs the
// same change here.
const char* CommandLineHelp() {
    return R"(Usage: clavis [OPTIONS]

Plays a 37-key piano (C2 to C5) in a window: touch, mouse, computer keys and MIDI
keyboards play it.

Options:
  --help                 show this text and exit
  --version              show the version and exit
  --headless             run without a window on a virtual clock (needs --script)
  --no-window            run in real time with sound and MIDI but without a window
  --script FILE          headless: run the commands in FILE, one per line ("-": standard input)
  --settings PATH        keep the stored settings in PATH (also $CLAVIS_SETTINGS;
                         default: $XDG_CONFIG_HOME/clavis/settings.json or ~/.config/clavis/settings.json)
  --assets DIR           the assets folder (also $CLAVIS_ASSETS)
  --scene PATH           the scene to start, relative to the assets folder (default scenes/piano.json)
  --audio sdl|jack|none  audio output (default sdl; headless runs always render offline)
  --audio-buffer FRAMES  audio device buffer in frames (default 256)
  --soundfont PATH       the General MIDI SoundFont for the instruments
  --samples PACKDIR      play the instruments from a sample pack (made by clavis-pack)
                         instead of rendering them from the SoundFont
  --midi all|virtual     MIDI input from ALSA and JACK devices too (default), or only the
                         scripted virtual device (default when headless)
  --no-limiter           leave the master limiter out: the sound comes its look-ahead
                         (1.5 ms) sooner, and loud chords may clip
  --midi-on              switch MIDI input on at start, as the MIDI switch does (stored;
                         an orderly quit switches it off again, as always): for a sound
                         module, --no-window --audio jack --midi-on
  --midi-start audio|main  under JACK, where a MIDI note starts its sound: in the audio
                         cycle that reads it (default), or from the main thread a period later
  --renderer auto|software|accelerated
                         how the window draws (default auto: the graphics card where there is
                         one, the software renderer where OpenGL itself runs in software)
  --screenshot FILE      window: write the first drawn screen to FILE as PNG
  --quit-after SECONDS   quit in order after that many seconds (demos and tests)
  --size WxH             window or headless screen size (default 1280x720)
  --now DATE             fix the local date and time, e.g. 2025-03-14T10:00:00 (tests, demos)
  --open FILE            open FILE at start (a MIDI file opens in the Practice panel); may be repeated

Headless script commands are listed in the README.
)";
}

namespace {
// Accepts plain digits only: no sign, space or trailing text. Nine digits at most give 999999999,
// which fits a 32-bit int, so the sum cannot overflow. On failure value is left as it was.
bool ParseInt(std::string_view text, int& value) {
    if (text.empty() || text.size() > 9) return false;
    int result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        // Shifts the digits read so far one place to the left: "256" goes through 2, 25 and 256.
        result = result * 10 + (c - '0');
    }
    value = result;
    return true;
}
}  // namespace

Result<EngineOptions> ParseCommandLine(int argc, const char* const* argv) {
    EngineOptions options;
    // A variable that is set but empty counts as not set.
    if (const char* assets = std::getenv("CLAVIS_ASSETS"); assets && *assets) options.assetsDir = assets;
    // Installed: PREFIX/share/clavis/assets beside PREFIX/bin/clavis. Else the
    // source tree the program was built from.
    if (options.assetsDir.empty()) {
        std::error_code error;
        // Linux gives the running program's real path here, however it was started. The error code
        // form reports a failure in error instead of throwing.
        std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
        // Two steps up from the program: /usr/bin/clavis leads to /usr/share/clavis/assets.
        std::filesystem::path installed = exe.parent_path().parent_path() / "share" / "clavis" / "assets";
        // A failed link read is tested first, because the path made from it means nothing. Looking
        // for instruments.json, not just the folder, makes sure that the assets are really there.
        if (!error && std::filesystem::exists(installed / "instruments.json", error)) options.assetsDir = installed;
    }
#ifdef CLAVIS_DEFAULT_ASSETS_DIR
    // The last resort, fixed when the program was built. With no such default the folder stays
    // empty unless --assets names one.
    if (options.assetsDir.empty()) options.assetsDir = CLAVIS_DEFAULT_ASSETS_DIR;
#endif
    // Gives every parse error the same closing hint, so the messages below state only the problem.
    auto error = [](std::string message) { return Result<EngineOptions>::Error(message + " (see clavis --help)"); };
    ArgumentWalker args(argc, argv);
    for (std::string_view arg; args.Next(arg);) {
        std::string_view value;
        if (arg == "--help" || arg == "-h") {
            // Only sets a flag and the parse goes on, so a bad option further along still gives an
            // error instead of the help.
            options.showHelp = true;
        } else if (arg == "--version") {
            options.showVersion = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--no-window") {
            options.noWindow = true;
        } else if (arg == "--script") {
            if (!args.Value(value)) return error("--script needs a file");
            options.script = value;
        } else if (arg == "--settings") {
            if (!args.Value(value)) return error("--settings needs a path");
            options.settingsFile = value;
        } else if (arg == "--assets") {
            if (!args.Value(value)) return error("--assets needs a folder");
            options.assetsDir = value;
        } else if (arg == "--scene") {
            if (!args.Value(value)) return error("--scene needs a path");
            options.scene = value;
        } else if (arg == "--audio") {
            // Checks the spelling, not the build: "jack" is accepted even where JACK is compiled
            // out, and the sound device then reports it on opening.
            if (!args.Value(value) || (value != "sdl" && value != "jack" && value != "none")) return error("--audio takes sdl, jack or none");
            options.audio = value;
        } else if (arg == "--audio-buffer") {
            // The number is written straight into the options before its range is tested. That
            // does no harm, as an error return discards them. Both limits, 16 and 8192, are
            // allowed.
            if (!args.Value(value) || !ParseInt(value, options.audioBufferFrames) || options.audioBufferFrames < 16 ||
                options.audioBufferFrames > 8192)
                return error("--audio-buffer takes a number of frames from 16 to 8192");
        } else if (arg == "--soundfont") {
            if (!args.Value(value)) return error("--soundfont needs a path");
            options.soundFont = value;
        } else if (arg == "--samples") {
            if (!args.Value(value) || value.empty()) return error("--samples needs a sample pack's folder");
            options.samples = value;
        } else if (arg == "--midi") {
            if (!args.Value(value) || (value != "all" && value != "virtual")) return error("--midi takes all or virtual");
            // When --midi is not given, an empty value lets DesktopServices choose by mode, so
            // "virtual" is not the same as leaving it out.
            options.midi = value;
        } else if (arg == "--midi-on") {
            options.midiOnAtStart = true;
        } else if (arg == "--no-limiter") {
            options.limiter = false;
        } else if (arg == "--midi-start") {
            if (!args.Value(value) || (value != "audio" && value != "main")) return error("--midi-start takes audio or main");
            // Matters only with the JACK sound device, where it decides whether the MIDI backend
            // gets a listener on the audio thread.
            options.midiStartOnAudioThread = value == "audio";
        } else if (arg == "--renderer") {
            if (!args.Value(value) || (value != "auto" && value != "software" && value != "accelerated"))
                return error("--renderer takes auto, software or accelerated");
            options.renderer = value;
        } else if (arg == "--open") {
            if (!args.Value(value) || value.empty()) return error("--open needs a file");
            // Adds to the list, so files keep the order of the command line.
            options.openFiles.push_back(std::string(value));
        } else if (arg == "--screenshot") {
            if (!args.Value(value)) return error("--screenshot needs a file");
            options.screenshotAtStart = value;
        } else if (arg == "--quit-after") {
            // Parsed into a local int because the option itself is a float. Zero is refused, since
            // the real-time loop reads 0 as "no time limit".
            int seconds = 0;
            if (!args.Value(value) || !ParseInt(value, seconds) || seconds < 1) return error("--quit-after takes a whole number of seconds");
            options.quitAfterSeconds = float(seconds);
        } else if (arg == "--now") {
            if (!args.Value(value)) return error("--now needs a date such as 2025-03-14T10:00:00");
            auto at = DateTime::Parse(value);
            // Passes on the date parser's own reason, with the option's name in front.
            if (!at) return error("--now: " + at.Message());
            options.now = *at;
        } else if (arg == "--size") {
            if (!args.Value(value)) return error("--size needs WxH");
            // Splits at the first x: "1280x720" has it at position 4, giving "1280" and "720".
            // "x720" fails on the empty width, and "1280x720x2" fails because ParseInt refuses the
            // second x. Each side must be from 64 to 8192.
            size_t x = value.find('x');
            if (x == std::string_view::npos || !ParseInt(value.substr(0, x), options.width) ||
                !ParseInt(value.substr(x + 1), options.height) || options.width < 64 || options.height < 64 || options.width > 8192 ||
                options.height > 8192)
                return error("--size takes WxH, for example 1280x720");
        } else {
            return error("unknown option " + std::string(arg));
        }
    }
    // Checked after the loop so that --script may stand before or after --headless. A "-" counts
    // as a script here, and RunHeadless reads it as standard input.
    if (options.headless && options.script.empty()) return error("--headless needs --script FILE (or --script -)");
    return options;
}

}  // namespace clavis
