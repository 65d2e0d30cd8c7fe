/*
 * Keeps the banner in step with the scene's Notices service by polling a version number. Mine
 * picks the notices to show, and Refresh writes the first of them to the texts, the copy control
 * and the card. Start must save the unshrunk rects before Refresh may resize anything. Dismiss and
 * Copy act on the front of the same filtered list, so they hit the notice on display.
 */
#include "engine/ui/NoticeBanner.h"

#include "engine/core/GameObject.h"
#include "engine/core/Notices.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"

namespace clavis {

void NoticeBanner::Register(TypeRegistry& registry) {
    registry.Register<NoticeBanner>("NoticeBanner")
        .Field("card", &NoticeBanner::card_)
        .Field("message", &NoticeBanner::message_)
        .Field("more", &NoticeBanner::more_)
        .Field("leaveSevere", &NoticeBanner::leaveSevere_)
        .Field("copy", &NoticeBanner::copy_)
        .Field("copyRoom", &NoticeBanner::copyRoom_)
        .Operation("Dismiss", &NoticeBanner::Dismiss)
        .Operation("Copy", &NoticeBanner::Copy);
}

void NoticeBanner::Start() {
    const RectTransform* message = message_.Get() ? message_.Get()->Owner().GetComponent<RectTransform>() : nullptr;
    const RectTransform* more = more_.Get() ? more_.Get()->Owner().GetComponent<RectTransform>() : nullptr;
    if (message) messageSize_ = message->GetSizeDelta();
    if (more) morePosition_ = more->GetAnchoredPosition();
    // Until this is set Refresh leaves the rects alone, since the saved size and position would
    // not yet hold the scene's values.
    haveRects_ = true;
    Refresh();
}

void NoticeBanner::Copy() {
    auto mine = Mine();
    UiContext* ui = GetScene().Service<UiContext>();
    if (ui && !mine.empty() && !mine.front()->copyText.empty()) ui->GetClipboard().SetText(mine.front()->copyText);
}

// Returns pointers to the service's own notices, so fetch the list again after a dismissal instead
// of keeping it. Without the service it is empty.
std::vector<const Notices::Notice*> NoticeBanner::Mine() const {
    std::vector<const Notices::Notice*> mine;
    if (const Notices* notices = GetScene().Service<Notices>())
        for (const auto& notice : notices->Shown())
            if (!leaveSevere_ || notice.severity == Notices::Severity::Info) mine.push_back(&notice);
    return mine;
}

void NoticeBanner::Dismiss() {
    Notices* notices = GetScene().Service<Notices>();
    auto mine = Mine();
    if (notices && !mine.empty()) notices->Dismiss(mine.front()->id);
    Refresh();
}

void NoticeBanner::Update() {
    const Notices* notices = GetScene().Service<Notices>();
    // shownOnce_ forces the first refresh even if the service's version equals the initial
    // shownVersion_ of 0.
    if (notices && (!shownOnce_ || notices->Version() != shownVersion_)) Refresh();
}

void NoticeBanner::Refresh() {
    const Notices* notices = GetScene().Service<Notices>();
    auto mine = Mine();
    size_t count = mine.size();
    shownOnce_ = true;
    shownVersion_ = notices ? notices->Version() : 0;
    if (Text* message = message_.Get()) message->SetText(count ? mine.front()->text : std::string());
    if (Text* more = more_.Get()) more->SetText(count > 1 ? "+" + std::to_string(count - 1) + " more" : std::string());
    bool copyable = count && !mine.front()->copyText.empty();
    if (GameObject* copy = copy_.Get()) {
        copy->SetActive(copyable);
        // Room is taken from the saved values, not the current ones, so repeated refreshes do not
        // add up: width 300 with copyRoom 40 gives 260 each time, and 300 again once nothing is
        // copyable.
        float room = copyable ? copyRoom_ : 0;
        if (RectTransform* rect = message_.Get() ? message_.Get()->Owner().GetComponent<RectTransform>() : nullptr; rect && haveRects_)
            rect->SetSizeDelta({messageSize_.x - room, messageSize_.y});
        if (RectTransform* rect = more_.Get() ? more_.Get()->Owner().GetComponent<RectTransform>() : nullptr; rect && haveRects_)
            rect->SetAnchoredPosition({morePosition_.x - room, morePosition_.y});
    }
    if (GameObject* card = card_.Get()) card->SetActive(count > 0);
}

}  // namespace clavis
