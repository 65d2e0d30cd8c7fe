/*
 * Pointer, wheel, text and key input is turned into calls on the components of the UI tree. A
 * press picks its targets by walking up from the topmost object hit, later moves go to the targets
 * remembered for that pointer, and Release ends the gesture and resets them. The top active modal
 * layer limits both what can be hit and where the focus can go. Text selection and keyboard focus
 * are two separate states. Targets are kept between events as Refs and resolved again when used,
 * because the handlers called here can disable or remove them.
 */
#include "engine/ui/EventSystem.h"

#include "engine/ui/EscapeAction.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/core/Scene.h"
#include "engine/input/PointerId.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/HoldControl.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Modal.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/UiTree.h"

namespace clavis {

namespace {

// Uses shared_from_this, so the component must already be owned by a shared pointer; null gives an
// empty Ref.
Ref<Component> RefTo(Component* component) {
    return component ? Ref<Component>(component->shared_from_this()) : Ref<Component>();
}

// The handler part of a live component, or null.
PointerHandler* HandlerOf(const Ref<Component>& ref) {
    Component* component = ref.Get();
    if (!component || !component->IsActiveAndEnabled()) return nullptr;
    return dynamic_cast<PointerHandler*>(component);
}

// The chain starts at the innermost object, so the nearest handler that accepts wins, and on one
// object the first component in order. Handlers that decline are passed over, which lets a drag
// begun on a button reach the scroll view around it.
template <class Accepts>
Component* FindHandler(const std::vector<GameObject*>& chain, Accepts accepts) {
    for (GameObject* object : chain)
        for (const auto& component : object->Components()) {
            if (!component->IsActiveAndEnabled()) continue;
            if (auto* handler = dynamic_cast<PointerHandler*>(component.get()); handler && accepts(*handler)) return component.get();
        }
    return nullptr;
}

HoldControl* FindHoldControl(const std::vector<GameObject*>& chain) {
    for (GameObject* object : chain)
        if (auto* control = object->GetComponent<HoldControl>(); control && control->IsActiveAndEnabled() && control->IsInteractable())
            return control;
    return nullptr;
}

// One active graphic marked as a raycast target is enough, and the caller then tests the object's
// whole rect, whatever the graphic draws inside it.
bool HasRaycastTarget(const GameObject& object) {
    for (const auto& component : object.Components())
        if (auto* graphic = dynamic_cast<Graphic*>(component.get()); graphic && graphic->IsRaycastTarget() && graphic->IsActiveAndEnabled())
            return true;
    return false;
}

// An object counts as under itself, so a hit on a modal's own background is inside the modal.
bool IsUnder(const GameObject* object, const GameObject* root) {
    for (; object; object = object->Parent())
        if (object == root) return true;
    return false;
}

}  // namespace

EventSystem::EventSystem(UiContext& context) : context_(context) { context_.GetScene().SetService<EventSystem>(this); }

EventSystem::~EventSystem() {
    // The service is cleared only while it still points here, so another event system registered
    // later in the same scene stays in place.
    if (context_.GetScene().Service<EventSystem>() == this) context_.GetScene().SetService<EventSystem>(nullptr);
}

GameObject* EventSystem::Raycast(Vec2 windowPoint) const {
    Modal* modal = TopModal();
    return RaycastWithin(windowPoint, modal ? &modal->Owner() : nullptr);
}

GameObject* EventSystem::RaycastWithin(Vec2 windowPoint, const GameObject* scope) const {
    auto canvases = context_.RootCanvases();
    // Root canvases are tried from the last to the first, and the first one with a hit ends the
    // search, so a later canvas covers an earlier one.
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        Canvas* canvas = *it;
        Vec2 point = canvas->WindowToCanvas(windowPoint);
        GameObject* hit = nullptr;
        // Later in draw order is on top, so the last hit of the walk wins.
        UiTree::Walk(*canvas, [&](const UiNode& node) {
            // The point must lie inside the clip as well as the rect, otherwise a row scrolled out
            // of a masked view could still be pressed.
            if (node.clipped && !node.clip.Contains(point)) return true;
            if (node.worldRect.Contains(point) && HasRaycastTarget(*node.object) && (!scope || IsUnder(node.object, scope))) hit = node.object;
            return true;
        });
        if (hit) return hit;
    }
    return nullptr;
}

// Innermost object first, root last. Only the hit itself is limited to the modal layer; the chain
// runs on through the parents above the modal.
std::vector<GameObject*> EventSystem::ChainAt(Vec2 windowPoint) const {
    std::vector<GameObject*> chain;
    for (GameObject* object = Raycast(windowPoint); object; object = object->Parent()) chain.push_back(object);
    return chain;
}

PointerEventData EventSystem::DataFor(const Pointer& pointer, Vec2 delta) const {
    PointerEventData data;
    data.pointerId = pointer.id;
    data.position = pointer.position;
    data.pressPosition = pointer.pressPosition;
    data.delta = delta;
    data.isDown = pointer.down;
    return data;
}

// Objects in both the old list and the new chain hear nothing. Exits run from the innermost object
// outwards and enters from the outermost inwards: going from the label of button A to button B in
// one panel, the label and A exit, B enters, and the panel is left alone.
void EventSystem::UpdateHover(Pointer& pointer, const std::vector<GameObject*>& chain) {
    std::vector<GameObject*> old;
    for (const auto& ref : pointer.hovered)
        if (GameObject* object = ref.Get()) old.push_back(object);
    auto contains = [](const std::vector<GameObject*>& list, GameObject* object) {
        return std::find(list.begin(), list.end(), object) != list.end();
    };
    PointerEventData data = DataFor(pointer, {});
    for (GameObject* object : old) {
        if (contains(chain, object)) continue;
        for (const auto& component : object->Components())
            if (auto* handler = HandlerOf(RefTo(component.get()))) handler->OnPointerExit(data);
    }
    pointer.hovered.clear();
    for (GameObject* object : chain) pointer.hovered.push_back(object->Handle());
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (contains(old, *it)) continue;
        for (const auto& component : (*it)->Components())
            if (auto* handler = HandlerOf(RefTo(component.get()))) handler->OnPointerEnter(data);
    }
}

void EventSystem::ExitAll(Pointer& pointer) { UpdateHover(pointer, {}); }

void EventSystem::SetHeld(Pointer& pointer, HoldControl* control) {
    Component* current = pointer.held.Get();
    if (current == control) return;
    pointer.held = RefTo(control);
    // Let go of the old one first, so a glissando releases before it presses.
    if (auto* old = dynamic_cast<HoldControl*>(current)) old->LetGo(pointer.id);
    // LetGo may have led to another change of the held control; if the Ref no longer names this
    // one, pressing it would leave a hold that nobody releases.
    if (!control || pointer.held.Get() != control) return;
    // Where on the control the pointer came down or slid on, 0..1 across its rect.
    Vec2 point{0.5f, 0.5f};
    // The centre is used when the control has no RectTransform or its rect has no area, which also
    // avoids a division by zero. A control at x 100 and 200 wide, touched at x 150, gives 0.25.
    if (auto* rect = control->GetComponent<RectTransform>()) {
        Canvas* canvas = UiTree::RootCanvasOf(control->Owner());
        Vec2 at = canvas ? canvas->WindowToCanvas(pointer.position) : pointer.position;
        Rect world = rect->GetWorldRect();
        if (world.w > 0 && world.h > 0)
            point = {std::clamp((at.x - world.x) / world.w, 0.0f, 1.0f), std::clamp((at.y - world.y) / world.h, 0.0f, 1.0f)};
    }
    control->Hold(pointer.id, {point, pointer.pressure});
}

void EventSystem::PointerDown(int pointerId, float x, float y, float pressure) {
    // A press ends the main window's keyboard focus (a modal layer keeps its own).
    if (!TopModal()) SetFocused(nullptr);
    // The record is created here on a finger's first touch, and for the mouse if it has not moved
    // yet.
    Pointer& pointer = pointers_[pointerId];
    // A down without an up in between: let go where it was, then start afresh.
    if (pointer.down) Release(pointer, false);
    pointer.id = pointerId;
    Vec2 position{x, y};
    auto chain = ChainAt(position);
    pointer.position = position;
    // Hover is brought up to date before the pointer is marked down, so these enter and exit calls
    // still report isDown as false.
    UpdateHover(pointer, chain);

    pointer.down = true;
    pointer.pressPosition = position;
    pointer.pressure = pressure;
    pointer.dragging = false;
    pointer.press = {};
    pointer.drag = {};
    pointer.holding = false;
    pointer.held = {};

    Component* press = nullptr;
    HoldControl* hold = nullptr;
    // The first control on the way up takes the pointer: a held control or a press handler.
    for (GameObject* object : chain) {
        // The two kinds of control compete object by object: the nearer object wins, and on the
        // same object a hold control goes before a press handler.
        if (auto* control = object->GetComponent<HoldControl>(); control && control->IsActiveAndEnabled() && control->IsInteractable()) {
            hold = control;
            break;
        }
        press = FindHandler({object}, [](const PointerHandler& h) { return h.AcceptsPress(); });
        if (press) break;
    }

    // Pressing the field that is already selected keeps it, so it does not get OnDeselect and
    // OnSelect again; a press elsewhere ends the selection.
    if (selected_.Get() && selected_.Get() != press) SetSelected(nullptr);
    // With a modal up, an empty chain means the press missed it. The pointer is already down but
    // has no press or drag target, so the matching release clicks nothing that closing the layer
    // has uncovered.
    if (chain.empty())
        if (Modal* modal = TopModal()) {
            modal->OutsidePress();
            return;
        }

    if (hold) {
        pointer.holding = true;
        // The group is remembered apart from the held control, because sliding across a gap
        // empties held and the next control of the same group must still be taken up.
        pointer.holdGroup = hold->GetGroup();
        SetHeld(pointer, hold);
        return;
    }
    // The drag target is searched along the whole chain, independently of the press. A button in a
    // scroll view gives the button as press and the view as drag, and MoveTo settles between them
    // once the pointer has travelled far enough.
    pointer.drag = RefTo(FindHandler(chain, [](const PointerHandler& h) { return h.AcceptsDrag(); }));
    pointer.press = RefTo(press);
    PointerEventData data = DataFor(pointer, {});
    if (PointerHandler* handler = HandlerOf(pointer.press)) {
        handler->OnPointerDown(data);
        if (dynamic_cast<TextInputHandler*>(pointer.press.Get())) SetSelected(pointer.press.Get());
    }
}

void EventSystem::MoveTo(Pointer& pointer, Vec2 position, const std::vector<GameObject*>& chain) {
    // The delta is taken before the stored position is overwritten.
    Vec2 delta = position - pointer.position;
    pointer.position = position;
    UpdateHover(pointer, chain);
    if (!pointer.down) return;

    if (pointer.holding) {
        HoldControl* under = FindHoldControl(chain);
        // Sliding off the controls or onto one of another group releases the held one, but the
        // pointer stays in holding mode until it is released and can pick up a control of its own
        // group again.
        SetHeld(pointer, under && under->GetGroup() == pointer.holdGroup ? under : nullptr);
        return;
    }

    PointerHandler* drag = HandlerOf(pointer.drag);
    if (!drag) return;
    if (!pointer.dragging) {
        Vec2 moved = position - pointer.pressPosition;
        // The distance is measured from the press, not from the previous move, so many small moves
        // add up. With a threshold of 10, a point 6 across and 8 down is exactly 10 away and
        // starts the drag.
        bool pastThreshold = std::hypot(moved.x, moved.y) >= dragThreshold;
        if (!pastThreshold && drag->UsesDragThreshold()) return;
        pointer.dragging = true;
        drag->OnBeginDrag(DataFor(pointer, delta));
        // Once another component takes the drag, the press is cancelled and dropped, so lifting
        // the pointer over the button after scrolling does not click it. A component that is both
        // press and drag target keeps its press.
        if (pointer.press.Get() && pointer.press.Get() != pointer.drag.Get()) {
            if (PointerHandler* press = HandlerOf(pointer.press)) press->OnPointerCancel(DataFor(pointer, delta));
            pointer.press = {};
        }
    }
    // Resolved again because OnBeginDrag or OnPointerCancel may have disabled the target. The move
    // that starts a drag therefore gives both OnBeginDrag and OnDrag, with the same delta.
    if (PointerHandler* handler = HandlerOf(pointer.drag)) handler->OnDrag(DataFor(pointer, delta));
}

void EventSystem::PointerMove(int pointerId, float x, float y) {
    auto it = pointers_.find(pointerId);
    if (it == pointers_.end()) {
        if (pointerId != kMousePointerId) return;  // a finger exists only while it touches
        // The mouse hovers without being pressed, so its first move creates its record.
        it = pointers_.emplace(pointerId, Pointer{}).first;
        it->second.id = pointerId;
    }
    Vec2 position{x, y};
    MoveTo(it->second, position, ChainAt(position));
}

// Ends the gesture but leaves the hover list alone. The held control is let go first, then the
// press gets either a cancel or an up and perhaps a click, then the drag ends. The fields are
// cleared last because these steps read them.
void EventSystem::Release(Pointer& pointer, bool cancel) {
    PointerEventData data = DataFor(pointer, {});
    data.isDown = false;
    if (pointer.holding) SetHeld(pointer, nullptr);
    if (PointerHandler* press = HandlerOf(pointer.press)) {
        if (cancel) {
            press->OnPointerCancel(data);
        } else {
            press->OnPointerUp(data);
            bool over = false;
            // A click needs the pointer to be over the pressed component's object still. The hover
            // list holds the whole chain, so being over a child such as a label counts.
            for (const auto& ref : pointer.hovered)
                if (ref.Get() && ref.Get() == &pointer.press.Get()->Owner()) over = true;
            // OnPointerUp may have disabled the component, in which case there is no click.
            if (over && HandlerOf(pointer.press)) HandlerOf(pointer.press)->OnPointerClick(data);
        }
    }
    if (pointer.dragging)
        if (PointerHandler* drag = HandlerOf(pointer.drag)) drag->OnEndDrag(data);
    pointer.down = false;
    pointer.dragging = false;
    pointer.holding = false;
    pointer.holdGroup.clear();
    pointer.press = {};
    pointer.drag = {};
    pointer.held = {};
}

void EventSystem::PointerUp(int pointerId, float x, float y) {
    auto it = pointers_.find(pointerId);
    if (it == pointers_.end() || !it->second.down) return;
    Vec2 position{x, y};
    // The release point is handled as a move first, so hover and drag are current: a pointer
    // lifted away from the button gives no click even if no move was reported before.
    MoveTo(it->second, position, ChainAt(position));
    // Handlers run by the move can end in CancelAll, which empties the map, so the earlier
    // iterator cannot be relied on.
    it = pointers_.find(pointerId);
    if (it == pointers_.end()) return;
    Release(it->second, false);
    // The mouse keeps its record and goes on hovering, while a lifted finger leaves everything it
    // was over and its record is removed.
    if (pointerId != kMousePointerId) {
        ExitAll(it->second);
        pointers_.erase(pointerId);
    }
}

// Works from the given point alone and needs no pointer record, so the wheel has an effect even
// before the mouse has moved.
void EventSystem::Scroll(float x, float y, float dx, float dy) {
    Vec2 position{x, y};
    Component* target = FindHandler(ChainAt(position), [](const PointerHandler& h) { return h.AcceptsScroll(); });
    if (!target) return;
    PointerEventData data;
    data.pointerId = kMousePointerId;
    data.position = position;
    data.pressPosition = position;
    dynamic_cast<PointerHandler*>(target)->OnScroll(data, {dx, dy});
}

void EventSystem::CancelAll() {
    // The ids are copied and each record is looked up anew, because the handlers called in the
    // loop can add or remove pointers.
    std::vector<int> ids;
    for (const auto& [id, pointer] : pointers_) ids.push_back(id);
    for (int id : ids) {
        auto it = pointers_.find(id);
        if (it == pointers_.end()) continue;
        if (it->second.down) Release(it->second, true);
        it = pointers_.find(id);
        if (it != pointers_.end()) ExitAll(it->second);
    }
    pointers_.clear();
}

bool EventSystem::IsPointerDown(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it != pointers_.end() && it->second.down;
}

void EventSystem::SetSelected(Component* component) {
    Component* current = selected_.Get();
    if (current == component) return;
    // The new selection is stored before either callback runs. If OnDeselect selects something
    // else, the check before OnSelect fails and the overtaken component is not told that it was
    // selected.
    selected_ = RefTo(component);
    if (auto* old = dynamic_cast<TextInputHandler*>(current)) old->OnDeselect();
    if (auto* now = dynamic_cast<TextInputHandler*>(component); now && selected_.Get() == component) now->OnSelect();
}

void EventSystem::TextInput(std::string_view utf8) {
    Component* selected = selected_.Get();
    if (!selected || !selected->IsActiveAndEnabled()) return;
    if (auto* handler = dynamic_cast<TextInputHandler*>(selected)) handler->OnTextInput(utf8);
}

// A key goes to the selected component first, then to the modal's own HandleKey, and last to the
// general handling of focus, submit and cancel. Escape pressed in a selected text field therefore
// goes to the field and does not cancel the modal from here.
void EventSystem::EditKeyDown(EditKey key) {
    Modal* modal = TopModal();
    // These four leave the text field when a modal is up, so the user can move among its controls;
    // Left and Right stay with the field.
    bool navigation = key == EditKey::Tab || key == EditKey::BackTab || key == EditKey::Up || key == EditKey::Down;
    Component* selected = selected_.Get();
    if (selected && selected->IsActiveAndEnabled() && !(modal && navigation)) {
        if (auto* handler = dynamic_cast<TextInputHandler*>(selected)) handler->OnEditKey(key);
        return;
    }
    if (!modal) {
        if (key == EditKey::Escape) RunEscapeAction();
        return;
    }
    if (modal->HandleKey(key)) return;
    switch (key) {
        case EditKey::Tab: case EditKey::BackTab: case EditKey::Up: case EditKey::Down: case EditKey::Left: case EditKey::Right:
            MoveFocus(key);
            break;
        case EditKey::Enter:
            // Enter without a focused control submits the modal as a whole, while Space then does
            // nothing.
            if (Selectable* focused = Focused())
                focused->OnSubmit();
            else
                modal->Submit();
            break;
        case EditKey::Space:
            if (Selectable* focused = Focused()) focused->OnSubmit();
            break;
        case EditKey::Escape:
            modal->Cancel();
            break;
        default:
            break;
    }
}

// The action runs after the walk has ended, so whatever it changes in the scene cannot disturb the
// traversal. Returns whether one was found.
bool EventSystem::RunEscapeAction() {
    EscapeAction* last = nullptr;
    context_.GetScene().Walk([&](GameObject& object) {
        if (!object.ActiveInHierarchy()) return;
        for (EscapeAction* action : object.GetComponents<EscapeAction>())
            if (action->Applies()) last = action;
    });
    if (!last) return false;
    last->Run();
    return true;
}

bool EventSystem::WantsKeys() const { return WantsTextInput() || TopModal() != nullptr; }

// A disabled modal stays on the stack but is skipped, so the layer below it is in charge until it
// is enabled again.
Modal* EventSystem::TopModal() const {
    for (auto it = modals_.rbegin(); it != modals_.rend(); ++it)
        if (auto* modal = dynamic_cast<Modal*>(it->Get()); modal && modal->IsActiveAndEnabled()) return modal;
    return nullptr;
}

void EventSystem::PushModal(Modal& modal) {
    // Taking out the modal's own entry first means that pushing it twice moves it to the top and
    // does not list it twice; entries whose component is gone are swept out in the same pass.
    std::erase_if(modals_, [&](const Ref<Component>& ref) { return !ref.Get() || ref.Get() == &modal; });
    modals_.push_back(RefTo(&modal));
    // The focused control may lie outside the new layer, so the layer starts without a focus.
    SetFocused(nullptr);
}

void EventSystem::RemoveModal(Modal& modal) {
    size_t before = modals_.size();
    std::erase_if(modals_, [&](const Ref<Component>& ref) { return !ref.Get() || ref.Get() == &modal; });
    if (modals_.size() != before) SetFocused(nullptr);
}

// A control that was disabled after it got the focus counts as no focus here. focused_ still
// refers to it, so SetFocused can take the focus mark off it later.
Selectable* EventSystem::Focused() const {
    auto* control = dynamic_cast<Selectable*>(focused_.Get());
    return control && control->IsActiveAndEnabled() && control->IsInteractable() ? control : nullptr;
}

void EventSystem::SetFocused(Selectable* control) {
    auto* old = dynamic_cast<Selectable*>(focused_.Get());
    if (old == control) return;
    if (old) old->SetFocus(false);
    focused_ = RefTo(control);
    if (control) {
        control->SetFocus(true);
        ScrollRect::BringIntoView(control->Owner());
    }
}

// Depth first: an object's own controls, then its children in sibling order. An inactive object is
// left out with everything below it.
std::vector<Selectable*> EventSystem::FocusOrder(const GameObject& root) {
    std::vector<Selectable*> order;
    std::function<void(const GameObject&)> visit = [&](const GameObject& object) {
        if (!object.ActiveInHierarchy()) return;
        for (const auto& component : object.Components())
            if (auto* control = dynamic_cast<Selectable*>(component.get()); control && control->IsActiveAndEnabled() && control->IsInteractable())
                order.push_back(control);
        for (const auto& child : object.Children()) visit(*child);
    };
    visit(root);
    return order;
}

void EventSystem::MoveFocus(EditKey key) {
    Modal* modal = TopModal();
    if (!modal) return;
    MoveFocusIn(FocusOrder(modal->Owner()), key);
}

// Controls clipped away completely are left out, unless the nearest active scroll view above them
// is itself visible: those stay, because SetFocused scrolls them into view.
std::vector<Selectable*> EventSystem::WindowFocusOrder() const {
    std::vector<Selectable*> order;
    auto seen = [](const GameObject& object) {
        UiNode node;
        return UiTree::NodeOf(object, node) && !(node.clipped && node.clip.Intersect(node.worldRect).Empty());
    };
    for (Canvas* canvas : context_.RootCanvases()) {
        for (Selectable* control : FocusOrder(canvas->Owner())) {
            bool reachable = seen(control->Owner());
            for (const GameObject* up = control->Owner().Parent(); !reachable && up; up = up->Parent())
                if (auto* view = up->GetComponent<ScrollRect>(); view && view->IsActiveAndEnabled()) {
                    reachable = seen(*up);
                    break;
                }
            if (reachable) order.push_back(control);
        }
    }
    return order;
}

// Returns whether the key was used. Tab counts as used even when there is nothing to focus, while
// arrows, Enter and Space need a focused control. With a modal or text input in play the keys
// belong to EditKeyDown.
bool EventSystem::NavigationKey(EditKey key) {
    if (TopModal() || WantsTextInput()) return false;
    Selectable* focused = Focused();
    switch (key) {
        case EditKey::Tab: case EditKey::BackTab:
            MoveFocusIn(WindowFocusOrder(), key);
            return true;
        case EditKey::Up: case EditKey::Down: case EditKey::Left: case EditKey::Right:
            if (!focused) return false;
            // The focused control gets the arrow first: a dropdown takes Up and Down to change its
            // option, but declines Left and Right, which then move the focus.
            if (!focused->OnArrow(key)) MoveFocusIn(WindowFocusOrder(), key);
            return true;
        case EditKey::Enter: case EditKey::Space:
            if (!focused) return false;
            focused->OnSubmit();
            return true;
        default:
            return false;
    }
}

void EventSystem::MoveFocusIn(const std::vector<Selectable*>& order, EditKey key) {
    if (order.empty()) return;
    Selectable* current = Focused();
    auto at = std::find(order.begin(), order.end(), current);
    // Without a usable starting point, backward keys (BackTab, Up, Left) begin at the last control
    // and the others at the first.
    if (!current || at == order.end()) {
        SetFocused(key == EditKey::BackTab || key == EditKey::Up || key == EditKey::Left ? order.back() : order.front());
        return;
    }
    size_t index = static_cast<size_t>(at - order.begin());
    if (key == EditKey::Tab) {
        SetFocused(order[(index + 1) % order.size()]);
        return;
    }
    if (key == EditKey::BackTab) {
        // The size is added before 1 is subtracted because the index is unsigned: with four
        // controls, index 0 gives 7 % 4 = 3 and wraps to the last.
        SetFocused(order[(index + order.size() - 1) % order.size()]);
        return;
    }
    // Arrows: the nearest control that way, by the centres of their rects; rows
    // (or columns) first, then the distance across, so a grid moves cell by cell.
    UiNode from;
    if (!UiTree::NodeOf(current->Owner(), from)) return;
    Vec2 c = from.worldRect.Center();
    bool vertical = key == EditKey::Up || key == EditKey::Down;
    float sign = key == EditKey::Down || key == EditKey::Right ? 1.0f : -1.0f;
    Selectable* best = nullptr;
    float bestAlong = 0, bestAcross = 0;
    for (Selectable* candidate : order) {
        UiNode node;
        if (candidate == current || !UiTree::NodeOf(candidate->Owner(), node)) continue;
        Vec2 p = node.worldRect.Center();
        // The sign makes distances in the key's direction positive: for Up from y 200, a control
        // at y 150 gives (150 - 200) * -1 = 50.
        float along = (vertical ? p.y - c.y : p.x - c.x) * sign;
        float across = std::abs(vertical ? p.x - c.x : p.y - c.y);
        // Less than one unit ahead counts as the same row or column, or as behind.
        if (along < 1) continue;
        // Rows within one unit of each other count as one. Going Down from (100, 100), a control
        // at (300, 140) is 40 along and 200 across; one at (120, 140.5) is 40.5 along but 20
        // across, so it wins.
        if (!best || along < bestAlong - 1 || (std::abs(along - bestAlong) <= 1 && across < bestAcross)) {
            best = candidate;
            bestAlong = along;
            bestAcross = across;
        }
    }
    // With no control that way the focus stays where it is; unlike Tab, arrows do not wrap round.
    if (best) SetFocused(best);
}

}  // namespace clavis
