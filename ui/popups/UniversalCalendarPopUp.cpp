/*
 * Shows a date picker in one of two modes, a month grid or three birthday dropdowns, and hands the
 * chosen date to the caller's function. Each public showing sets today as the target, switches the
 * panels, stores the function and brings the pop-up to the front; the grid is also filled from
 * CalendarTool. A pressed day comes back through the process-wide onDayPressed event, a birthday
 * through ClickDone. The listeners exist only between OnEnable and OnDisable, so the component
 * must be enabled for a choice to arrive.
 */
#include "ui/popups/UniversalCalendarPopUp.h"

#include <charconv>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Modal.h"
#include "engine/ui/Text.h"
#include "ui/popups/CalendarTool.h"
#include "ui/popups/DateTimeExtensions.h"
#include "ui/popups/PopUpAttachment.h"

namespace clavis {

// Held by the first pop-up enabled while it is empty, and emptied when that one is disabled.
Ref<UniversalCalendarPopUp> UniversalCalendarPopUp::Instance;

void UniversalCalendarPopUp::Register(TypeRegistry& registry) {
    // The strings are the names by which members are known outside this class, so they must stay
    // when a member is renamed. The read-only entries reduce internal state to plain values, such
    // as the function to whether one is set.
    registry.Register<UniversalCalendarPopUp>("UniversalCalendarPopUp")
        .Field("btnPerDayToInstantiate", &UniversalCalendarPopUp::btnPerDayToInstantiate)
        .Field("buttonParents", &UniversalCalendarPopUp::buttonParents)
        .Field("parentDisplay", &UniversalCalendarPopUp::parentDisplay)
        .Field("calendarPickerParent", &UniversalCalendarPopUp::calendarPickerParent)
        .Field("birthdayPickerParent", &UniversalCalendarPopUp::birthdayPickerParent)
        .Field("txtMonthAndYear", &UniversalCalendarPopUp::txtMonthAndYear)
        .Field("btnNextMonth", &UniversalCalendarPopUp::btnNextMonth)
        .Field("btnPreviousMonth", &UniversalCalendarPopUp::btnPreviousMonth)
        .Field("drpDownDay", &UniversalCalendarPopUp::drpDownDay)
        .Field("drpDownMonth", &UniversalCalendarPopUp::drpDownMonth)
        .Field("drpDownYear", &UniversalCalendarPopUp::drpDownYear)
        .Field("btnDone", &UniversalCalendarPopUp::btnDone)
        .Field("btnCancel", &UniversalCalendarPopUp::btnCancel)
        .ReadOnly<std::string>("m_targetDay", [](const UniversalCalendarPopUp& c) { return c.m_targetDay.ToString(); })
        .ReadOnly<int>("m_btnDays", [](const UniversalCalendarPopUp& c) { return static_cast<int>(c.m_btnDays.size()); })
        .ReadOnly<bool>("m_clientAction", [](const UniversalCalendarPopUp& c) { return static_cast<bool>(c.m_clientAction); })
        .ReadOnly<bool>("_isInitialized", [](const UniversalCalendarPopUp& c) { return c._isInitialized; })
        .ReadOnly<bool>("isInstance", [](const UniversalCalendarPopUp& c) { return Instance.Get() == &c; })
        .ReadOnly<bool>("shown", [](const UniversalCalendarPopUp& c) {
            return c.parentDisplay.Get() && c.parentDisplay.Get()->ActiveInHierarchy();
        });
}

// Each registration made here captures this, so OnDisable has to undo it before the object can go.
void UniversalCalendarPopUp::OnEnable() {
    if (!Instance) Instance = Ref<UniversalCalendarPopUp>(std::static_pointer_cast<UniversalCalendarPopUp>(shared_from_this()));
    // The order matters: buttons, handlers and listeners_ share one index, and OnDisable lists the
    // buttons in the same order to remove the right listener.
    Button* buttons[4] = {btnNextMonth.Get(), btnPreviousMonth.Get(), btnDone.Get(), btnCancel.Get()};
    void (UniversalCalendarPopUp::*handlers[4])() = {&UniversalCalendarPopUp::DisplayNextMonth, &UniversalCalendarPopUp::DisplayPreviousMonth,
                                                     &UniversalCalendarPopUp::ClickDone, &UniversalCalendarPopUp::ClickCancel};
    for (int i = 0; i < 4; ++i)
        if (buttons[i]) listeners_[i] = buttons[i]->AddListener([this, handler = handlers[i]] { (this->*handler)(); });
    daySubscription_ = UniversalCalendarDay::onDayPressed.Subscribe([this](const DateTime& date) { OnPressButton(date); });
    if (GameObject* display = parentDisplay.Get())
        if (auto* modal = display->GetComponent<Modal>()) {
            modal->SetCancelListener([this] { ClickCancel(); });
            // A press beside the card closes the picker as Cancel does (a touch screen has no Escape).
            modal->SetOutsidePressListener([this] { ClickCancel(); });
            // Enter with nothing focused: Done in birthday mode; the calendar waits for a day.
            modal->SetSubmitListener([this] {
                // The birthday panel's own active flag tells the mode, which is why the show
                // methods switch one panel off as they switch the other on.
                if (birthdayPickerParent.Get() && birthdayPickerParent.Get()->ActiveSelf()) ClickDone();
            });
            // From a day, the arrows go to the day before or after, or a week back or
            // on, within the month shown, never to the month buttons around the grid.
            modal->SetKeyHandler([this](EditKey key) { return MoveBetweenDays(key); });
        }
}

// Treats m_btnDays as rows of seven: Down from index 10 goes to 17, and Left from 14 goes to 13,
// the end of the row above. Returns true whenever a day had the focus, even if it could not move,
// and false for other keys or when the focus is elsewhere.
bool UniversalCalendarPopUp::MoveBetweenDays(EditKey key) {
    int step = key == EditKey::Left ? -1 : key == EditKey::Right ? 1 : key == EditKey::Up ? -7 : key == EditKey::Down ? 7 : 0;
    auto* events = GetScene().Service<EventSystem>();
    if (step == 0 || !events) return false;
    Selectable* focused = events->Focused();
    for (size_t i = 0; i < m_btnDays.size(); ++i) {
        if (!focused || m_btnDays[i]->GetButton() != focused) continue;
        int to = static_cast<int>(i) + step;
        // Days of the months around are not pressed: the focus stays.
        if (to >= 0 && to < static_cast<int>(m_btnDays.size()))
            if (Button* day = m_btnDays[to]->GetButton(); day && day->IsInteractable()) events->SetFocused(day);
        return true;
    }
    return false;
}

void UniversalCalendarPopUp::OnDisable() {
    // Another pop-up may hold Instance, so only its holder empties it.
    if (Instance.Get() == this) Instance = {};
    Button* buttons[4] = {btnNextMonth.Get(), btnPreviousMonth.Get(), btnDone.Get(), btnCancel.Get()};
    for (int i = 0; i < 4; ++i) {
        if (buttons[i]) buttons[i]->RemoveListener(listeners_[i]);
        // Zeroed so that no old listener number is left for the next OnDisable if a button is
        // missing by then.
        listeners_[i] = 0;
    }
    UniversalCalendarDay::onDayPressed.Unsubscribe(daySubscription_);
    daySubscription_ = 0;
    if (GameObject* display = parentDisplay.Get())
        if (auto* modal = display->GetComponent<Modal>()) {
            modal->SetCancelListener({});
            modal->SetOutsidePressListener({});
            modal->SetSubmitListener({});
            modal->SetKeyHandler({});
        }
}

// Filling comes last, as the day buttons must exist before InitializeCalendarDisplay can write to
// them. They are made at the first showing and reused afterwards.
void UniversalCalendarPopUp::ShowCalendarPopUp(std::function<void(const DateTime&)> p_clientAction) {
    m_targetDay = DateTime::Now();
    ShowCalendarPopUp();
    m_clientAction = std::move(p_clientAction);
    InitUI();
    if (!_isInitialized) {
        _isInitialized = true;
        SpawnDaysItem();
    }
    InitializeCalendarDisplay(m_targetDay.Year(), m_targetDay.Month());
    UpdateMonthAndYearDisplay();
    // The arrows start from today.
    if (auto* events = GetScene().Service<EventSystem>()) {
        // m_targetDay carries the time of day while the month's cells hold midnight, so only its
        // date part can match. Cells of neighbouring months carry a date 1000 years back and do
        // not match.
        for (UniversalCalendarDay* day : m_btnDays)
            if (day->TimeSlot() == m_targetDay.Date() && day->GetButton()) events->SetFocused(day->GetButton());
    }
}

// The dropdowns are left as they stand; today goes into m_targetDay but is not written to them.
void UniversalCalendarPopUp::ShowBirthDayPickerPopUp(std::function<void(const DateTime&)> p_clientAction) {
    m_targetDay = DateTime::Now();
    ShowBirthDayPickerPopUp();
    m_clientAction = std::move(p_clientAction);
    InitUI();
}

// Only switches the panels; the overload taking a function does the rest of the showing.
void UniversalCalendarPopUp::ShowCalendarPopUp() {
    if (GameObject* display = parentDisplay.Get()) display->SetActive(true);
    if (GameObject* panel = calendarPickerParent.Get()) panel->SetActive(true);
    if (GameObject* panel = birthdayPickerParent.Get()) panel->SetActive(false);
}

void UniversalCalendarPopUp::ShowBirthDayPickerPopUp() {
    if (GameObject* display = parentDisplay.Get()) display->SetActive(true);
    if (GameObject* panel = birthdayPickerParent.Get()) panel->SetActive(true);
    if (GameObject* panel = calendarPickerParent.Get()) panel->SetActive(false);
}

// Runs at every showing, because the pop-up must become its parent's last child again to be drawn
// above siblings added or moved since.
void UniversalCalendarPopUp::InitUI() { PopUpAttachment::AttachToUiRoot(Owner()); }

// Fills m_btnDays in grid order, so that index i is cell i of CalendarTool. When a part is missing
// the list stays empty, and the code that walks it then does nothing.
void UniversalCalendarPopUp::SpawnDaysItem() {
    GameObject* source = btnPerDayToInstantiate.Get();
    GameObject* parent = buttonParents.Get();
    auto* loader = GetScene().Service<SceneLoader>();
    if (!source || !parent || !loader) {
        Log::Error("UniversalCalendarPopUp: the template lacks its day button, its button parent, or the scene its loader");
        return;
    }
    m_btnDays.reserve(NUMBER_CALENDAR_DAYS);
    for (int i = 0; i < NUMBER_CALENDAR_DAYS; ++i) {
        auto copy = loader->Clone(*source, parent);
        if (!copy) {
            // The days copied so far stay in the list; InitializeCalendarDisplay stops at the
            // shorter of cells and buttons.
            Log::Error("UniversalCalendarPopUp: cannot copy the day button: " + copy.Message());
            return;
        }
        GameObject* day = *copy;
        day->SetName("Day" + std::to_string(i));
        // Activated explicitly, so that a copy of an inactive source button shows as well.
        day->SetActive(true);
        if (auto* button = day->GetComponent<UniversalCalendarDay>()) m_btnDays.push_back(button);
    }
}

// In a month of 31 days that begins on a Saturday, cells 0 to 5 end the month before, 6 to 36 are
// the month, and 37 to 41 show 1 to 5. Only the month's own days are clickable and black; the
// others are half-transparent grey.
void UniversalCalendarPopUp::InitializeCalendarDisplay(int32_t p_year, int32_t p_month) {
    auto cells = CalendarTool::GetNumberDaysOfAMonth(p_year, p_month, NUMBER_CALENDAR_DAYS);
    const Color black{0, 0, 0, 1}, grey{0.5f, 0.5f, 0.5f, 0.5f};
    for (size_t i = 0; i < cells.size() && i < m_btnDays.size(); ++i) {
        const auto& cell = cells[i];
        m_btnDays[i]->InitButton(cell.dateTime, std::to_string(cell.day), cell.isPartOfMonth, cell.isPartOfMonth ? black : grey);
    }
}

void UniversalCalendarPopUp::UpdateMonthAndYearDisplay() {
    if (Text* caption = txtMonthAndYear.Get())
        caption->SetText(DateTimeExtensions::ToShortMonthName(m_targetDay) + " " + std::to_string(m_targetDay.Year()));
}

// Hides the display alone; the stored function and the target day are kept.
void UniversalCalendarPopUp::HidePopUps() {
    if (GameObject* display = parentDisplay.Get()) display->SetActive(false);
}

void UniversalCalendarPopUp::DisplayNextMonth() {
    // The target itself moves, so repeated presses add up, and the caption and grid are both
    // rebuilt from it.
    m_targetDay = m_targetDay.AddMonths(1);
    UpdateMonthAndYearDisplay();
    InitializeCalendarDisplay(m_targetDay.Year(), m_targetDay.Month());
}

void UniversalCalendarPopUp::DisplayPreviousMonth() {
    m_targetDay = m_targetDay.AddMonths(-1);
    UpdateMonthAndYearDisplay();
    InitializeCalendarDisplay(m_targetDay.Year(), m_targetDay.Month());
}

// Dropdown values count from 0, so day 0 and month 2 mean 1 March. A missing day or month dropdown
// counts as 1.
void UniversalCalendarPopUp::ClickDone() {
    int day = (drpDownDay.Get() ? drpDownDay.Get()->GetValue() : 0) + 1;
    int month = (drpDownMonth.Get() ? drpDownMonth.Get()->GetValue() : 0) + 1;
    int year = 0;
    // The year comes from the option's text, not its index. An index outside the options gives an
    // empty caption, which leaves the year at 0.
    if (Dropdown* years = drpDownYear.Get()) {
        int index = years->GetValue();
        const auto& options = years->GetOptions();
        std::string caption = index >= 0 && index < static_cast<int>(options.size()) ? options[static_cast<size_t>(index)] : "";
        // Trims blanks: for " 1990 " begin is 1 and end is 4, leaving the four digits.
        size_t begin = caption.find_first_not_of(" \t"), end = caption.find_last_not_of(" \t");
        std::string_view digits = begin == std::string::npos ? std::string_view() : std::string_view(caption).substr(begin, end - begin + 1);
        int parsed = 0;
        auto [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
        // The number must use up the whole text: "1990s" stops at the s and leaves the year at 0.
        if (error == std::errc() && at == digits.data() + digits.size() && !digits.empty()) year = parsed;
    }
    auto date = DateTime::FromDate(year, month, day);
    // Without a date the picker stays open and the caller's function is not called, so the user
    // can choose again.
    if (!date) {
        Log::Error("UniversalCalendarPopUp: cannot build the date: " + date.Message());
        return;
    }
    m_targetDay = *date;
    if (m_clientAction) {
        // Called through a copy, so the running function stays alive if it shows the picker again
        // and thereby replaces m_clientAction.
        auto callback = m_clientAction;
        callback(*date);
    }
    HidePopUps();
}

// Closes without calling the caller's function, so a cancelled picker reports nothing.
void UniversalCalendarPopUp::ClickCancel() { HidePopUps(); }

// Receives the date that the day button was given in InitializeCalendarDisplay, which is midnight
// of the pressed day.
void UniversalCalendarPopUp::OnPressButton(const DateTime& p_dateTimeClicked) {
    if (m_clientAction) {
        auto callback = m_clientAction;  // the callback may show the picker again
        callback(p_dateTimeClicked);
    }
    m_clientAction = {};
    HidePopUps();
}

}  // namespace clavis
