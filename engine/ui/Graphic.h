#pragma once
#include "engine/core/Component.h"
#include "engine/core/Types.h"
#include "engine/ui/Drawable.h"

namespace clavis {

class Canvas;
class TypeRegistry;

// Something drawn in its object's rect: the base of Image and Text, and of any new
// graphic (it implements Drawable's Bounds and Draw).
//   color          the data colour (what scene files set and dumps show)
//   raycastTarget  pointer events hit it (and go to the handlers on it or above it)
// A control may tint it at run time (pressed, disabled); the tint multiplies the
// colour when drawn and is never part of the data. Every visible change marks the
// canvas dirty, so an unchanged screen is not drawn again.
class Graphic : public Component, public Drawable {
public:
    static void Register(TypeRegistry& registry);

    const Color& GetColor() const { return color_; }
    void SetColor(const Color& color);
    bool IsRaycastTarget() const { return raycastTarget_; }
    void SetRaycastTarget(bool target) { raycastTarget_ = target; }

    const Color& GetTint() const { return tint_; }
    void SetTint(const Color& tint);
    // colour × tint, each channel clamped to 0..1.
    Color DrawColor() const;

    bool IsDrawn() const override { return IsActiveAndEnabled(); }

    void OnEnable() override;
    void OnDisable() override;

protected:
    // Marks what this graphic covers as needing a redraw.
    virtual void MarkDirty();

    Color color_ = Color::White();
    bool raycastTarget_ = true;

private:
    Color tint_ = Color::White();
};

}  // namespace clavis
