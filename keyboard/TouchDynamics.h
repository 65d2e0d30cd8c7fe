#pragma once
#include "engine/ui/HoldControl.h"

namespace clavis::TouchDynamics {

// Dynamics from the screen ("TouchDynamics" 1): how loud a touched or clicked key
// plays.
//
// Where the finger lands along the key sets the velocity: softest at the back (by
// the fallboard, the top of the key on screen), loudest at the front edge. That is
// how a real key answers: at its front edge a finger has the most leverage and the
// note comes easily loud; towards the back the key grows heavy and plays soft. It
// also keeps the usual place to tap a white key, its front below the black keys,
// at or near the full level the keys always had. Where the screen measures how
// hard the finger presses, the pressure sets it instead.
//
// Velocities run from kSoftest (so the softest touch still sounds) to 127.
inline constexpr int kSoftest = 20;
inline constexpr int kLoudest = 127;

// The MIDI-like velocity (kSoftest..127) of a touch.
int Velocity(const HoldControl::Contact& contact);

// The volume (0..1) of a velocity under the stored velocity curve: 1 light, 2
// normal, 3 heavy touch (as MIDI notes play). Any other curve ("off") is taken as
// normal here, so that turning dynamics on is enough to hear them.
float Level(int curve, int velocity);

// The velocity curves of the Keyboard panel: (velocity / 127) ^ 0.5, 1 or 2 for
// curves 1, 2 and 3; 1 (full level) for any other.
float CurveLevel(int curve, int velocity);

}  // namespace clavis::TouchDynamics
