// Black keys read as black keys in every colour scheme: on the drawn screen the
// contrast between each black key and its white neighbours is at least 3:1, from
// start-up, in each of the eight schemes, and right after going back to "Plain".
// And the letters on the keys read on them: 4.5:1 in every scheme.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

#include "tests/support/ClavisProcess.h"
#include "tests/support/Environment.h"
#include "tests/support/Png.h"

namespace clavis::test {
namespace {

const std::string kKeys = "/Canvas/Keyboard/Viewport/keysPanel/";
const std::string kScheme = "/Canvas/Panels/Keyboard/Body/Content/Choices/ColourScheme/ColoredDropdown";
const char* kNames[] = {"C", "Cs", "D", "Ds", "E", "F", "Fs", "G", "Gs", "A", "As", "B"};
bool IsBlack(int note) { int pc = note % 12; return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10; }
std::string KeyName(int note) { return std::string(kNames[note % 12]) + std::to_string(note / 12 - 1); }

// Relative luminance of an sRGB colour, and the contrast ratio of two of them.
double Luminance(SDL_Color c) {
    auto channel = [](uint8_t v) {
        double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}
double Contrast(SDL_Color a, SDL_Color b) {
    double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(KeyContrast, BlackKeysStandOutFromWhiteKeysInEverySchemeAndRightAfterPlain) {
    // Without its instruments the program opens with an error dialogue over the keys.
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    TempDir dir;
    struct Shot {
        std::string what, file;
    };
    std::vector<Shot> shots{{"start-up", (dir / "start.png").string()}};
    std::string script = "frame\nframe\nscreenshot " + shots[0].file + "\n";
    const char* schemes[] = {"Plain", "Rainbow", "Sunset", "Ocean", "Red", "Green", "Blue", "Pink"};
    for (int s : {1, 2, 3, 4, 5, 6, 7, 0}) {
        Shot shot{std::string(schemes[s]) + (s == 0 ? " after Pink" : ""), (dir / ("scheme" + std::to_string(s) + ".png")).string()};
        script += "dropdown " + kScheme + " " + std::to_string(s) + "\nframe\nscreenshot " + shot.file + "\n";
        shots.push_back(shot);
    }
    script += "dump " + (dir / "dump.json").string() + "\n";
    RunResult run = RunScript(script, dir);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    auto dump = nlohmann::json::parse(ReadFile(dir / "dump.json"));
    std::map<std::string, std::vector<float>> screen;
    for (const auto& object : dump["objects"])
        if (object["components"].contains("RectTransform"))
            screen[object["path"]] = object["components"]["RectTransform"]["screenRect"].get<std::vector<float>>();

    for (const Shot& shot : shots) {
        Png png(shot.file);
        ASSERT_TRUE(png.Ok()) << shot.file;
        double lowest = 1e9;
        std::string where;
        for (int note = 36; note <= 72; ++note) {
            if (!IsBlack(note)) continue;
            const auto& b = screen[kKeys + KeyName(note)];
            ASSERT_EQ(b.size(), 4u) << KeyName(note);
            // The middle of the key's face, clear of its sheen and its front bevel.
            SDL_Color black = png.At(int(b[0] + b[2] * 0.6f), int(b[1] + b[3] * 0.5f));
            for (int neighbour : {note - 1, note + 1}) {
                const auto& w = screen[kKeys + KeyName(neighbour)];
                // A white key below the black keys' ends.
                SDL_Color white = png.At(int(w[0] + w[2] * 0.5f), int(w[1] + w[3] * 0.75f));
                double contrast = Contrast(black, white);
                if (contrast < lowest) {
                    lowest = contrast;
                    where = KeyName(note) + " beside " + KeyName(neighbour);
                }
            }
        }
        std::printf("%-18s lowest black/white key contrast %.2f:1 (%s)\n", shot.what.c_str(), lowest, where.c_str());
        EXPECT_GE(lowest, 3.0) << shot.what << ": " << where;
    }
}

TEST(KeyContrast, TheLabelsReadOnEveryWhiteKeyInEveryScheme) {
    // Without its instruments the program opens with an error dialogue over the keys.
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    TempDir dir;
    const char* schemes[] = {"Plain", "Rainbow", "Sunset", "Ocean", "Red", "Green", "Blue", "Pink"};
    // Solfège with the letters above them: both label placements at once.
    std::string script;
    std::ofstream(dir / "settings.json") << R"({"KeyName": 5})";
    for (int s = 0; s < 8; ++s)
        script += "dropdown " + kScheme + " " + std::to_string(s) + "\nframe\nscreenshot " + (dir / ("s" + std::to_string(s) + ".png")).string() + "\n";
    script += "dump " + (dir / "dump.json").string() + "\n";
    RunResult run = RunScript(script, dir);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    auto dump = nlohmann::json::parse(ReadFile(dir / "dump.json"));
    std::map<std::string, std::vector<float>> screen;
    std::map<std::string, bool> shown;
    for (const auto& object : dump["objects"]) {
        shown[object["path"]] = object["activeInHierarchy"].get<bool>();
        if (object["components"].contains("RectTransform"))
            screen[object["path"]] = object["components"]["RectTransform"]["screenRect"].get<std::vector<float>>();
    }
    for (int s = 0; s < 8; ++s) {
        Png png((dir / ("s" + std::to_string(s) + ".png")).string());
        ASSERT_TRUE(png.Ok());
        double lowest = 1e9;
        std::string where;
        int labels = 0;
        for (int note = 36; note <= 72; ++note) {
            if (IsBlack(note)) continue;
            for (const char* group : {"DoReMi", "CDE2"}) {
                std::string path = kKeys + KeyName(note) + "/" + group;
                if (!shown[path]) continue;
                const auto& r = screen[path];
                ASSERT_EQ(r.size(), 4u) << path;
                // The glyphs' darkest pixel against the key beside them in the label's box.
                SDL_Color ink{255, 255, 255, 255}, key{0, 0, 0, 255};
                for (int y = int(r[1]); y < int(r[1] + r[3]); ++y)
                    for (int x = int(r[0] + 2); x < int(r[0] + r[2] - 2); ++x) {
                        SDL_Color c = png.At(x, y);
                        if (Luminance(c) < Luminance(ink)) ink = c;
                        if (Luminance(c) > Luminance(key)) key = c;
                    }
                double contrast = Contrast(ink, key);
                ++labels;
                if (contrast < lowest) {
                    lowest = contrast;
                    where = KeyName(note) + " " + group;
                }
            }
        }
        EXPECT_EQ(labels, 2 * 22) << schemes[s];
        std::printf("%-8s lowest label contrast %.2f:1 (%s)\n", schemes[s], lowest, where.c_str());
        EXPECT_GE(lowest, 4.5) << schemes[s] << ": " << where;
    }
}

}  // namespace
}  // namespace clavis::test
