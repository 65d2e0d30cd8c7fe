/*
 * Gives the rest of the program one place to show and hide pop-ups without holding them. Each call
 * first runs the Check method for its kind, which makes a copy from a template if none is
 * registered, and then forwards its arguments to the registered Instance. If the copy cannot be
 * made, an error is logged and the call ends without showing anything.
 */
#include "ui/popups/UniversalPopUps.h"

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "ui/popups/UniversalCalendarPopUp.h"
#include "ui/popups/UniversalLoading.h"

namespace clavis {

namespace {

// A copy of the template at the top level of the current scene; its object is
// enabled while it is made, so it registers itself before this returns.
void CreateFromTemplate(const char* resourcePath) {
    // A missing scene and a scene without a loader both leave loader null and end in the same
    // error.
    Scene* scene = Scene::Current();
    SceneLoader* loader = scene ? scene->Service<SceneLoader>() : nullptr;
    if (!loader) {
        Log::Error(std::string("pop-up ") + resourcePath + ": there is no current scene to show it in");
        return;
    }
    // The copy is not returned: callers find it through the Instance it registers itself in.
    auto copy = loader->Instantiate(resourcePath, nullptr);
    if (!copy) Log::Error(std::string("pop-up ") + resourcePath + ": " + copy.Message());
}

}  // namespace

void UniversalPopUps::CheckLoadingInstance() {
    // Instance is also empty after the registered overlay was disabled or destroyed, so the next
    // call then makes a new copy.
    if (!UniversalLoading::Instance) CreateFromTemplate(kLoadingTemplate);
}

void UniversalPopUps::CheckDialogueInputInstance() {
    if (!UniversalDialogueInputPopUp::Instance) CreateFromTemplate(kDialogueTemplate);
}

void UniversalPopUps::CheckCalendarPopUpInstance() {
    if (!UniversalCalendarPopUp::Instance) CreateFromTemplate(kCalendarTemplate);
}

void UniversalPopUps::ShowLoading() {
    CheckLoadingInstance();
    // Read again after the check, since creating the copy may have failed.
    if (auto* instance = UniversalLoading::Instance.Get()) instance->ShowLoading();
}

void UniversalPopUps::ShowLoading(const std::string& p_messge) {
    CheckLoadingInstance();
    if (auto* instance = UniversalLoading::Instance.Get()) instance->ShowLoading(p_messge);
}

void UniversalPopUps::HideLoading() {
    // Hiding before anything was shown also creates the overlay, and then leaves its display
    // inactive.
    CheckLoadingInstance();
    if (auto* instance = UniversalLoading::Instance.Get()) instance->HideLoading();
}

void UniversalPopUps::ShowOkCancelPopUp(const std::string& p_message, const std::string& p_title, MESSAGE_TYPE p_messageType,
                                        std::function<void()> p_yesAction, std::function<void()> p_cancelAction) {
    CheckDialogueInputInstance();
    // The callbacks were taken by value and are moved on. Without an instance they are destroyed
    // on return, uncalled, so a caller gets no answer.
    if (auto* instance = UniversalDialogueInputPopUp::Instance.Get())
        instance->ShowOkCancelPopUp(p_message, p_title, p_messageType, std::move(p_yesAction), std::move(p_cancelAction));
}

void UniversalPopUps::ShowOkCancelPopUp(const std::vector<std::string>& p_messages, const std::string& p_title, MESSAGE_TYPE p_messageType,
                                        std::function<void()> p_yesAction, std::function<void()> p_cancelAction) {
    CheckDialogueInputInstance();
    if (auto* instance = UniversalDialogueInputPopUp::Instance.Get())
        instance->ShowOkCancelPopUp(p_messages, p_title, p_messageType, std::move(p_yesAction), std::move(p_cancelAction));
}

void UniversalPopUps::ShowOkMessage(const std::string& p_message, const std::string& p_title, MESSAGE_TYPE p_messageType,
                                    std::function<void()> p_okAction) {
    CheckDialogueInputInstance();
    if (auto* instance = UniversalDialogueInputPopUp::Instance.Get()) instance->ShowOkMessage(p_message, p_title, p_messageType, std::move(p_okAction));
}

void UniversalPopUps::ShowOkMessage(const std::vector<std::string>& p_messages, const std::string& p_title, MESSAGE_TYPE p_messageType,
                                    std::function<void()> p_okAction) {
    // Same path as the single-text form; the list is handed over whole, and joining it is left to
    // the dialogue.
    CheckDialogueInputInstance();
    if (auto* instance = UniversalDialogueInputPopUp::Instance.Get())
        instance->ShowOkMessage(p_messages, p_title, p_messageType, std::move(p_okAction));
}

void UniversalPopUps::ShowCalendarPopUp(std::function<void(const DateTime&)> p_clientAction) {
    CheckCalendarPopUpInstance();
    if (auto* instance = UniversalCalendarPopUp::Instance.Get()) instance->ShowCalendarPopUp(std::move(p_clientAction));
}

void UniversalPopUps::ShowBirthDayPickerPopUp(std::function<void(const DateTime&)> p_clientAction) {
    // Uses the same instance as ShowCalendarPopUp, so both pickers share one object and one
    // template.
    CheckCalendarPopUpInstance();
    if (auto* instance = UniversalCalendarPopUp::Instance.Get()) instance->ShowBirthDayPickerPopUp(std::move(p_clientAction));
}

}  // namespace clavis
