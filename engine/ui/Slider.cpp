/*
 * Keeps a number inside a range and mirrors it in a fill rect, a handle and a caption. Presses,
 * drags and arrow keys all end in SetValue and so in Set, which constrains the value, stops if
 * nothing changed, stores it, refreshes the visuals and notifies last. Awake and SetRange
 * constrain the stored value directly and refresh without notifying. The time and place of the
 * last press decide whether a press is the second of a pair, and a flag set there tells OnDrag to
 * hold still.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTree.h"

namespace clavis {

void Slider::Register(TypeRegistry& registry) {
    registry.Register<Slider>("Slider")
        .Inherit<Selectable>(registry)
        .Field("minValue", &Slider::minValue_)
        .Field("maxValue", &Slider::maxValue_)
        .Field("value", &Slider::value_)
        .Field("wholeNumbers", &Slider::wholeNumbers_)
        .Field("onValueChanged", &Slider::onValueChanged_)
        .Field("fillRect", &Slider::fillRect_)
        .Field("handleRect", &Slider::handleRect_)
        .Field("valueText", &Slider::valueText_)
        .Field("valueFormat", &Slider::valueFormat_)
        .Field("valueDecimals", &Slider::valueDecimals_)
        .Field("resetOnDoubleClick", &Slider::resetOnDoubleClick_)
        .Field("resetValue", &Slider::resetValue_);
}

float Slider::Constrain(float value) const {
    // std::clamp needs lo <= hi, while minValue may be set above maxValue.
    float lo = std::min(minValue_, maxValue_), hi = std::max(minValue_, maxValue_);
    // std::clamp lets NaN through, and a NaN value_ would differ from every value in Set.
    if (std::isnan(value)) value = lo;
    value = std::clamp(value, lo, hi);
    if (wholeNumbers_) value = std::round(value);
    return value;
}

float Slider::NormalizedValue() const {
    if (maxValue_ == minValue_) return 0;
    // A reversed range works too, as both differences are negative: min 10, max 0, value 7 gives
    // -3 / -10 = 0.3.
    return std::clamp((value_ - minValue_) / (maxValue_ - minValue_), 0.0f, 1.0f);
}

void Slider::Set(float value, bool notify) {
    value = Constrain(value);
    // Compared after constraining: at 1 in a range of 0 to 1, setting 5 ends here. This also ends
    // the round trip between two linked sliders.
    if (value == value_) return;
    value_ = value;
    UpdateVisuals();
    if (notify) onValueChanged_.Invoke();
}

bool Slider::OnArrow(EditKey key) {
    bool down = key == EditKey::Left || key == EditKey::Down;
    if (!down && key != EditKey::Right && key != EditKey::Up) return false;
    float step = wholeNumbers_ ? 1.0f : (maxValue_ - minValue_) / 20.0f;
    SetValue(value_ + (down ? -step : step));
    return true;
}

void Slider::SetValue(float value) { Set(value, true); }
void Slider::SetValueWithoutNotify(float value) { Set(value, false); }

void Slider::SetRange(float minValue, float maxValue) {
    minValue_ = minValue;
    maxValue_ = maxValue;
    // Not done through Set, because the visuals must refresh even if the value stays: 5 is halfway
    // in 0 to 10 but a quarter of the way in 0 to 20.
    value_ = Constrain(value_);
    UpdateVisuals();
}

void Slider::Awake() {
    value_ = Constrain(value_);
    UpdateVisuals();
}

void Slider::UpdateVisuals() {
    float t = NormalizedValue();
    // Only the x anchors follow the value; the y anchors stay as they were set up.
    if (RectTransform* fill = fillRect_.Get()) fill->SetAnchors({0, fill->GetAnchorMin().y}, {t, fill->GetAnchorMax().y});
    if (RectTransform* handle = handleRect_.Get()) handle->SetAnchors({t, handle->GetAnchorMin().y}, {t, handle->GetAnchorMax().y});
    if (Text* text = valueText_.Get()) text->SetText(FormatValue());
}

std::string Slider::FormatValue() const {
    auto number = [](float v, int decimals) {
        // Large enough for the longest float: a sign, 39 digits, the point and 6 decimals make 47
        // characters.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(decimals, 0, 6), static_cast<double>(v));
        return std::string(buffer);
    };
    std::string out = valueFormat_;
    // The search resumes after each replacement. With 3 in a range of 0 to 4, "{value}
    // ({percent}%)" becomes "3 (75%)".
    for (auto [token, replacement] : {std::pair<std::string, std::string>{"{value}", number(value_, valueDecimals_)},
                                      std::pair<std::string, std::string>{"{percent}", number(NormalizedValue() * 100, 0)}})
        for (size_t at = out.find(token); at != std::string::npos; at = out.find(token, at + replacement.size()))
            out.replace(at, token.size(), replacement);
    return out;
}

void Slider::SetFromPointer(const PointerEventData& data) {
    UiNode track;
    const GameObject* trackObject = &Owner();
    if (RectTransform* handle = handleRect_.Get(); handle && handle->Owner().Parent()) trackObject = handle->Owner().Parent();
    else if (RectTransform* fill = fillRect_.Get(); fill && fill->Owner().Parent()) trackObject = fill->Owner().Parent();
    // A track without width would make the division below meaningless, so the value stays.
    if (!UiTree::NodeOf(*trackObject, track) || track.worldRect.w <= 0) return;
    Vec2 point = data.PositionOn(*this);
    // With a track at x 100, 200 wide, a pointer at 150 gives 0.25, which is 2.5 in a range of 0
    // to 10.
    float t = std::clamp((point.x - track.worldRect.x) / track.worldRect.w, 0.0f, 1.0f);
    SetValue(minValue_ + t * (maxValue_ - minValue_));
}

void Slider::OnPointerDown(const PointerEventData& data) {
    Selectable::OnPointerDown(data);
    if (!interactable_) return;
    double now = GetScene().Time().time;
    Vec2 moved = data.position - lastPressPosition_;
    // Without havePress_ the very first press would be measured against the default time and
    // position.
    bool second = havePress_ && now - lastPressTime_ <= kDoubleClickSeconds && std::abs(moved.x) <= kDoubleClickPixels &&
                  std::abs(moved.y) <= kDoubleClickPixels;
    havePress_ = !second;  // a third press starts over
    lastPressTime_ = now;
    lastPressPosition_ = data.position;
    if (second && resetOnDoubleClick_) {
        resetting_ = true;  // the drag that follows this press does not move it again
        SetValue(resetValue_);
        return;
    }
    // A reset holds through its whole drag; the next ordinary press clears it here.
    resetting_ = false;
    SetFromPointer(data);
}

void Slider::OnDrag(const PointerEventData& data) {
    if (interactable_ && !resetting_) SetFromPointer(data);
}

}  // namespace clavis
