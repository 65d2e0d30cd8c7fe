/*
 * Holds an on/off state, shows it through two marks and a tint, and runs a binding when it
 * changes. Clicks go through Flip to SetIsOn, which turns off active peers of the same group,
 * stores the state, refreshes the looks and only then invokes onOn or onOff. SetIsOnWithoutNotify
 * leaves out peers and bindings.
 */
#include "engine/ui/Toggle.h"

#include <vector>

#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Graphic.h"

namespace clavis {

void Toggle::Register(TypeRegistry& registry) {
    registry.Register<Toggle>("Toggle")
        .Inherit<Selectable>(registry)
        .Field("isOn", &Toggle::isOn_)
        .Field("group", &Toggle::group_)
        .Field("allowSwitchOff", &Toggle::allowSwitchOff_)
        .Field("onOn", &Toggle::onOn_)
        .Field("onOff", &Toggle::onOff_)
        .Field("checkmark", &Toggle::checkmark_)
        .Field("offmark", &Toggle::offmark_)
        .Field("colorGraphic", &Toggle::colorGraphic_)
        .Field("onColor", &Toggle::onColor_)
        .Field("offColor", &Toggle::offColor_)
        .Operation("TurnOn", &Toggle::TurnOn)
        .Operation("TurnOff", &Toggle::TurnOff)
        .Operation("Flip", &Toggle::Flip);
}

void Toggle::Awake() { UpdateVisuals(); }

void Toggle::UpdateVisuals() {
    if (GameObject* mark = checkmark_.Get()) mark->SetActive(isOn_);
    if (GameObject* mark = offmark_.Get()) mark->SetActive(!isOn_);
    if (Graphic* graphic = colorGraphic_.Get()) graphic->SetColor(isOn_ ? onColor_ : offColor_);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    if (on == isOn_) return;
    isOn_ = on;
    UpdateVisuals();
}

bool Toggle::OnArrow(EditKey key) {
    // Without a group, Left and Right count as handled even if the state already matches.
    if (!group_.empty() || (key != EditKey::Left && key != EditKey::Right)) return false;
    SetIsOn(key == EditKey::Right);
    return true;
}

void Toggle::SetIsOn(bool on) {
    if (on == isOn_) return;
    if (on && !group_.empty()) {
        // Collected first and turned off after the walk, because each peer's onOff may change the
        // scene's objects.
        std::vector<Toggle*> peers;
        GetScene().Walk([&](GameObject& object) {
            for (Toggle* toggle : object.GetComponents<Toggle>())
                if (toggle != this && toggle->group_ == group_ && toggle->isOn_ && toggle->IsActiveAndEnabled()) peers.push_back(toggle);
        });
        for (Toggle* peer : peers) peer->SetIsOn(false);
        if (isOn_) return;  // a peer's onOff turned this one on already
    }
    // Stored before the bindings run, so one that sets the same state again returns at once.
    isOn_ = on;
    UpdateVisuals();
    if (isOn_)
        onOn_.Invoke();
    else
        onOff_.Invoke();
}

void Toggle::TurnOff() { SetIsOn(false); }

void Toggle::Flip() {
    // The check sits here and not in SetIsOn, which must still be able to turn this one off when a
    // peer takes over.
    if (isOn_ && !group_.empty() && !allowSwitchOff_) return;
    SetIsOn(!isOn_);
}

void Toggle::OnPointerClick(const PointerEventData&) {
    if (interactable_) Flip();
}

}  // namespace clavis
