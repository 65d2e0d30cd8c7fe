/*
 * Exercises the shared OK / OK-Cancel dialogue in-process. Each test builds a PopUpFixture scene,
 * shows the dialogue through the static UniversalPopUps calls, then reads the live objects back
 * through the Dialogue helper. Answers come in as taps from the fixture's driver or as pointer and
 * key events, and callbacks record them in local variables that the test compares. One dialogue
 * instance serves every show within a test, so the order of shows matters: what an earlier one
 * left behind is often the very thing being checked. Tests that measure text need a UI font and at
 * least one frame run after the show, so that layout has happened.
 */
#include <gtest/gtest.h>

#include "PopUpFixture.h"
#include "engine/ui/Button.h"
#include "engine/ui/FontLibrary.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "tests/support/Contrast.h"
#include "tests/support/Environment.h"
#include "ui/popups/UniversalPopUps.h"

namespace clavis::test {
namespace {

using Type = UniversalPopUps::MESSAGE_TYPE;
using V = std::vector<std::string>;

// Nothing is looked up when a Dialogue is made, so it can be built before the first show. Each
// call goes through Instance again and so follows the dialogue when it changes parent. The results
// are dereferenced unchecked, so show a dialogue before calling any method.
struct Dialogue {
    PopUpFixture& t;
    GameObject& Root() { return UniversalDialogueInputPopUp::Instance.Get()->Owner(); }
    // The path is relative to the card, and a wrong one dereferences null, so renaming a part in
    // the template means changing the strings here.
    GameObject& Part(const std::string& path) { return *Root().FindChild("Display/Card/" + path); }
    std::string Title() { return Part("Head/Content/Title").GetComponent<Text>()->GetText(); }
    std::string Message() { return Part("Body/Content/Message").GetComponent<Text>()->GetText(); }
    Color TitleColor() { return Part("Head/Content/Title").GetComponent<Text>()->GetColor(); }
    bool Shown() { return UniversalDialogueInputPopUp::Instance.Get()->IsShown(); }
    bool CancelShown() { return Part("Cancel").ActiveSelf(); }
    bool Error() { return Part("ErrorImage").ActiveSelf(); }
    bool Warning() { return Part("WarningImage").ActiveSelf(); }
    // The tap path is built from the root's current path, since the dialogue may sit under either
    // canvas. The Status is handed back so that the caller can stop the test with ASSERT_TRUE when
    // the tap fails.
    Status Press(const char* button) { return t.driver.Tap(Root().Path() + "/Display/Card/" + button); }
};

TEST(Dialogue, ShowingAgainReplacesEverythingAndDropsTheOldCallbacksUncalled) {
    PopUpFixture t;
    Dialogue d{t};
    V calls;
    UniversalPopUps::ShowOkCancelPopUp("first", "One", Type::ERROR, [&] { calls.push_back("ok1"); }, [&] { calls.push_back("cancel1"); });
    EXPECT_TRUE(d.Shown());
    EXPECT_TRUE(d.CancelShown());
    // Shown over the first dialogue with no answer in between, so title, message, buttons and
    // callbacks must all be replaced by this one call.
    UniversalPopUps::ShowOkMessage("second", "Two", Type::WARNING, [&] { calls.push_back("ok2"); });
    EXPECT_EQ(d.Title(), "Two");
    EXPECT_EQ(d.Message(), "second");
    EXPECT_FALSE(d.CancelShown());  // OK alone after OK/Cancel
    EXPECT_FALSE(UniversalDialogueInputPopUp::Instance.Get()->onCancelClicked);
    EXPECT_TRUE(calls.empty());
    // Only now is anything pressed. Had the first callbacks survived, "ok1" would appear in the
    // list, which must hold "ok2" alone.
    ASSERT_TRUE(d.Press("Ok").Ok());
    EXPECT_EQ(calls, V{"ok2"});
    EXPECT_FALSE(d.Shown());
}

TEST(Dialogue, TheMessageTypeSetsBothIconsAndTheTitleColour) {
    PopUpFixture t;
    Dialogue d{t};
    const struct {
        // An int rather than Type, so that the rows can hold 7 and -1 and cast them at the call.
        // Row order is part of the test: those two expect the red title and error icon only
        // because a row of type 2 comes just before them.
        int type;
        bool error, warning;
        Color title;
    } cases[] = {
        {2, true, false, {1, 0, 0, 1}},
        {1, false, true, {1, 235.0f / 255.0f, 4.0f / 255.0f, 1}},  // a warning after an error
        {0, false, false, {0, 0, 0, 1}},
        {2, true, false, {1, 0, 0, 1}},
        {7, true, false, {1, 0, 0, 1}},   // not a type: as the previous showing left them
        {-1, true, false, {1, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        UniversalPopUps::ShowOkMessage("m", "t", static_cast<Type>(c.type), {});
        EXPECT_EQ(d.Error(), c.error) << c.type;
        EXPECT_EQ(d.Warning(), c.warning) << c.type;
        EXPECT_EQ(d.TitleColor(), c.title) << c.type;
    }
    Color message = d.Part("Body/Content/Message").GetComponent<Text>()->GetColor();
    UniversalPopUps::ShowOkMessage("m", "t", Type::ERROR, {});
    EXPECT_EQ(d.Part("Body/Content/Message").GetComponent<Text>()->GetColor(), message);  // never changed
}

TEST(Dialogue, EachTypesTitleReadsOnItsBandAtFourAndAHalfToOne) {
    PopUpFixture t;
    Dialogue d{t};
    // NORMAL comes first and last, so its colours are measured both on a new dialogue and after an
    // error has recoloured it.
    for (Type type : {Type::NORMAL, Type::WARNING, Type::ERROR, Type::NORMAL}) {
        UniversalPopUps::ShowOkMessage("m", "A title", type, {});
        Color band = d.Part("TitleBand").GetComponent<Image>()->GetColor();
        EXPECT_GE(ContrastRatio(d.TitleColor(), band), 4.5f) << static_cast<int>(type);
        // The icon beside the title stands out from the band too.
        for (const char* icon : {"ErrorImage", "WarningImage"})
            if (d.Part(icon).ActiveSelf()) {
                // Only an icon that is showing is measured, and NORMAL shows neither. The bound is
                // lower than the title's 4.5 because this is a picture, not text to be read.
                EXPECT_GE(ContrastRatio(d.Part(icon).GetComponent<Image>()->GetColor(), band), 3.0f) << icon;
            }
    }
}

TEST(Dialogue, MessageLinesEachEndWithALineFeedAndTextsAreShownUnchanged) {
    PopUpFixture t;
    Dialogue d{t};
    const struct {
        V lines;
        const char* shown;
    } cases[] = {{{"first", "second"}, "first\nsecond\n"}, {{"only"}, "only\n"}, {{}, ""}, {{"", ""}, "\n\n"}, {{" a\\n "}, " a\\n \n"}};
    // Both overloads taking a list of lines must join it alike. Each line gets its own line feed,
    // so two empty lines give "\n\n" while an empty list gives an empty text. In the last row the
    // backslash and n are two ordinary characters and stay so; only the final line feed is added.
    for (const auto& c : cases) {
        UniversalPopUps::ShowOkCancelPopUp(c.lines, "Lines", Type::NORMAL, {}, {});
        EXPECT_EQ(d.Message(), c.shown);
        UniversalPopUps::ShowOkMessage(c.lines, "Lines", Type::NORMAL, {});
        EXPECT_EQ(d.Message(), c.shown);
    }
    // The overload taking a single string adds nothing, unlike the list form, where even one line
    // ends with a line feed.
    UniversalPopUps::ShowOkMessage("  one \\t message  ", "  title ", Type::NORMAL, {});
    EXPECT_EQ(d.Message(), "  one \\t message  ");  // no line feed, nothing trimmed or translated
    EXPECT_EQ(d.Title(), "  title ");
}

TEST(Dialogue, AnAnswerCallsItsCallbackWhileShownThenHidesDetachedWithNoCallbacks) {
    PopUpFixture t;
    Dialogue d{t};
    V calls;
    bool shownDuringCallback = false;
    UniversalPopUps::ShowOkCancelPopUp("m", "t", Type::NORMAL, [&] { calls.push_back("ok"); },
                                       [&] {
                                           calls.push_back("cancel");
                                           // Recorded inside the callback because the dialogue is
                                           // already hidden by the time Press returns, so the
                                           // order of calling and hiding could not be seen
                                           // afterwards.
                                           shownDuringCallback = d.Shown();
                                       });
    EXPECT_EQ(d.Root().Parent(), &t.At("/CanvasA"));
    ASSERT_TRUE(d.Press("Cancel").Ok());
    EXPECT_EQ(calls, V{"cancel"});
    EXPECT_TRUE(shownDuringCallback);
    EXPECT_FALSE(d.Shown());
    EXPECT_EQ(d.Root().Parent(), nullptr);  // the dialogue alone leaves its UI root
    EXPECT_FALSE(UniversalDialogueInputPopUp::Instance.Get()->onOkClicked);
    EXPECT_FALSE(UniversalDialogueInputPopUp::Instance.Get()->onCancelClicked);

    // With empty callbacks a press only hides.
    UniversalPopUps::ShowOkCancelPopUp("m", "t", Type::NORMAL, {}, {});
    ASSERT_TRUE(d.Press("Ok").Ok());
    EXPECT_FALSE(d.Shown());

    // Shown again after the first UI root went: under the other one, on top.
    t.At("/CanvasA").SetActive(false);
    // With CanvasA inactive, the show has to pick a root again instead of reusing the parent it
    // had before.
    UniversalPopUps::ShowOkMessage("m", "t", Type::NORMAL, {});
    EXPECT_EQ(d.Root().Parent(), &t.At("/CanvasB"));
    // The last child is drawn over its siblings, so this is what puts the dialogue above the
    // button that fills CanvasB.
    EXPECT_EQ(t.At("/CanvasB").Children().back().get(), &d.Root());
    // A count of one shows that the hidden dialogue was moved to the new root and no second one
    // was created.
    EXPECT_EQ(t.Count<UniversalDialogueInputPopUp>(), 1);
}

TEST(Dialogue, WhileShownNothingBehindItTakesThePointerAndKeysAnswerIt) {
    PopUpFixture t;
    Dialogue d{t};
    V calls;
    int behind = 0;
    // This button belongs to the other canvas and fills the screen, so a press anywhere would
    // reach it if the dialogue blocked only its own card or its own root.
    t.At("/CanvasB/Behind").GetComponent<Button>()->AddListener([&] { ++behind; });
    UniversalPopUps::ShowOkCancelPopUp("m", "t", Type::NORMAL, [&] { calls.push_back("ok"); }, [&] { calls.push_back("cancel"); });
    t.events.PointerDown(0, 5, 5);  // a corner of the screen, outside the card
    t.events.PointerUp(0, 5, 5);
    EXPECT_EQ(behind, 0);
    EXPECT_TRUE(d.Shown());
    t.events.EditKeyDown(EditKey::Escape);
    EXPECT_EQ(calls, V{"cancel"});
    UniversalPopUps::ShowOkCancelPopUp("m", "t", Type::NORMAL, [&] { calls.push_back("ok"); }, [&] { calls.push_back("cancel"); });
    t.events.EditKeyDown(EditKey::Enter);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(calls, (V{"cancel", "ok"}));
    // Tab reaches Cancel after OK; Enter then answers Cancel.
    UniversalPopUps::ShowOkCancelPopUp("m", "t", Type::NORMAL, [&] { calls.push_back("ok"); }, [&] { calls.push_back("cancel"); });
    t.events.EditKeyDown(EditKey::Tab);
    t.events.EditKeyDown(EditKey::Tab);
    t.events.EditKeyDown(EditKey::Enter);
    EXPECT_EQ(calls.back(), "cancel");
    // OK alone: Escape answers OK, the only answer there is.
    UniversalPopUps::ShowOkMessage("m", "t", Type::NORMAL, [&] { calls.push_back("ok"); });
    t.events.EditKeyDown(EditKey::Escape);
    EXPECT_EQ(calls.back(), "ok");
    // Once hidden, the dialogue must let go of both keys and pointer. The tap that follows brings
    // the counter from 0 to 1, which also shows that the earlier press in the corner was never
    // delivered late.
    EXPECT_FALSE(t.events.WantsKeys());
    EXPECT_TRUE(t.driver.Tap("/CanvasB/Behind").Ok());
    EXPECT_EQ(behind, 1);
}

TEST(Dialogue, ShowingFromInsideACallbackIsHiddenByTheHidingThatFollows) {
    PopUpFixture t;
    Dialogue d{t};
    int second = 0;
    // The order is: the press runs this callback, the callback shows "chained" on the same
    // dialogue, then the hiding that belongs to the first press closes it and empties the new
    // callbacks. The second callback therefore never runs, and a caller cannot chain dialogues
    // this way.
    UniversalPopUps::ShowOkMessage("m", "t", Type::NORMAL, [&] { UniversalPopUps::ShowOkMessage("chained", "t", Type::NORMAL, [&] { ++second; }); });
    ASSERT_TRUE(d.Press("Ok").Ok());
    EXPECT_FALSE(d.Shown());
    EXPECT_FALSE(UniversalDialogueInputPopUp::Instance.Get()->onOkClicked);
    EXPECT_EQ(second, 0);
}

// However long the title and the message, each stays inside the card, above the
// line over the buttons, and all of it can be scrolled into view.
TEST(Dialogue, LongTitlesAndMessagesWrapAndScrollInsideTheCard) {
    // Gives exactly `length` characters, cutting mid-word if need be: "Title words " has 12, so
    // for 400 it is appended 34 times to 408 and cut back. `words` must not be empty, or the loop
    // would not end.
    auto repeat = [](const std::string& words, size_t length) {
        std::string text;
        while (text.size() < length) text += words;
        return text.substr(0, length);
    };
    const struct {
        const char* what;
        std::string title, message;
    } cases[] = {
        {"short", "Saved", "The take is in your Music folder."},
        {"a 372-character message", "Recording", repeat("The recording could not be written because the disk is full. ", 372)},
        {"a 1,000-character title", repeat("A title that goes on ", 1000), "Short."},
        {"a message without spaces", "Link", "https://example.org/" + std::string(600, 'x')},
        {"both long", repeat("Title words ", 400), repeat("Message words ", 3000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PopUpFixture t;
        UniversalPopUps::ShowOkCancelPopUp(c.message, c.title, Type::ERROR, {}, {});
        // Layout runs with the frames, so rects read straight after the show would not yet fit the
        // new text.
        t.Wait(0.1);
        Dialogue d{t};
        if (!t.ui.Fonts().Available()) CLAVIS_SKIP_OR_FAIL("no UI font (fonts-dejavu-core): texts measure nothing");
        auto rectOf = [&](const std::string& part) { return d.Part(part).GetComponent<RectTransform>()->GetWorldRect(); };
        Rect card = d.Root().FindChild("Display/Card")->GetComponent<RectTransform>()->GetWorldRect(), line = rectOf("Line"), ok = rectOf("Ok"), cancel = rectOf("Cancel");
        for (const char* part : {"Head/Content/Title", "Body/Content/Message"}) {
            SCOPED_TRACE(part);
            Text& text = *d.Part(part).GetComponent<Text>();
            // The whole text's rect, which may be taller than what is visible; the mask's rect
            // below is the visible part. The half unit of slack here and further down absorbs
            // rounding.
            Rect own = rectOf(part);
            // All of the text lies within its own rect...
            EXPECT_GE(own.h + 0.5f, text.HeightForWidth(own.w)) << "the text runs out of its rect";
            // ...which is seen through a view that keeps to the card, above the buttons.
            const RectMask* mask = d.Part(part).GetComponentInParent<RectMask>();
            ASSERT_NE(mask, nullptr) << "nothing clips the text";
            Rect view = mask->Owner().GetComponent<RectTransform>()->GetWorldRect();
            EXPECT_GE(view.x, card.x);
            EXPECT_LE(view.x + view.w, card.x + card.w);
            EXPECT_GE(view.y, card.y);
            // y grows downwards, so a bottom edge at or before the line's y means the view ends
            // above it.
            EXPECT_LE(view.Bottom(), line.y);
            for (const Rect& button : {ok, cancel}) EXPECT_LE(view.Bottom(), button.y);
            // The end of a text taller than its view scrolls into it.
            ScrollRect* scroll = mask->Owner().GetComponent<ScrollRect>();
            ASSERT_NE(scroll, nullptr);
            // Far more than any text here is tall, so the scroll stops at its limit. For content
            // 900 high in a view of 300, that limit leaves the content's top 600 above the view's
            // and the two bottoms level.
            scroll->ScrollBy({0, -1e6f});
            t.Wait(0.05);
            Rect content = scroll->GetContent()->GetWorldRect();
            if (content.h > view.h + 0.5f)
                EXPECT_NEAR(content.Bottom(), view.Bottom(), 0.5f);
            else
                EXPECT_NEAR(content.y, view.y, 0.5f) << "a text that fits does not move";
        }
        // A real tap, so it also proves that the long text does not cover the button or take its
        // press.
        ASSERT_TRUE(d.Press("Ok").Ok());
        EXPECT_FALSE(d.Shown());
    }
}

TEST(Dialogue, AShortMessageAfterALongScrolledOneIsShownFromItsStart) {
    PopUpFixture t;
    if (!t.ui.Fonts().Available()) CLAVIS_SKIP_OR_FAIL("no UI font (fonts-dejavu-core): texts measure nothing");
    Dialogue d{t};
    std::string words;
    while (words.size() < 2000) words += "A message that goes on. ";
    UniversalPopUps::ShowOkMessage(words, "Long", Type::NORMAL, {});
    t.Wait(0.05);
    // Kept across the second show, which refills the same dialogue, so this reference still names
    // the live scroll view.
    ScrollRect& scroll = *d.Part("Body").GetComponent<ScrollRect>();
    Rect view = d.Part("Body").GetComponent<RectTransform>()->GetWorldRect();
    scroll.ScrollBy({0, -1e6f});
    t.Wait(0.05);
    // Makes sure the long text really was scrolled by more than 100. Without it the last position
    // check could pass simply because nothing had ever moved.
    ASSERT_LT(scroll.GetContent()->GetWorldRect().y, view.y - 100);
    UniversalPopUps::ShowOkMessage("Short.", "Short", Type::NORMAL, {});
    t.Wait(0.05);
    EXPECT_NEAR(scroll.GetContent()->GetWorldRect().y, view.y, 0.5f);
    Rect message = d.Part("Body/Content/Message").GetComponent<RectTransform>()->GetWorldRect();
    // The old text needed many lines, so a rect still sized for it would fail this bound.
    EXPECT_LT(message.h, 40.0f) << "the message's rect follows its new text";
}

}  // namespace
}  // namespace clavis::test
