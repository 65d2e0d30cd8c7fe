#pragma once
#include <string>

namespace clavis::audio {

// One instrument of the bank file: which SoundFont preset plays it and how its
// samples are rendered.
struct InstrumentDef {
    std::string name;       // clip names are "<name>/<note>"
    std::string label;      // text shown when the instrument is chosen
    std::string soundFont;  // a font key of SoundFontLocator ("fluid", "timgm6mb")
    int bank = 0;
    int program = 0;
    int velocity = 100;
    double holdSeconds = 1.0;  // note-on to note-off; for a decaying one (not sustain) the longest, see RenderSpec
    double tailSeconds = 1.0;  // rendered after note-off, before trimming silence
    float gain = 1.0f;         // FluidSynth output gain, evens out loudness between instruments
    float cutoffCents = 0.0f;  // added to the preset's low-pass cutoff; below 0 darkens the sound
    bool sustain = false;      // its notes hold while the key is down: rendered with a sustain loop
};

}  // namespace clavis::audio
