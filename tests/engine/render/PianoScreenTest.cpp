// Screenshots of the piano screen (the generated layout, without the app's own
// components), checked by a few pixel probes.
#include <filesystem>

#include <gtest/gtest.h>

#include "RenderTestScene.h"
#include "engine/ui/Image.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTree.h"

namespace clavis::test {
namespace {

const std::string kKeys = "/Canvas/Keyboard/Viewport/keysPanel/";

class PianoScreen : public ::testing::Test {
protected:
    PianoScreen() : t(1280, 720) {}
    void SetUp() override {
        t.LoadFile("scenes/piano_layout.json");
        // As the app does at start-up with nothing stored: no labels.
        for (const char* tag : {"DoReMi", "CDE1", "CDE2", "OnlyDo", "OnlyC"})
            for (GameObject* label : t.scene.FindObjectsWithTag(tag)) label->SetActive(false);
    }
    // A point on a key, in pixels: a white key low down, a black key in its middle.
    SDL_Point On(const std::string& key, float fromBottom = 80) {
        Rect r = t.Get<RectTransform>(kKeys + key).GetWorldRect();
        return {static_cast<int>(r.Center().x), static_cast<int>(r.Bottom() - fromBottom)};
    }
    Rgb Probe(SDL_Point p) { return t.Pixel(p.x, p.y); }
    void Shot(const std::string& name) {
        std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / name;
        ASSERT_TRUE(t.renderer->Screenshot(file).Ok());
    }
    void OpenPanel(const std::string& tab) {
        ASSERT_TRUE(t.driver.Tap("/Canvas/TopBar/Tabs/" + tab).Ok());
        for (int i = 0; i < 30; ++i) t.scene.RunFrame(1.0f / 60);
    }

    RenderTestScene t;
};

TEST_F(PianoScreen, RestingKeysAreWhiteAndBlack) {
    Shot("piano_main.png");
    Rgb white = Probe(On("C4"));
    EXPECT_GT(white.r, 220);
    EXPECT_EQ(white.r, white.b);  // no tint
    Rgb black = Probe(On("Cs4", 150));
    EXPECT_LT(black.r, 70);
    // Between two white keys, a thin dark gap.
    Rect c4 = t.Get<RectTransform>(kKeys + "C4").GetWorldRect();
    Rgb gap = t.Pixel(static_cast<int>(c4.Right()) + 1, static_cast<int>(c4.Bottom() - 80));
    EXPECT_LT(gap.r, 60);
}

TEST_F(PianoScreen, APressedKeyShowsItsPressedColour) {
    // What a key's SoundPlay does with the blue pressed colour: its image takes it.
    t.Get<Image>(kKeys + "E4").SetColor({0x8f / 255.0f, 0xb8 / 255.0f, 1, 1});
    t.Get<Image>(kKeys + "Fs4").SetColor({0x2f / 255.0f, 0x6f / 255.0f, 0xd6 / 255.0f, 1});
    Shot("piano_pressed.png");
    Rgb e4 = Probe(On("E4", 200));
    EXPECT_TRUE(Near(e4, {0x8f, 0xb8, 0xff}, 24)) << e4;  // a little shade towards the bottom
    EXPECT_GT(e4.b, e4.r + 40);
    Rgb fs4 = Probe(On("Fs4", 150));
    EXPECT_GT(fs4.b, fs4.r + 60) << fs4;
    EXPECT_GT(Probe(On("F4")).r, 220);  // the neighbours rest
    EXPECT_EQ(t.renderer->GetStats().fullRedraws, 1u);  // a key changing colour never redraws the screen
}

TEST_F(PianoScreen, LabelsAppearOnlyWhenShown) {
    Rect label = t.Get<RectTransform>(kKeys + "C4/DoReMi").GetWorldRect();
    auto darkPixels = [&] {
        auto pixels = t.Pixels();
        int dark = 0;
        for (int y = static_cast<int>(label.y); y < static_cast<int>(label.Bottom()); ++y)
            for (int x = static_cast<int>(label.x) + 3; x < static_cast<int>(label.Right()) - 3; ++x)
                if ((pixels[static_cast<size_t>(y) * 1280 + static_cast<size_t>(x)] & 0xff) < 120) ++dark;
        return dark;
    };
    EXPECT_EQ(darkPixels(), 0);
    auto doReMi = [&](bool shown) {
        for (GameObject* object : t.scene.AllObjects())
            if (object->Tag() == "DoReMi") object->SetActive(shown);
    };
    doReMi(true);
    EXPECT_GT(darkPixels(), 20);
    Shot("piano_doremi.png");
    doReMi(false);
    EXPECT_EQ(darkPixels(), 0);
}

TEST_F(PianoScreen, EachPanelSlidesOverTheUpperKeys) {
    Rgb panelColour{0x1f, 0x22, 0x29};
    const SDL_Point emptyPanelSpot{1100, 95};  // right of each panel's title
    EXPECT_GT(Probe(On("C4", 400)).r, 200);
    for (const char* tab : {"Instruments", "Sound", "Keyboard"}) {
        OpenPanel(tab);
        Shot(std::string("piano_panel_") + tab + ".png");
        EXPECT_TRUE(Near(Probe(emptyPanelSpot), panelColour, 6)) << tab << ": " << Probe(emptyPanelSpot);
        EXPECT_GT(Probe(On("C4", 30)).r, 200) << tab << ": the lower keys stay in view";
    }
    ASSERT_TRUE(t.driver.Tap("/Canvas/Panels/Keyboard/Done").Ok());
    for (int i = 0; i < 30; ++i) t.scene.RunFrame(1.0f / 60);
    EXPECT_GT(Probe(On("C4", 400)).r, 200);
}

TEST_F(PianoScreen, ZoomedKeysAreWiderAndScrolled) {
    auto& panel = t.Get<RectTransform>("/Canvas/Keyboard/Viewport/keysPanel");
    panel.SetAnchoredPosition({-300, 0});
    panel.SetSizeDelta({600, 0});
    Shot("piano_zoom.png");
    Rect c4 = t.Get<RectTransform>(kKeys + "C4").GetWorldRect();
    EXPECT_NEAR(c4.w, 1880.0f / 22 - 2, 0.01);
    EXPECT_GT(Probe(On("C4")).r, 220);
}


// What one key press costs to draw: that key's rectangle (and the margin for its
// edges), at every window size, never the screen.
TEST(PianoScreenSizes, AKeyPressRedrawsThatKeyOnlyAtEverySize) {
    for (auto [w, h] : {std::pair{800, 480}, {1280, 720}, {1920, 1080}, {3840, 2160}}) {
        RenderTestScene t(w, h);
        t.LoadFile("scenes/piano_layout.json");
        t.scene.RunFrame(1.0f / 60);
        ASSERT_TRUE(t.renderer->Render());
        for (const char* key : {"E4", "Fs4"}) {
            auto& image = t.Get<Image>(kKeys + key);
            Color rest = image.GetColor();
            UiNode node;
            ASSERT_TRUE(UiTree::NodeOf(*t.scene.FindByPath(kKeys + key), node));
            float scale = node.canvas->ScaleFactor();
            double margin = 2 * 2 + 2;  // the renderer's margin each side, and rounding
            double keyPixels = (node.worldRect.w * scale + margin) * (node.worldRect.h * scale + margin);
            for (Color c : {Color{0.56f, 0.72f, 1, 1}, rest}) {  // down, then up
                image.SetColor(c);
                ASSERT_TRUE(t.renderer->Render());
                const auto& stats = t.renderer->GetStats();
                EXPECT_EQ(stats.fullRedraws, 1u) << w << "x" << h << " " << key;
                EXPECT_GT(stats.lastPixelCount, 0u);
                EXPECT_LE(double(stats.lastPixelCount), keyPixels) << w << "x" << h << " " << key;
                EXPECT_LT(double(stats.lastPixelCount), 0.05 * w * h) << w << "x" << h << " " << key;
            }
        }
    }
}

}  // namespace
}  // namespace clavis::test
