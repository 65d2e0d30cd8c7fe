#pragma once
#include "engine/runtime/Runtime.h"

namespace clavis {

// The headless script's commands for sound, MIDI and the UI (record, midi, pointer,
// tap, link, slider, dropdown, toggle, type, focus, screenshot); see HeadlessRunner.
void AddHeadlessCommands(Runtime& runtime);

}  // namespace clavis
