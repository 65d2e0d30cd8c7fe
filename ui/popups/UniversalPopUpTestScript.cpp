/*
 * Lets a user try each kind of pop-up from a panel and see the outcome in its labels. The Test
 * operations read the panel's fields, call UniversalPopUps and return without waiting for an
 * answer. Dialogue and calendar answers come back later through callbacks that write a label. The
 * loading tests first have the entered time checked, then show the overlay and start a routine
 * that hides it when the time is over.
 */
#include "ui/popups/UniversalPopUpTestScript.h"

#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/platform/LocaleNumber.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "ui/popups/DateTimeExtensions.h"
#include "ui/popups/UniversalPopUps.h"

namespace clavis {

namespace {
// An unset field reads as empty text, so a dialogue can still be shown with a missing title or
// message field.
std::string TextOf(const Ref<InputField>& field) {
    InputField* input = field.Get();
    return input ? input->GetText() : std::string();
}
void SetLabel(const Ref<Text>& label, std::string text) {
    if (Text* t = label.Get()) t->SetText(std::move(text));
}
}  // namespace

void UniversalPopUpTestScript::Register(TypeRegistry& registry) {
    registry.Register<UniversalPopUpTestScript>("UniversalPopUpTestScript")
        .Field("txtDialoguePressed", &UniversalPopUpTestScript::txtDialoguePressed)
        .Field("inpFldTitleForInputDialogueBox", &UniversalPopUpTestScript::inpFldTitleForInputDialogueBox)
        .Field("inpFldMessageForInputDialogueBox", &UniversalPopUpTestScript::inpFldMessageForInputDialogueBox)
        .Field("drpDwnMessageBoxMode", &UniversalPopUpTestScript::drpDwnMessageBoxMode)
        .Field("inpFldMessageForLoadingWithMessageAndEllipsis", &UniversalPopUpTestScript::inpFldMessageForLoadingWithMessageAndEllipsis)
        .Field("inpFldLoadingTime", &UniversalPopUpTestScript::inpFldLoadingTime)
        .Field("txtSelectedDate", &UniversalPopUpTestScript::txtSelectedDate)
        .Field("txtLoadingStatus", &UniversalPopUpTestScript::txtLoadingStatus)
        .ReadOnly<int>("m_viewMode", [](const UniversalPopUpTestScript& s) { return static_cast<int>(s.m_viewMode); })
        .Operation("TestOkMessageBox", &UniversalPopUpTestScript::TestOkMessageBox)
        .Operation("TestOkCancelMessageBox", &UniversalPopUpTestScript::TestOkCancelMessageBox)
        .Operation("TestLoadingWholeScreen", &UniversalPopUpTestScript::TestLoadingWholeScreen)
        .Operation("TestLoadingWithMessageAndEllipsis", &UniversalPopUpTestScript::TestLoadingWithMessageAndEllipsis)
        .Operation("TestCalendarPicker", &UniversalPopUpTestScript::TestCalendarPicker)
        .Operation("TestBirthdayPicker", &UniversalPopUpTestScript::TestBirthdayPicker);
}

void UniversalPopUpTestScript::SetMessageBoxViewMode() {
    Dropdown* dropdown = drpDwnMessageBoxMode.Get();
    // Without a dropdown the type also stays as it was, which is NORMAL until a dropdown value has
    // changed it.
    if (!dropdown) return;
    switch (dropdown->GetValue()) {
        case 0: m_viewMode = MESSAGE_TYPE::NORMAL; break;
        case 1: m_viewMode = MESSAGE_TYPE::WARNING; break;
        case 2: m_viewMode = MESSAGE_TYPE::ERROR; break;
        default: break;  // keeps the type of the previous dialogue
    }
}

void UniversalPopUpTestScript::TestOkMessageBox() {
    SetMessageBoxViewMode();
    // The callback is stored by the dialogue and may outlive this panel. A weak pointer neither
    // keeps the panel alive nor leaves a dangling this: once the panel is destroyed, lock gives
    // null and the press writes nothing.
    std::weak_ptr<Component> self = weak_from_this();
    UniversalPopUps::ShowOkMessage(TextOf(inpFldMessageForInputDialogueBox), TextOf(inpFldTitleForInputDialogueBox), m_viewMode, [self] {
        if (auto alive = self.lock()) static_cast<UniversalPopUpTestScript&>(*alive).OnPressOk();
    });
}

void UniversalPopUpTestScript::TestOkCancelMessageBox() {
    SetMessageBoxViewMode();
    // Both callbacks carry their own copy of the weak pointer, so either one can be dropped or
    // called without the other.
    std::weak_ptr<Component> self = weak_from_this();
    UniversalPopUps::ShowOkCancelPopUp(
        TextOf(inpFldMessageForInputDialogueBox), TextOf(inpFldTitleForInputDialogueBox), m_viewMode,
        [self] {
            if (auto alive = self.lock()) static_cast<UniversalPopUpTestScript&>(*alive).OnPressOk();
        },
        [self] {
            if (auto alive = self.lock()) static_cast<UniversalPopUpTestScript&>(*alive).OnPressCancel();
        });
}

void UniversalPopUpTestScript::OnPressOk() { SetLabel(txtDialoguePressed, "Pressed: Ok"); }
void UniversalPopUpTestScript::OnPressCancel() { SetLabel(txtDialoguePressed, "Pressed: Cancel"); }

bool UniversalPopUpTestScript::CheckLoadingTime() {
    std::string entered = TextOf(inpFldLoadingTime);
    // Tests only that the text can be parsed; the number is dropped here and parsed again by
    // RunLoadingForGivenTime. No range is checked. Success also clears the refusal left by an
    // earlier attempt.
    if (ParseLocaleDecimal(entered)) {
        SetLabel(txtLoadingStatus, "");
        return true;
    }
    // The example in the message uses the user's own separator, so where that is a comma it reads
    // 2,5.
    std::string separator = LocaleDecimalSeparator();
    SetLabel(txtLoadingStatus, "\"" + entered + "\" is not a number of seconds: write one like 2" + separator + "5");
    Log::Info("pop-up demonstration: the loading time \"" + entered + "\" is not a number; no overlay shown");
    return false;
}

void UniversalPopUpTestScript::TestLoadingWholeScreen() {
    // Checked before anything is shown, because the overlay is taken down by the timed routine,
    // which needs a time to wait for.
    if (!CheckLoadingTime()) return;
    UniversalPopUps::ShowLoading();
    StartRoutine("RunLoadingForGivenTime", RunLoadingForGivenTime());
}

void UniversalPopUpTestScript::TestLoadingWithMessageAndEllipsis() {
    if (!CheckLoadingTime()) return;
    // The message is read once, at the press; typing in the field afterwards does not change the
    // overlay.
    UniversalPopUps::ShowLoading(TextOf(inpFldMessageForLoadingWithMessageAndEllipsis));
    StartRoutine("RunLoadingForGivenTime", RunLoadingForGivenTime());
}

Routine UniversalPopUpTestScript::RunLoadingForGivenTime() {
    // Read at once, when the button is pressed; CheckLoadingTime made sure it reads.
    double seconds = ParseLocaleDecimal(TextOf(inpFldLoadingTime)).value_or(0.0);
    // The routine gives control back here, so the interface goes on running while the overlay is
    // up. The time is narrowed to float for the wait.
    co_await WaitForSeconds{static_cast<float>(seconds)};
    UniversalPopUps::HideLoading();
}

// Shares OnDateSelected with the birthday test, so txtSelectedDate shows the latest date from
// either picker.
void UniversalPopUpTestScript::TestCalendarPicker() {
    std::weak_ptr<Component> self = weak_from_this();
    UniversalPopUps::ShowCalendarPopUp([self](const DateTime& date) {
        if (auto alive = self.lock()) static_cast<UniversalPopUpTestScript&>(*alive).OnDateSelected(date);
    });
}

void UniversalPopUpTestScript::TestBirthdayPicker() {
    // Held weakly for the same reason as in the dialogue tests: the picker may answer after the
    // panel is gone.
    std::weak_ptr<Component> self = weak_from_this();
    UniversalPopUps::ShowBirthDayPickerPopUp([self](const DateTime& date) {
        if (auto alive = self.lock()) static_cast<UniversalPopUpTestScript&>(*alive).OnDateSelected(date);
    });
}

void UniversalPopUpTestScript::OnDateSelected(const DateTime& p_dateTime) {
    // Month, day and year are joined with single spaces, and the day is not padded: the 5th
    // appears as "5", not "05".
    SetLabel(txtSelectedDate, "Selected Date: " + DateTimeExtensions::ToShortMonthName(p_dateTime) + " " + std::to_string(p_dateTime.Day()) +
                                  " " + std::to_string(p_dateTime.Year()));
}

}  // namespace clavis
