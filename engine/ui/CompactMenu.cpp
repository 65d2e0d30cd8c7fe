/*
 * The root canvas's width and the menu toggle are read on each update, and the tree is touched
 * when the resulting compact or open state differs from the last one applied. Apply then puts the
 * children in order when the layout kind changed, and shows or hides the button and the items.
 */
#include "engine/ui/CompactMenu.h"

#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiTree.h"

namespace clavis {

void CompactMenu::Register(TypeRegistry& registry) {
    registry.Register<CompactMenu>("CompactMenu")
        .Field("minWidth", &CompactMenu::minWidth_)
        .Field("menuButton", &CompactMenu::menuButton_)
        .Field("items", &CompactMenu::items_);
}

void CompactMenu::Update() {
    Canvas* canvas = UiTree::RootCanvasOf(Owner());
    if (!canvas) return;
    bool compact = canvas->Size().x < minWidth_;
    Toggle* button = menuButton_.Get();
    bool open = compact && button && button->IsOn();
    if (!applied_ || compact != compact_ || open != open_) Apply(compact, open);
}

// The order is captured the first time this runs, before an item has moved; children added later
// are not in it and end up ahead of the listed ones. Sending each listed object to the end in turn
// leaves them in list order.
void CompactMenu::Reorder(bool compact) {
    if (wideOrder_.empty())
        for (const auto& child : Owner().Children()) wideOrder_.push_back(child->Handle());
    if (compact) {
        for (const Ref<GameObject>& item : items_)
            if (GameObject* object = item.Get(); object && object->Parent() == &Owner()) object->SetAsLastSibling();
    } else {
        for (const Ref<GameObject>& child : wideOrder_)
            if (GameObject* object = child.Get(); object && object->Parent() == &Owner()) object->SetAsLastSibling();
    }
}

void CompactMenu::Apply(bool compact, bool open) {
    if (!applied_ || compact != compact_) Reorder(compact);
    applied_ = true;
    compact_ = compact;
    open_ = open;
    if (Toggle* button = menuButton_.Get()) {
        if (!compact && button->IsOn()) button->SetIsOn(false);
        button->Owner().SetActive(compact);
    }
    for (const Ref<GameObject>& item : items_)
        if (GameObject* object = item.Get()) object->SetActive(!compact || open);
}

}  // namespace clavis
