#pragma once
#include "engine/core/Component.h"
#include "engine/core/EventBinding.h"
#include "engine/core/Ref.h"

namespace clavis {

class Toggle;
class TypeRegistry;

// What Escape does when no modal layer (an open dropdown list, a dialogue) is up
// to take it first: the event system runs the onEscape of the last active
// EscapeAction in scene order whose condition holds (the one drawn on top).
//   onEscape  the calls to make (a panel's tab Toggle.TurnOff)
//   whileOn   optional: only while this toggle is on (the panel is open); without
//             one (or once it is gone) it always applies
class EscapeAction : public Component {
public:
    static void Register(TypeRegistry& registry);

    bool Applies() const;
    void Run() { onEscape_.Invoke(); }

private:
    EventBinding onEscape_;
    Ref<Toggle> whileOn_;
};

}  // namespace clavis
