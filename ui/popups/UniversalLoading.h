#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace clavis {

class GameObject;
class Text;
class TypeRegistry;

// The loading overlay: covers the interface while something is in progress, in
// whole-screen mode (the template's whole-screen group) or in message mode (a
// message whose trailing dots count one, two, three, none, each for 0.5 s).
// Shown through UniversalPopUps; one live instance (Instance).
//
// | state        | parentDisplay | groups                          | dot animation             |
// |--------------|---------------|---------------------------------|---------------------------|
// | hidden       | inactive      | as last shown                   | stopped                   |
// | whole-screen | active        | whole-screen on, message off    | stopped, or still running |
// |              |               |                                 | on the hidden label       |
// | message      | active        | message on, whole-screen off    | running                   |
//
// Template fields: parentDisplay, txtMessage, wholeScreenLoadingParent,
// popUpMessageLoadingParent. At most one dot animation runs at a time.
class UniversalLoading : public Component {
public:
    static void Register(TypeRegistry& registry);

    // The registered live instance, or empty (Ref reads empty once it is destroyed).
    static Ref<UniversalLoading> Instance;

    void ShowLoading();
    void ShowLoading(const std::string& p_message);
    void HideLoading();

    bool IsAnimating() const { return m_playAnimation; }

    void OnEnable() override;
    void OnDisable() override;

private:
    void InitUI();
    void ShowPopUp();
    Routine AnimateEllipsis();

    Ref<GameObject> parentDisplay;
    Ref<Text> txtMessage;
    Ref<GameObject> wholeScreenLoadingParent;
    Ref<GameObject> popUpMessageLoadingParent;
    std::string m_originalMessage;
    bool m_playAnimation = false;
    int m_dotCount = 0;
    std::string m_label;  // the label's text as the dots build it
};

}  // namespace clavis
