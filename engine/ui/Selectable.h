#pragma once
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Types.h"
#include "engine/ui/Drawable.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/UiEvents.h"

namespace clavis {

class Graphic;
class TypeRegistry;

// The base of controls that are pressed: buttons, toggles, sliders, dropdowns,
// input fields.
//   interactable   false: it ignores pointers (they go on to what lies above it)
//                  and its graphic takes disabledTint
//   targetGraphic  the graphic that shows the control's state by a tint:
//                  pressedTint while pressed with the pointer over it, hoverTint
//                  while a pointer is over it, white otherwise
//   focusColor     the ring drawn around it while it has the keyboard focus
//                  (EventSystem: Tab, arrows; Enter submits it)
class Selectable : public Component, public PointerHandler, public Drawable {
public:
    static void Register(TypeRegistry& registry);

    bool IsInteractable() const { return interactable_; }
    void SetInteractable(bool interactable);
    bool IsPressed() const { return pressCount_ > 0 && hoverCount_ > 0; }
    void SetTargetGraphic(Graphic* graphic);

    bool AcceptsPress() const override { return interactable_; }
    void OnPointerDown(const PointerEventData&) override;
    void OnPointerUp(const PointerEventData&) override;
    void OnPointerCancel(const PointerEventData&) override;
    void OnPointerEnter(const PointerEventData&) override;
    void OnPointerExit(const PointerEventData&) override;

    // Keyboard focus, given by the event system; a focused control draws its ring.
    bool HasFocus() const { return focused_; }
    void SetFocus(bool focused);
    // What Enter and Space do to it when it has the focus (a button clicks, a toggle flips).
    virtual void OnSubmit() {}
    // An arrow key while it has the focus: true when the control used it (a slider
    // steps, a dropdown picks the next option, a switch turns on or off); otherwise
    // the focus moves to the nearest control that way.
    virtual bool OnArrow(EditKey) { return false; }

    bool IsDrawn() const override { return focused_ && IsActiveAndEnabled(); }
    Rect Bounds(Painter& painter, const DrawArea& area) const override;
    void Draw(Painter& painter, const DrawArea& area) const override;

    void OnEnable() override;
    void OnDisable() override;

protected:
    Selectable() = default;
    void UpdateTint();

    Ref<Graphic> targetGraphic_;
    bool interactable_ = true;
    Color pressedTint_{0.78f, 0.78f, 0.78f, 1};
    Color hoverTint_{1.08f, 1.08f, 1.08f, 1};
    Color disabledTint_{1, 1, 1, 0.45f};
    Color focusColor_{0.98f, 0.72f, 0.25f, 1};

private:
    int pressCount_ = 0;
    int hoverCount_ = 0;
    bool focused_ = false;
};

}  // namespace clavis
