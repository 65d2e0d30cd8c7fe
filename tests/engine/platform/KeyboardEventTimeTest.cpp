// The window loop hands each computer key to the frame with the moment the
// platform saw it, so a sound can start at the key's time rather than the frame's.
#include <gtest/gtest.h>

#include "engine/input/KeyboardState.h"

namespace clavis {
namespace {

using TimePoint = KeyboardState::TimePoint;

TEST(KeyboardEventTime, TheFrameSeesWhenEachKeyMoved) {
    KeyboardState keys;
    const KeyCode z{"Z"}, x{"X"};
    const TimePoint t1 = TimePoint{} + std::chrono::milliseconds(1000), t2 = t1 + std::chrono::milliseconds(7);
    keys.PressKey("Z", t1);
    keys.PressKey("X");  // a scripted key: no time
    EXPECT_EQ(keys.EventTime(z), TimePoint{}) << "not before the frame that sees it";
    keys.BeginFrame();
    EXPECT_TRUE(keys.GetKeyDown(z));
    EXPECT_EQ(keys.EventTime(z), t1);
    EXPECT_EQ(keys.EventTime(x), TimePoint{});

    keys.PressKey("Z", t2);  // auto-repeat: neither a press nor a new time
    keys.ReleaseKey("Z", t2);
    keys.BeginFrame();
    EXPECT_TRUE(keys.GetKeyUp(z));
    EXPECT_EQ(keys.EventTime(z), t2);
    keys.BeginFrame();
    EXPECT_EQ(keys.EventTime(z), TimePoint{}) << "a frame in which the key did not move";
}

}  // namespace
}  // namespace clavis
