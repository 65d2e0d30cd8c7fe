#include "engine/platform/SoundLibraryMessages.h"

#include <alsa/asoundlib.h>

namespace clavis {

namespace {
void Drop(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

void SilenceSoundLibraryMessages() { snd_lib_error_set_handler(Drop); }

}  // namespace clavis
