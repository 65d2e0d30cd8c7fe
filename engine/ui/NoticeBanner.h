#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Notices.h"
#include "engine/core/Ref.h"
#include "engine/core/Types.h"

namespace clavis {

class GameObject;
class Text;
class TypeRegistry;

// Shows the oldest notice of the scene's Notices service on a card that leaves the
// rest of the screen playable; Dismiss (bound to the card's close button) takes it
// away and brings the next one.
//   card     the object shown while there is a notice (hidden otherwise)
//   message  the text that shows the notice
//   more     optional: "+2 more" while others wait behind it
//   leaveSevere  warnings and errors are left to another view (a dialogue): the
//            banner shows and dismisses the Info notices only
//   copy     optional: shown while the notice has something to copy (an address);
//            Copy (bound to it) puts that on the clipboard
//   copyRoom canvas units that the message and `more` give up at their right
//            while `copy` shows
class NoticeBanner : public Component {
public:
    static void Register(TypeRegistry& registry);

    void Dismiss();
    void Copy();

    void Start() override;
    void Update() override;

private:
    void Refresh();
    // The notices this banner shows, oldest first.
    std::vector<const Notices::Notice*> Mine() const;

    Ref<GameObject> card_;
    Ref<Text> message_;
    Ref<Text> more_;
    Ref<GameObject> copy_;
    float copyRoom_ = 0;
    // The message's size and `more`'s place as the scene set them, before any room
    // was given up for `copy`.
    Vec2 messageSize_, morePosition_;
    bool haveRects_ = false;
    uint64_t shownVersion_ = 0;
    bool shownOnce_ = false;
    bool leaveSevere_ = false;
};

}  // namespace clavis
