#include <gtest/gtest.h>

#include "settings/SettingKeys.h"
#include "engine/ui/Dropdown.h"
#include "tests/support/PianoFixture.h"

namespace clavis::test {
namespace {

// A scheme dropdown with more options than schemes, so values above 7 can be chosen.
struct SchemeFixture : PianoFixture {
    SchemeFixture() {
        nlohmann::json options = nlohmann::json::array();
        for (int i = 0; i < 10; ++i) options.push_back("Scheme " + std::to_string(i));
        Load({KeyObject("K0", ""), KeyObject("K1", ""),
              {{"name", "Schemes"},
               {"components", {{{"type", "RectTransform"}},
                               {{"type", "Dropdown"}, {"options", options}, {"onValueChanged", {{{"target", "/AppManager"}, {"method", "AppManagerScript.KeyColored"}}}}}}}},
              {{"name", "AppManager"},
               {"components", {{{"type", "AppManagerScript"}, {"keys", {"/K0", "/K1"}}, {"coloredDropdown", "/Schemes"},
                                {"keyColored1", {{0.1, 0.2, 0.3, 1}, {0.4, 0.5, 0.6, 1}}}, {"keyColorOnlyPink", {1, 0.4, 0.7, 1}}}}}}});
        Frame();
    }
    void Choose(int value) { Object("/Schemes").GetComponent<Dropdown>()->SetValue(value); }
};

TEST(KeyColored, PaintsEachSchemeAndStoresTheValueUnchanged) {
    SchemeFixture f;
    f.Choose(1);
    EXPECT_EQ(f.Face("/K0"), (Color{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_EQ(f.Face("/K1"), (Color{0.4f, 0.5f, 0.6f, 1}));
    f.Choose(7);
    EXPECT_EQ(f.Face("/K1"), (Color{1, 0.4f, 0.7f, 1}));
    f.Choose(9);  // above 7: white, stored as it is, and the keys act as with a scheme on
    EXPECT_EQ(f.Face("/K0"), Color::White());
    EXPECT_EQ(f.Stored(SettingKeys::kColoredKey), 9);
    f.Key("/K0").SoundPlay();
    EXPECT_EQ(f.Face("/K0"), ToColor(kColoredGrey));
    f.Key("/K0").SoundStop();
    EXPECT_EQ(f.Face("/K0"), Color::White());
    f.Choose(0);  // plain: white, and a played key takes its own resting colour
    EXPECT_EQ(f.Stored(SettingKeys::kColoredKey), 0);
    f.Key("/K1").SoundPlay();
    f.Key("/K1").SoundStop();
    EXPECT_EQ(f.Face("/K1"), ToColor(kDefault));
}

TEST(KeyColored, SettingTheDropdownToItsOwnValueCallsNothing) {
    SchemeFixture f;
    f.Choose(0);
    EXPECT_FALSE(f.engine->Settings().HasKey(SettingKeys::kColoredKey));
    f.Choose(-5);  // clamped to 0: no change
    EXPECT_FALSE(f.engine->Settings().HasKey(SettingKeys::kColoredKey));
}

TEST(KeyNameLoad, WithoutTaggedLabelsChangesNothingVisible) {
    SchemeFixture f;
    f.Store(SettingKeys::kKeyName, 1);
    EXPECT_TRUE(f.Call("/AppManager", "AppManagerScript", "KeyNameSelect"));  // no label dropdown, no labels: no fault
    EXPECT_TRUE(f.Object("/K0").ActiveSelf());
}

}  // namespace
}  // namespace clavis::test
