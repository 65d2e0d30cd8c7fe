#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/DateTime.h"
#include "engine/core/Ref.h"
#include "engine/ui/UiEvents.h"
#include "ui/popups/UniversalCalendarDay.h"

namespace clavis {

class Button;
class Dropdown;
class GameObject;
class Text;
class TypeRegistry;

// The calendar and birthday picker: a date from a month grid of 42 day buttons
// (calendar mode) or from day, month and year dropdowns (birthday mode), handed to
// the client's callback. Shown through UniversalPopUps; one live instance.
//
// | event                         | effect                                                  |
// |-------------------------------|---------------------------------------------------------|
// | ShowCalendarPopUp(cb)         | calendar panel; the current month; day buttons made     |
// |                               | at the first calendar show, reused after                |
// | ShowBirthDayPickerPopUp(cb)   | birthday panel; dropdowns as last used                  |
// | next / previous month         | the grid and caption of the month after / before        |
// | a day of the shown month      | cb(that day, 00:00), cb emptied, hidden                 |
// | Done                          | cb(day/month/year of the dropdowns), hidden; an         |
// |                               | impossible date: logged, nothing called, stays open     |
// | Cancel                        | hidden, cb not called                                   |
// Keys while shown: arrows move between the days (from a day: the day before or
// after, across the rows' ends, or a week back or on), Enter picks the focused day
// (or Done), Escape closes like Cancel.
class UniversalCalendarPopUp : public Component {
public:
    static void Register(TypeRegistry& registry);

    static Ref<UniversalCalendarPopUp> Instance;

    void ShowCalendarPopUp(std::function<void(const DateTime&)> p_clientAction);
    void ShowBirthDayPickerPopUp(std::function<void(const DateTime&)> p_clientAction);

    const DateTime& TargetDay() const { return m_targetDay; }
    const std::vector<UniversalCalendarDay*>& DayButtons() const { return m_btnDays; }

    void OnEnable() override;
    void OnDisable() override;

private:
    static constexpr int32_t NUMBER_CALENDAR_DAYS = 42;

    void ShowCalendarPopUp();
    void ShowBirthDayPickerPopUp();
    void InitUI();
    void SpawnDaysItem();
    // An arrow while a day has the focus: true when it was used.
    bool MoveBetweenDays(EditKey key);
    void InitializeCalendarDisplay(int32_t p_year, int32_t p_month);
    void UpdateMonthAndYearDisplay();
    void HidePopUps();
    void DisplayNextMonth();
    void DisplayPreviousMonth();
    void ClickDone();
    void ClickCancel();
    void OnPressButton(const DateTime& p_dateTimeClicked);

    Ref<GameObject> btnPerDayToInstantiate;
    Ref<GameObject> buttonParents;
    DateTime m_targetDay = DateTime::Now();
    std::vector<UniversalCalendarDay*> m_btnDays;  // owned by the scene; they live as long as this pop-up's object
    Ref<GameObject> parentDisplay;
    Ref<GameObject> calendarPickerParent;
    Ref<GameObject> birthdayPickerParent;
    Ref<Text> txtMonthAndYear;
    Ref<Button> btnNextMonth;
    Ref<Button> btnPreviousMonth;
    Ref<Dropdown> drpDownDay;
    Ref<Dropdown> drpDownMonth;
    Ref<Dropdown> drpDownYear;
    Ref<Button> btnDone;
    Ref<Button> btnCancel;
    std::function<void(const DateTime&)> m_clientAction;
    bool _isInitialized = false;

    int listeners_[4] = {0, 0, 0, 0};
    int daySubscription_ = 0;
};

}  // namespace clavis
