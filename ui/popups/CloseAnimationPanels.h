#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace clavis {

class TypeRegistry;

// Closes a panel with an animation: ClosePanels fires the trigger `animSlideTrigger`
// on the Animator of this object and, `closeValue` seconds later, deactivates
// `animPanel` (which may be another object). A second press before the delay is
// over fires the trigger again and schedules a further deactivation; each one runs.
//   animPanel         the panel deactivated at the end
//   animSlideTrigger  the animator's trigger (clip) name
//   closeValue        seconds from the trigger to the deactivation; 0.5 unless set
class CloseAnimationPanels : public Component {
public:
    static void Register(TypeRegistry& registry);

    void ClosePanels();

private:
    // Reached only by the delayed call of that name.
    void DisablePanel();

    Ref<GameObject> animPanel;
    std::string animSlideTrigger;
    float closeValue = 0.5f;
};

}  // namespace clavis
