#include <gtest/gtest.h>

#include "engine/ui/Animator.h"
#include "engine/ui/RectTransform.h"
#include "tests/support/PianoFixture.h"

namespace clavis::test {
namespace {

// A holder whose animator slides its child panel down; CloseAnimationPanels sits on
// the holder and deactivates the child, another object than its own.
nlohmann::json PanelScene(nlohmann::json closeFields) {
    closeFields["type"] = "CloseAnimationPanels";
    closeFields["animPanel"] = "/Canvas/Holder/Panel";
    nlohmann::json slide = {{"name", "SlideOut"}, {"duration", 0.25}, {"easing", "linear"},
                            {"tracks", {{{"target", "Panel"}, {"property", "anchoredPosition"}, {"to", {0, -400}}}}}};
    nlohmann::json panel = {{"name", "Panel"}, {"components", {{{"type", "RectTransform"}, {"sizeDelta", {400, 300}}}, {{"type", "Image"}}}}};
    return {{{"name", "Canvas"},
             {"components", {{{"type", "Canvas"}}, {{"type", "RectTransform"}}}},
             {"children",
              {{{"name", "Holder"},
                {"components", {{{"type", "RectTransform"}}, {{"type", "Animator"}, {"clips", {slide}}}, closeFields}},
                {"children", {panel}}}}}}};
}

TEST(CloseAnimationPanels, FiresTheTriggerAndDeactivatesThePanelAfterTheDelay) {
    PianoFixture t;
    t.Load(PanelScene({{"animSlideTrigger", "SlideOut"}, {"closeValue", 0.5}}));
    GameObject& panel = t.Object("/Canvas/Holder/Panel");
    Animator& animator = *t.Object("/Canvas/Holder").GetComponent<Animator>();
    t.Frame();
    ASSERT_TRUE(t.Call("/Canvas/Holder", "CloseAnimationPanels", "ClosePanels"));
    EXPECT_EQ(animator.GetState(), "SlideOut");
    for (int i = 0; i < 20; ++i) t.Frame(1.0f / 60);  // 0.33 s: the slide is over
    EXPECT_EQ(panel.GetComponent<RectTransform>()->GetAnchoredPosition().y, -400);
    for (int i = 0; i < 9; ++i) t.Frame(1.0f / 60);  // 0.483 s
    EXPECT_TRUE(panel.ActiveSelf()) << "deactivated before closeValue";
    EXPECT_TRUE(t.Object("/Canvas/Holder").ActiveSelf());
    for (int i = 0; i < 2; ++i) t.Frame(1.0f / 60);  // 0.517 s
    EXPECT_FALSE(panel.ActiveSelf());
    EXPECT_TRUE(t.Object("/Canvas/Holder").ActiveSelf()) << "the trigger's object is not the one closed";
}

TEST(CloseAnimationPanels, ASecondPressSchedulesASecondDeactivation) {
    PianoFixture t;
    t.Load(PanelScene({{"animSlideTrigger", "SlideOut"}}));  // closeValue 0.5 unless set
    GameObject& panel = t.Object("/Canvas/Holder/Panel");
    t.Frame();
    t.Call("/Canvas/Holder", "CloseAnimationPanels", "ClosePanels");
    t.Frame(0.25f);
    t.Call("/Canvas/Holder", "CloseAnimationPanels", "ClosePanels");
    t.Frame(0.3f);  // 0.55 s: the first deactivation ran
    EXPECT_FALSE(panel.ActiveSelf());
    // Reopened in between: the second scheduled call closes it again.
    panel.SetActive(true);
    t.Frame(0.1f);  // 0.65 s
    EXPECT_TRUE(panel.ActiveSelf());
    t.Frame(0.15f);  // 0.8 s: the second one, 0.5 s after the second press
    EXPECT_FALSE(panel.ActiveSelf());
}

TEST(CloseAnimationPanels, WithoutTheTriggerThePanelStillCloses) {
    PianoFixture t;
    t.Load(PanelScene({{"animSlideTrigger", "NoSuchClip"}, {"closeValue", 0.0}}));
    t.Frame();
    t.Call("/Canvas/Holder", "CloseAnimationPanels", "ClosePanels");
    t.Frame();
    EXPECT_FALSE(t.Object("/Canvas/Holder/Panel").ActiveSelf());
}

}  // namespace
}  // namespace clavis::test
