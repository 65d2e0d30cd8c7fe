#pragma once
#include <string>
#include <vector>

#include "engine/core/EventBinding.h"
#include "engine/core/Component.h"
#include "engine/core/Types.h"

namespace clavis {

class TypeRegistry;

// A control that is held while pointers are on it, such as a piano key.
//   onPress    runs when the control becomes held
//   onRelease  runs when it stops being held
//   group      controls with the same group name (the empty name too) form one
//              surface that a finger can slide across
//   interactable  false: pointers pass over it as if it were not there
//
// Behaviour, pointer by pointer (the event system drives it):
//
// | event                                                | effect                                              |
// |------------------------------------------------------|-----------------------------------------------------|
// | pointer goes down on a control                       | the pointer holds it; the control is pressed        |
// |                                                      | (onPress) if no other pointer held it               |
// | pointer goes up                                      | it lets go of what it holds; released (onRelease)   |
// |                                                      | if no other pointer still holds it                  |
// | held pointer slides onto another control of its group| lets go of the first (released first), then holds   |
// |                                                      | the next (pressed): a glissando                     |
// | held pointer slides off every control of its group   | lets go (released); sliding back onto a control of  |
// | (onto nothing, or onto other things)                 | the group while still down holds it again           |
// | held pointer slides onto a control of another group  | lets go; it does not take up the other group        |
// | pointer that went down elsewhere slides onto it      | nothing: only a pointer that went down on a group   |
// |                                                      | plays in it                                         |
// | several pointers                                     | each one independent; a control held by two         |
// |                                                      | pointers is released only when the last lets go     |
// | CancelAll (window focus lost)                        | every pointer lets go; each held control released   |
// | control disabled or deactivated while held           | released at once; its pointers hold nothing         |
//
// A press is always followed by exactly one release: onPress and onRelease
// alternate, whatever the pointers do.
//
// The press's contact (where on the control the pointer came down or slid on, and
// how hard it pressed where the screen measures it) is kept from the moment the
// control becomes held until its next press, so onPress can read it.
struct HoldContact {
    Vec2 point{0.5f, 0.5f};  // 0..1 across the control's rect: (0, 0) top left, (1, 1) bottom right
    float pressure = -1.0f;  // 0..1, or below 0: not measured
};

class HoldControl : public Component {
public:
    using Contact = HoldContact;

    static void Register(TypeRegistry& registry);

    const std::string& GetGroup() const { return group_; }
    bool IsInteractable() const { return interactable_; }
    void SetInteractable(bool interactable);

    bool IsHeld() const { return !holders_.empty(); }
    const std::vector<int>& Holders() const { return holders_; }

    // Called by the event system.
    void Hold(int pointerId, Contact contact = {});
    // The contact of the pointer that pressed the control last.
    const Contact& PressContact() const { return pressContact_; }
    void LetGo(int pointerId);
    // Lets go of every pointer (released once if it was held).
    void LetGoAll();

    void OnDisable() override;

private:
    EventBinding onPress_;
    EventBinding onRelease_;
    std::string group_;
    bool interactable_ = true;
    std::vector<int> holders_;
    Contact pressContact_;
};

}  // namespace clavis
