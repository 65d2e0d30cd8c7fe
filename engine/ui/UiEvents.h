#pragma once
#include <string_view>

namespace clavis {

// Editing and navigation keys: what an input field understands, and what moves the
// keyboard focus in a modal layer (Tab, BackTab = Shift+Tab, arrows, Enter, Escape).
enum class EditKey { Backspace, Delete, Left, Right, Home, End, Enter, Escape, Tab, BackTab, Up, Down, Space };

// What the platform layer (the window's event loop, the headless script runner)
// tells the UI. Coordinates are window pixels. Each call is handled at once: the
// controls' bound operations run inside it. Pointer ids: kMousePointerId for the
// mouse, 0, 1, 2... for fingers (engine/input/PointerId.h).
class UiEvents {
public:
    virtual ~UiEvents() = default;
    // `pressure`: how hard a finger presses, 0..1, where the screen measures it;
    // kNoPressure (the mouse, and screens that do not measure it) otherwise.
    static constexpr float kNoPressure = -1.0f;
    virtual void PointerDown(int pointerId, float x, float y, float pressure = kNoPressure) = 0;
    virtual void PointerMove(int pointerId, float x, float y) = 0;
    virtual void PointerUp(int pointerId, float x, float y) = 0;
    // A wheel or two-finger scroll at a point; positive dx scrolls content to the
    // right into view (like a wheel tilted right), positive dy downwards.
    virtual void Scroll(float x, float y, float dx, float dy) = 0;
    virtual void TextInput(std::string_view utf8) = 0;
    virtual void EditKeyDown(EditKey key) = 0;
    // Focus lost: every pointer is let go without a click, everything held is released.
    virtual void CancelAll() = 0;
};

}  // namespace clavis
