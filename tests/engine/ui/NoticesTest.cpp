// Notices: problems posted by any part of the program, shown on a card that leaves
// the screen playable, one at a time until each is dismissed.
#include <gtest/gtest.h>

#include "UiTestScene.h"
#include "engine/core/Notices.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace clavis::test {
namespace {

// Posts are compared by text with the notices still shown, and dismissing goes by id. Of the four
// posts at the start two remain: the repeat and the empty text add nothing.
TEST(Notices, APostedTextShowsOnceUntilDismissed) {
    Notices notices;
    notices.Post("No sound");
    notices.Post("No sound");  // said again while shown: once
    notices.Post("");          // nothing to say
    notices.Post("No SoundFont");
    ASSERT_EQ(notices.Shown().size(), 2u);
    EXPECT_EQ(notices.Shown()[0].text, "No sound");
    // The version is how a view learns that the list changed. The tests ask only that it grows,
    // not by how much.
    uint64_t version = notices.Version();
    notices.Dismiss(notices.Shown()[0].id);
    notices.Dismiss(12345);  // not shown: nothing happens
    ASSERT_EQ(notices.Shown().size(), 1u);
    EXPECT_EQ(notices.Shown()[0].text, "No SoundFont");
    EXPECT_GT(notices.Version(), version);
    notices.Post("No sound");  // dismissed before: a new notice
    EXPECT_EQ(notices.Shown().size(), 2u);
}

// A notice a later event answers: posted under a key, replaced where it stands by
// the answer, or withdrawn; other notices are left as they are.
TEST(Notices, ALaterPostUnderTheSameKeyReplacesTheNoticeInPlaceAndWithdrawTakesItAway) {
    Notices notices;
    // The keyed notice is posted between two without a key. A replacement in place stays at index
    // 1, where an appended one would turn up at index 2.
    notices.Post("No sound");
    notices.Post("Recording to a.wav", Notices::Severity::Info, "recording");
    notices.Post("Settings are read-only");
    // Copied out now, because the entry at this index is a different notice after the replacement
    // below.
    const uint64_t recordingId = notices.Shown()[1].id;
    uint64_t version = notices.Version();

    // Same key and same text: the version stays, so a view that compares versions has nothing to
    // redraw.
    notices.Post("Recording to a.wav", Notices::Severity::Info, "recording");  // said again: nothing changes
    EXPECT_EQ(notices.Version(), version);
    notices.Post("Saved: a.wav", Notices::Severity::Info, "recording");
    ASSERT_EQ(notices.Shown().size(), 3u);
    EXPECT_EQ(notices.Shown()[1].text, "Saved: a.wav") << "in the place of the word it answers";
    // Position is kept but identity is not: the answer gets its own id, so the old id no longer
    // stands for what is shown.
    EXPECT_NE(notices.Shown()[1].id, recordingId) << "a new notice for the views";
    EXPECT_GT(notices.Version(), version);

    // The severity is replaced together with the text, here from Info to Warning.
    notices.Post("The recording failed", Notices::Severity::Warning, "recording");
    EXPECT_EQ(notices.Shown()[1].severity, Notices::Severity::Warning);
    notices.Withdraw("recording");
    notices.Withdraw("recording");  // gone already: nothing happens
    // An empty key means no key and must not match the keyless notices, or this call would remove
    // the two that are expected to remain.
    notices.Withdraw("");           // notices without a key are never withdrawn
    ASSERT_EQ(notices.Shown().size(), 2u);
    EXPECT_EQ(notices.Shown()[0].text, "No sound");
    EXPECT_EQ(notices.Shown()[1].text, "Settings are read-only");

    // Once dismissed, the next word under the key is a new notice at the end.
    notices.Post("Recording to b.wav", Notices::Severity::Info, "recording");
    // The two keyless notices hold indexes 0 and 1, so the keyed one is at 2. With it dismissed
    // the key has nothing to replace, and the next post is appended, again at 2.
    notices.Dismiss(notices.Shown()[2].id);
    notices.Post("Saved: b.wav", Notices::Severity::Info, "recording");
    ASSERT_EQ(notices.Shown().size(), 3u);
    EXPECT_EQ(notices.Shown()[2].text, "Saved: b.wav");
}

// Drives the banner through the real Notices object: posting changes the list, a frame brings the
// card up to date, and the card's button dismisses the notice on show.
TEST(NoticeBanner, ShowsTheOldestNoticeAndHowManyWaitAndHidesWhenAllAreDismissed) {
    UiTestScene t;
    Notices notices;
    // Registered before the scene is loaded, and with a notice already in it, so the banner has to
    // pick up what was posted before it existed.
    t.scene.SetService(&notices);
    notices.Post("posted before the scene");
    // The card is inactive in the scene, so finding it active later proves that the banner raised
    // it.
    t.Load(CanvasScene(R"({"name": "Notices", "components": [{"type": "RectTransform"},
        {"type": "NoticeBanner", "card": "/Canvas/Notices/Card", "message": "/Canvas/Notices/Card/Message",
         "more": "/Canvas/Notices/Card/More"}], "children": [
        {"name": "Card", "active": false, "components": [{"type": "RectTransform", "sizeDelta": [600, 60]}, {"type": "Image"}], "children": [
            {"name": "Message", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
            {"name": "More", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
            {"name": "Dismiss", "components": [{"type": "RectTransform", "sizeDelta": [80, 40]}, {"type": "Image"},
                {"type": "Button", "onClick": [{"target": "/Canvas/Notices", "method": "NoticeBanner.Dismiss"}]}]}]}]})"));
    t.Frame();
    auto shown = [&] { return t.At("/Canvas/Notices/Card").ActiveSelf(); };
    auto message = [&] { return t.Get<Text>("/Canvas/Notices/Card/Message").GetText(); };
    EXPECT_TRUE(shown());
    EXPECT_EQ(message(), "posted before the scene");
    EXPECT_EQ(t.Get<Text>("/Canvas/Notices/Card/More").GetText(), "");

    // A newer notice waits its turn: the message stays with the oldest, and the count is the
    // notices shown less the one on the card, 2 - 1 = 1.
    notices.Post("posted while running");
    t.Frame();
    EXPECT_EQ(message(), "posted before the scene");
    EXPECT_EQ(t.Get<Text>("/Canvas/Notices/Card/More").GetText(), "+1 more");

    // The test runs no frame of its own after the tap; the next text and the emptied count are
    // there when Tap returns.
    ASSERT_TRUE(t.driver.Tap("/Canvas/Notices/Card/Dismiss").Ok());
    EXPECT_EQ(message(), "posted while running");
    EXPECT_EQ(t.Get<Text>("/Canvas/Notices/Card/More").GetText(), "");
    ASSERT_TRUE(t.driver.Tap("/Canvas/Notices/Card/Dismiss").Ok());
    EXPECT_FALSE(shown());
    EXPECT_TRUE(notices.Shown().empty());
}

// The copy button takes its room from the message and from the count beside it, and has to give it
// back exactly when a notice without an address follows.
TEST(NoticeBanner, ANoticeWithAnAddressOffersToCopyItAndTheMessageMakesRoom) {
    UiTestScene t;
    Notices notices;
    t.scene.SetService(&notices);
    // The message is stretched across the card, so its sizeDelta is a difference from the card's
    // width: 600 - 220 = 380 wide. The copyRoom of 90 leaves 290 while the copy button is shown.
    t.Load(CanvasScene(R"({"name": "Notices", "components": [{"type": "RectTransform"},
        {"type": "NoticeBanner", "card": "/Canvas/Notices/Card", "message": "/Canvas/Notices/Card/Message",
         "more": "/Canvas/Notices/Card/More", "copy": "/Canvas/Notices/Card/Copy", "copyRoom": 90}], "children": [
        {"name": "Card", "active": false, "components": [{"type": "RectTransform", "sizeDelta": [600, 60]}, {"type": "Image"}], "children": [
            {"name": "Message", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0, 0],
                "anchoredPosition": [20, 6], "sizeDelta": [-220, -12]}, {"type": "Text"}]},
            {"name": "More", "components": [{"type": "RectTransform", "anchorMin": [1, 0], "anchorMax": [1, 1], "pivot": [1, 0],
                "anchoredPosition": [-120, 0], "sizeDelta": [70, 0]}, {"type": "Text"}]},
            {"name": "Copy", "active": false, "components": [{"type": "RectTransform", "sizeDelta": [80, 40]}, {"type": "Image"},
                {"type": "Button", "onClick": [{"target": "/Canvas/Notices", "method": "NoticeBanner.Copy"}]}]},
            {"name": "Dismiss", "components": [{"type": "RectTransform", "sizeDelta": [80, 40], "anchoredPosition": [200, 0]}, {"type": "Image"},
                {"type": "Button", "onClick": [{"target": "/Canvas/Notices", "method": "NoticeBanner.Dismiss"}]}]}]}]})"));
    t.Frame();
    auto copyShown = [&] { return t.At("/Canvas/Notices/Card/Copy").ActiveSelf(); };
    auto messageWidth = [&] { return t.Get<RectTransform>("/Canvas/Notices/Card/Message").GetSizeDelta().x; };
    auto moreX = [&] { return t.Get<RectTransform>("/Canvas/Notices/Card/More").GetAnchoredPosition().x; };

    // The text to copy is passed separately from the message, and only that part is expected on
    // the clipboard.
    notices.PostCopyable("A link could not be opened: no browser was found. Copy its address into a browser: https://example.org/x",
                         "https://example.org/x");
    notices.Post("plain");
    t.Frame();
    EXPECT_TRUE(copyShown());
    EXPECT_EQ(messageWidth(), -220 - 90.0f);
    EXPECT_EQ(moreX(), -120 - 90.0f);
    // Copying does not dismiss: the notice is still on the card for the Dismiss tap below, and
    // only that tap brings up the plain one.
    ASSERT_TRUE(t.driver.Tap("/Canvas/Notices/Card/Copy").Ok());
    EXPECT_EQ(t.ui.GetClipboard().Text(), "https://example.org/x");

    // The next notice has nothing to copy: the button goes and the room comes back.
    ASSERT_TRUE(t.driver.Tap("/Canvas/Notices/Card/Dismiss").Ok());
    EXPECT_EQ(t.Get<Text>("/Canvas/Notices/Card/Message").GetText(), "plain");
    EXPECT_FALSE(copyShown());
    // Back to the values in the scene, so the room is given back whole and nothing is left over to
    // add up from one notice to the next.
    EXPECT_EQ(messageWidth(), -220.0f);
    EXPECT_EQ(moreX(), -120.0f);
}

}  // namespace
}  // namespace clavis::test
