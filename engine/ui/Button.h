#pragma once
#include <functional>
#include <utility>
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
    // The id returned takes the listener off again.
    int AddListener(std::function<void()> listener);
    void RemoveListener(int id);
    const EventBinding& OnClickBinding() const { return onClick_; }

    // What a click does, also for callers that click by code.
    void Click();

    void OnPointerClick(const PointerEventData&) override;
    void OnSubmit() override { Click(); }

private:
    EventBinding onClick_;
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int nextListenerId_ = 1;
};

}  // namespace clavis
