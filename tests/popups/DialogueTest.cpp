#include <gtest/gtest.h>

#include "PopUpFixture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "tests/support/Contrast.h"
#include "ui/popups/UniversalPopUps.h"

namespace clavis::test {
namespace {

using Type = UniversalPopUps::MESSAGE_TYPE;
using V = std::vector<std::string>;

struct Dialogue {
    PopUpFixture& t;
    GameObject& Root() { return UniversalDialogueInputPopUp::Instance.Get()->Owner(); }
    GameObject& Part(const std::string& path) { return *Root().FindChild("Display/Card/" + path); }
    std::string Title() { return Part("Title").GetComponent<Text>()->GetText(); }
    std::string Message() { return Part("Message").GetComponent<Text>()->GetText(); }
    Color TitleColor() { return Part("Title").GetComponent<Text>()->GetColor(); }
    bool Shown() { return UniversalDialogueInputPopUp::Instance.Get()->IsShown(); }
    bool CancelShown() { return Part("Cancel").ActiveSelf(); }
    bool Error() { return Part("ErrorImage").ActiveSelf(); }
    bool Warning() { return Part("WarningImage").ActiveSelf(); }
    Status Press(const char* button) { return t.driver.Tap(Root().Path() + "/Display/Card/" + button); }
};

TEST(Dialogue, ShowingAgainReplacesEverythingAndDropsTheOldCallbacksUncalled) {
    PopUpFixture t;
    Dialogue d{t};
    V calls;
    UniversalPopUps::ShowOkCancelPopUp("first", "One", Type::ERROR, [&] { calls.push_back("ok1"); }, [&] { calls.push_back("cancel1"); });
    EXPECT_TRUE(d.Shown());
    EXPECT_TRUE(d.CancelShown());
    UniversalPopUps::ShowOkMessage("second", "Two", Type::WARNING, [&] { calls.push_back("ok2"); });
    EXPECT_EQ(d.Title(), "Two");
    EXPECT_EQ(d.Message(), "second");
    EXPECT_FALSE(d.CancelShown());  // OK alone after OK/Cancel
    EXPECT_FALSE(UniversalDialogueInputPopUp::Instance.Get()->onCancelClicked);
    EXPECT_TRUE(calls.empty());
    ASSERT_TRUE(d.Press("Ok").Ok());
    EXPECT_EQ(calls, V{"ok2"});
    EXPECT_FALSE(d.Shown());
}

TEST(Dialogue, TheMessageTypeSetsBothIconsAndTheTitleColour) {
    PopUpFixture t;
    Dialogue d{t};
    const struct {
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
    Color message = d.Part("Message").GetComponent<Text>()->GetColor();
    UniversalPopUps::ShowOkMessage("m", "t", Type::ERROR, {});
    EXPECT_EQ(d.Part("Message").GetComponent<Text>()->GetColor(), message);  // never changed
}

TEST(Dialogue, EachTypesTitleReadsOnItsBandAtFourAndAHalfToOne) {
    PopUpFixture t;
    Dialogue d{t};
    for (Type type : {Type::NORMAL, Type::WARNING, Type::ERROR, Type::NORMAL}) {
        UniversalPopUps::ShowOkMessage("m", "A title", type, {});
        Color band = d.Part("TitleBand").GetComponent<Image>()->GetColor();
        EXPECT_GE(ContrastRatio(d.TitleColor(), band), 4.5f) << static_cast<int>(type);
        // The icon beside the title stands out from the band too.
        for (const char* icon : {"ErrorImage", "WarningImage"})
            if (d.Part(icon).ActiveSelf()) EXPECT_GE(ContrastRatio(d.Part(icon).GetComponent<Image>()->GetColor(), band), 3.0f) << icon;
    }
}

TEST(Dialogue, MessageLinesEachEndWithALineFeedAndTextsAreShownUnchanged) {
    PopUpFixture t;
    Dialogue d{t};
    const struct {
        V lines;
        const char* shown;
    } cases[] = {{{"first", "second"}, "first\nsecond\n"}, {{"only"}, "only\n"}, {{}, ""}, {{"", ""}, "\n\n"}, {{" a\\n "}, " a\\n \n"}};
    for (const auto& c : cases) {
        UniversalPopUps::ShowOkCancelPopUp(c.lines, "Lines", Type::NORMAL, {}, {});
        EXPECT_EQ(d.Message(), c.shown);
        UniversalPopUps::ShowOkMessage(c.lines, "Lines", Type::NORMAL, {});
        EXPECT_EQ(d.Message(), c.shown);
    }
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
    UniversalPopUps::ShowOkMessage("m", "t", Type::NORMAL, {});
    EXPECT_EQ(d.Root().Parent(), &t.At("/CanvasB"));
    EXPECT_EQ(t.At("/CanvasB").Children().back().get(), &d.Root());
    EXPECT_EQ(t.Count<UniversalDialogueInputPopUp>(), 1);
}

TEST(Dialogue, WhileShownNothingBehindItTakesThePointerAndKeysAnswerIt) {
    PopUpFixture t;
    Dialogue d{t};
    V calls;
    int behind = 0;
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
    EXPECT_FALSE(t.events.WantsKeys());
    t.driver.Tap("/CanvasB/Behind");
    EXPECT_EQ(behind, 1);
}

TEST(Dialogue, ShowingFromInsideACallbackIsHiddenByTheHidingThatFollows) {
    PopUpFixture t;
    Dialogue d{t};
    int second = 0;
    UniversalPopUps::ShowOkMessage("m", "t", Type::NORMAL, [&] { UniversalPopUps::ShowOkMessage("chained", "t", Type::NORMAL, [&] { ++second; }); });
    ASSERT_TRUE(d.Press("Ok").Ok());
    EXPECT_FALSE(d.Shown());
    EXPECT_FALSE(UniversalDialogueInputPopUp::Instance.Get()->onOkClicked);
    EXPECT_EQ(second, 0);
}

}  // namespace
}  // namespace clavis::test
