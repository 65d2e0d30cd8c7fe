#pragma once
#include <algorithm>

#include "engine/core/Types.h"

namespace clavis {

// An axis-aligned rectangle in UI units: x to the right, y downwards, origin at
// the top-left. Contains() is half-open so that two rects sharing an edge never
// both contain a point on it.
struct Rect {
    float x = 0, y = 0, w = 0, h = 0;

    float Right() const { return x + w; }
    float Bottom() const { return y + h; }
    Vec2 Position() const { return {x, y}; }
    Vec2 Size() const { return {w, h}; }
    Vec2 Center() const { return {x + w * 0.5f, y + h * 0.5f}; }
    bool Empty() const { return w <= 0 || h <= 0; }
    bool Contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
    bool Overlaps(const Rect& o) const { return x < o.Right() && o.x < Right() && y < o.Bottom() && o.y < Bottom(); }
    Rect Intersect(const Rect& o) const {
        float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        float x1 = std::min(Right(), o.Right()), y1 = std::min(Bottom(), o.Bottom());
        return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    Rect Union(const Rect& o) const {
        if (Empty()) return o;
        if (o.Empty()) return *this;
        float x0 = std::min(x, o.x), y0 = std::min(y, o.y);
        return {x0, y0, std::max(Right(), o.Right()) - x0, std::max(Bottom(), o.Bottom()) - y0};
    }
    Rect Expand(float margin) const { return {x - margin, y - margin, w + 2 * margin, h + 2 * margin}; }
    bool operator==(const Rect&) const = default;
};

// Maps a rect's own coordinates to its root canvas: p_canvas = origin + scale * p.
// Rects only move and scale (no rotation), so this is all a placement needs.
struct UiTransform {
    Vec2 origin{0, 0};
    Vec2 scale{1, 1};

    Vec2 Apply(Vec2 p) const { return {origin.x + scale.x * p.x, origin.y + scale.y * p.y}; }
    Rect Apply(const Rect& r) const { return {origin.x + scale.x * r.x, origin.y + scale.y * r.y, scale.x * r.w, scale.y * r.h}; }
    Vec2 Inverse(Vec2 p) const {
        return {scale.x != 0 ? (p.x - origin.x) / scale.x : 0, scale.y != 0 ? (p.y - origin.y) / scale.y : 0};
    }
};

}  // namespace clavis
