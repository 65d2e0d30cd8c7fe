// clavis-pack --out PACKDIR [--format wav|flac|opus] [--assets DIR] [--soundfont PATH]
//             [--instruments NAME,NAME...] [--rate HZ] [--longest-hold SECONDS]
// Renders Clavis's instruments with the same note renderer the program uses and
// writes them as a sample pack that `clavis --samples PACKDIR` plays.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/ClavisConfig.h"
#include "engine/core/ArgumentWalker.h"
#include "engine/audio/bank/InstrumentBank.h"
#include "engine/audio/pack/PackWriter.h"

namespace {

constexpr const char* kUsage =
    "usage: clavis-pack --out PACKDIR [--format wav|flac|opus] [--assets DIR] [--soundfont PATH]\n"
    "                   [--instruments NAME,NAME...] [--rate HZ] [--longest-hold SECONDS]\n"
    "Renders the instruments into a sample pack for clavis --samples PACKDIR: WAV or FLAC for\n"
    "the desktop (exactly the notes the program renders), Ogg Opus for the browser.\n"
    "--longest-hold caps every instrument's hold (a note still sounding then loops its settled end).\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "clavis-pack: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace clavis;
    std::string out, format = "wav", soundFont;
    std::string assets = std::getenv("CLAVIS_ASSETS") ? std::getenv("CLAVIS_ASSETS") : CLAVIS_DEFAULT_ASSETS_DIR;
    std::vector<std::string> only;
    int rate = 48000;
    double longestHold = 0;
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
            if (!args.Value(text) || (rate = std::atoi(text.c_str())) < 8000 || rate > 192000) return Fail("--rate takes 8000 to 192000 Hz");
        } else if (arg == "--longest-hold") {
            if (!args.Value(text) || (longestHold = std::atof(text.c_str())) < 0.5 || longestHold > 600)
                return Fail("--longest-hold takes 0.5 to 600 seconds");
        } else if (arg == "--instruments") {
            if (!args.Value(text)) return Fail("--instruments needs names");
            for (size_t at = 0; at <= text.size();) {
                size_t comma = text.find(',', at);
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

    const RuntimeConfig config = ClavisConfig();
    audio::InstrumentBankOptions options;
    if (!soundFont.empty()) options.soundFonts["fluid"] = soundFont;
    options.sampleRate = rate;
    options.prefetchFirst = false;
    options.prefetchOthers = false;
    options.headSeconds = 0;
    options.longestHoldSeconds = longestHold;
    auto bank = audio::InstrumentBank::Load((std::filesystem::path(assets) / config.instrumentsFile).string(), options);
    if (!bank) return Fail(bank.Message());
    if (!(*bank)->HasSoundFont()) return Fail("no SoundFont found (give one with --soundfont PATH)");
    Status written = audio::WriteSamplePack(**bank, out, format, only, [](const std::string& instrument) {
        std::printf("%s\n", instrument.c_str());
        std::fflush(stdout);
    });
    if (!written) return Fail(written.Message());
    return 0;
}
