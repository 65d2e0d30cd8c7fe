// Notices: problems posted by any part of the program, shown on a card that leaves
// the screen playable, one at a time until each is dismissed.
#include <gtest/gtest.h>

#include "UiTestScene.h"
#include "engine/core/Notices.h"
#include "engine/ui/Text.h"

namespace clavis::test {
namespace {

// Uses a bare Notices with no scene. Four posts leave two notices, because a text still on show
// and an empty text add nothing.
TEST(Notices, APostedTextShowsOnceUntilDismissed) {
    Notices notices;
    notices.Post("No sound");
    notices.Post("No sound");  // said again while shown: once
    notices.Post("");          // nothing to say
    notices.Post("No SoundFont");
    ASSERT_EQ(notices.Shown().size(), 2u);
    EXPECT_EQ(notices.Shown()[0].text, "No sound");
    // Read before the dismissal, so that the later comparison shows the number has gone up. Code
    // that watches the version can then tell that the list has changed.
    uint64_t version = notices.Version();
    notices.Dismiss(notices.Shown()[0].id);
    notices.Dismiss(12345);  // not shown: nothing happens
    ASSERT_EQ(notices.Shown().size(), 1u);
    EXPECT_EQ(notices.Shown()[0].text, "No SoundFont");
    EXPECT_GT(notices.Version(), version);
    notices.Post("No sound");  // dismissed before: a new notice
    EXPECT_EQ(notices.Shown().size(), 2u);
}

TEST(NoticeBanner, ShowsTheOldestNoticeAndHowManyWaitAndHidesWhenAllAreDismissed) {
    UiTestScene t;
    Notices notices;
    t.scene.SetService(&notices);
    // Posted before the scene is loaded, so the banner has to pick up what is already waiting and
    // can't rely on seeing the post happen.
    notices.Post("posted before the scene");
    // The card is inactive in the JSON, so finding it active later proves that the banner switched
    // it on.
    t.Load(CanvasScene(R"({"name": "Notices", "components": [{"type": "RectTransform"},
        {"type": "NoticeBanner", "card": "/Canvas/Notices/Card", "message": "/Canvas/Notices/Card/Message",
         "more": "/Canvas/Notices/Card/More"}], "children": [
        {"name": "Card", "active": false, "components": [{"type": "RectTransform", "sizeDelta": [600, 60]}, {"type": "Image"}], "children": [
            {"name": "Message", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
            {"name": "More", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
            {"name": "Dismiss", "components": [{"type": "RectTransform", "sizeDelta": [80, 40]}, {"type": "Image"},
                {"type": "Button", "onClick": [{"target": "/Canvas/Notices", "method": "NoticeBanner.Dismiss"}]}]}]}]})"));
    t.Frame();
    // Both lambdas look the object up again at each call, so they give the state after the latest
    // step.
    auto shown = [&] { return t.At("/Canvas/Notices/Card").ActiveSelf(); };
    auto message = [&] { return t.Get<Text>("/Canvas/Notices/Card/Message").GetText(); };
    EXPECT_TRUE(shown());
    EXPECT_EQ(message(), "posted before the scene");
    EXPECT_EQ(t.Get<Text>("/Canvas/Notices/Card/More").GetText(), "");

    notices.Post("posted while running");
    t.Frame();
    EXPECT_EQ(message(), "posted before the scene");
    // Two notices are posted and one is on the card, which leaves one to count.
    EXPECT_EQ(t.Get<Text>("/Canvas/Notices/Card/More").GetText(), "+1 more");

    ASSERT_TRUE(t.driver.Tap("/Canvas/Notices/Card/Dismiss").Ok());
    // No t.Frame() stands between the tap and this check, so the card must be up to date when Tap
    // returns.
    EXPECT_EQ(message(), "posted while running");
    // With nothing left waiting the text is empty, not "+0 more".
    EXPECT_EQ(t.Get<Text>("/Canvas/Notices/Card/More").GetText(), "");
    ASSERT_TRUE(t.driver.Tap("/Canvas/Notices/Card/Dismiss").Ok());
    EXPECT_FALSE(shown());
    EXPECT_TRUE(notices.Shown().empty());
}

}  // namespace
}  // namespace clavis::test
