/*
 * Shows and hides the loading overlay and animates the dots behind its message. Both ShowLoading
 * forms attach the overlay to the UI root, activate its display and then switch the two groups so
 * that one replaces the other. m_playAnimation ties the calls to the routine: AnimateEllipsis sets
 * it, HideLoading and OnDisable clear it, and the message form starts a routine only while it is
 * clear.
 */
#include "ui/popups/UniversalLoading.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Text.h"
#include "ui/popups/PopUpAttachment.h"

namespace clavis {

Ref<UniversalLoading> UniversalLoading::Instance;

namespace {
// Starting, stopping and counting the routine go by this name, so they have to use the same one.
constexpr const char* kAnimation = "AnimateEllipsis";
constexpr float kDotSeconds = 0.5f;
constexpr int kDotsPerCycle = 4;  // the fourth step shows the bare message
}  // namespace

void UniversalLoading::Register(TypeRegistry& registry) {
    registry.Register<UniversalLoading>("UniversalLoading")
        .Field("parentDisplay", &UniversalLoading::parentDisplay)
        .Field("txtMessage", &UniversalLoading::txtMessage)
        .Field("wholeScreenLoadingParent", &UniversalLoading::wholeScreenLoadingParent)
        .Field("popUpMessageLoadingParent", &UniversalLoading::popUpMessageLoadingParent)
        .ReadOnly<std::string>("m_originalMessage", [](const UniversalLoading& c) { return c.m_originalMessage; })
        .ReadOnly<bool>("m_playAnimation", [](const UniversalLoading& c) { return c.m_playAnimation; })
        .ReadOnly<bool>("isInstance", [](const UniversalLoading& c) { return Instance.Get() == &c; })
        .ReadOnly<int>("runningAnimations", [](const UniversalLoading& c) { return c.GetScene().RunningRoutineCount(c, kAnimation); });
}

void UniversalLoading::OnEnable() {
    // The first enabled instance keeps the place; a later one leaves it alone, and OnDisable
    // clears it only for the registered one.
    if (!Instance) Instance = Ref<UniversalLoading>(std::static_pointer_cast<UniversalLoading>(shared_from_this()));
}

void UniversalLoading::OnDisable() {
    if (Instance.Get() == this) Instance = {};
    // The engine ends a disabled component's routines; the flag follows, so the
    // next message showing starts the dots again.
    m_playAnimation = false;
}

void UniversalLoading::InitUI() { PopUpAttachment::AttachToUiRoot(Owner()); }

void UniversalLoading::ShowPopUp() {
    if (GameObject* display = parentDisplay.Get()) display->SetActive(true);
}

void UniversalLoading::ShowLoading() {
    InitUI();
    ShowPopUp();
    if (GameObject* group = wholeScreenLoadingParent.Get()) group->SetActive(true);
    if (GameObject* group = popUpMessageLoadingParent.Get()) group->SetActive(false);
}

void UniversalLoading::ShowLoading(const std::string& p_message) {
    InitUI();
    ShowPopUp();
    if (GameObject* group = wholeScreenLoadingParent.Get()) group->SetActive(false);
    if (GameObject* group = popUpMessageLoadingParent.Get()) group->SetActive(true);
    m_originalMessage = p_message;
    m_label = p_message;
    if (Text* label = txtMessage.Get()) label->SetText(m_label);
    // A running routine is kept and picks up the new text from the label. If two dots were showing
    // when "Saving" arrives, the next steps give "Saving." and then the bare "Saving".
    if (!m_playAnimation) StartRoutine(kAnimation, AnimateEllipsis());
}

void UniversalLoading::HideLoading() {
    // Were the flag left set after the routine ended, the next message would be shown without
    // moving dots.
    m_playAnimation = false;
    // Ended at once, so a showing within the next 0.5 s starts the only animation.
    StopRoutine(kAnimation);
    if (GameObject* display = parentDisplay.Get()) display->SetActive(false);
}

Routine UniversalLoading::AnimateEllipsis() {
    m_playAnimation = true;
    m_dotCount = 0;
    m_label = m_originalMessage;
    if (Text* label = txtMessage.Get()) label->SetText(m_label);
    while (m_playAnimation) {
        m_label = txtMessage.Get() ? txtMessage.Get()->GetText() : m_label;
        m_label += '.';
        ++m_dotCount;
        // For "Load" the steps are "Load.", "Load..", "Load...", and then the count reaches 4 and
        // the label returns to "Load".
        if (m_dotCount == kDotsPerCycle) {
            m_label = m_originalMessage;
            m_dotCount = 0;
        }
        if (Text* label = txtMessage.Get()) label->SetText(m_label);
        co_await WaitForSeconds{kDotSeconds};
    }
}

}  // namespace clavis
