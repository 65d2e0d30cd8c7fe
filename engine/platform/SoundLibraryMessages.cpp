/*
 * Gives ALSA an error handler that discards what it is passed; in a build without ALSA the call
 * does nothing.
 */
#include "engine/platform/SoundLibraryMessages.h"

#if CLAVIS_WITH_ALSA
#include <alsa/asoundlib.h>
#endif

namespace clavis {

#if CLAVIS_WITH_ALSA
namespace {
void Drop(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

void SilenceSoundLibraryMessages() { snd_lib_error_set_handler(Drop); }
#else
void SilenceSoundLibraryMessages() {}
#endif

}  // namespace clavis
