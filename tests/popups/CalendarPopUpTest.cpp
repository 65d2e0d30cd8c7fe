/*
 * Drives the calendar pop-up through its public surface: a show call opens it, clicks or raised
 * events act on it, and the tests read back labels, colours and callback counts. Each test builds
 * its own PopUpFixture first, and the pop-up is reached through its static Instance only after a
 * show call. The grid is 42 cells running Sunday to Saturday, so a cell index maps to a date by
 * the weekday of the 1st.
 */
#include <gtest/gtest.h>

#include "PopUpFixture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "ui/popups/DateTimeExtensions.h"
#include "ui/popups/UniversalPopUps.h"

namespace clavis::test {
namespace {

TEST(CalendarPopUp, DayButtonsAreColouredByTheirMonthAndInitButtonDefaultsToBlack) {
    PopUpFixture t;
    std::vector<DateTime> picked;
    UniversalPopUps::ShowCalendarPopUp([&](const DateTime& d) { picked.push_back(d); });
    auto& days = UniversalCalendarPopUp::Instance.Get()->DayButtons();
    ASSERT_EQ(days.size(), 42u);
    auto colour = [&](size_t i) { return days[i]->Owner().FindChild("Label")->GetComponent<Text>()->GetColor(); };
    EXPECT_EQ(colour(0), (Color{0.5f, 0.5f, 0.5f, 0.5f}));  // 23 February 2025
    EXPECT_EQ(colour(6), (Color{0, 0, 0, 1}));              // 1 March
    EXPECT_EQ(colour(37), (Color{0.5f, 0.5f, 0.5f, 0.5f})); // 1 April
    EXPECT_FALSE(days[0]->GetButton()->IsInteractable());
    EXPECT_TRUE(days[6]->GetButton()->IsInteractable());

    // Cell 3 was a grey February day, so black here shows that InitButton without a colour
    // argument overwrites the old one.
    days[3]->InitButton(*DateTime::FromDate(2025, 3, 9), "9", true);
    EXPECT_EQ(colour(3), (Color{0, 0, 0, 1}));
    EXPECT_EQ(days[3]->Owner().FindChild("Label")->GetComponent<Text>()->GetText(), "9");

    // A press of a day of the month: the date at 00:00, once; the callback is then emptied.
    days[20]->GetButton()->Click();
    days[21]->GetButton()->Click();
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].ToString(), "2025-03-15T00:00:00");
}

TEST(CalendarPopUp, TheDayButtonsAreMadeOnceAndFollowTheDayEventOnlyWhileEnabled) {
    PopUpFixture t;
    UniversalPopUps::ShowBirthDayPickerPopUp({});
    // The birthday picker uses the same pop-up object but needs no grid, so the day buttons appear
    // only with the first calendar call.
    EXPECT_TRUE(UniversalCalendarPopUp::Instance.Get()->DayButtons().empty());
    UniversalPopUps::ShowCalendarPopUp({});
    UniversalPopUps::ShowCalendarPopUp({});
    EXPECT_EQ(t.Count<UniversalCalendarDay>(), 43);  // 42 and the template's own day button

    int calls = 0;
    UniversalPopUps::ShowCalendarPopUp([&](const DateTime&) { ++calls; });
    // Taken before the deactivation, which also clears Instance.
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
    GameObject& display = *UniversalCalendarPopUp::Instance.Get()->Owner().FindChild("Display");
    // Pointer 0 goes down and up at (5, 5), outside the card. Only Display is hidden, and the
    // pop-up must also give up the keyboard.
    t.events.PointerDown(0, 5, 5);
    t.events.PointerUp(0, 5, 5);
    EXPECT_FALSE(display.ActiveSelf());
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(t.events.WantsKeys());
}

TEST(CalendarPopUp, TheMonthArrowsStopAtTheEndsOfTheDateRange) {
    const struct {
        const char* now;
        const char* arrow;
        int presses;
        const char* caption;
    } cases[] = {
        {"9999-11-20T10:00:00", "Next", 1, "Dec 9999"},
        {"9999-12-31T10:00:00", "Next", 1, "Dec 9999"},
        {"9999-12-31T10:00:00", "Next", 3, "Dec 9999"},
        {"0001-02-03T10:00:00", "Previous", 1, "Jan 1"},
        {"0001-01-01T00:00:00", "Previous", 1, "Jan 1"},
        {"0001-01-15T00:00:00", "Previous", 2, "Jan 1"},
        {"2025-12-15T10:00:00", "Next", 1, "Jan 2026"},
        {"2026-01-15T10:00:00", "Previous", 1, "Dec 2025"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.now) + " " + c.arrow + " x" + std::to_string(c.presses));
        // The calendar opens on the month of the fixture's clock, so each case needs a fresh
        // fixture with its own date.
        PopUpFixture t(c.now);
        UniversalPopUps::ShowCalendarPopUp({});
        UniversalCalendarPopUp& calendar = *UniversalCalendarPopUp::Instance.Get();
        GameObject& card = *calendar.Owner().FindChild("Display/Calendar");
        for (int i = 0; i < c.presses; ++i) card.FindChild(c.arrow)->GetComponent<Button>()->Click();
        EXPECT_EQ(card.FindChild("Caption")->GetComponent<Text>()->GetText(), c.caption);
        // The grid shows the month of the caption.
        const auto& days = calendar.DayButtons();
        // Cells outside the month are not interactable, so the first interactable one is the 1st:
        // December 2025 begins on a Monday, which gives index 1.
        int firstOfMonth = 0;
        while (firstOfMonth < 42 && !days[static_cast<size_t>(firstOfMonth)]->GetButton()->IsInteractable()) ++firstOfMonth;
        // The search ends at 42 when no cell is interactable, and indexing with that would run
        // past the grid.
        ASSERT_LT(firstOfMonth, 42);
        DateTime shown = days[static_cast<size_t>(firstOfMonth)]->TimeSlot();
        // The year is printed without padding, so year 1 gives "Jan 1".
        EXPECT_EQ(DateTimeExtensions::ToShortMonthName(shown) + " " + std::to_string(shown.Year()), c.caption);
    }
}

}  // namespace
}  // namespace clavis::test
