#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/ui/PointerHandler.h"

namespace clavis {

class Canvas;
class RichText;
class TypeRegistry;

// Makes the links of the rich-text label on its object clickable. A click finds
// the link under the pointer; a link whose identifier begins with "http://" or
// "https://" (exactly so, small letters) is opened in the browser, and any other
// link raises ClickedOnLink with the link's visible text (when it has
// subscribers). A click away from every link does nothing.
//
// The label, its UI root and the camera are found once, when the object is
// created. Every UI root here draws straight onto the screen, so there is never a
// camera to use: the pointer's window position is the screen point.
// The label must be a raycast target for clicks to reach it.
class TMPLinkScript : public Component, public PointerHandler {
public:
    static void Register(TypeRegistry& registry);

    // One event shared by every TMPLinkScript; subscribing and unsubscribing are
    // safe from any thread. Raised on the main thread.
    static Event<const std::string&> ClickedOnLink;

    // True for identifiers opened as web addresses.
    static bool IsWebAddress(const std::string& id);

    void Awake() override;
    bool AcceptsPress() const override { return true; }
    void OnPointerClick(const PointerEventData& data) override;

private:
    Ref<RichText> _tmpTextBox;
    Ref<Canvas> _canvasToCheck;
};

}  // namespace clavis
