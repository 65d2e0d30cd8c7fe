/*
 * Turns a clicked link text into a scroll of the panel's view: the subscription hands the text to
 * a lookup whose index picks both the text and its target.
 */
#include "app/AboutPanelScript.h"

#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UiTree.h"
#include "ui/popups/TMPLinkScript.h"

namespace clavis {

void AboutPanelScript::Register(TypeRegistry& registry) {
    registry.Register<AboutPanelScript>("AboutPanelScript")
        .Field("scrollView", &AboutPanelScript::scrollView)
        .Field("linkTexts", &AboutPanelScript::linkTexts)
        .Field("linkTargets", &AboutPanelScript::linkTargets);
}

void AboutPanelScript::OnEnable() {
    // The callback holds a bare this, so it must not outlive the component's active time;
    // OnDisable ends it with the id kept here.
    subscription_ = TMPLinkScript::ClickedOnLink.Subscribe([this](const std::string& text) { ScrollToLink(text); });
}

void AboutPanelScript::OnDisable() {
    TMPLinkScript::ClickedOnLink.Unsubscribe(subscription_);
    subscription_ = 0;
}

bool AboutPanelScript::ScrollToLink(const std::string& visibleText) {
    for (size_t i = 0; i < linkTexts.size(); ++i) {
        // The first equal text decides, even when its target turns out to be missing.
        if (linkTexts[i] != visibleText) continue;
        ScrollRect* view = scrollView.Get();
        // With three texts and two targets, index 2 yields null and ends in the warning.
        GameObject* target = i < linkTargets.size() ? linkTargets[i].Get() : nullptr;
        UiNode viewNode, targetNode;
        if (!view || !target || !UiTree::NodeOf(view->Owner(), viewNode) || !UiTree::NodeOf(*target, targetNode)) {
            Log::Warning(Owner().Path() + ": the link \"" + visibleText + "\" has no scroll view or target to scroll to");
            return false;
        }
        view->ScrollBy({0, viewNode.worldRect.y - targetNode.worldRect.y});
        return true;
    }
    return false;
}

}  // namespace clavis
