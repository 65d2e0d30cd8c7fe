#pragma once

namespace clavis {

// The ALSA library prints its own errors to the terminal (dozens of lines when there
// is no sound card) before the program can say anything useful. From this call on
// they are dropped: the sound device's own error, which the program reports, says
// what failed. Call once, before sound opens.
void SilenceSoundLibraryMessages();

}  // namespace clavis
