#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Types.h"

namespace clavis {

class Button;
class GameObject;
class Image;
class Text;
class TypeRegistry;

// The message dialogue: a title and a message with OK alone or OK and Cancel,
// styled by a message type, answering through callbacks. Shown through
// UniversalPopUps; one live instance (Instance).
//
// | state            | parent       | parentDisplay | btnCancel object | callbacks           |
// |------------------|--------------|---------------|------------------|---------------------|
// | shown, OK alone  | a UI root    | active        | inactive         | OK stored           |
// | shown, OK/Cancel | a UI root    | active        | active           | both stored         |
// | hidden           | top level    | inactive      | as last shown    | both empty          |
//
// A show replaces texts, type, layout and both callbacks (the old ones are dropped
// uncalled). OK or Cancel calls its callback while the dialogue is still shown,
// then hides it (detached, callbacks emptied). Keys while shown: Enter is the
// focused button, or OK; Escape is Cancel, or OK when OK is the only answer.
class UniversalDialogueInputPopUp : public Component {
public:
    enum class MESSAGE_TYPE : int32_t { NORMAL = 0, WARNING = 1, ERROR = 2 };

    static void Register(TypeRegistry& registry);

    static Ref<UniversalDialogueInputPopUp> Instance;

    std::function<void()> onOkClicked;
    std::function<void()> onCancelClicked;

    void ShowOkCancelPopUp(const std::string& p_message, const std::string& p_title, MESSAGE_TYPE p_messageType,
                           std::function<void()> p_yesAction, std::function<void()> p_cancelAction);
    void ShowOkCancelPopUp(const std::vector<std::string>& p_messages, const std::string& p_title, MESSAGE_TYPE p_messageType,
                           std::function<void()> p_yesAction, std::function<void()> p_cancelAction);
    void ShowOkMessage(const std::string& p_message, const std::string& p_title, MESSAGE_TYPE p_messageType, std::function<void()> p_okAction);
    void ShowOkMessage(const std::vector<std::string>& p_messages, const std::string& p_title, MESSAGE_TYPE p_messageType,
                       std::function<void()> p_okAction);

    bool IsShown() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    void InitSetUp(std::function<void()> p_yesAction, std::function<void()> p_cancelAction);
    void SetMessage(const std::string& p_message, const std::string& p_title, MESSAGE_TYPE p_messageType);
    void SetMessage(const std::vector<std::string>& p_messages, const std::string& p_title, MESSAGE_TYPE p_messageType);
    void SetMessageType(MESSAGE_TYPE p_messageType);
    void ShowPopUp();
    void HidePopUp();
    void ClickYes();
    void ClickCancel();
    void SetCancelShown(bool shown);

    Ref<GameObject> parentDisplay;
    Ref<Button> btnOk;
    Ref<Button> btnCancel;
    Ref<Text> txtMessage;
    Ref<Text> txtTitle;
    Ref<GameObject> errorImage;
    Ref<GameObject> warningImage;
    // The band behind the title and its colour by message type (NORMAL, WARNING,
    // ERROR), chosen so that each type's title colour reads on it; optional.
    Ref<Image> titleBand;
    std::vector<Color> titleBandColors;

    int okListener_ = 0;
    int cancelListener_ = 0;
};

}  // namespace clavis
