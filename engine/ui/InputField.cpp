/*
 * Edits one line of UTF-8 text with a caret and shows it through a Text component and a
 * placeholder object. OnSelect starts an edit and OnDeselect ends it; typed text and edit keys are
 * ignored outside that span. Insertions and deletions end in Changed, which refreshes the display
 * and then runs onValueChanged, while caret keys only refresh it. The caret is a byte offset into
 * the text, kept at the start of a character or at the end of the text. Update blinks it and
 * requests the frames this needs.
 */
#include "engine/ui/InputField.h"

#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"

namespace clavis {

namespace {

// The caret is shown this long, then hidden this long: a full blink takes 1.06 seconds.
constexpr float kBlinkSeconds = 0.53f;

// In UTF-8 the bytes after a character's first have the form 10xxxxxx: in "aé" (61 C3 A9) only A9
// does.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Steps back one byte, then over continuation bytes to the character's first: in "aé" from 3 to 1.
size_t PreviousBoundary(const std::string& s, size_t at) {
    if (at == 0) return 0;
    --at;
    while (at > 0 && IsContinuation(s[at])) --at;
    return at;
}

size_t NextBoundary(const std::string& s, size_t at) {
    if (at >= s.size()) return s.size();
    ++at;
    while (at < s.size() && IsContinuation(s[at])) ++at;
    return at;
}

size_t CodePoints(std::string_view s) {
    size_t count = 0;
    for (char c : s)
        if (!IsContinuation(c)) ++count;
    return count;
}

}  // namespace

void InputField::Register(TypeRegistry& registry) {
    registry.Register<InputField>("InputField")
        .Inherit<Selectable>(registry)
        .Field("text", &InputField::text_)
        .Field("textComponent", &InputField::textComponent_)
        .Field("placeholder", &InputField::placeholder_)
        .Field("characterLimit", &InputField::characterLimit_)
        .Field("contentType", &InputField::contentType_)
        .Field("onValueChanged", &InputField::onValueChanged_)
        .Field("onEndEdit", &InputField::onEndEdit_);
}

void InputField::Awake() {
    caret_ = text_.size();
    UpdateVisuals();
}

void InputField::UpdateVisuals() {
    if (Text* text = textComponent_.Get()) {
        text->SetText(text_);
        bool caretShown = focused_ && blinkTime_ < kBlinkSeconds;
        text->SetCaretIndex(caretShown ? static_cast<int>(caret_) : -1);
    }
    // This depends on the text alone, so the placeholder stays up in a focused field until
    // something is typed.
    if (GameObject* placeholder = placeholder_.Get()) placeholder->SetActive(text_.empty());
}

void InputField::SetTextWithoutNotify(std::string text) {
    text_ = std::move(text);
    // A shorter text pulls the caret in, and a caret that lands inside a character moves to its
    // start: 2 in "aé" becomes 1.
    if (caret_ > text_.size()) caret_ = text_.size();
    while (caret_ > 0 && caret_ < text_.size() && IsContinuation(text_[caret_])) --caret_;
    UpdateVisuals();
}

void InputField::SetText(std::string text) {
    // An unchanged text runs no event, so an onValueChanged handler can set the same value again
    // without looping.
    if (text == text_) return;
    SetTextWithoutNotify(std::move(text));
    onValueChanged_.Invoke();
}

void InputField::Changed() {
    // Restarting the blink keeps the caret visible while the user types.
    blinkTime_ = 0;
    UpdateVisuals();
    onValueChanged_.Invoke();
}

void InputField::OnSelect() {
    if (!interactable_) return;
    focused_ = true;
    caret_ = text_.size();
    blinkTime_ = 0;
    UpdateVisuals();
}

void InputField::OnDeselect() {
    // The test and the early reset of the flag give each edit one onEndEdit, even if the handler
    // ends up here again.
    if (!focused_) return;
    focused_ = false;
    UpdateVisuals();
    onEndEdit_.Invoke();
}

void InputField::OnDisable() {
    Selectable::OnDisable();
    if (auto* events = GetScene().Service<EventSystem>(); events && events->Selected() == this) events->SetSelected(nullptr);
    focused_ = false;
}

// Checks one character against the text and against what the same input has had accepted, which is
// not in text_ yet. Pasting "-1.5" into an empty decimal field passes whole; an integer field
// drops the point and takes "-15".
bool InputField::Accepts(std::string_view character, std::string_view pending) const {
    // This drops pasted tabs and line breaks, among others.
    if (character.empty() || static_cast<unsigned char>(character[0]) < 0x20) return false;
    switch (contentType_) {
        case ContentType::Standard:
            return true;
        case ContentType::Integer:
        case ContentType::Decimal: {
            // `pending` goes in at the caret before this character.
            char c = character[0];
            if (character.size() == 1 && c >= '0' && c <= '9') return true;
            // A minus is taken only where it becomes the first character, and only once.
            if (c == '-' && caret_ == 0 && pending.empty() && text_.find('-') == std::string::npos) return true;
            if (contentType_ == ContentType::Decimal && (c == '.' || c == ',') && text_.find_first_of(".,") == std::string::npos &&
                pending.find_first_of(".,") == std::string_view::npos)
                return true;
            return false;
        }
    }
    return false;
}

void InputField::OnTextInput(std::string_view utf8) {
    if (!focused_) return;
    // Counted once, not per character: a paste of a long text costs its length.
    size_t count = CodePoints(text_);
    std::string accepted;
    size_t i = 0;
    while (i < utf8.size()) {
        size_t next = i + 1;
        while (next < utf8.size() && IsContinuation(utf8[next])) ++next;
        std::string_view character = utf8.substr(i, next - i);
        i = next;
        // A limit of 0 or less means none. Refused characters do not use it up: with limit 5, an
        // integer field holding "12" and given "a3456" skips the a, takes 345 and stops.
        if (characterLimit_ > 0 && count >= static_cast<size_t>(characterLimit_)) break;
        if (!Accepts(character, accepted)) continue;
        accepted.append(character);
        ++count;
    }
    if (accepted.empty()) return;
    // Inserted in one piece, so a paste runs onValueChanged once.
    text_.insert(caret_, accepted);
    caret_ += accepted.size();
    Changed();
}

void InputField::OnEditKey(EditKey key) {
    if (!focused_) return;
    switch (key) {
        case EditKey::Backspace:
            if (caret_ > 0) {
                size_t start = PreviousBoundary(text_, caret_);
                text_.erase(start, caret_ - start);
                caret_ = start;
                Changed();
            }
            break;
        case EditKey::Delete:
            if (caret_ < text_.size()) {
                text_.erase(caret_, NextBoundary(text_, caret_) - caret_);
                Changed();
            }
            break;
        case EditKey::Left: caret_ = PreviousBoundary(text_, caret_); blinkTime_ = 0; UpdateVisuals(); break;
        case EditKey::Right: caret_ = NextBoundary(text_, caret_); blinkTime_ = 0; UpdateVisuals(); break;
        case EditKey::Home: caret_ = 0; blinkTime_ = 0; UpdateVisuals(); break;
        case EditKey::End: caret_ = text_.size(); blinkTime_ = 0; UpdateVisuals(); break;
        case EditKey::Enter:
        case EditKey::Escape:
            // Both keys keep the text typed so far. A selected field is deselected through the
            // event system, so that typed text stops going to it; otherwise the edit is ended
            // here.
            if (auto* events = GetScene().Service<EventSystem>(); events && events->Selected() == this)
                events->SetSelected(nullptr);
            else
                OnDeselect();
            break;
        case EditKey::Tab:
        case EditKey::BackTab:
        case EditKey::Up:
        case EditKey::Down:
            break;  // moving the focus is the event system's; a one-line field has no lines to move through
        case EditKey::Space:
            break;  // a typed space reaches the field as text input
    }
}

void InputField::Update() {
    // Scene time, not frame time: the window runs no frames between turns of the blink.
    double now = GetScene().Time().time;
    // The stored time is -1 while unfocused, so the first focused update adds one frame's time and
    // not the whole span since the last edit.
    double last = std::exchange(lastUpdateTime_, focused_ ? now : -1.0);
    if (!focused_) return;
    bool wasShown = blinkTime_ < kBlinkSeconds;
    blinkTime_ += last >= 0 ? static_cast<float>(now - last) : DeltaTime();
    while (blinkTime_ >= 2 * kBlinkSeconds) blinkTime_ -= 2 * kBlinkSeconds;
    // Refreshes only when the caret turns. From 0.5 a step of 0.7 gives 1.2, wrapped to 0.14:
    // shown before and after, so nothing is redrawn, and the next frame is due in 0.39 seconds.
    if (wasShown != (blinkTime_ < kBlinkSeconds)) UpdateVisuals();
    // The caret changes only at the next turn of the blink.
    float untilTurn = blinkTime_ < kBlinkSeconds ? kBlinkSeconds - blinkTime_ : 2 * kBlinkSeconds - blinkTime_;
    RequestFrame(untilTurn);
}

Status FieldCodec<ContentType>::Load(const nlohmann::json& j, ContentType& v, LoadContext&) {
    // Any other value, of whatever JSON type, is an error and leaves v as it was.
    if (j == "standard") v = ContentType::Standard;
    else if (j == "integer") v = ContentType::Integer;
    else if (j == "decimal") v = ContentType::Decimal;
    else return Status::Error("expected \"standard\", \"integer\" or \"decimal\"");
    return {};
}

// Writes the names that Load accepts, so a dumped value loads back the same.
nlohmann::json FieldCodec<ContentType>::Dump(ContentType v, const DumpContext&) {
    switch (v) {
        case ContentType::Integer: return "integer";
        case ContentType::Decimal: return "decimal";
        default: return "standard";
    }
}

}  // namespace clavis
