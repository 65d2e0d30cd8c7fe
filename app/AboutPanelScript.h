#pragma once
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"

namespace clavis {

class ScrollRect;
class TypeRegistry;

// The About panel's in-page links: while the panel is active it listens to
// TMPLinkScript::ClickedOnLink, and a link whose visible text is one of linkTexts
// scrolls the panel's view to the object at the same index of linkTargets (its top
// edge to the top of the view, as far as the view can scroll).
//   scrollView   the panel's scroll view
//   linkTexts    visible texts of the in-page links
//   linkTargets  the object each one scrolls to (parallel to linkTexts)
class AboutPanelScript : public Component {
public:
    static void Register(TypeRegistry& registry);

    void OnEnable() override;
    void OnDisable() override;

    // Scrolls to the target of a link text; false when the text names none.
    bool ScrollToLink(const std::string& visibleText);

private:
    Ref<ScrollRect> scrollView;
    std::vector<std::string> linkTexts;
    std::vector<Ref<GameObject>> linkTargets;
    Event<const std::string&>::SubscriptionId subscription_ = 0;
};

}  // namespace clavis
