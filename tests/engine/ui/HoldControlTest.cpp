/*
 * Feeds pointer events to a scene of hold controls and compares the Press and Release calls that
 * their recorders log. The scene comes from one JSON builder and the pointer positions from a
 * lookup by name, so a table of short steps can describe whole gestures. Taking the log also
 * empties it, so each comparison covers only what happened since the last one. Besides the table,
 * a pseudo-random run checks that presses and releases alternate, and other tests cover disabling
 * a held key and the contact point and pressure of a press.
 */
#include <gtest/gtest.h>

#include <map>

#include "UiTestScene.h"
#include "engine/input/PointerId.h"
#include "engine/ui/HoldControl.h"

namespace clavis::test {
namespace {

// Three keys side by side (group "keys", x 100-200, 200-300, 300-400, y 100-300),
// a pad of another group at x 500-600, and a plain image at x 700-800.
std::string Keys() {
    // Each key's events point at its own path, so a logged name tells which key was called. The
    // label is a raycast target 30 high at the far end of the key, y 270 to 300. Every key's text
    // ends in a comma, so another object has to follow the keys, here the pad.
    std::string keys;
    const char* names[] = {"K1", "K2", "K3"};
    for (int i = 0; i < 3; ++i) {
        std::string name = names[i];
        std::string path = "/Canvas/" + name;
        keys += R"({"name": ")" + name + R"(", "components": [
            {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
             "anchoredPosition": [)" + std::to_string(100 + 100 * i) + R"(, 100], "sizeDelta": [100, 200]},
            {"type": "Image"}, {"type": "Recorder"},
            {"type": "HoldControl", "group": "keys", "onPress": [{"target": ")" + path + R"(", "method": "Recorder.Press"}],
             "onRelease": [{"target": ")" + path + R"(", "method": "Recorder.Release"}]}],
          "children": [{"name": "Label", "components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1],
                         "pivot": [0.5, 1], "sizeDelta": [0, 30]}, {"type": "Image", "raycastTarget": true}]}]},)";
    }
    return CanvasScene(keys + R"(
        {"name": "Pad", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
             "anchoredPosition": [500, 100], "sizeDelta": [100, 200]}, {"type": "Image"}, {"type": "Recorder"},
            {"type": "HoldControl", "group": "pads", "onPress": [{"target": "/Canvas/Pad", "method": "Recorder.Press"}],
             "onRelease": [{"target": "/Canvas/Pad", "method": "Recorder.Release"}]}]},
        {"name": "Plain", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
             "anchoredPosition": [700, 100], "sizeDelta": [100, 200]}, {"type": "Image"}]})");
}

// Pointer positions by name.
Vec2 At(const std::string& where) {
    // Apart from the label these are the centres of the 100 by 200 rects: K1 spans x 100 to 200
    // and y 100 to 300, which gives 150, 200. A name not listed falls through to the empty canvas.
    if (where == "K1") return {150, 200};
    if (where == "K1label") return {150, 290};  // on the key's label, which passes the press to the key
    if (where == "K2") return {250, 200};
    if (where == "K3") return {350, 200};
    if (where == "Pad") return {550, 200};
    if (where == "Plain") return {750, 200};
    return {50, 50};  // "none": the empty canvas
}

// The actions c and x use neither pointer nor where; the table fills them with 0 and an empty
// name.
struct Step {
    char action;  // d(own), m(ove), u(p), c(ancel all), x (disable K2)
    int pointer;
    const char* where;
    std::vector<std::string> expected;  // calls this step makes, in order
};

struct HoldCase {
    const char* what;
    std::vector<Step> steps;
};

class HoldTable : public ::testing::TestWithParam<HoldCase> {};

// Each case gets a scene of its own, so nothing held carries over. The log is taken after every
// step, even where no call is expected, so a stray or late call fails at the step that made it and
// not at the end.
TEST_P(HoldTable, FollowsTheTable) {
    UiTestScene t;
    t.Load(Keys());
    // Counts from 0, so a failure message names the step by its position in the case's list.
    int n = 0;
    for (const Step& step : GetParam().steps) {
        Vec2 p = At(step.where);
        switch (step.action) {
            case 'd': t.events.PointerDown(step.pointer, p.x, p.y); break;
            case 'm': t.events.PointerMove(step.pointer, p.x, p.y); break;
            case 'u': t.events.PointerUp(step.pointer, p.x, p.y); break;
            case 'c': t.events.CancelAll(); break;
            case 'x': t.At("/Canvas/K2").SetActive(false); break;
        }
        EXPECT_EQ(t.Take(), step.expected) << GetParam().what << ", step " << n;
        ++n;
    }
}

using V = std::vector<std::string>;
// Shortens the table rows, where the mouse stands beside finger numbers as one more pointer.
constexpr int kMouse = kMousePointerId;

// Order matters within a step. Going up over K3 after a press on K1 first slides there, hence
// K1.Release, K3.Press and K3.Release from a single event. Holders are counted per key: with two
// pointers on K2 the first up is silent and the last one releases. In the cancel case K2 is
// released once although pointers 1 and 2 both hold it, and their later moves and ups do nothing.
// Cases are named by index because test names may not contain the spaces and punctuation of the
// descriptions.
INSTANTIATE_TEST_SUITE_P(
    Table, HoldTable,
    ::testing::Values(
        HoldCase{"down presses, up releases", {{'d', 0, "K1", V{"K1.Press"}}, {'u', 0, "K1", V{"K1.Release"}}}},
        HoldCase{"the mouse is a pointer too", {{'d', kMouse, "K2", V{"K2.Press"}}, {'u', kMouse, "K2", V{"K2.Release"}}}},
        HoldCase{"a press on a key's label presses the key", {{'d', 0, "K1label", V{"K1.Press"}}, {'u', 0, "K1label", V{"K1.Release"}}}},
        HoldCase{"moving within a key does nothing", {{'d', 0, "K1", V{"K1.Press"}}, {'m', 0, "K1label", V{}}, {'u', 0, "K1", V{"K1.Release"}}}},
        HoldCase{"glissando: release first, then press the next",
                 {{'d', 0, "K1", V{"K1.Press"}},
                  {'m', 0, "K2", V{"K1.Release", "K2.Press"}},
                  {'m', 0, "K3", V{"K2.Release", "K3.Press"}},
                  {'m', 0, "K1", V{"K3.Release", "K1.Press"}},
                  {'u', 0, "K1", V{"K1.Release"}}}},
        HoldCase{"up somewhere else releases what is held there",
                 {{'d', 0, "K1", V{"K1.Press"}}, {'u', 0, "K3", V{"K1.Release", "K3.Press", "K3.Release"}}}},
        HoldCase{"sliding off the keys releases; sliding back presses again",
                 {{'d', 0, "K3", V{"K3.Press"}}, {'m', 0, "none", V{"K3.Release"}}, {'m', 0, "Plain", V{}}, {'m', 0, "K2", V{"K2.Press"}},
                  {'u', 0, "K2", V{"K2.Release"}}}},
        HoldCase{"a control of another group is not taken up",
                 {{'d', 0, "K3", V{"K3.Press"}}, {'m', 0, "Pad", V{"K3.Release"}}, {'u', 0, "Pad", V{}}}},
        HoldCase{"a pointer that went down elsewhere does not play",
                 {{'d', 0, "Plain", V{}}, {'m', 0, "K1", V{}}, {'m', 0, "K2", V{}}, {'u', 0, "K2", V{}}}},
        HoldCase{"two fingers play a chord, each released on its own",
                 {{'d', 0, "K1", V{"K1.Press"}}, {'d', 1, "K3", V{"K3.Press"}}, {'u', 0, "K1", V{"K1.Release"}}, {'u', 1, "K3", V{"K3.Release"}}}},
        HoldCase{"a key held by two pointers is released by the last",
                 {{'d', 0, "K2", V{"K2.Press"}}, {'d', 1, "K2", V{}}, {'u', 0, "K2", V{}}, {'u', 1, "K2", V{"K2.Release"}}}},
        HoldCase{"a finger sliding onto a key another holds does not press it again",
                 {{'d', 0, "K2", V{"K2.Press"}}, {'d', 1, "K1", V{"K1.Press"}}, {'m', 1, "K2", V{"K1.Release"}}, {'u', 0, "K2", V{}},
                  {'u', 1, "K2", V{"K2.Release"}}}},
        HoldCase{"fingers slide independently",
                 {{'d', 0, "K1", V{"K1.Press"}}, {'d', 1, "Pad", V{"Pad.Press"}}, {'m', 0, "K2", V{"K1.Release", "K2.Press"}},
                  {'m', 1, "Plain", V{"Pad.Release"}}, {'u', 1, "Plain", V{}}, {'u', 0, "K2", V{"K2.Release"}}}},
        HoldCase{"cancel all (focus lost) releases everything held",
                 {{'d', 0, "K1", V{"K1.Press"}}, {'d', 1, "K2", V{"K2.Press"}}, {'d', 2, "K2", V{}}, {'d', kMouse, "Pad", V{"Pad.Press"}},
                  {'c', 0, "", V{"Pad.Release", "K1.Release", "K2.Release"}}, {'u', 0, "K1", V{}}, {'m', 1, "K3", V{}}, {'u', 1, "K3", V{}}}},
        HoldCase{"a key deactivated while held is released at once",
                 {{'d', 0, "K2", V{"K2.Press"}}, {'x', 0, "", V{"K2.Release"}}, {'m', 0, "K3", V{"K3.Press"}}, {'u', 0, "K3", V{"K3.Release"}}}},
        HoldCase{"a second down of the same pointer lets go of the first",
                 {{'d', 0, "K1", V{"K1.Press"}}, {'d', 0, "K3", V{"K1.Release", "K3.Press"}}, {'u', 0, "K3", V{"K3.Release"}}}}),
    [](const ::testing::TestParamInfo<HoldCase>& info) { return "case" + std::to_string(info.index); });

TEST(HoldControl, NotInteractableLetsPointersPassAndReleases) {
    UiTestScene t;
    t.Load(Keys());
    auto& k2 = t.Get<HoldControl>("/Canvas/K2");
    t.events.PointerDown(0, 250, 200);
    EXPECT_EQ(t.Take(), (V{"K2.Press"}));
    // The release comes from this call itself, with no pointer event in between, while pointer 0
    // is still down.
    k2.SetInteractable(false);
    EXPECT_EQ(t.Take(), (V{"K2.Release"}));
    t.events.PointerUp(0, 250, 200);
    t.events.PointerDown(0, 250, 200);
    t.events.PointerUp(0, 250, 200);
    // One look at the log covers three events: the up of the pointer whose key was already
    // released, and a whole new press and release on the disabled key.
    EXPECT_EQ(t.Take(), V{});
}

TEST(HoldControl, PressesAndReleasesAlternateUnderAnyMixOfPointers) {
    UiTestScene t;
    t.Load(Keys());
    // A pseudo-random storm of three fingers and the mouse over the keys and around them.
    const char* places[] = {"K1", "K2", "K3", "Pad", "Plain", "none", "K1label"};
    // Unsigned arithmetic wraps by definition, so this seed yields the same sequence on every run
    // and a failure can be repeated. next() returns 15 bits, 0 to 32767.
    unsigned seed = 12345;
    auto next = [&seed] { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0x7fff; };
    for (int i = 0; i < 3000; ++i) {
        // The cast comes before the subtraction because next() is unsigned: 0 becomes -1 and does
        // not wrap to a huge number. Pointers run from -1 to 2.
        int pointer = static_cast<int>(next() % 4) - 1;
        Vec2 p = At(places[next() % 7]);
        // Half of the draws are moves, so that slides dominate. Cancelling takes a 5 and then one
        // chance in twenty, about 1 in 120 steps, which leaves time for holds to build up. Ups
        // without a down and repeated downs occur too and must not upset the order.
        switch (next() % 6) {
            case 0: t.events.PointerDown(pointer, p.x, p.y); break;
            case 1: case 2: case 3: t.events.PointerMove(pointer, p.x, p.y); break;
            case 4: t.events.PointerUp(pointer, p.x, p.y); break;
            case 5: if (next() % 20 == 0) t.events.CancelAll(); break;
        }
    }
    // Whatever is still held must be let go here, or the check after the loop finds a key without
    // its release.
    t.events.CancelAll();
    // A key not seen yet starts as false, so its first call has to be a press.
    std::map<std::string, bool> held;
    for (const std::string& call : t.Take()) {
        std::string key = call.substr(0, call.find('.'));
        bool press = call.ends_with("Press");
        // Compares the state before the call with the call: K1.Press passes only while K1 is not
        // held, and K1.Release only while it is. Two presses in a row therefore fail at the
        // second.
        EXPECT_NE(held[key], press) << call << " out of turn";
        held[key] = press;
    }
    // Alternation alone would accept a sequence that ends in a press, so the final state is
    // checked as well.
    for (const auto& [key, isHeld] : held) EXPECT_FALSE(isHeld) << key << " left held";
}

// A press keeps where on the control it landed (0..1 across its rect) and the
// pressure the screen measured; a finger sliding onto a key presses it where it
// came on, with the pressure it went down with.
TEST(HoldControl, APressKeepsWhereOnTheControlItLandedAndItsPressure) {
    UiTestScene t;
    t.Load(Keys());
    auto& k1 = t.Get<HoldControl>("/Canvas/K1");
    auto& k2 = t.Get<HoldControl>("/Canvas/K2");
    t.events.PointerDown(kMousePointerId, 125, 150);
    // K1 begins at 100, 100 and measures 100 by 200, so x is 25 / 100 and y is 50 / 200, both
    // 0.25.
    EXPECT_FLOAT_EQ(k1.PressContact().point.x, 0.25f);
    EXPECT_FLOAT_EQ(k1.PressContact().point.y, 0.25f);
    EXPECT_LT(k1.PressContact().pressure, 0.0f) << "the mouse measures no pressure";
    t.events.PointerUp(kMousePointerId, 125, 150);
    t.events.PointerDown(0, 150, 290, 0.4f);
    // (290 - 100) / 200 is 0.95; measured within the label, which starts at 270, it would be about
    // 0.67.
    EXPECT_FLOAT_EQ(k1.PressContact().point.y, 0.95f) << "on the label, the key's own rect counts";
    EXPECT_FLOAT_EQ(k1.PressContact().pressure, 0.4f);
    t.events.PointerDown(1, 150, 120);  // a second finger on the held key: no press, the contact stays
    EXPECT_FLOAT_EQ(k1.PressContact().point.y, 0.95f);
    // Pointer 1 still holds K1, so only pointer 0 changes keys. It lands on K2 at (250 - 100) /
    // 200 = 0.75. The move passes no pressure, so the 0.4 checked next must have been kept from
    // the down.
    t.events.PointerMove(0, 250, 250);
    EXPECT_FLOAT_EQ(k2.PressContact().point.y, 0.75f);
    EXPECT_FLOAT_EQ(k2.PressContact().pressure, 0.4f);
    t.events.PointerUp(0, 250, 250);
    t.events.PointerUp(1, 150, 120);
    t.Take();
}

}  // namespace
}  // namespace clavis::test
