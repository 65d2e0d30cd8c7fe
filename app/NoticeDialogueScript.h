#pragma once
#include <cstdint>

#include "engine/core/Component.h"

namespace clavis {

class TypeRegistry;

// Shows the warnings and errors of the scene's Notices (no sound device, no
// SoundFont) as message dialogues, one at a time, oldest first: a warning
// dialogue for a warning, an error dialogue for an error. The text before the
// first ": " is the title, the rest the message; OK dismisses the notice. It waits
// while the dialogue is showing something else. Info notices are left to the
// banner.
class NoticeDialogueScript : public Component {
public:
    static void Register(TypeRegistry& registry);
    void Update() override;

private:
    uint64_t presented_ = 0;  // the notice on the dialogue now, 0: none
};

}  // namespace clavis
