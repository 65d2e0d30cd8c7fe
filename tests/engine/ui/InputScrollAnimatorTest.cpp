// Input fields, scroll views and animators.
#include <gtest/gtest.h>

#include "UiTestScene.h"
#include "engine/ui/Image.h"
#include "engine/ui/Animator.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"

namespace clavis::test {
namespace {

using V = std::vector<std::string>;

// ---- InputField ---------------------------------------------------------------------

std::string FieldScene(const std::string& extra) {
    // extra is pasted inside the InputField component, after its last property, so it has to be
    // empty or begin with a comma. A change of text is logged as Log.Changed and the end of
    // editing as Log.Release. Elsewhere is there to be pressed when the field should lose the
    // focus.
    return CanvasScene(R"({"name": "Field", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [100, 100], "sizeDelta": [300, 40]},
        {"type": "Image"},
        {"type": "InputField", "textComponent": "/Canvas/Field/Text", "placeholder": "/Canvas/Field/Hint",
         "onValueChanged": [{"target": "/Log", "method": "Recorder.Changed"}],
         "onEndEdit": [{"target": "/Log", "method": "Recorder.Release"}])" + extra + R"(}],
      "children": [{"name": "Text", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
                   {"name": "Hint", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "Name"}]}]},
      {"name": "Elsewhere", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                             "anchoredPosition": [600, 100], "sizeDelta": [100, 100]}, {"type": "Image"}]})");
}

TEST(InputField, TypingEditingAndEndingFollowTheTable) {
    UiTestScene t;
    t.Load(FieldScene(""));
    auto& field = t.Get<InputField>("/Canvas/Field");
    auto& shown = t.Get<Text>("/Canvas/Field/Text");
    // The hint stands in for the text while the field is empty and goes once something is typed.
    EXPECT_TRUE(t.At("/Canvas/Field/Hint").ActiveSelf());

    ASSERT_TRUE(t.driver.Tap("/Canvas/Field").Ok());
    EXPECT_TRUE(field.IsFocused());
    EXPECT_TRUE(t.events.WantsTextInput());
    // Five letters but seven bytes in UTF-8, as ü and ß take two each. The caret index checked
    // below is a byte offset, so it must be 7, not 5.
    t.events.TextInput("Grüße");
    EXPECT_EQ(field.GetText(), "Grüße");
    EXPECT_EQ(shown.GetText(), "Grüße");
    EXPECT_FALSE(t.At("/Canvas/Field/Hint").ActiveSelf());
    EXPECT_EQ(shown.GetCaretIndex(), static_cast<int>(std::string("Grüße").size()));
    // The text goes from Grüße to Grüß to Grß, with the caret left between r and ß. Removing a
    // single byte would leave half a letter behind.
    t.events.EditKeyDown(EditKey::Backspace);  // "e"
    t.events.EditKeyDown(EditKey::Left);       // before "ß"
    t.events.EditKeyDown(EditKey::Backspace);  // "ü" is two bytes: both go
    EXPECT_EQ(field.GetText(), "Grß");
    t.events.EditKeyDown(EditKey::Home);
    t.events.TextInput("A");
    t.events.EditKeyDown(EditKey::End);
    t.events.EditKeyDown(EditKey::Delete);     // nothing after the caret
    t.events.EditKeyDown(EditKey::Right);
    EXPECT_EQ(field.GetText(), "AGrß");
    // Four changes: the typed word, two backspaces and the A. Moving the caret and a Delete at the
    // end of the text change nothing and so must not be reported.
    EXPECT_EQ(t.Take(), (V{"Log.Changed", "Log.Changed", "Log.Changed", "Log.Changed"}));

    // Enter ends the editing: the field gives up the focus and the text input, and the caret index
    // goes to -1, which means no caret.
    t.events.EditKeyDown(EditKey::Enter);
    EXPECT_FALSE(field.IsFocused());
    EXPECT_FALSE(t.events.WantsTextInput());
    EXPECT_EQ(shown.GetCaretIndex(), -1);
    EXPECT_EQ(t.Take(), V{"Log.Release"});
    // Without focus the text is dropped. The next Take() would also show a Log.Changed had it been
    // let through.
    t.events.TextInput("ignored");
    EXPECT_EQ(field.GetText(), "AGrß");

    // A press elsewhere ends the editing too.
    ASSERT_TRUE(t.driver.Tap("/Canvas/Field").Ok());
    // Nothing was typed this time, yet the end of editing is still reported, once, and no change
    // is.
    ASSERT_TRUE(t.driver.Tap("/Canvas/Elsewhere").Ok());
    EXPECT_FALSE(field.IsFocused());
    EXPECT_EQ(t.Take(), V{"Log.Release"});
}

TEST(InputField, FiltersAndLimits) {
    // The integer field keeps a leading minus and the digits and loses the a, the later minus and
    // the point. The decimal field keeps the first separator, here a comma, and drops the second.
    // The limit counts characters, not bytes: héll is four characters in five bytes.
    const struct {
        const char* extra;
        const char* typed;
        const char* kept;
    } cases[] = {
        {R"(, "contentType": "integer")", "-12a3-4.5", "-12345"},
        {R"(, "contentType": "decimal")", "3,14.15x", "3,1415"},
        {R"(, "characterLimit": 4)", "héllo wörld", "héll"},
        {"", "tab\there\n", "tabhere"},  // control characters are never typed
    };
    for (const auto& c : cases) {
        // A scene for each case, since the extra properties are part of the scene text and what
        // one case typed must not count towards the next.
        UiTestScene t;
        t.Load(FieldScene(c.extra));
        ASSERT_TRUE(t.driver.TypeText("/Canvas/Field", c.typed).Ok());
        EXPECT_EQ(t.Get<InputField>("/Canvas/Field").GetText(), c.kept) << c.extra;
    }
}

TEST(InputField, CaretBlinksWhileFocused) {
    UiTestScene t;
    t.Load(FieldScene(""));
    auto& shown = t.Get<Text>("/Canvas/Field/Text");
    ASSERT_TRUE(t.driver.Tap("/Canvas/Field").Ok());
    // Caret 0 is a visible caret in an empty text, -1 a hidden one. The caret must be gone after
    // 0.6 s and back after 1.2 s, so a change of the blink time may need other steps here.
    t.Frame(0.0f);
    EXPECT_EQ(shown.GetCaretIndex(), 0);
    t.Frame(0.6f);
    EXPECT_EQ(shown.GetCaretIndex(), -1);
    t.Frame(0.6f);
    EXPECT_EQ(shown.GetCaretIndex(), 0);
}

// ---- ScrollRect ---------------------------------------------------------------------

// A 1000-wide view (x 0..1000, y 0..300 is a grip strip, 300..600 the keys) over
// content twice as wide, with a held control on it.
std::string ScrollScene() {
    // Port is the view less the 300-high grip strip: 1000 by 300. Content is stretched to it plus
    // 1000, so 2000 wide, and starts at x -500, the middle of its range from -1000 (right edges
    // meet) to 0 (left edges meet). Key covers the whole content, so a press inside Port lands on
    // a held control, while one on the grip is left for the ScrollRect.
    return CanvasScene(R"({"name": "View", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [1000, 600]},
        {"type": "ScrollRect", "content": "/Canvas/View/Port/Content", "viewport": "/Canvas/View/Port", "scrollSensitivity": 50}],
      "children": [
        {"name": "Grip", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0, 0], "sizeDelta": [0, 300]},
                                        {"type": "Image"}]},
        {"name": "Port", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0, 0],
                                          "anchoredPosition": [0, 300], "sizeDelta": [0, -300]}, {"type": "RectMask"}],
         "children": [{"name": "Content", "components": [
             {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0, 0], "anchoredPosition": [-500, 0], "sizeDelta": [1000, 0]},
             {"type": "Image"}],
           "children": [{"name": "Key", "components": [
             {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0, 0], "sizeDelta": [0, 0]},
             {"type": "Image"}, {"type": "HoldControl", "onPress": [{"target": "/Log", "method": "Recorder.Press"}],
                                 "onRelease": [{"target": "/Log", "method": "Recorder.Release"}]}]}]}]}]})");
}

TEST(ScrollRect, DragsFromTheGripAndKeepsTheContentCoveringTheView) {
    UiTestScene t;
    t.Load(ScrollScene());
    auto& content = t.Get<RectTransform>("/Canvas/View/Port/Content");
    // From -500, dragging by 100 gives -400 and by -300 gives -800. By -600 would give -1100 and
    // by 600 would give 100, so these stop at the ends, -1000 and 0. Half a unit is too little to
    // count as a drag and leaves the content at -500.
    const struct {
        float dragBy;
        float x;  // anchoredPosition.x afterwards
    } cases[] = {{100, -400}, {-300, -800}, {-600, -1000}, {600, 0}, {-0.5f, -500}};
    for (const auto& c : cases) {
        // Each case starts from the middle again, or its result would depend on the one before.
        content.SetAnchoredPosition({-500, 0});
        t.events.PointerDown(0, 500, 100);
        // The drag comes in two moves, so the content has to follow the whole distance and not
        // just the last move. The slight drift in y must not show in the content.
        t.events.PointerMove(0, 500 + c.dragBy / 2, 100.2f);
        t.events.PointerMove(0, 500 + c.dragBy, 100.4f);
        t.events.PointerUp(0, 500 + c.dragBy, 100.4f);
        EXPECT_FLOAT_EQ(content.GetAnchoredPosition().x, c.x) << c.dragBy;
        EXPECT_FLOAT_EQ(content.GetAnchoredPosition().y, 0) << "horizontal only";
    }
}

TEST(ScrollRect, AHeldControlInsideTakesThePointerForItself) {
    UiTestScene t;
    t.Load(ScrollScene());
    auto& content = t.Get<RectTransform>("/Canvas/View/Port/Content");
    // y 400 is on the key. The content reaches from -500 to 1500, so the pointer at x 300 is still
    // on the key after the move: one press, one release, and no scrolling by the 200 units moved.
    t.events.PointerDown(0, 500, 400);
    t.events.PointerMove(0, 300, 400);
    t.events.PointerUp(0, 300, 400);
    EXPECT_FLOAT_EQ(content.GetAnchoredPosition().x, -500);
    EXPECT_EQ(t.Take(), (V{"Log.Press", "Log.Release"}));
}

TEST(ScrollRect, WheelScrollsSideways) {
    UiTestScene t;
    t.Load(ScrollScene());
    auto& content = t.Get<RectTransform>("/Canvas/View/Port/Content");
    // Each wheel notch moves by the scrollSensitivity of 50: one up gives -500 + 50 = -450, then
    // two to the right give -450 - 100 = -550. This event is over the key and the next two are
    // over the grip, so the wheel has to work from both.
    t.events.Scroll(500, 400, 0, 1);  // wheel up: towards the start
    EXPECT_FLOAT_EQ(content.GetAnchoredPosition().x, -450);
    t.events.Scroll(500, 100, 2, 0);  // tilted right: towards the end
    EXPECT_FLOAT_EQ(content.GetAnchoredPosition().x, -550);
    // 100 notches would be 5000 units; the content stops at 0, as in a drag.
    t.events.Scroll(500, 100, 0, 100);
    EXPECT_FLOAT_EQ(content.GetAnchoredPosition().x, 0);
}

// ---- Animator -----------------------------------------------------------------------

std::string AnimatedPanel() {
    // Open is first in the list because the Opener's button triggers clip 0 by its position;
    // reordering the clips changes what the button plays. Open and Close give only "to" and so
    // start from wherever the panel is, while the tracks of Flash set their own start. Inner is a
    // child of the panel, and a colour may be written as numbers or as a hex string.
    return CanvasScene(R"({"name": "Panel", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [0, -400], "sizeDelta": [500, 400]},
        {"type": "Image", "color": [1, 1, 1, 1]},
        {"type": "Animator", "clips": [
            {"name": "Open", "duration": 0.4, "easing": "linear", "tracks": [{"property": "anchoredPosition", "to": [0, 80]}]},
            {"name": "Close", "duration": 0.2, "easing": "easeIn", "tracks": [{"property": "anchoredPosition", "to": [0, -400]}]},
            {"name": "Flash", "duration": 0.5, "easing": "linear", "tracks": [
                {"property": "color", "from": [1, 0, 0, 1], "to": "#0000ff"},
                {"target": "Inner", "property": "sizeDelta", "from": [0, 0], "to": [100, 50]}]},
            {"name": "Snap", "duration": 0, "tracks": [{"property": "localScale", "to": [2, 2]}]}]}],
      "children": [{"name": "Inner", "components": [{"type": "RectTransform"}]}]},
      {"name": "Opener", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
            "anchoredPosition": [600, 600], "sizeDelta": [100, 100]}, {"type": "Image"},
          {"type": "Button", "onClick": [{"target": "/Canvas/Panel", "method": "Animator.Trigger", "arg": 0}]}]})");
}

TEST(Animator, ATriggerMovesThePanelOverItsDuration) {
    UiTestScene t;
    t.Load(AnimatedPanel());
    auto& rect = t.Get<RectTransform>("/Canvas/Panel");
    auto& animator = t.Get<Animator>("/Canvas/Panel");
    ASSERT_TRUE(t.driver.Tap("/Canvas/Opener").Ok());  // bound to Trigger(0)
    EXPECT_EQ(animator.GetState(), "Open");
    EXPECT_NEAR(rect.GetAnchoredPosition().y, -400, 1e-3);  // starts where it is
    // Open covers 480 units in 0.4 s at an even pace: after 0.1 s a quarter, -400 + 120 = -280,
    // and after 0.3 s three quarters, -400 + 360 = -40.
    t.Frame(0.1f);
    EXPECT_NEAR(rect.GetAnchoredPosition().y, -280, 1e-3);
    t.Frame(0.2f);
    EXPECT_NEAR(rect.GetAnchoredPosition().y, -40, 1e-3);
    // 0.8 s in all, twice the clip's length: the value has to stop at 80 and not run past it.
    t.Frame(0.5f);
    EXPECT_NEAR(rect.GetAnchoredPosition().y, 80, 1e-3);
    EXPECT_FALSE(animator.IsPlaying());

    // Closing half-way through opening starts from where the panel got to.
    ASSERT_TRUE(t.driver.Tap("/Canvas/Opener").Ok());
    // The tap has started Open again from 80. Moving the panel back and triggering once more must
    // restart the clip from -400; with the start kept from before, it would run from 80 to 80.
    rect.SetAnchoredPosition({0, -400});
    ASSERT_TRUE(animator.SetTrigger("Open"));
    // Half of 480 is 240, so the panel stands at -160 when Close takes over, and the trigger alone
    // must not shift it.
    t.Frame(0.2f);
    ASSERT_TRUE(animator.SetTrigger("Close"));
    EXPECT_NEAR(rect.GetAnchoredPosition().y, -160, 1e-3);
    // Half of Close's 0.2 s: 0.5 cubed is 0.125, an eighth of the 240 units, which gives -190.
    t.Frame(0.1f);
    EXPECT_NEAR(rect.GetAnchoredPosition().y, -160 + (-400 + 160) * 0.125f, 1e-3);  // easeIn: t³
    t.Frame(0.1f);
    EXPECT_NEAR(rect.GetAnchoredPosition().y, -400, 1e-3);
}

TEST(Animator, TracksReachColoursChildrenAndZeroLengthClipsJump) {
    UiTestScene t;
    t.Load(AnimatedPanel());
    auto& animator = t.Get<Animator>("/Canvas/Panel");
    ASSERT_TRUE(animator.SetTrigger("Flash"));
    // No frame has passed: the trigger itself puts the "from" value in place, so the panel is red
    // at once.
    EXPECT_EQ(t.Get<Image>("/Canvas/Panel").GetColor(), (Color{1, 0, 0, 1}));
    // Half of 0.5 s: red and blue meet at 0.5 each, and the child's size is half of 100 by 50. One
    // clip drives both objects.
    t.Frame(0.25f);
    EXPECT_EQ(t.Get<Image>("/Canvas/Panel").GetColor(), (Color{0.5f, 0, 0.5f, 1}));
    EXPECT_EQ(t.Get<RectTransform>("/Canvas/Panel/Inner").GetSizeDelta(), (Vec2{50, 25}));
    // Flash is only half done here. A clip of zero length puts its end value in place within
    // SetTrigger, with no frame needed.
    ASSERT_TRUE(animator.SetTrigger("Snap"));
    EXPECT_EQ(t.Get<RectTransform>("/Canvas/Panel").GetLocalScale(), (Vec2{2, 2}));
    EXPECT_FALSE(animator.SetTrigger("Nope"));
}

TEST(Animator, BadClipsFailTheLoadWithTheirName) {
    // The first clip has no name to report, so there the object's path has to tell where the fault
    // is. The colour case fails because two numbers are too few for a colour.
    const struct {
        const char* clip;
        const char* message;
    } cases[] = {
        {R"({"duration": 1})", "needs a \"name\""},
        {R"({"name": "A", "easing": "bouncy"})", "easing"},
        {R"({"name": "A", "tracks": [{"property": "rotation", "to": [0, 0]}]})", "property"},
        {R"({"name": "A", "tracks": [{"property": "color", "to": [0, 0]}]})", "clip \"A\": \"to\""},
        {R"({"name": "A", "tracks": [{"property": "sizeDelta"}]})", "needs \"property\" and \"to\""},
    };
    for (const auto& c : cases) {
        UiTestScene t;
        // Goes to the loader directly because the Status of the failed load is what is being
        // tested.
        Status status = t.loader.LoadSceneText(CanvasScene(std::string(R"({"name": "P", "components": [{"type": "Animator", "clips": [)") +
                                                           c.clip + "]}]}"),
                                               "bad.json");
        // A clip that loads after all ends the whole test here, since there would be no message to
        // look into; the cases after it are then not run.
        ASSERT_FALSE(status.Ok()) << c.clip;
        EXPECT_NE(status.Message().find(c.message), std::string::npos) << status.Message();
        EXPECT_NE(status.Message().find("/Canvas/P"), std::string::npos) << status.Message();
    }
}

}  // namespace
}  // namespace clavis::test
