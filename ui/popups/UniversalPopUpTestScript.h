#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/DateTime.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "ui/popups/UniversalDialogueInputPopUp.h"

namespace clavis {

class Dropdown;
class InputField;
class Text;
class TypeRegistry;

// The pop-up toolkit's demonstration panel: each public operation is bound to a
// control of the panel and shows one kind of pop-up through UniversalPopUps with
// the values typed into the panel; the panel then shows the answer.
//   txtDialoguePressed            which dialogue button was pressed last
//   inpFldTitleForInputDialogueBox, inpFldMessageForInputDialogueBox
//                                 title and message of the dialogue
//   drpDwnMessageBoxMode          0 normal, 1 warning, 2 error; another value keeps
//                                 the type of the previous dialogue
//   inpFldMessageForLoadingWithMessageAndEllipsis  the loading overlay's message
//   inpFldLoadingTime             how long the overlay stays: seconds, written as a
//                                 decimal number in the user's locale ("2,5" in German)
//   txtSelectedDate               the date picked last
//   txtLoadingStatus              why a loading time was refused (empty otherwise)
// A loading time that is not a number shows no overlay: txtLoadingStatus says why.
class UniversalPopUpTestScript : public Component {
public:
    using MESSAGE_TYPE = UniversalDialogueInputPopUp::MESSAGE_TYPE;

    static void Register(TypeRegistry& registry);

    void TestOkMessageBox();
    void TestOkCancelMessageBox();
    void TestLoadingWholeScreen();
    void TestLoadingWithMessageAndEllipsis();
    void TestCalendarPicker();
    void TestBirthdayPicker();

    MESSAGE_TYPE ViewMode() const { return m_viewMode; }

private:
    void SetMessageBoxViewMode();
    void OnPressOk();
    void OnPressCancel();
    Routine RunLoadingForGivenTime();
    void OnDateSelected(const DateTime& p_dateTime);
    // The entered loading time, or nothing after saying in the panel why not.
    bool CheckLoadingTime();

    Ref<Text> txtDialoguePressed;
    Ref<InputField> inpFldTitleForInputDialogueBox;
    Ref<InputField> inpFldMessageForInputDialogueBox;
    Ref<Dropdown> drpDwnMessageBoxMode;
    MESSAGE_TYPE m_viewMode = MESSAGE_TYPE::NORMAL;
    Ref<InputField> inpFldMessageForLoadingWithMessageAndEllipsis;
    Ref<InputField> inpFldLoadingTime;
    Ref<Text> txtSelectedDate;
    Ref<Text> txtLoadingStatus;
};

}  // namespace clavis
