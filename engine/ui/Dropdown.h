#pragma once
#include <string>
#include <vector>

#include "engine/core/EventBinding.h"
#include "engine/core/Ref.h"
#include "engine/ui/Selectable.h"

namespace clavis {

class GameObject;
class Text;

// A choice of one option from a list.
//   options         the option texts
//   value           the chosen option's index
//   captionText     shows the chosen option's text
//   onValueChanged  runs after every change of value; the bound operation reads
//                   the value from the dropdown
//   itemHeight, fontSize, listColor, itemColor, selectedColor, textColor
//                   the look of the open list
//
// The value rule, for code and for the user alike: a new value is clamped to
// [0, options - 1] (0 when there are no options), and the handler runs only
// when the clamped value differs from the current one. So setting a value past
// the last option shows the last option and notifies if that is a change, and
// choosing the option that is already chosen does nothing.
//
// | event                                  | effect                                              |
// |----------------------------------------|-----------------------------------------------------|
// | click on the closed dropdown           | the list opens on top of its canvas, below the      |
// |                                        | dropdown (above when there is no room below)        |
// | click on an option                     | Choose(index), the list closes                      |
// | click anywhere outside the open list   | the list closes, the value stays; nothing behind it |
// |                                        | is reached (the open list is a modal layer)         |
// | Escape while open                      | the list closes                                     |
// | arrows, Tab, then Enter while open     | focus moves among the options; Enter chooses        |
// | click on the dropdown while open       | the list closes                                     |
// | more options than the screen holds     | the list scrolls (drag, wheel), the chosen option   |
// |                                        | in view                                             |
// | SetValue(v) from code                  | the value rule                                      |
// | SetValueWithoutNotify(v)               | clamped, caption updated, no handler                |
// | loaded from a scene                    | clamped quietly when it wakes                       |
class Dropdown : public Selectable {
public:
    static void Register(TypeRegistry& registry);

    int GetValue() const { return value_; }
    const std::vector<std::string>& GetOptions() const { return options_; }
    void SetValue(int value);
    void SetValueWithoutNotify(int value);
    // As the user chooses in the open list: the value rule, then the list closes.
    void Choose(int index);
    // Replaces the options; the value is clamped quietly.
    void SetOptions(std::vector<std::string> options);
    // Appends options after the ones it has, in one step; the value keeps its index
    // (clamped quietly, for a dropdown that had none) and the caption shows the
    // option at that index.
    void AddOptions(const std::vector<std::string>& options);

    bool IsOpen() const { return static_cast<bool>(list_); }
    // Up and Down pick the option before or after the current one, as a choice would.
    bool OnArrow(EditKey key) override;
    void Open();
    void Close();

    void OnPointerClick(const PointerEventData&) override;
    void OnSubmit() override { OnPointerClick({}); }
    void Awake() override;
    void OnDisable() override;

private:
    int Clamp(int value) const;
    void RefreshCaption();

    std::vector<std::string> options_;
    int value_ = 0;
    Ref<Text> captionText_;
    EventBinding onValueChanged_;
    float itemHeight_ = 40;
    float fontSize_ = 20;
    Color listColor_{0.16f, 0.17f, 0.2f, 1};
    Color itemColor_{0.16f, 0.17f, 0.2f, 1};
    Color selectedColor_{0.27f, 0.29f, 0.34f, 1};
    Color textColor_{0.93f, 0.93f, 0.95f, 1};

    Ref<GameObject> list_;
};

}  // namespace clavis
