/*
 * Drives the demonstration panel of the piano scene as a user would: fields are filled, dropdowns
 * chosen and buttons tapped by path, then the panel's labels and the pop-ups are read back. The
 * DemoPanel fixture loads the scene and opens the panel before each test. The dialogue, the
 * overlay and the calendar are separate objects reached through their Instance, which the tests
 * look up after the press that needs them. Waiting means stepping frames with Run, not sleeping.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "engine/core/DateTime.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiDriver.h"
#include "tests/support/PianoFixture.h"
#include "ui/popups/UniversalCalendarPopUp.h"
#include "ui/popups/UniversalDialogueInputPopUp.h"
#include "ui/popups/UniversalDropDownTypes.h"
#include "ui/popups/UniversalLoading.h"
#include "ui/popups/UniversalPopUpTestScript.h"

namespace clavis::test {
namespace {

// kPanel is the object that carries the script, kBase the content below it. Label, Type and Press
// put kBase in front of their argument; paths to the pop-ups are built from their own owners
// instead.
constexpr const char* kPanel = "/Canvas/Panels/PopUps";
const std::string kBase = "/Canvas/Panels/PopUps/Body/Content";

// The piano scene with the demonstration panel open, on a fixed clock.
class DemoPanel : public ::testing::Test {
protected:
    // Environment and clock are set before the scene is loaded, so nothing in it starts out with
    // the machine's own values. If an ASSERT fails here, gtest skips the test body but still runs
    // TearDown.
    void SetUp() override {
        // Numbers and month names as the C locale writes them, whatever this machine's.
        const char* lcAll = std::getenv("LC_ALL");
        // Copied before setenv can invalidate the pointer. The optional stays empty when the
        // variable was not set, and TearDown then removes it instead of setting it to "".
        if (lcAll) oldLcAll = lcAll;
        setenv("LC_ALL", "C", 1);
        DateTime::SetFixedNow(*DateTime::Parse("2025-03-14T10:00:00"));
        Status loaded = t.engine->LoadScene("scenes/piano.json");
        ASSERT_TRUE(loaded.Ok()) << loaded.Message();
        t.Frame();
        ASSERT_TRUE(Driver().Tap("/Canvas/TopBar/Tabs/PopUps").Ok());
        // Gives the panel time to open before a test touches its controls.
        Run(0.4f);
    }
    // The clock and LC_ALL belong to the process, not to the fixture, and would carry over into
    // later tests.
    void TearDown() override {
        DateTime::SetFixedNow(std::nullopt);
        if (oldLcAll) setenv("LC_ALL", oldLcAll->c_str(), 1); else unsetenv("LC_ALL");
    }
    std::optional<std::string> oldLcAll;

    UiDriver& Driver() { return t.engine->Driver(); }
    void Run(float seconds) {
        // The tolerance keeps rounding in the summed float from adding a frame: Run(0.5f) makes 30
        // steps, not 31. A time that is not a whole number of frames is rounded up.
        for (float s = 0; s < seconds - 1e-4f; s += 1.0f / 60) t.Frame(1.0f / 60);
    }
    std::string Label(const std::string& path) { return t.Object(kBase + path).GetComponent<Text>()->GetText(); }
    // Replaces the whole text directly on the component; only the last test types through the
    // driver.
    void Type(const std::string& field, const std::string& text) {
        t.Object(kBase + field).GetComponent<InputField>()->SetText(text);
    }
    // ASSERT leaves just this helper when the tap fails: the failure is recorded, but the calling
    // test goes on.
    void Press(const std::string& button) { ASSERT_TRUE(Driver().Tap(kBase + button).Ok()) << button; }
    UniversalPopUpTestScript& Script() { return *t.Object(kPanel).GetComponent<UniversalPopUpTestScript>(); }
    // No overlay object counts as not shown. Display has to be active together with all its
    // parents, so a hidden parent also gives false.
    bool LoadingShown() {
        UniversalLoading* loading = UniversalLoading::Instance.Get();
        if (!loading) return false;
        GameObject* display = loading->Owner().FindChild("Display");
        return display && display->ActiveInHierarchy();
    }

    PianoFixture t;
};

TEST_F(DemoPanel, TheDialoguesShowWhatWasTypedAndThePanelShowsTheAnswer) {
    Type("/Dialogue/Title/Field", "Save?");
    Type("/Dialogue/Message/Field", "Keep the new sound?");
    // Index 1 selects WARNING and, further down, index 2 selects ERROR.
    ASSERT_TRUE(Driver().ChooseDropdown(kBase + "/Dialogue/Type/Field", 1).Ok());
    Press("/DialogueButtons/OkOnly");
    UniversalDialogueInputPopUp* dialogue = UniversalDialogueInputPopUp::Instance.Get();
    ASSERT_NE(dialogue, nullptr);
    ASSERT_TRUE(dialogue->IsShown());
    EXPECT_EQ(Script().ViewMode(), UniversalDialogueInputPopUp::MESSAGE_TYPE::WARNING);
    // The reference is kept for all three dialogues, which reuse the same object; that is why
    // Cancel, hidden here, must become active again later.
    GameObject& root = dialogue->Owner();
    EXPECT_EQ(root.FindChild("Display/Card/Head/Content/Title")->GetComponent<Text>()->GetText(), "Save?");
    EXPECT_EQ(root.FindChild("Display/Card/Body/Content/Message")->GetComponent<Text>()->GetText(), "Keep the new sound?");
    EXPECT_TRUE(root.FindChild("Display/Card/WarningImage")->ActiveSelf());
    EXPECT_FALSE(root.FindChild("Display/Card/Cancel")->ActiveSelf()) << "OK alone";
    ASSERT_TRUE(Driver().Tap(root.Path() + "/Display/Card/Ok").Ok());
    EXPECT_EQ(Label("/DialogueButtons/Pressed"), "Pressed: Ok");
    EXPECT_FALSE(dialogue->IsShown());

    // OK/Cancel; the type dropdown at 3 keeps the type of the previous dialogue.
    ASSERT_TRUE(Driver().ChooseDropdown(kBase + "/Dialogue/Type/Field", 3).Ok());
    Press("/DialogueButtons/OkCancel");
    EXPECT_EQ(Script().ViewMode(), UniversalDialogueInputPopUp::MESSAGE_TYPE::WARNING);
    EXPECT_TRUE(root.FindChild("Display/Card/Cancel")->ActiveSelf());
    ASSERT_TRUE(Driver().Tap(root.Path() + "/Display/Card/Cancel").Ok());
    EXPECT_EQ(Label("/DialogueButtons/Pressed"), "Pressed: Cancel");

    ASSERT_TRUE(Driver().ChooseDropdown(kBase + "/Dialogue/Type/Field", 2).Ok());
    // ERROR follows two WARNING dialogues, so a type that was merely kept would be noticed. In the
    // same way the final "Pressed: Ok" has to replace "Cancel".
    Press("/DialogueButtons/OkCancel");
    EXPECT_EQ(Script().ViewMode(), UniversalDialogueInputPopUp::MESSAGE_TYPE::ERROR);
    EXPECT_TRUE(root.FindChild("Display/Card/ErrorImage")->ActiveSelf());
    ASSERT_TRUE(Driver().Tap(root.Path() + "/Display/Card/Ok").Ok());
    EXPECT_EQ(Label("/DialogueButtons/Pressed"), "Pressed: Ok");
}

TEST_F(DemoPanel, TheOverlayStaysForTheTypedTimeAndANonNumberShowsNone) {
    Type("/Loading/Time/Field", "2");
    Press("/LoadingButtons/WholeScreen");
    EXPECT_TRUE(LoadingShown());
    // 117 frames of 1/60 s, three short of the 2 seconds; the next 0.1 s brings the total to 123
    // and passes the end.
    Run(1.95f);
    EXPECT_TRUE(LoadingShown()) << "hidden before its 2 seconds";
    Run(0.1f);
    EXPECT_FALSE(LoadingShown());

    // Message mode: the dots cycle meanwhile.
    Type("/Loading/Message/Field", "Tuning");
    // The time field still holds "2" from above.
    Press("/LoadingButtons/WithMessage");
    ASSERT_TRUE(LoadingShown());
    GameObject* label = UniversalLoading::Instance.Get()->Owner().FindChild("Display/Message/Card/Text");
    ASSERT_NE(label, nullptr);
    Text& message = *label->GetComponent<Text>();
    EXPECT_EQ(message.GetText(), "Tuning.");
    Run(0.5f);
    EXPECT_EQ(message.GetText(), "Tuning..");
    // Together with the 0.5 s before it this makes 2.1 s, just past the typed time.
    Run(1.6f);
    EXPECT_FALSE(LoadingShown());

    // Not a number: no overlay, and the panel says why.
    for (const char* typed : {"soon", "", "2,5", "1e999"}) {
        // The cases are a word, an empty field, a decimal comma and a number too large for a
        // double. The overlay is down before each press, so finding it hidden afterwards means it
        // never started.
        Type("/Loading/Time/Field", typed);
        Press("/LoadingButtons/WholeScreen");
        EXPECT_FALSE(LoadingShown()) << typed;
        EXPECT_NE(Label("/LoadingButtons/Status").find("is not a number"), std::string::npos) << typed;
    }
    Type("/Loading/Time/Field", "0.5");
    Press("/LoadingButtons/WholeScreen");
    EXPECT_TRUE(LoadingShown());
    EXPECT_EQ(Label("/LoadingButtons/Status"), "") << "a good time clears the reason";
}

TEST_F(DemoPanel, TwoPressesRunTwoRoutinesAndTheFirstToEndHidesTheOverlay) {
    // The overlay takes the pointer while it is up, so the second press comes from code.
    Type("/Loading/Time/Field", "3");
    Press("/LoadingButtons/WholeScreen");
    Run(1.0f);
    Type("/Loading/Time/Field", "0.5");
    // One second into the first routine, a second one of 0.5 s starts. It ends at 1.5 s; the check
    // comes at 1.6 s, when the first still has 1.4 s to go.
    ASSERT_TRUE(t.Call(kPanel, "UniversalPopUpTestScript", "TestLoadingWholeScreen"));
    Run(0.6f);
    EXPECT_FALSE(LoadingShown()) << "the shorter routine hides it for both";
}

TEST_F(DemoPanel, APickedDateIsShownWithItsShortMonthDayAndYear) {
    // The calendar opens on March 2025 because of the clock fixed in SetUp; the cell number below
    // depends on that.
    Press("/Dates/Calendar");
    t.Frame();  // the day grid is laid out
    UniversalCalendarPopUp* calendar = UniversalCalendarPopUp::Instance.Get();
    ASSERT_NE(calendar, nullptr);
    // March 2025 begins on a Saturday: the 5th is cell 6 + 4.
    GameObject* days = calendar->Owner().FindChild("Display/Calendar/Days");
    ASSERT_NE(days, nullptr);
    // Guards the access to index 10 below.
    ASSERT_GT(days->Children().size(), 10u);
    ASSERT_TRUE(Driver().Tap(days->Children()[10]->Path()).Ok());
    EXPECT_EQ(Label("/Dates/Selected"), "Selected Date: Mar 5 2025");
}

TEST_F(DemoPanel, TheBirthdayPickersDateIsShownToo) {
    Press("/Dates/Birthday");
    UniversalCalendarPopUp* calendar = UniversalCalendarPopUp::Instance.Get();
    ASSERT_NE(calendar, nullptr);
    std::string birthday = calendar->Owner().Path() + "/Display/Birthday";
    Dropdown& year = *t.Object(birthday + "/Year").GetComponent<Dropdown>();
    // The year is searched by its text, so the test does not depend on where the list begins. The
    // iterator is used again after the day and month are chosen, which requires that the year's
    // options do not change in between.
    auto at = std::find(year.GetOptions().begin(), year.GetOptions().end(), "2000");
    ASSERT_NE(at, year.GetOptions().end());
    // These lists have no placeholder in front: index 0 is day 1 and index 1 is February.
    ASSERT_TRUE(Driver().ChooseDropdown(birthday + "/Day", 0).Ok());
    ASSERT_TRUE(Driver().ChooseDropdown(birthday + "/Month", 1).Ok());
    ASSERT_TRUE(Driver().ChooseDropdown(birthday + "/Year", static_cast<int>(at - year.GetOptions().begin())).Ok());
    ASSERT_TRUE(Driver().Tap(birthday + "/Done").Ok());
    EXPECT_EQ(Label("/Dates/Selected"), "Selected Date: Feb 1 2000");
}

TEST_F(DemoPanel, TheFormsDropdownsAreFilledByTheirOptionSets) {
    auto options = [&](const char* name) { return t.Object(kBase + "/Form/" + name + "/Field").GetComponent<Dropdown>()->GetOptions(); };
    EXPECT_EQ(options("Month").front(), "Jan");
    EXPECT_EQ(options("Day").size(), 31u);
    EXPECT_EQ(options("Year").front(), "1940");
    EXPECT_EQ(options("Year").back(), std::to_string(UIUtil::UniversalDropDownTypes::CurrentLocalYear()));
    EXPECT_EQ(options("Age").size(), 77u);
    // "English" is second in the LANGUAGE set, so this also shows that no template option precedes
    // it; one would push it to index 2.
    EXPECT_EQ(options("Language")[1], "English");
}

TEST_F(DemoPanel, TheTextFieldsKeepASensibleNumberOfCharacters) {
    const struct {
        const char* field;
        size_t kept;
    } cases[] = {{"/Dialogue/Title/Field", 200}, {"/Dialogue/Message/Field", 1000}, {"/Loading/Message/Field", 200},
                 {"/Loading/Time/Field", 12}};
    // A digit, so that the text suits the time field as well.
    const std::string typed(100000, '7');  // 100 kB, as a paste brings it
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        InputField& field = *t.Object(kBase + c.field).GetComponent<InputField>();
        // Emptied first, so that the limit is counted on the typed characters alone.
        field.SetText("");
        ASSERT_TRUE(Driver().TypeText(kBase + c.field, typed).Ok());
        // Text beyond the limit is cut off and the rest kept, instead of the whole input being
        // refused.
        EXPECT_EQ(field.GetText(), std::string(c.kept, '7'));
    }
}

}  // namespace
}  // namespace clavis::test
