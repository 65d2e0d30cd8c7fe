#pragma once
#include <functional>

#include "engine/core/Component.h"
#include "engine/core/EventBinding.h"
#include "engine/ui/UiEvents.h"

namespace clavis {

class TypeRegistry;

// A modal layer: while its object is active, pointer and key input go to that
// object's subtree alone (the layer enabled last wins when several are up).
//
// | input while up                         | effect                                      |
// |----------------------------------------|---------------------------------------------|
// | pointer on a control inside            | as usual                                    |
// | pointer anywhere outside               | nothing behind it is reached; a press runs   |
// |                                        | onOutsidePress (a dropdown list closes)      |
// | Tab / Shift+Tab                        | focus to the next / previous control inside  |
// |                                        | (scene order, interactable ones only)        |
// | arrows                                 | focus to the nearest control that way        |
// | Enter                                  | the focused control's submit (a button       |
// |                                        | clicks); nothing focused: onSubmit           |
// | Escape                                 | onCancel                                     |
// | other keys                             | swallowed: the keyboard does not play         |
// A key handler set by code sees every key first and may take it.
//   onOutsidePress, onSubmit, onCancel   bindings in data; code adds listeners
class Modal : public Component {
public:
    static void Register(TypeRegistry& registry);

    void SetKeyHandler(std::function<bool(EditKey)> handler) { keyHandler_ = std::move(handler); }
    void SetOutsidePressListener(std::function<void()> listener) { outsideListener_ = std::move(listener); }
    void SetCancelListener(std::function<void()> listener) { cancelListener_ = std::move(listener); }
    void SetSubmitListener(std::function<void()> listener) { submitListener_ = std::move(listener); }

    // Called by the event system.
    bool HandleKey(EditKey key) { return keyHandler_ && keyHandler_(key); }
    void OutsidePress();
    void Cancel();
    void Submit();

    void OnEnable() override;
    void OnDisable() override;

private:
    EventBinding onOutsidePress_;
    EventBinding onSubmit_;
    EventBinding onCancel_;
    std::function<bool(EditKey)> keyHandler_;
    std::function<void()> outsideListener_, cancelListener_, submitListener_;
};

}  // namespace clavis
