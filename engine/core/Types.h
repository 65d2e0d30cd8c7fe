#pragma once
#include <string>

namespace clavis {

// Colour: red, green, blue, alpha, each 0 to 1.
struct Color {
    float r = 0, g = 0, b = 0, a = 0;
    static constexpr Color White() { return {1, 1, 1, 1}; }
    bool operator==(const Color&) const = default;
};

struct Vec2 {
    float x = 0, y = 0;
    bool operator==(const Vec2&) const = default;
    Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    Vec2 operator*(float s) const { return {x * s, y * s}; }
};

// A computer-keyboard key by its name ("A", "Space", "Semicolon", ...). The input
// module maps names to the platform's key codes.
struct KeyCode {
    std::string name;
    bool operator==(const KeyCode&) const = default;
};

}  // namespace clavis
