#pragma once
#include <functional>
#include <vector>

#include "engine/core/EventBinding.h"
#include "engine/ui/Selectable.h"

namespace clavis {

// A push button.
//
// | pointer                                              | effect                          |
// |------------------------------------------------------|---------------------------------|
// | down on it                                           | pressed look (pressedTint)      |
// | up while still over it                               | click: onClick, then listeners  |
// | up after sliding off                                 | no click                        |
// | slides off and back on while down                    | pressed look again; up clicks   |
// | a drag of a scroll view above it begins              | press cancelled, no click       |
// | CancelAll (focus lost)                               | press cancelled, no click       |
// | not interactable                                     | nothing (disabledTint)          |
class Button : public Selectable {
public:
    static void Register(TypeRegistry& registry);

    // Code that builds controls at run time listens here (after the data binding).
    void AddListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
    const EventBinding& OnClickBinding() const { return onClick_; }

    // What a click does, also for callers that click by code.
    void Click();

    void OnPointerClick(const PointerEventData&) override;

private:
    EventBinding onClick_;
    std::vector<std::function<void()>> listeners_;
};

}  // namespace clavis
