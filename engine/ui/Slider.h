#pragma once
#include <string>

#include "engine/core/EventBinding.h"
#include "engine/core/Ref.h"
#include "engine/ui/Selectable.h"

namespace clavis {

class RectTransform;
class Text;

// A horizontal slider from minValue (left) to maxValue (right).
//   value           always within [minValue, maxValue] (rounded with wholeNumbers)
//   onValueChanged  runs after every change of value, whoever made it; the bound
//                   operation reads the value from the slider
//   fillRect        stretched from the left to the value
//   handleRect      placed at the value; its parent's rect is the track the
//                   pointer is measured against (the slider's own rect without one)
//   valueText       shows the value: valueFormat with "{value}" replaced by the
//                   value (valueDecimals digits after the point) and "{percent}" by
//                   the position in the range, 0 to 100
//   resetOnDoubleClick / resetValue  a second press within 0.4 s at the same spot
//                   sets resetValue (notifying) instead of following the pointer
//
// | event                                  | effect                                           |
// |----------------------------------------|--------------------------------------------------|
// | pointer down on the slider             | value jumps to the pointer                       |
// | drag (no threshold)                    | value follows the pointer, clamped to the range  |
// | SetValue from code                     | clamped; notifies only when the value changes    |
// | SetValueWithoutNotify                  | clamped; never notifies                          |
// | loaded from a scene                    | clamped quietly when the slider wakes            |
class Slider : public Selectable {
public:
    static void Register(TypeRegistry& registry);

    float GetValue() const { return value_; }
    float GetMinValue() const { return minValue_; }
    float GetMaxValue() const { return maxValue_; }
    bool WholeNumbers() const { return wholeNumbers_; }
    void SetValue(float value);
    void SetValueWithoutNotify(float value);
    void SetRange(float minValue, float maxValue);
    // Left and Down step down, Right and Up step up: by 1 with wholeNumbers, else by
    // a twentieth of the range.
    bool OnArrow(EditKey key) override;
    // (value - min) / (max - min), 0 when the range is empty.
    float NormalizedValue() const;
    // The value as valueText shows it.
    std::string FormatValue() const;

    bool AcceptsDrag() const override { return interactable_; }
    bool UsesDragThreshold() const override { return false; }
    void OnPointerDown(const PointerEventData& data) override;
    void OnDrag(const PointerEventData& data) override;
    void Awake() override;

private:
    float Constrain(float value) const;
    void Set(float value, bool notify);
    void SetFromPointer(const PointerEventData& data);
    void UpdateVisuals();

    float minValue_ = 0;
    float maxValue_ = 1;
    float value_ = 0;
    bool wholeNumbers_ = false;
    EventBinding onValueChanged_;
    Ref<RectTransform> fillRect_;
    Ref<RectTransform> handleRect_;
    Ref<Text> valueText_;
    std::string valueFormat_ = "{value}";
    int valueDecimals_ = 0;
    bool resetOnDoubleClick_ = false;
    float resetValue_ = 0;

    static constexpr double kDoubleClickSeconds = 0.4;
    static constexpr float kDoubleClickPixels = 12;
    bool havePress_ = false;
    double lastPressTime_ = 0;
    Vec2 lastPressPosition_;
    bool resetting_ = false;
};

}  // namespace clavis
