/*
 * Turns scene paths into UI actions and reports failure as a Status. Tap and ClickLink work out a
 * point and send a press and release through the EventSystem, so hit-testing decides what receives
 * them. SetSlider, ChooseDropdown and SetToggle find the control and call it directly, so an
 * object lying on top does not get in the way. TypeText selects the field and then sends keys and
 * text through the EventSystem.
 */
#include "engine/ui/UiDriver.h"

#include "engine/core/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/UiTree.h"

namespace clavis {

UiDriver::UiDriver(UiContext& context, EventSystem& events) : context_(context), events_(events) {}

Result<GameObject*> UiDriver::Find(std::string_view path) const {
    GameObject* object = context_.GetScene().FindByPath(path);
    if (!object) return Result<GameObject*>::Error("no object at path \"" + std::string(path) + "\"");
    if (!object->ActiveInHierarchy()) return Result<GameObject*>::Error(std::string(path) + " is not active");
    return object;
}

Result<Vec2> UiDriver::CenterOf(std::string_view path) const {
    auto object = Find(path);
    if (!object) return object.AsStatus();
    UiNode node;
    if (!UiTree::NodeOf(**object, node)) return Result<Vec2>::Error(std::string(path) + " is not under a Canvas");
    // The node's rect is in canvas units, while pointer events take window pixels, hence the
    // conversion.
    return node.canvas->CanvasToWindow(node.worldRect.Center());
}

Status UiDriver::Tap(std::string_view path) {
    auto center = CenterOf(path);
    if (!center) return center.AsStatus();
    // The point is worked out once, before the press, so the release lands on the same spot even
    // if the press moves the object.
    events_.PointerDown(kTapPointerId, center->x, center->y);
    events_.PointerUp(kTapPointerId, center->x, center->y);
    return {};
}

Status UiDriver::ClickLink(std::string_view path, int index) {
    auto object = Find(path);
    if (!object) return object.AsStatus();
    RichText* label = (*object)->GetComponent<RichText>();
    if (!label) return Status::Error(std::string(path) + " has no RichText");
    int count = static_cast<int>(label->Links().size());
    // The range is checked while the index is still signed; a negative one cast to size_t below
    // would become huge.
    if (index < 0 || index >= count)
        return Status::Error(std::string(path) + " has " + std::to_string(count) + " links, not a link " + std::to_string(index));
    std::vector<Rect> rects = label->LinkRects(static_cast<size_t>(index));
    if (rects.empty()) return Status::Error(std::string(path) + ": link " + std::to_string(index) + " covers nothing on the screen");
    // A wrapped link can have several rects, and the centre of a box around them all might miss
    // the link, so the first rect is used.
    Vec2 center = rects.front().Center();
    events_.PointerDown(kTapPointerId, center.x, center.y);
    events_.PointerUp(kTapPointerId, center.x, center.y);
    return {};
}

namespace {
template <class T>
Result<T*> ControlOf(GameObject& object, std::string_view path, const char* typeName) {
    T* control = object.GetComponent<T>();
    // A disabled control is reported just like a missing one; one that is present but not
    // interactable gets its own message below.
    if (!control || !control->Enabled()) return Result<T*>::Error(std::string(path) + " has no enabled " + typeName);
    if (!control->IsInteractable()) return Result<T*>::Error(std::string(path) + ": the " + typeName + " is not interactable");
    return control;
}
}  // namespace

Status UiDriver::SetSlider(std::string_view path, float value) {
    auto object = Find(path);
    if (!object) return object.AsStatus();
    auto slider = ControlOf<Slider>(**object, path, "Slider");
    if (!slider) return slider.AsStatus();
    (*slider)->SetValue(value);
    return {};
}

Status UiDriver::ChooseDropdown(std::string_view path, int index) {
    auto object = Find(path);
    if (!object) return object.AsStatus();
    auto dropdown = ControlOf<Dropdown>(**object, path, "Dropdown");
    if (!dropdown) return dropdown.AsStatus();
    int count = static_cast<int>((*dropdown)->GetOptions().size());
    // With 3 options, index 3 is refused with a message giving the range 0 to 2.
    if (index < 0 || index >= count)
        return Status::Error(std::string(path) + ": the dropdown has options 0 to " + std::to_string(count - 1) + ", not " + std::to_string(index));
    (*dropdown)->Choose(index);
    return {};
}

Status UiDriver::SetToggle(std::string_view path, bool on) {
    auto object = Find(path);
    if (!object) return object.AsStatus();
    auto toggle = ControlOf<Toggle>(**object, path, "Toggle");
    if (!toggle) return toggle.AsStatus();
    // Flip rather than SetIsOn, so that the group rule for clicks applies. If Flip declines, the
    // toggle stays on and the call still succeeds.
    if ((*toggle)->IsOn() != on) (*toggle)->Flip();
    return {};
}

Status UiDriver::TypeText(std::string_view path, std::string_view utf8) {
    auto object = Find(path);
    if (!object) return object.AsStatus();
    auto field = ControlOf<InputField>(**object, path, "InputField");
    if (!field) return field.AsStatus();
    // Selection must come first, because the key and text calls name no target. End then puts the
    // caret after the existing text, so the new text is appended.
    events_.SetSelected(*field);
    events_.EditKeyDown(EditKey::End);
    events_.TextInput(utf8);
    events_.EditKeyDown(EditKey::Enter);
    return {};
}

void UiDriver::PointerDown(int pointerId, float x, float y) { events_.PointerDown(pointerId, x, y); }
void UiDriver::PointerMove(int pointerId, float x, float y) { events_.PointerMove(pointerId, x, y); }
void UiDriver::PointerUp(int pointerId, float x, float y) { events_.PointerUp(pointerId, x, y); }

}  // namespace clavis
