#include <gtest/gtest.h>

#include <cmath>

#include "settings/SettingKeys.h"
#include "engine/ui/HoldControl.h"
#include "keyboard/TouchDynamics.h"
#include "tests/support/PianoFixture.h"

namespace clavis::test {
namespace {

using namespace SettingKeys;

// A key played by its touch control, as in the piano scene.
struct TouchKeyFixture : PianoFixture {
    TouchKeyFixture() {
        nlohmann::json key = KeyObject("Key", "Z");
        key["components"].push_back({{"type", "HoldControl"},
                                     {"onPress", {{{"target", "/Key"}, {"method", "KeyScript.TouchPlay"}}}},
                                     {"onRelease", {{{"target", "/Key"}, {"method", "KeyScript.SoundStop"}}}}});
        Load(nlohmann::json::array({key}));
        Frame();
    }
    // Touches the key at `y` (0 back, 1 front edge) with `pressure` and lets go; the volume it played at.
    float Touch(float y, float pressure = -1.0f) {
        HoldControl& control = *Object("/Key").GetComponent<HoldControl>();
        control.Hold(0, {{0.5f, y}, pressure});
        const float volume = Source("/Key").Volume();
        control.LetGo(0);
        return volume;
    }
};

// Where along the key a touch lands → velocity → volume, for each velocity curve.
// The back of the key (by the fallboard) is soft, the front edge loud; "off" (0)
// counts as normal once touch dynamics are on.
TEST(TouchDynamics, TouchPositionsGiveVelocitiesAndLevelsByCurve) {
    struct Row {
        float y;
        int velocity;
        float light, normal, heavy;  // (velocity / 127) ^ 0.5, 1, 2
    };
    const Row rows[] = {
        {0.0f, 20, 0.3968f, 0.1575f, 0.0248f},  // back edge: the softest touch still sounds
        {0.25f, 47, 0.6083f, 0.3701f, 0.1370f},
        {0.5f, 74, 0.7633f, 0.5827f, 0.3395f},
        {0.75f, 100, 0.8874f, 0.7874f, 0.6200f},
        {1.0f, 127, 1.0f, 1.0f, 1.0f},  // front edge: the full level the keys always had
    };
    TouchKeyFixture f;
    f.Store(kTouchDynamics, 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.y);
        EXPECT_EQ(TouchDynamics::Velocity({{0.5f, row.y}, -1.0f}), row.velocity);
        const float byCurve[] = {row.normal, row.light, row.normal, row.heavy};
        for (int curve = 0; curve <= 3; ++curve) {
            f.Store(kVelocityCurve, curve);
            EXPECT_NEAR(f.Touch(row.y), byCurve[curve], 1e-4f) << "curve " << curve;
        }
    }
}

TEST(TouchDynamics, MeasuredPressureSetsTheVelocityInsteadOfThePosition) {
    const struct {
        float y, pressure;
        int velocity;
    } cases[] = {{1.0f, 0.0f, 20}, {0.0f, 0.5f, 74}, {0.0f, 1.0f, 127}, {0.3f, -1.0f, 52}};
    for (const auto& c : cases) EXPECT_EQ(TouchDynamics::Velocity({{0.5f, c.y}, c.pressure}), c.velocity) << c.y << " " << c.pressure;
    TouchKeyFixture f;
    f.Store(kTouchDynamics, 1);
    f.Store(kVelocityCurve, 2);
    EXPECT_NEAR(f.Touch(1.0f, 0.5f), 74.0f / 127.0f, 1e-4f);
}

// Off (nothing stored), every touch plays at full level wherever it lands; on,
// the computer key still plays at full level.
TEST(TouchDynamics, OffTouchesAndAlwaysComputerKeysPlayAtFullLevel) {
    TouchKeyFixture f;
    f.Store(kVelocityCurve, 3);
    for (float y : {0.0f, 0.5f, 1.0f}) EXPECT_EQ(f.Touch(y), 1.0f) << y;
    f.Store(kTouchDynamics, 1);
    EXPECT_LT(f.Touch(0.0f), 0.1f);
    f.engine->Keyboard().PressKey("Z");
    f.Frame();
    EXPECT_EQ(f.Source("/Key").Volume(), 1.0f);
}

}  // namespace
}  // namespace clavis::test
