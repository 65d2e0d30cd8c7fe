/*
 * Polls the scene's notices on each update and turns the first warning or error into a dialogue.
 * The OK callback dismisses that notice, so a later update finds the next one.
 */
#include "app/NoticeDialogueScript.h"

#include "engine/core/Notices.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "ui/popups/UniversalPopUps.h"

namespace clavis {

void NoticeDialogueScript::Register(TypeRegistry& registry) {
    registry.Register<NoticeDialogueScript>("NoticeDialogueScript")
        .ReadOnly<int>("presented", [](const NoticeDialogueScript& c) { return static_cast<int>(c.presented_); });
}

void NoticeDialogueScript::Update() {
    Notices* notices = GetScene().Service<Notices>();
    if (!notices) return;
    auto* dialogue = UniversalDialogueInputPopUp::Instance.Get();
    if (dialogue && dialogue->IsShown()) return;  // ours waits for its OK; another caller's for its answer
    // No dialogue is up at this point, so the id is cleared until a notice is found below.
    presented_ = 0;
    for (const auto& notice : notices->Shown()) {
        if (notice.severity == Notices::Severity::Info) continue;
        // "Audio: no device" gives the title "Audio" and the message "No device"; without a colon
        // the severity becomes the title.
        size_t colon = notice.text.find(": ");
        std::string title = colon == std::string::npos ? std::string(notice.severity == Notices::Severity::Error ? "Error" : "Warning")
                                                       : notice.text.substr(0, colon);
        std::string message = colon == std::string::npos ? notice.text : notice.text.substr(colon + 2);
        // toupper needs an unsigned char value, and an empty message has no first letter.
        if (!message.empty()) message[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(message[0])));
        auto type = notice.severity == Notices::Severity::Error ? UniversalPopUps::MESSAGE_TYPE::ERROR : UniversalPopUps::MESSAGE_TYPE::WARNING;
        uint64_t id = notice.id;
        presented_ = id;
        // The id is copied because the callback runs after this loop has ended.
        UniversalPopUps::ShowOkMessage(message, title, type, [notices, id] { notices->Dismiss(id); });
        return;
    }
}

}  // namespace clavis
