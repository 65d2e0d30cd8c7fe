/*
 * An index into a list of strings is kept in range and its text shown in a caption, and the open
 * list is built from new scene objects each time it opens. A click switches between Open and
 * Close; a click on a built row runs Choose, which closes the list and passes the index to
 * SetValue, where it is clamped and a change is announced. list_ ties the dropdown to the built
 * objects and decides whether it counts as open, so Open sets it and Close clears it.
 */
#include "engine/ui/Dropdown.h"

#include <algorithm>

#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Modal.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTree.h"
#include "engine/ui/layout/LayoutElement.h"

namespace clavis {

void Dropdown::Register(TypeRegistry& registry) {
    registry.Register<Dropdown>("Dropdown")
        .Inherit<Selectable>(registry)
        .Field("options", &Dropdown::options_)
        .Field("value", &Dropdown::value_)
        .Field("captionText", &Dropdown::captionText_)
        .Field("onValueChanged", &Dropdown::onValueChanged_)
        .Field("itemHeight", &Dropdown::itemHeight_)
        .Field("fontSize", &Dropdown::fontSize_)
        .Field("listColor", &Dropdown::listColor_)
        .Field("itemColor", &Dropdown::itemColor_)
        .Field("selectedColor", &Dropdown::selectedColor_)
        .Field("textColor", &Dropdown::textColor_);
}

// With three options 7 becomes 2 and -1 becomes 0. The empty case returns early because the upper
// bound would be -1, and std::clamp needs bounds in order.
int Dropdown::Clamp(int value) const {
    if (options_.empty()) return 0;
    return std::clamp(value, 0, static_cast<int>(options_.size()) - 1);
}

void Dropdown::RefreshCaption() {
    if (Text* caption = captionText_.Get())
        caption->SetText(value_ >= 0 && value_ < static_cast<int>(options_.size()) ? options_[static_cast<size_t>(value_)] : "");
}

void Dropdown::Awake() {
    value_ = Clamp(value_);
    RefreshCaption();
}

// Up and Down count as used even at the first or last option, so NavigationKey does not move the
// focus off the dropdown with them.
bool Dropdown::OnArrow(EditKey key) {
    if (key != EditKey::Up && key != EditKey::Down) return false;
    if (!options_.empty()) SetValue(std::clamp(value_ + (key == EditKey::Down ? 1 : -1), 0, static_cast<int>(options_.size()) - 1));
    return true;
}

void Dropdown::SetValue(int value) {
    value = Clamp(value);
    if (value == value_) return;
    value_ = value;
    RefreshCaption();
    onValueChanged_.Invoke();
}

void Dropdown::SetValueWithoutNotify(int value) {
    value_ = Clamp(value);
    RefreshCaption();
}

void Dropdown::Choose(int index) {
    // Closing comes first, so a handler of the change finds the dropdown closed and may call
    // SetOptions without the list opening again.
    Close();
    SetValue(index);
}

void Dropdown::SetOptions(std::vector<std::string> options) {
    options_ = std::move(options);
    value_ = Clamp(value_);
    RefreshCaption();
    if (IsOpen()) {
        Close();
        Open();
    }
}

void Dropdown::AddOptions(const std::vector<std::string>& options) {
    std::vector<std::string> all = options_;
    all.insert(all.end(), options.begin(), options.end());
    SetOptions(std::move(all));
}

void Dropdown::OnPointerClick(const PointerEventData&) {
    if (!interactable_) return;
    if (IsOpen())
        Close();
    else
        Open();
}

void Dropdown::OnDisable() {
    // The open list is a child of the root canvas, not of this object, so it has to be closed here
    // and does not vanish along with the dropdown.
    Selectable::OnDisable();
    Close();
}

namespace {

// The size is added to the span between the anchors: anchors {0, 0} and {1, 1} with size {0, -12}
// give the parent's full width and 12 less than its height.
RectTransform& Place(GameObject& object, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 position, Vec2 size) {
    auto& rect = object.AddComponent<RectTransform>();
    rect.SetAnchors(anchorMin, anchorMax);
    rect.SetPivot(pivot);
    rect.SetAnchoredPosition(position);
    rect.SetSizeDelta(size);
    return rect;
}

}  // namespace

void Dropdown::Open() {
    if (IsOpen() || !IsActiveAndEnabled()) return;
    Canvas* canvas = UiTree::RootCanvasOf(Owner());
    UiNode node;
    if (!canvas || !UiTree::NodeOf(Owner(), node)) return;
    Scene& scene = GetScene();
    GameObject& root = canvas->Owner();
    Vec2 canvasSize = canvas->Size();

    const float padding = 6;
    Rect anchor = node.worldRect;
    float contentHeight = itemHeight_ * static_cast<float>(options_.size());
    float height = padding * 2 + contentHeight;
    // A list taller than the screen scrolls inside a window as tall as the screen allows.
    const float screenMargin = 8;
    // With rows of 40 on a canvas 720 high, 17 options need 692 and fit within 704, while 18 need
    // 732, so the list becomes 704 high and scrolls.
    bool scrolls = height > canvasSize.y - 2 * screenMargin;
    if (scrolls) height = std::max(padding * 2 + itemHeight_, canvasSize.y - 2 * screenMargin);
    float y = anchor.Bottom() + 4;
    // The list flips above when it does not fit below but does fit above. On a canvas 720 high, a
    // dropdown at y 600 and 40 high with a list of 212 would end at 856, so the list goes to 384.
    // Where neither side has room, the clamp that follows pushes it up over the dropdown.
    if (y + height > canvasSize.y && anchor.y - 4 - height >= 0) y = anchor.y - 4 - height;
    y = std::clamp(y, 0.0f, std::max(0.0f, canvasSize.y - height));
    float width = std::max(anchor.w, 120.0f);

    GameObject& list = scene.CreateObject("DropdownList", &root);
    Place(list, {0, 0}, {0, 0}, {0, 0}, {anchor.x, y}, {width, height});
    list.AddComponent<LayoutElement>().ignoreLayout = true;  // a layout group on the root leaves it where it opened
    auto& background = list.AddComponent<Image>();
    background.SetColor(listColor_);
    background.SetCornerRadius(10);
    // The open list is a modal layer: a press outside it closes it and reaches
    // nothing behind; Escape closes it; arrows and Enter choose among the options.
    auto& modal = list.AddComponent<Modal>();
    // The listener holds a Ref instead of a plain this, so a call that comes after the dropdown is
    // gone finds null and does nothing.
    auto close = [weak = Ref<Component>(shared_from_this())] {
        if (auto* self = dynamic_cast<Dropdown*>(weak.Get())) self->Close();
    };
    modal.SetOutsidePressListener(close);
    modal.SetCancelListener(close);

    GameObject* itemParent = &list;
    if (scrolls) {
        GameObject& viewport = scene.CreateObject("Viewport", &list);
        auto& viewRect = Place(viewport, {0, 0}, {1, 1}, {0, 0}, {0, padding}, {0, -2 * padding});
        viewport.AddComponent<RectMask>();
        GameObject& content = scene.CreateObject("Content", &viewport);
        auto& contentRect = Place(content, {0, 0}, {1, 0}, {0, 0}, {0, 0}, {0, contentHeight});
        // The chosen option in view, as near the middle as the ends allow.
        float viewHeight = height - 2 * padding;
        // Example with rows of 40, 20 options and a view of 692: option 10 gives 420 - 346 = 74,
        // and the content moves up by 74. Option 19 gives 434, which is clamped to 108, the
        // furthest the content of 800 can move.
        float offset = itemHeight_ * (static_cast<float>(value_) + 0.5f) - viewHeight / 2;
        contentRect.SetAnchoredPosition({0, -std::clamp(offset, 0.0f, std::max(0.0f, contentHeight - viewHeight))});
        list.AddComponent<ScrollRect>().SetContent(&contentRect, &viewRect, false, true);
        itemParent = &content;
    }
    for (size_t i = 0; i < options_.size(); ++i) {
        GameObject& item = scene.CreateObject("Item" + std::to_string(i), itemParent);
        // When scrolling, the viewport already leaves the padding at the top, so the rows start at
        // 0 inside the content.
        float top = (scrolls ? 0 : padding) + itemHeight_ * static_cast<float>(i);
        Place(item, {0, 0}, {1, 0}, {0, 0}, {padding, top}, {-2 * padding, itemHeight_});
        auto& face = item.AddComponent<Image>();
        face.SetColor(static_cast<int>(i) == value_ ? selectedColor_ : itemColor_);
        face.SetCornerRadius(6);
        auto& button = item.AddComponent<Button>();
        button.SetTargetGraphic(&face);
        button.AddListener([weak = Ref<Component>(shared_from_this()), index = static_cast<int>(i)] {
            if (auto* self = dynamic_cast<Dropdown*>(weak.Get())) self->Choose(index);
        });
        GameObject& label = scene.CreateObject("Label", &item);
        Place(label, {0, 0}, {1, 1}, {0, 0}, {14, 0}, {-28, 0});
        auto& text = label.AddComponent<Text>();
        text.SetText(options_[i]);
        text.SetFontSize(fontSize_);
        text.SetAlignment(TextAlignment::MiddleLeft);
        text.SetColor(textColor_);
    }
    // Components on objects made by code start once the objects go live.
    scene.Activate(list);
    list_ = list.Handle();
    canvas->MarkDirty();
}

void Dropdown::Close() {
    GameObject* list = list_.Get();
    // Cleared before the object is touched, so IsOpen is false during the deactivation and a
    // nested Close stops at the null check. It also lets SetOptions open a new list in the same
    // frame, while the old object still waits to be destroyed.
    list_ = {};
    if (!list) return;
    // Hidden at once; the object goes at the end of the frame.
    list->SetActive(false);
    Owner().GetScene().Destroy(*list);
}

}  // namespace clavis
