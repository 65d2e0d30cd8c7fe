#pragma once
#include <string>

#include "engine/core/EventBinding.h"
#include "engine/core/Ref.h"
#include "engine/ui/Selectable.h"

namespace clavis {

class GameObject;
class Graphic;

// An on/off switch.
//   isOn            the state
//   onOn / onOff    run when it turns on / off (whoever turned it)
//   group           toggles with the same non-empty group are exclusive: turning
//                   one on turns the others off first (their onOff runs before this
//                   one's onOn), as tabs that open one panel at a time
//   allowSwitchOff  in a group: whether a click may turn the on toggle off
//   checkmark       shown while on; offmark shown while off (either may be empty)
//   colorGraphic    takes onColor while on and offColor while off (may be empty)
//
// | event                                  | effect                                              |
// |----------------------------------------|-----------------------------------------------------|
// | click while off                        | on: group peers off (their onOff), then onOn        |
// | click while on                         | off (onOff), unless grouped without allowSwitchOff  |
// | SetIsOn(v) from code                   | like a click to v; nothing when already v           |
// | SetIsOnWithoutNotify(v)                | state and looks only; no bindings run, no peers     |
// | TurnOn / TurnOff / Flip (operations)   | as a user would do it, for bindings in data         |
class Toggle : public Selectable {
public:
    static void Register(TypeRegistry& registry);

    bool IsOn() const { return isOn_; }
    const std::string& GetGroup() const { return group_; }
    // A switch (no group): Right turns it on, Left off. In a group the arrows move on.
    bool OnArrow(EditKey key) override;
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);

    void TurnOn() { SetIsOn(true); }
    const EventBinding& OnOnBinding() const { return onOn_; }
    void TurnOff();
    void Flip();

    void OnPointerClick(const PointerEventData&) override;
    void OnSubmit() override { OnPointerClick({}); }
    void Awake() override;

private:
    void UpdateVisuals();

    bool isOn_ = false;
    std::string group_;
    bool allowSwitchOff_ = true;
    EventBinding onOn_;
    EventBinding onOff_;
    Ref<GameObject> checkmark_;
    Ref<GameObject> offmark_;
    Ref<Graphic> colorGraphic_;
    Color onColor_ = Color::White();
    Color offColor_ = Color::White();
};

}  // namespace clavis
