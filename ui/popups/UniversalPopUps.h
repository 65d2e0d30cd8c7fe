#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/core/DateTime.h"
#include "ui/popups/UniversalDialogueInputPopUp.h"

namespace clavis {

// The one way code shows the toolkit's shared pop-ups. Each operation makes sure
// the pop-up's live instance exists (a copy of its template, made in the current
// scene at first use and whenever Instance reads empty) and then calls the same
// operation on it, passing every argument on unchanged. Holds no state.
//
// Templates, by resource path under assets/Resources:
//   UniversolPopUps/UniversalLoading, UniversolPopUps/UniversalDialogueInputPopUp,
//   UniversolPopUps/UniversalCalendarPopUp
// A template that cannot be copied, or no current scene, is logged and the call
// does nothing.
class UniversalPopUps {
public:
    using MESSAGE_TYPE = UniversalDialogueInputPopUp::MESSAGE_TYPE;

    static void ShowLoading();
    static void ShowLoading(const std::string& p_messge);
    static void HideLoading();

    static void ShowOkCancelPopUp(const std::string& p_message, const std::string& p_title, MESSAGE_TYPE p_messageType,
                                  std::function<void()> p_yesAction, std::function<void()> p_cancelAction);
    static void ShowOkCancelPopUp(const std::vector<std::string>& p_messages, const std::string& p_title, MESSAGE_TYPE p_messageType,
                                  std::function<void()> p_yesAction, std::function<void()> p_cancelAction);
    static void ShowOkMessage(const std::string& p_message, const std::string& p_title, MESSAGE_TYPE p_messageType,
                              std::function<void()> p_okAction);
    static void ShowOkMessage(const std::vector<std::string>& p_messages, const std::string& p_title, MESSAGE_TYPE p_messageType,
                              std::function<void()> p_okAction);

    static void ShowCalendarPopUp(std::function<void(const DateTime&)> p_clientAction);
    static void ShowBirthDayPickerPopUp(std::function<void(const DateTime&)> p_clientAction);

    static constexpr const char* kLoadingTemplate = "UniversolPopUps/UniversalLoading";
    static constexpr const char* kDialogueTemplate = "UniversolPopUps/UniversalDialogueInputPopUp";
    static constexpr const char* kCalendarTemplate = "UniversolPopUps/UniversalCalendarPopUp";

private:
    UniversalPopUps() = delete;
    static void CheckLoadingInstance();
    static void CheckDialogueInputInstance();
    static void CheckCalendarPopUpInstance();
};

}  // namespace clavis
