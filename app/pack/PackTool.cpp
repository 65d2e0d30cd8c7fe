// clavis-pack --out PACKDIR [--format wav|flac|opus] [--assets DIR] [--soundfont PATH]
//             [--instruments NAME,NAME...] [--rate HZ] [--longest-hold SECONDS] [--loops]
// Renders Clavis's instruments with the same note renderer the program uses and
// writes them as a sample pack that `clavis --samples PACKDIR` plays. With --loops it
// renders the clip sets' loops instead, with the program's loop renderer, one file
// each named after its clip (PACKDIR/Loops/Drum1.opus), for a platform that cannot
// render them itself (the browser page).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/ClavisConfig.h"
#include "engine/core/ArgumentWalker.h"
#include "engine/audio/bank/InstrumentBank.h"
#include "engine/audio/pack/PackAudioFile.h"
#include "engine/audio/pack/PackWriter.h"
#include "engine/audio/scene/ClipLibrary.h"

namespace {

// Goes to stdout when --help asks for it, and to stderr ahead of the error when an argument is
// unknown or --out is missing.
constexpr const char* kUsage =
    "usage: clavis-pack --out PACKDIR [--format wav|flac|opus] [--assets DIR] [--soundfont PATH]\n"
    "                   [--instruments NAME,NAME...] [--rate HZ] [--longest-hold SECONDS] [--loops]\n"
    "Renders the instruments into a sample pack for clavis --samples PACKDIR: WAV or FLAC for\n"
    "the desktop (exactly the notes the program renders), Ogg Opus for the browser.\n"
    "--longest-hold caps every instrument's hold (a note still sounding then loops its settled end).\n"
    "--loops renders the clip sets' loops instead, one file each named after its clip.\n";

// Gives back the exit status 2, so a caller can report and leave in one `return Fail(...)`.
// Messages go to stderr, which leaves stdout to the names of finished items and the help text.
int Fail(const std::string& message) {
    std::fprintf(stderr, "clavis-pack: %s\n", message.c_str());
    return 2;
}

// Every loop of the clip sets, rendered as the program renders it, into
// OUT/<clip name><extension>.
int WriteLoops(const std::string& assets, const std::string& soundFont, int rate, const std::string& format,
               const std::filesystem::path& out) {
    using namespace clavis;
    audio::ClipFileOptions files;
    files.assetsDir = assets;
    // The entry is made only when a path was given, so that an empty path is never set for
    // "fluid".
    if (!soundFont.empty()) files.soundFonts["fluid"] = soundFont;
    files.sampleRate = rate;
    audio::ClipLibrary library(nullptr, true, std::move(files));  // waits for each render
    if (library.ClipSetClips().empty()) return Fail("no loops in " + assets + "/clipsets");
    for (const auto& clip : library.ClipSetClips()) {
        library.BeforePlay(*clip);
        // A render that failed shows only here, as a clip that still has no data after BeforePlay.
        // The run stops at the first such clip, and files written before it stay.
        if (!clip->Data()) return Fail("loop " + clip->Name() + " could not be rendered (is there a SoundFont?)");
        // The extension is appended to the name as text, so a dot inside a clip name survives. A
        // name may hold a folder: "Loops/Drum1" as opus becomes OUT/Loops/Drum1.opus, which is why
        // the parent folder is made for each file.
        const std::filesystem::path file = out / (clip->Name() + audio::PackFileExtension(format));
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        if (Status written = audio::WritePackAudioFile(file, *clip->Data(), format); !written) return Fail(written.Message());
        std::printf("%s\n", clip->Name().c_str());
        // Stdout is usually buffered in blocks when piped; the flush lets a reader follow the
        // progress file by file.
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

// Reads all the arguments first, then takes one of two ways: the loops through WriteLoops, or the
// instruments through a bank and the pack writer. The exit status is 0 for success or --help and 2
// for any failure.
int main(int argc, char** argv) {
    using namespace clavis;
    std::string out, format = "wav", soundFont;
    // The environment variable replaces the built-in folder, and --assets, read later, replaces
    // both.
    std::string assets = std::getenv("CLAVIS_ASSETS") ? std::getenv("CLAVIS_ASSETS") : CLAVIS_DEFAULT_ASSETS_DIR;
    std::vector<std::string> only;
    int rate = 48000;
    // 0 stands for "not given": the option itself accepts nothing below 0.5.
    double longestHold = 0;
    bool loops = false;
    ArgumentWalker args(argc, argv);
    for (std::string_view arg; args.Next(arg);) {
        std::string text;
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--out") {
            if (!args.Value(out)) return Fail("--out needs a folder");
        } else if (arg == "--format") {
            if (!args.Value(format) || (format != "wav" && format != "flac" && format != "opus"))
                return Fail("--format takes wav, flac or opus");
        } else if (arg == "--assets") {
            if (!args.Value(assets)) return Fail("--assets needs a folder");
        } else if (arg == "--soundfont") {
            if (!args.Value(soundFont)) return Fail("--soundfont needs a path");
        } else if (arg == "--rate") {
            // Value must run first, as it fills `text`. Text that is no number becomes 0 in atoi
            // and falls to the lower bound, as does "48k", which reads as 48.
            if (!args.Value(text) || (rate = std::atoi(text.c_str())) < 8000 || rate > 192000) return Fail("--rate takes 8000 to 192000 Hz");
        } else if (arg == "--longest-hold") {
            if (!args.Value(text) || (longestHold = std::atof(text.c_str())) < 0.5 || longestHold > 600)
                return Fail("--longest-hold takes 0.5 to 600 seconds");
        } else if (arg == "--loops") {
            loops = true;
        } else if (arg == "--instruments") {
            if (!args.Value(text)) return Fail("--instruments needs names");
            // "Piano1,,Organ" gives Piano1 (0 to 6), skips the empty piece at 7, then takes Organ
            // from 8 to the end at 13; `at` becomes 14 and the loop ends. A repeated --instruments
            // adds to the list.
            for (size_t at = 0; at <= text.size();) {
                size_t comma = text.find(',', at);
                // Without this, npos + 1 would wrap to 0 and the split would start over forever.
                if (comma == std::string::npos) comma = text.size();
                if (comma > at) only.push_back(text.substr(at, comma - at));
                at = comma + 1;
            }
        } else {
            std::fputs(kUsage, stderr);
            return Fail("unknown argument " + std::string(arg));
        }
    }
    if (out.empty()) {
        std::fputs(kUsage, stderr);
        return Fail("--out is required");
    }

    // The instrument list and the longest hold are not passed on, so they have no effect on loops.
    if (loops) return WriteLoops(assets, soundFont, rate, format, out);

    const RuntimeConfig config = ClavisConfig();
    audio::InstrumentBankOptions options;
    if (!soundFont.empty()) options.soundFonts["fluid"] = soundFont;
    options.sampleRate = rate;
    // No one presses keys here, so the bank is asked for no prefetching and no heads.
    options.prefetchFirst = false;
    options.prefetchOthers = false;
    options.headSeconds = 0;
    options.longestHoldSeconds = longestHold;
    auto bank = audio::InstrumentBank::Load((std::filesystem::path(assets) / config.instrumentsFile).string(), options);
    if (!bank) return Fail(bank.Message());
    // A bank can load without a SoundFont, so this is checked separately, before anything is
    // written.
    if (!(*bank)->HasSoundFont()) return Fail("no SoundFont found (give one with --soundfont PATH)");
    Status written = audio::WriteSamplePack(**bank, out, format, only, [](const std::string& instrument) {
        std::printf("%s\n", instrument.c_str());
        std::fflush(stdout);
    });
    if (!written) return Fail(written.Message());
    return 0;
}
