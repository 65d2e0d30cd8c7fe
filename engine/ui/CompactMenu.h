#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace clavis {

class GameObject;
class Toggle;
class TypeRegistry;

// A bar that keeps to one row in a narrow window by putting some of its controls
// behind a menu button.
//   minWidth    canvas width (units of the root canvas) from which everything shows:
//               the items always, the menu button never
//   menuButton  a toggle, shown only below minWidth; while it is on, the items show
//   items       the objects behind the menu: children of this object, which go to
//               the end of its children while compact (so that a wrapping row puts
//               them on the lines under the first) and back to where they were
//               when wide
// Looks again when the canvas's width or the button's state changed; going wide
// turns the button off. Put it before the object's layout group, which then lays
// out what it decided in the same frame.
class CompactMenu : public Component {
public:
    static void Register(TypeRegistry& registry);

    bool Compact() const { return compact_; }

    void OnEnable() override { Update(); }
    void Update() override;

private:
    void Apply(bool compact, bool open);
    void Reorder(bool compact);

    float minWidth_ = 0;
    Ref<Toggle> menuButton_;
    std::vector<Ref<GameObject>> items_;
    std::vector<Ref<GameObject>> wideOrder_;  // this object's children as they were when first wide

    bool applied_ = false;
    bool compact_ = false;
    bool open_ = false;
};

}  // namespace clavis
