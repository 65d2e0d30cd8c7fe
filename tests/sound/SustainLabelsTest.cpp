// The sustain buttons say what each mode does: each is labelled with its release
// time, measured here on the key voice at the window's 60 frames a second, and they
// are ordered from the shortest release to the longest.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

#include "settings/SettingKeys.h"
#include "tests/support/PianoFixture.h"

namespace clavis::test {
namespace {

// Seconds from the release until the key's gain is 60 dB down.
float ReleaseSeconds(int mode) {
    PianoFixture f;
    f.Load(nlohmann::json::array({KeyObject("Key", "Z")}));
    f.Store(SettingKeys::kSustainMode, mode);
    const float frame = 1.0f / 60;
    f.Frame(frame);
    f.Key("/Key").SoundPlay();
    f.Frame(frame);
    f.Key("/Key").SoundStop();
    float seconds = 0;
    while (f.Source("/Key").Volume() > 0.001f && seconds < 30) {
        f.Frame(frame);
        seconds += frame;
    }
    return seconds;
}

// The sustain buttons of the generated scene in screen order: mode and caption.
std::vector<std::pair<int, std::string>> SustainButtons() {
    std::ifstream in(CLAVIS_DEFAULT_ASSETS_DIR "/scenes/piano.json");
    nlohmann::json scene = nlohmann::json::parse(in);
    std::vector<std::pair<int, std::string>> buttons;
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& o) {
        std::string name = o.value("name", "");
        if (name.rfind("Sustain", 0) == 0 && name != "SustainTitle" && name != "Sustain") {
            int mode = -1;
            std::string caption;
            for (const auto& c : o["components"])
                if (c["type"] == "Toggle")
                    for (const auto& call : c["onOn"])
                        if (call["method"] == "AppManagerScript.SustainMode") mode = call["arg"];
            for (const auto& child : o.value("children", nlohmann::json::array()))
                if (child["name"] == "Label" || child["name"] == "Detail")
                    for (const auto& c : child["components"])
                        if (c["type"] == "Text") caption += (caption.empty() ? "" : " ") + c["text"].get<std::string>();
            buttons.emplace_back(mode, caption);
        }
        for (const auto& child : o.value("children", nlohmann::json::array())) walk(child);
    };
    for (const auto& o : scene["objects"]) walk(o);
    return buttons;
}

TEST(SustainLabels, EachButtonShowsItsMeasuredReleaseAndTheyRunFromShortToLong) {
    std::map<int, float> release;
    for (int mode = 0; mode < 5; ++mode) release[mode] = ReleaseSeconds(mode);
    auto buttons = SustainButtons();
    ASSERT_EQ(buttons.size(), 5u);
    std::set<int> modes;
    float previous = 0;
    for (const auto& [mode, caption] : buttons) {
        ASSERT_TRUE(release.count(mode)) << caption;
        modes.insert(mode);
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f s", release[mode]);
        std::printf("mode %d  %.2f s  \"%s\"\n", mode, release[mode], caption.c_str());
        EXPECT_NE(caption.find(seconds), std::string::npos) << "mode " << mode << " releases in " << release[mode] << " s: " << caption;
        EXPECT_GE(release[mode], previous) << caption << " comes after a longer release";
        previous = release[mode];
    }
    EXPECT_EQ(modes.size(), 5u);
}

}  // namespace
}  // namespace clavis::test
