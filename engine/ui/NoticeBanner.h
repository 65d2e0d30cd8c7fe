#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Notices.h"
#include "engine/core/Ref.h"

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
class NoticeBanner : public Component {
public:
    static void Register(TypeRegistry& registry);

    void Dismiss();

    void Start() override { Refresh(); }
    void Update() override;

private:
    void Refresh();
    // The notices this banner shows, oldest first.
    std::vector<const Notices::Notice*> Mine() const;

    Ref<GameObject> card_;
    Ref<Text> message_;
    Ref<Text> more_;
    uint64_t shownVersion_ = 0;
    bool shownOnce_ = false;
    bool leaveSevere_ = false;
};

}  // namespace clavis
