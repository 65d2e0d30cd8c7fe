/*
 * Runs a message dialogue that is answered with OK alone, or with OK or Cancel, through stored
 * callbacks. A show attaches and activates the dialogue, replaces both callbacks, fills in the
 * texts, icons and colours, and last switches the Cancel button on or off. Button clicks and the
 * Modal's submit and cancel keys end in the same two click handlers, which run the stored callback
 * and then hide and detach the dialogue. OnEnable puts these listeners in and OnDisable takes them
 * out.
 */
#include "ui/popups/UniversalDialogueInputPopUp.h"

#include "engine/core/GameObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Modal.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "ui/popups/PopUpAttachment.h"

namespace clavis {

// Held by the first dialogue to be enabled while it is empty, and emptied again when that dialogue
// is disabled.
Ref<UniversalDialogueInputPopUp> UniversalDialogueInputPopUp::Instance;

// The read-only entries reduce each callback to a bool that is true while one is stored, so both
// read false after a hide.
void UniversalDialogueInputPopUp::Register(TypeRegistry& registry) {
    registry.Register<UniversalDialogueInputPopUp>("UniversalDialogueInputPopUp")
        .Field("parentDisplay", &UniversalDialogueInputPopUp::parentDisplay)
        .Field("btnOk", &UniversalDialogueInputPopUp::btnOk)
        .Field("btnCancel", &UniversalDialogueInputPopUp::btnCancel)
        .Field("txtMessage", &UniversalDialogueInputPopUp::txtMessage)
        .Field("txtTitle", &UniversalDialogueInputPopUp::txtTitle)
        .Field("errorImage", &UniversalDialogueInputPopUp::errorImage)
        .Field("warningImage", &UniversalDialogueInputPopUp::warningImage)
        .Field("titleBand", &UniversalDialogueInputPopUp::titleBand)
        .Field("titleBandColors", &UniversalDialogueInputPopUp::titleBandColors)
        .ReadOnly<bool>("onOkClicked", [](const UniversalDialogueInputPopUp& c) { return static_cast<bool>(c.onOkClicked); })
        .ReadOnly<bool>("onCancelClicked", [](const UniversalDialogueInputPopUp& c) { return static_cast<bool>(c.onCancelClicked); })
        .ReadOnly<bool>("isInstance", [](const UniversalDialogueInputPopUp& c) { return Instance.Get() == &c; })
        .ReadOnly<bool>("shown", [](const UniversalDialogueInputPopUp& c) { return c.IsShown(); });
}

// The ids returned by AddListener are kept because OnDisable needs them to remove these same
// listeners. A missing button or display is skipped and the others are still connected.
void UniversalDialogueInputPopUp::OnEnable() {
    if (!Instance) Instance = Ref<UniversalDialogueInputPopUp>(std::static_pointer_cast<UniversalDialogueInputPopUp>(shared_from_this()));
    if (Button* ok = btnOk.Get()) okListener_ = ok->AddListener([this] { ClickYes(); });
    if (Button* cancel = btnCancel.Get()) cancelListener_ = cancel->AddListener([this] { ClickCancel(); });
    if (GameObject* display = parentDisplay.Get())
        if (auto* modal = display->GetComponent<Modal>()) {
            modal->SetSubmitListener([this] { ClickYes(); });
            // Whether Escape means Cancel is decided at the key press, because one show may offer
            // Cancel and the next may not. After ShowOkMessage, or with no Cancel button at all,
            // it takes the OK path, so the key still closes the dialogue.
            modal->SetCancelListener([this] {
                GameObject* cancel = btnCancel.Get() ? &btnCancel.Get()->Owner() : nullptr;
                if (cancel && cancel->ActiveSelf())
                    ClickCancel();
                else
                    ClickYes();
            });
        }
}

// The listeners capture a bare this, so the buttons and the Modal must let go of them here.
void UniversalDialogueInputPopUp::OnDisable() {
    // Only the holder gives up Instance; disabling a second dialogue leaves the first one
    // registered.
    if (Instance.Get() == this) Instance = {};
    if (Button* ok = btnOk.Get()) ok->RemoveListener(okListener_);
    if (Button* cancel = btnCancel.Get()) cancel->RemoveListener(cancelListener_);
    okListener_ = cancelListener_ = 0;
    if (GameObject* display = parentDisplay.Get())
        if (auto* modal = display->GetComponent<Modal>()) {
            modal->SetSubmitListener({});
            modal->SetCancelListener({});
        }
}

// Asks for activity in the whole hierarchy, so an inactive ancestor also counts as not shown, as
// does a missing display.
bool UniversalDialogueInputPopUp::IsShown() const {
    GameObject* display = parentDisplay.Get();
    return display && display->ActiveInHierarchy();
}

// Switches the button's whole object, and the Escape listener reads that same switch through
// ActiveSelf.
void UniversalDialogueInputPopUp::SetCancelShown(bool shown) {
    if (Button* cancel = btnCancel.Get()) cancel->Owner().SetActive(shown);
}

void UniversalDialogueInputPopUp::ShowOkCancelPopUp(const std::string& p_message, const std::string& p_title, MESSAGE_TYPE p_messageType,
                                                    std::function<void()> p_yesAction, std::function<void()> p_cancelAction) {
    InitSetUp(std::move(p_yesAction), std::move(p_cancelAction));
    SetMessage(p_message, p_title, p_messageType);
    SetCancelShown(true);
}

void UniversalDialogueInputPopUp::ShowOkCancelPopUp(const std::vector<std::string>& p_messages, const std::string& p_title,
                                                    MESSAGE_TYPE p_messageType, std::function<void()> p_yesAction,
                                                    std::function<void()> p_cancelAction) {
    InitSetUp(std::move(p_yesAction), std::move(p_cancelAction));
    SetMessage(p_messages, p_title, p_messageType);
    SetCancelShown(true);
}

// The cancel callback is stored empty, which also drops one left from an earlier show.
void UniversalDialogueInputPopUp::ShowOkMessage(const std::string& p_message, const std::string& p_title, MESSAGE_TYPE p_messageType,
                                                std::function<void()> p_okAction) {
    InitSetUp(std::move(p_okAction), {});
    SetMessage(p_message, p_title, p_messageType);
    SetCancelShown(false);
}

void UniversalDialogueInputPopUp::ShowOkMessage(const std::vector<std::string>& p_messages, const std::string& p_title,
                                                MESSAGE_TYPE p_messageType, std::function<void()> p_okAction) {
    InitSetUp(std::move(p_okAction), {});
    SetMessage(p_messages, p_title, p_messageType);
    SetCancelShown(false);
}

// Whatever callbacks were stored before are overwritten without being called, so a show on top of
// an open dialogue leaves the earlier question unanswered.
void UniversalDialogueInputPopUp::InitSetUp(std::function<void()> p_yesAction, std::function<void()> p_cancelAction) {
    PopUpAttachment::AttachToUiRoot(Owner());
    ShowPopUp();
    onOkClicked = std::move(p_yesAction);
    onCancelClicked = std::move(p_cancelAction);
}

namespace {

// A label that scrolls in a view of its own (a long title or message) is shown
// from its start.
void ShowFromStart(Text* label) {
    // A null label, or one with no scroll view found through its parents, is left alone.
    if (ScrollRect* view = label ? label->Owner().GetComponentInParent<ScrollRect>() : nullptr) view->ScrollBy({0, 1e9f});
}

}  // namespace

// The texts go in before the scrolling, so that the views move over the new content and not the
// previous one.
void UniversalDialogueInputPopUp::SetMessage(const std::string& p_message, const std::string& p_title, MESSAGE_TYPE p_messageType) {
    if (Text* title = txtTitle.Get()) title->SetText(p_title);
    if (Text* message = txtMessage.Get()) message->SetText(p_message);
    ShowFromStart(txtTitle.Get());
    ShowFromStart(txtMessage.Get());
    SetMessageType(p_messageType);
}

void UniversalDialogueInputPopUp::SetMessage(const std::vector<std::string>& p_messages, const std::string& p_title,
                                             MESSAGE_TYPE p_messageType) {
    if (Text* title = txtTitle.Get()) title->SetText(p_title);
    std::string text;
    // Each entry ends with a line break, the last one too: {"a", "b"} becomes "a\nb\n", and an
    // empty list gives an empty message.
    for (const std::string& line : p_messages) {
        text += line;
        text += '\n';
    }
    if (Text* message = txtMessage.Get()) message->SetText(std::move(text));
    ShowFromStart(txtTitle.Get());
    ShowFromStart(txtMessage.Get());
    SetMessageType(p_messageType);
}

// Picks the title colour and at most one icon. NORMAL switches both icons off, which clears what
// an earlier warning or error left on.
void UniversalDialogueInputPopUp::SetMessageType(MESSAGE_TYPE p_messageType) {
    bool error = false, warning = false;
    Color title;
    switch (p_messageType) {
        case MESSAGE_TYPE::NORMAL: title = {0, 0, 0, 1}; break;
        case MESSAGE_TYPE::WARNING: title = {1, 235.0f / 255.0f, 4.0f / 255.0f, 1}; warning = true; break;
        case MESSAGE_TYPE::ERROR: title = {1, 0, 0, 1}; error = true; break;
        default: return;  // not a type: icons and colour stay as they were
    }
    if (GameObject* icon = errorImage.Get()) icon->SetActive(error);
    if (GameObject* icon = warningImage.Get()) icon->SetActive(warning);
    if (Text* label = txtTitle.Get()) label->SetColor(title);
    // The enumeration's number is the index into titleBandColors, so the list must keep the order
    // NORMAL, WARNING, ERROR. With two colours listed, ERROR (2) fails the size test and the band
    // keeps the colour it had.
    size_t type = static_cast<size_t>(p_messageType);
    if (Image* band = titleBand.Get(); band && type < titleBandColors.size()) band->SetColor(titleBandColors[type]);
}

void UniversalDialogueInputPopUp::ShowPopUp() {
    if (GameObject* display = parentDisplay.Get()) display->SetActive(true);
}

// Emptying both callbacks means that a later click finds nothing to call, and releases whatever
// they captured.
void UniversalDialogueInputPopUp::HidePopUp() {
    PopUpAttachment::Detach(Owner());
    onCancelClicked = {};
    onOkClicked = {};
    if (GameObject* display = parentDisplay.Get()) display->SetActive(false);
}

// The callback runs first, while the dialogue is still displayed; with none stored, OK just
// closes.
void UniversalDialogueInputPopUp::ClickYes() {
    if (onOkClicked) {
        auto callback = onOkClicked;  // the callback may show the dialogue again
        callback();
    }
    HidePopUp();
}

void UniversalDialogueInputPopUp::ClickCancel() {
    if (onCancelClicked) {
        // Called through a copy, because a show made inside the callback reassigns
        // onCancelClicked, and that would destroy the function while it runs.
        auto callback = onCancelClicked;
        callback();
    }
    HidePopUp();
}

}  // namespace clavis
