#include "engine/ui/NoticeBanner.h"

#include "engine/core/GameObject.h"
#include "engine/core/Notices.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Text.h"

namespace clavis {

void NoticeBanner::Register(TypeRegistry& registry) {
    registry.Register<NoticeBanner>("NoticeBanner")
        .Field("card", &NoticeBanner::card_)
        .Field("message", &NoticeBanner::message_)
        .Field("more", &NoticeBanner::more_)
        .Operation("Dismiss", &NoticeBanner::Dismiss);
}

void NoticeBanner::Dismiss() {
    Notices* notices = GetScene().Service<Notices>();
    if (notices && !notices->Shown().empty()) notices->Dismiss(notices->Shown().front().id);
    Refresh();
}

void NoticeBanner::Update() {
    const Notices* notices = GetScene().Service<Notices>();
    if (notices && (!shownOnce_ || notices->Version() != shownVersion_)) Refresh();
}

void NoticeBanner::Refresh() {
    const Notices* notices = GetScene().Service<Notices>();
    size_t count = notices ? notices->Shown().size() : 0;
    shownOnce_ = true;
    shownVersion_ = notices ? notices->Version() : 0;
    if (Text* message = message_.Get()) message->SetText(count ? notices->Shown().front().text : std::string());
    if (Text* more = more_.Get()) more->SetText(count > 1 ? "+" + std::to_string(count - 1) + " more" : std::string());
    if (GameObject* card = card_.Get()) card->SetActive(count > 0);
}

}  // namespace clavis
