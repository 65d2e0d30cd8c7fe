#pragma once
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/LayoutWatch.h"
#include "engine/ui/UiGeometry.h"

namespace clavis {

class GameObject;
class TypeRegistry;

// How much room an object wants along one axis, in canvas units.
struct AxisSize {
    float min = 0;
    float preferred = 0;
    float flexible = 0;
};

// Base of the layout groups (RowLayout, ColumnLayout, GridLayout, DockLayout): a
// component that places the active children of its object inside its own rect,
// by writing their RectTransforms (anchors at the top-left corner, pivot kept).
//
// Sizes flow up, places flow down: a group's width needs come from its children's
// (LayoutElement, nested groups), its height is asked for a given width (a grid
// that wraps is taller when narrower), and a group places only its own children.
// Parents place before their children: at enable (parents are enabled first) and
// in every Update in which the own rect or the set of active children changed
// (looked at only when a rect of the canvas, the screen or a child's activity
// changed at all: LayoutWatch).
//
// Fields shared by all groups:
//   padding         [left, top, right, bottom] between the own rect and the children
//   spacing         [between items, between lines] (a column uses the first)
//   fitHeight       the group sets its own height to what its children need, for the
//                   width it has (its anchors must not stretch vertically); when that
//                   changes, the group that places this object lays out again at once
//   fitHeightMargin with fitHeight: the height stays at most the parent's height less
//                   this margin (set it and put a scroll area inside for the rest)
class LayoutGroup : public Component {
public:
    static void Register(TypeRegistry& registry);

    // What the group needs across and how tall it is at a width, padding included.
    virtual AxisSize Width() const = 0;
    virtual float HeightFor(float width) const = 0;

    // Lays out the children now (and with fitHeight the own height first).
    void LayoutNow();
    // Lays out again at the next Update, though no rect changed (a child's text
    // that sets its height changed).
    void Invalidate() {
        watch_.Reset();
        lastRect_ = {-1, -1, -1, -1};
    }

    void OnEnable() override;
    void Update() override;

    // The size one child asks for: along x, and along y at a given width. Without a
    // LayoutElement or a group of its own, a child asks for the size its
    // RectTransform had before this group first placed it.
    AxisSize ChildWidth(const GameObject& child) const;
    // The widest child's width (each of min, preferred and flexible the largest of
    // any child), with the padding: a group whose children all get its full width.
    AxisSize WidestChild() const;
    AxisSize ChildHeight(const GameObject& child, float width) const;
    // Whether the child takes part (active, has a RectTransform, not ignoreLayout).
    static bool TakesPart(const GameObject& child);

    // Sizes along one axis for items that share `available` units with `gap` between
    // them: preferred sizes when they fit, the left-over room by flexible shares;
    // squeezed from preferred towards min when they do not fit.
    static std::vector<float> Distribute(const std::vector<AxisSize>& items, float available, float gap);

protected:
    // Places the children inside `inner` (the own rect less padding, own units).
    virtual void Place(const Rect& inner) = 0;
    // The children that take part, in order.
    std::vector<GameObject*> Items() const;
    // Puts a child's rect at `target` (own units of this object).
    void PlaceChild(GameObject& child, const Rect& target) const;

    float PadLeft() const { return Pad(0); }
    float PadTop() const { return Pad(1); }
    float PadRight() const { return Pad(2); }
    float PadBottom() const { return Pad(3); }
    float PadX() const { return Pad(0) + Pad(2); }
    float PadY() const { return Pad(1) + Pad(3); }
    float GapX() const { return spacing_.size() > 0 ? spacing_[0] : 0; }
    float GapY() const { return spacing_.size() > 1 ? spacing_[1] : GapX(); }

    std::vector<float> padding_;
    std::vector<float> spacing_;
    bool fitHeight_ = false;
    float fitHeightMargin_ = -1;

private:
    float Pad(size_t i) const { return i < padding_.size() ? padding_[i] : 0; }
    // What the last layout saw: the own rect and which children took part.
    bool Changed();
    Vec2 NaturalSize(const GameObject& child) const;
    struct Natural {
        std::weak_ptr<const GameObject> object;  // a new object at a freed address is not this one
        Vec2 size;
    };
    mutable std::unordered_map<const GameObject*, Natural> naturalSizes_;
    Rect lastRect_{-1, -1, -1, -1};
    Rect lastParentRect_{-1, -1, -1, -1};
    std::vector<const GameObject*> lastItems_;
    LayoutWatch watch_;
};

}  // namespace clavis
