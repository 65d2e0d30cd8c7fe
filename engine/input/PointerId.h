#pragma once

namespace clavis {

// Pointer ids of the UI event system. The mouse is one pointer that stays (it
// hovers between presses); each finger on a touch screen is a pointer of its own
// that exists from touch-down to lift-off, numbered 0, 1, 2... (TouchIdMap).
inline constexpr int kMousePointerId = -1;

}  // namespace clavis
