#pragma once

namespace clavis::VelocityTone {

// Soft notes darker ("SoftNotesDarker" 1): a note played softly goes through a
// low-pass (AudioSource::SetTone) that follows its velocity and its pitch, as a
// piano's hammer, striking slower, excites fewer of the string's upper partials.
// The samples are rendered at one velocity (the bank's), so the filter is what
// tells a soft note from a loud one besides its level.
//
// The cutoff sits at kSoftestMultiple times the note's fundamental at velocity
// kSoftVelocity and doubles every kVelocitiesPerOctave velocities above; from
// kOpenFrom on there is no filter, so a note at the velocity the samples were
// rendered at (100) and above sounds as rendered.
inline constexpr float kSoftestMultiple = 2.5f;
inline constexpr int kSoftVelocity = 30;
inline constexpr float kVelocitiesPerOctave = 12.0f;
inline constexpr int kOpenFrom = 100;

// The cutoff as a multiple of the note's fundamental for a velocity; 0: no filter.
float CutoffMultiple(int velocity);

// The fundamental in Hz of a MIDI note (A4 = 69 = 440 Hz); a note below 0 (a key
// without a note number) is taken as middle C.
float NoteHz(int note);

// The cutoff in Hz for a note and a velocity; 0: no filter.
float CutoffHz(int note, int velocity);

// The factor on a note's level that keeps its fundamental where the velocity curve
// put it: the filter's two stages take (1 + 1/m^2) off it at a cutoff m times the
// fundamental. 1 where there is no filter.
float LevelMakeup(int velocity);

}  // namespace clavis::VelocityTone
