#pragma once
#include <string>

#include "engine/core/EventBinding.h"
#include "engine/core/FieldCodec.h"
#include "engine/core/Ref.h"
#include "engine/ui/Selectable.h"

namespace clavis {

class GameObject;
class Text;

// What an input field accepts.
enum class ContentType { Standard, Integer, Decimal };

// A one-line text entry.
//   text            UTF-8
//   textComponent   the Text that shows it (and the caret while focused)
//   placeholder     shown while the text is empty
//   characterLimit  most characters (code points) kept; 0: no limit
//   contentType     standard; integer (digits and a leading "-"); decimal (also
//                   one "." or ",")
//   onValueChanged  runs after every change of the text
//   onEndEdit       runs when editing ends (Enter, Escape, a press elsewhere)
//
// | event                                  | effect                                              |
// |----------------------------------------|-----------------------------------------------------|
// | press on it                            | focused; caret at the end; text input starts        |
// | typed text                             | inserted at the caret (filtered, limited)           |
// | Backspace / Delete                     | removes the character before / after the caret      |
// | Left / Right / Home / End              | moves the caret by characters / to either end       |
// | Enter or Escape                        | focus ends, onEndEdit                               |
// | press anywhere else                    | focus ends, onEndEdit                               |
// | SetText from code                      | replaces the text; notifies when it changes          |
class InputField : public Selectable, public TextInputHandler {
public:
    static void Register(TypeRegistry& registry);

    const std::string& GetText() const { return text_; }
    void SetText(std::string text);
    void SetTextWithoutNotify(std::string text);
    bool IsFocused() const { return focused_; }
    // Byte offset of the caret in the text (always at a character boundary).
    size_t CaretPosition() const { return caret_; }

    void OnPointerClick(const PointerEventData&) override {}
    void OnSelect() override;
    void OnDeselect() override;
    void OnTextInput(std::string_view utf8) override;
    void OnEditKey(EditKey key) override;

    void Awake() override;
    void Update() override;
    void OnDisable() override;

private:
    // Whether `character` may go in after `pending`, the text accepted so far from
    // the same input (not yet in text_).
    bool Accepts(std::string_view character, std::string_view pending) const;
    void Changed();
    void UpdateVisuals();

    std::string text_;
    Ref<Text> textComponent_;
    Ref<GameObject> placeholder_;
    int characterLimit_ = 0;
    ContentType contentType_ = ContentType::Standard;
    EventBinding onValueChanged_;
    EventBinding onEndEdit_;

    bool focused_ = false;
    size_t caret_ = 0;
    float blinkTime_ = 0;
    double lastUpdateTime_ = -1;  // scene time of the last focused Update
};

template <>
struct FieldCodec<ContentType> {
    static Status Load(const nlohmann::json& j, ContentType& v, LoadContext&);
    static nlohmann::json Dump(ContentType v, const DumpContext&);
};

}  // namespace clavis
