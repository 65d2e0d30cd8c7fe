/*
 * Runs the loading overlay in an in-process scene and checks its label, its dots and the rule of
 * one registered copy. Calls go through UniversalPopUps, which creates a copy when none is
 * registered; Wait then runs frames of 1/60 s to move the dots on. The single-instance tests
 * disable, move and destroy copies by hand and watch what Instance refers to.
 */
#include <gtest/gtest.h>

#include "PopUpFixture.h"
#include "engine/ui/Text.h"
#include "ui/popups/UniversalPopUps.h"

namespace clavis::test {
namespace {

// Valid only once the overlay has been shown with CanvasA as the first active root; before that,
// At throws.
constexpr const char* kDisplay = "/CanvasA/UniversalLoading/Display";

std::string Label(PopUpFixture& t) { return t.At(std::string(kDisplay) + "/Message/Card/Text").GetComponent<Text>()->GetText(); }
int Animations(PopUpFixture& t) { return t.scene.RunningRoutineCount(*UniversalLoading::Instance.Get(), "AnimateEllipsis"); }

// Hiding with nothing registered still makes a copy. Its address is kept to show that the later
// showings use that very object.
TEST(Loading, HideBeforeAnyShowingCreatesOneHiddenCopyThatLaterCallsReuse) {
    PopUpFixture t;
    EXPECT_FALSE(UniversalLoading::Instance);
    UniversalPopUps::HideLoading();
    ASSERT_TRUE(UniversalLoading::Instance);
    GameObject& copy = UniversalLoading::Instance.Get()->Owner();
    EXPECT_EQ(copy.Parent(), nullptr);  // hiding does not attach
    EXPECT_FALSE(copy.FindChild("Display")->ActiveSelf());
    UniversalPopUps::ShowLoading();
    UniversalPopUps::HideLoading();
    UniversalPopUps::ShowLoading("x");
    EXPECT_EQ(t.Count<UniversalLoading>(), 1);
    EXPECT_EQ(&UniversalLoading::Instance.Get()->Owner(), &copy);
    EXPECT_EQ(copy.Parent(), &t.At("/CanvasA"));  // the first active UI root
}

// The label is read before each wait, so the first dot must be there at once, without a frame: one
// dot at 0 s, two at 0.5, three at 1.0, none at 1.5 and one again at 2.0.
TEST(Loading, TheDotsCountOneTwoThreeNoneEveryHalfSecond) {
    PopUpFixture t;
    UniversalPopUps::ShowLoading("Loading Piano 3");
    const char* expected[] = {"Loading Piano 3.", "Loading Piano 3..", "Loading Piano 3...", "Loading Piano 3", "Loading Piano 3."};
    for (int step = 0; step < 5; ++step) {
        EXPECT_EQ(Label(t), expected[step]) << "at " << step * 0.5 << " s";
        t.Wait(0.5);
    }
    EXPECT_EQ(Animations(t), 1);
    EXPECT_TRUE(t.At(kDisplay).ActiveSelf());
    EXPECT_TRUE(t.At(std::string(kDisplay) + "/Message").ActiveSelf());
    EXPECT_FALSE(t.At(std::string(kDisplay) + "/WholeScreen").ActiveSelf());
}

// A new message resets the label but not the step. Two steps are done at "One.."; the third adds
// one dot to the bare "Two", giving "Two." and not "Two...", and the fourth clears the dots.
TEST(Loading, ANewMessageReplacesTheLabelAtOnceAndKeepsTheDotCount) {
    PopUpFixture t;
    UniversalPopUps::ShowLoading("One");
    t.Wait(0.5);
    EXPECT_EQ(Label(t), "One..");
    UniversalPopUps::ShowLoading("Two");
    EXPECT_EQ(Label(t), "Two");
    t.Wait(0.5);
    EXPECT_EQ(Label(t), "Two.");   // the third step of the running animation
    t.Wait(0.5);
    EXPECT_EQ(Label(t), "Two");    // the fourth: the bare message
    EXPECT_EQ(Animations(t), 1);
}

// The second showing comes at 1.2 s, so its next step is due at 1.7 s. An animation left over from
// the first would also step at 1.5 s and spoil the label.
TEST(Loading, HidingStopsTheDotsAndAQuickShowingStartsExactlyOneAfresh) {
    PopUpFixture t;
    UniversalPopUps::ShowLoading("Wait");
    t.Wait(1.0);
    EXPECT_EQ(Label(t), "Wait...");
    UniversalPopUps::HideLoading();
    EXPECT_FALSE(UniversalLoading::Instance.Get()->IsAnimating());
    t.Wait(0.2);
    EXPECT_EQ(Label(t), "Wait...");  // kept its last text
    UniversalPopUps::ShowLoading("Wait");
    EXPECT_EQ(Label(t), "Wait.");
    EXPECT_EQ(Animations(t), 1);
    t.Wait(0.5);
    EXPECT_EQ(Label(t), "Wait..");
    EXPECT_EQ(Animations(t), 1);
}

// Showing without a message swaps the Message part for WholeScreen but does not stop the routine,
// so the hidden label still goes from "A." to "A..".
TEST(Loading, WholeScreenModeLeavesTheDotsRunningOnTheHiddenLabel) {
    PopUpFixture t;
    UniversalPopUps::ShowLoading("A");
    UniversalPopUps::ShowLoading();
    EXPECT_TRUE(t.At(std::string(kDisplay) + "/WholeScreen").ActiveSelf());
    EXPECT_FALSE(t.At(std::string(kDisplay) + "/Message").ActiveSelf());
    t.Wait(0.5);
    EXPECT_EQ(Label(t), "A..");
    UniversalPopUps::ShowLoading("B");  // continues the running animation
    EXPECT_EQ(Label(t), "B");
    t.Wait(0.5);
    EXPECT_EQ(Label(t), "B.");
    EXPECT_EQ(Animations(t), 1);
}

// An empty string is still a message and animates the label, unlike the call without an argument.
TEST(Loading, AnEmptyMessageAnimatesTheDotsAlone) {
    PopUpFixture t;
    UniversalPopUps::ShowLoading("");
    EXPECT_EQ(Label(t), ".");
    t.Wait(1.0);
    EXPECT_EQ(Label(t), "...");
    t.Wait(0.5);
    EXPECT_EQ(Label(t), "");
}

// Disabling gives up the registration, so the next showing finds none and builds a second copy.
// The first goes on existing, which makes the count 2.
TEST(SingleInstance, ADisabledCopyIsForgottenAndASecondCopyNeverTakesOver) {
    PopUpFixture t;
    UniversalPopUps::ShowLoading();
    UniversalLoading* first = UniversalLoading::Instance.Get();
    first->Owner().SetActive(false);
    EXPECT_FALSE(UniversalLoading::Instance);
    UniversalPopUps::ShowLoading();
    UniversalLoading* second = UniversalLoading::Instance.Get();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->Owner().ActiveSelf());  // the disabled one is not touched
    EXPECT_EQ(t.Count<UniversalLoading>(), 2);

    // Enabled again while the second is registered: it stays unregistered, and
    // disabling it leaves Instance alone.
    first->Owner().SetActive(true);
    EXPECT_EQ(UniversalLoading::Instance.Get(), second);
    first->Owner().SetActive(false);
    EXPECT_EQ(UniversalLoading::Instance.Get(), second);

    // A destroyed copy reads as empty at once.
    t.scene.Destroy(second->Owner());
    t.scene.FlushDestroyed();
    EXPECT_FALSE(UniversalLoading::Instance);
}

// A root is chosen only for a pop-up that has none. The overlay set under CanvasB stays there
// though CanvasA is the first active root, and showing it again moves it past Later to the end of
// the child list.
TEST(SingleInstance, APopUpUnderAUiRootStaysThereAndIsMadeTheLastChildAtEveryShowing) {
    PopUpFixture t;
    UniversalPopUps::ShowLoading();
    GameObject& overlay = UniversalLoading::Instance.Get()->Owner();
    GameObject& canvasB = t.At("/CanvasB");
    overlay.SetParent(&canvasB, false);
    t.scene.CreateObject("Later", &canvasB);
    EXPECT_NE(canvasB.Children().back().get(), &overlay);
    UniversalPopUps::ShowLoading("again");
    EXPECT_EQ(overlay.Parent(), &canvasB);  // not moved to the first root
    EXPECT_EQ(canvasB.Children().back().get(), &overlay);

    // The most recently shown pop-up is drawn on top.
    UniversalPopUps::ShowOkMessage("m", "t", UniversalPopUps::MESSAGE_TYPE::NORMAL, {});
    GameObject& dialogue = UniversalDialogueInputPopUp::Instance.Get()->Owner();
    EXPECT_EQ(dialogue.Parent(), &t.At("/CanvasA"));
    EXPECT_EQ(t.At("/CanvasA").Children().back().get(), &dialogue);
}

TEST(SingleInstance, WithoutATemplateOrACurrentSceneTheFacadeOnlyLogs) {
    PopUpFixture t;
    SceneLoader empty{t.scene, "/nonexistent-assets"};
    t.scene.SetService<SceneLoader>(&empty);
    UniversalPopUps::ShowLoading("x");
    EXPECT_FALSE(UniversalLoading::Instance);
    // The scene was given a pointer to the local loader, which is destroyed before the fixture, so
    // the fixture's own loader goes back first.
    t.scene.SetService<SceneLoader>(&t.loader);
}

}  // namespace
}  // namespace clavis::test
