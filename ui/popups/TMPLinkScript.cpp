/*
 * Routes a click on a rich-text label to the web browser or to the shared ClickedOnLink event,
 * judged by the link's identifier. Awake must have found the label first, since OnPointerClick
 * works through the stored reference.
 */
#include "ui/popups/TMPLinkScript.h"

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/platform/WebBrowser.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RichText.h"

namespace clavis {

Event<const std::string&> TMPLinkScript::ClickedOnLink;

void TMPLinkScript::Register(TypeRegistry& registry) { registry.Register<TMPLinkScript>("TMPLinkScript"); }

bool TMPLinkScript::IsWebAddress(const std::string& id) { return id.starts_with("http://") || id.starts_with("https://"); }

void TMPLinkScript::Awake() {
    RichText* label = GetComponent<RichText>();
    // Without a label the reference stays empty, and OnPointerClick then ignores clicks.
    _tmpTextBox = label ? Ref<RichText>(std::static_pointer_cast<RichText>(label->shared_from_this())) : Ref<RichText>();
    Canvas* canvas = Owner().GetComponentInParent<Canvas>();
    _canvasToCheck = canvas ? Ref<Canvas>(std::static_pointer_cast<Canvas>(canvas->shared_from_this())) : Ref<Canvas>();
    if (!label) Log::Warning(Owner().Path() + ": TMPLinkScript has no rich-text label beside it");
}

void TMPLinkScript::OnPointerClick(const PointerEventData& data) {
    RichText* label = _tmpTextBox.Get();
    if (!label) return;
    int index = label->FindLinkAt(data.position);
    // A negative index means no link lies under the pointer; it must not reach the cast below.
    if (index < 0) return;
    const RichTextLink& link = label->Links()[static_cast<size_t>(index)];
    if (IsWebAddress(link.id)) {
        if (WebBrowser* browser = GetScene().Service<WebBrowser>())
            (void)browser->Open(link.id);  // a refusal is logged by the browser
        else
            Log::Warning("no web browser to open " + link.id);
        // A web address ends here even when no browser service exists, so subscribers are not told
        // of it.
        return;
    }
    if (ClickedOnLink.HasSubscribers()) ClickedOnLink.Raise(link.text);
}

}  // namespace clavis
