/*
 * Drives the date picker through its static entry points and looks at the one shared pop-up behind
 * them. The tests follow a picked date from a day button to the caller's callback, and check when
 * buttons are made, when the pop-up listens for day presses and what closes it.
 */
#include <gtest/gtest.h>

#include "PopUpFixture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "ui/popups/UniversalPopUps.h"

namespace clavis::test {
namespace {

TEST(CalendarPopUp, DayButtonsAreColouredByTheirMonthAndInitButtonDefaultsToBlack) {
    PopUpFixture t;
    std::vector<DateTime> picked;
    UniversalPopUps::ShowCalendarPopUp([&](const DateTime& d) { picked.push_back(d); });
    // The indexes below hold for March 2025, whose 1st is a Saturday: cells 0 to 5 are February, 6
    // to 36 March and 37 to 41 April.
    auto& days = UniversalCalendarPopUp::Instance.Get()->DayButtons();
    ASSERT_EQ(days.size(), 42u);
    auto colour = [&](size_t i) { return days[i]->Owner().FindChild("Label")->GetComponent<Text>()->GetColor(); };
    EXPECT_EQ(colour(0), (Color{0.5f, 0.5f, 0.5f, 0.5f}));  // 23 February 2025
    EXPECT_EQ(colour(6), (Color{0, 0, 0, 1}));              // 1 March
    EXPECT_EQ(colour(37), (Color{0.5f, 0.5f, 0.5f, 0.5f})); // 1 April
    EXPECT_FALSE(days[0]->GetButton()->IsInteractable());
    EXPECT_TRUE(days[6]->GetButton()->IsInteractable());

    days[3]->InitButton(*DateTime::FromDate(2025, 3, 9), "9", true);
    EXPECT_EQ(colour(3), (Color{0, 0, 0, 1}));
    EXPECT_EQ(days[3]->Owner().FindChild("Label")->GetComponent<Text>()->GetText(), "9");

    // A press of a day of the month: the date at 00:00, once; the callback is then emptied.
    days[20]->GetButton()->Click();
    days[21]->GetButton()->Click();
    ASSERT_EQ(picked.size(), 1u);
    // Cell 20 lies 14 cells after the 1st in cell 6, hence the 15th.
    EXPECT_EQ(picked[0].ToString(), "2025-03-15T00:00:00");
}

TEST(CalendarPopUp, TheDayButtonsAreMadeOnceAndFollowTheDayEventOnlyWhileEnabled) {
    PopUpFixture t;
    UniversalPopUps::ShowBirthDayPickerPopUp({});
    // The birthday picker shares the pop-up but needs no day buttons; the first calendar shown
    // makes them.
    EXPECT_TRUE(UniversalCalendarPopUp::Instance.Get()->DayButtons().empty());
    UniversalPopUps::ShowCalendarPopUp({});
    UniversalPopUps::ShowCalendarPopUp({});
    EXPECT_EQ(t.Count<UniversalCalendarDay>(), 43);  // 42 and the template's own day button

    int calls = 0;
    UniversalPopUps::ShowCalendarPopUp([&](const DateTime&) { ++calls; });
    // Taken before the deactivation, which also empties Instance, so the pop-up can't be reached
    // through it afterwards.
    GameObject& popup = UniversalCalendarPopUp::Instance.Get()->Owner();
    popup.SetActive(false);  // unsubscribed: a raised day event reaches it no more
    UniversalCalendarDay::onDayPressed.Raise(*DateTime::FromDate(2025, 3, 5));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(UniversalCalendarPopUp::Instance);
}

TEST(CalendarPopUp, APressBesideTheCardClosesThePickerWithoutAnAnswer) {
    PopUpFixture t;
    int calls = 0;
    UniversalPopUps::ShowCalendarPopUp([&](const DateTime&) { ++calls; });
    // The display is looked up while the pop-up is open, and the reference is then used to see it
    // closed.
    GameObject& display = *UniversalCalendarPopUp::Instance.Get()->Owner().FindChild("Display");
    t.events.PointerDown(0, 5, 5);
    t.events.PointerUp(0, 5, 5);
    EXPECT_FALSE(display.ActiveSelf());
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(t.events.WantsKeys());
}

}  // namespace
}  // namespace clavis::test
