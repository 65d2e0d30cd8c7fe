/*
 * Moves a pop-up's object to the end of a UI root's children so that it is drawn in front, and
 * lifts it out again.
 */
#include "ui/popups/PopUpAttachment.h"

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace clavis {

void PopUpAttachment::AttachToUiRoot(GameObject& popUp) {
    GameObject* parent = popUp.Parent();
    // Only the direct parent is examined: a Canvas further up does not count.
    if (!parent || !parent->GetComponent<Canvas>()) {
        Canvas* root = popUp.GetScene().FindFirstObjectOfType<Canvas>();
        if (!root) {
            Log::Error(popUp.Name() + ": the scene has no active UI root to show it on");
            return;
        }
        popUp.SetParent(&root->Owner(), true);
        if (auto* rect = popUp.GetComponent<RectTransform>()) rect->SetLocalPosition({0, 0});
    }
    popUp.SetAsLastSibling();
}

void PopUpAttachment::Detach(GameObject& popUp) {
    if (popUp.Parent()) popUp.SetParent(nullptr, true);
}

}  // namespace clavis
