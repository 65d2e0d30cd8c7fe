/*
 * Paints a rect either as a sprite or as a rounded fill with a vertical gradient, and converts the
 * corner choice to and from JSON. The setters ignore an unchanged value and ask for a redraw only
 * while the image is enabled. Draw reads the fields afresh on each call, so nothing derived from
 * them has to be kept in step.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "engine/core/TypeRegistry.h"
#include "engine/ui/Painter.h"

namespace clavis {

void Image::Register(TypeRegistry& registry) {
    registry.Register<Image>("Image")
        .Inherit<Graphic>(registry)
        .Field("sprite", &Image::sprite_)
        .Field("cornerRadius", &Image::cornerRadius_)
        .Field("roundCorners", &Image::roundCorners_)
        .Field("shade", &Image::shade_)
        .Field("fade", &Image::fade_);
}

Rect Image::Bounds(Painter&, const DrawArea& area) const {
    // A fully transparent image reports an empty area, as it would leave no mark.
    if (area.box.Empty() || DrawColor().a <= 0) return {};
    return area.box;
}

void Image::Draw(Painter& painter, const DrawArea& area) const {
    Color color = DrawColor();
    // A sprite that draws replaces the fill, so shade, fade and corners have no effect on it. If
    // DrawSprite returns false, the plain fill below is painted instead.
    if (!sprite_.empty() && painter.DrawSprite(sprite_, area.box, color)) return;
    // Shade 0.1 gives k = 0.9, so a red of 0.5 ends at 0.45 on the bottom edge; shade -1 doubles
    // the channels, which are then clamped to 1.
    float k = 1 - std::clamp(shade_, -1.0f, 1.0f);
    float fade = std::clamp(fade_, 0.0f, 1.0f);
    Color bottom{std::clamp(color.r * k, 0.0f, 1.0f), std::clamp(color.g * k, 0.0f, 1.0f), std::clamp(color.b * k, 0.0f, 1.0f),
                 color.a * (1 - fade)};
    // Canvas units become whole pixels here: radius 6 at 1.5 pixels per unit is 9.
    int radius = static_cast<int>(std::lround(cornerRadius_ * area.pixelsPerUnit));
    painter.FillRect(area.box, radius, roundCorners_, color, bottom);
}

void Image::SetSprite(std::string assetPath) {
    if (assetPath == sprite_) return;
    sprite_ = std::move(assetPath);
    if (IsActiveAndEnabled()) MarkDirty();
}

void Image::SetCornerRadius(float radius) {
    if (radius == cornerRadius_) return;
    cornerRadius_ = radius;
    if (IsActiveAndEnabled()) MarkDirty();
}

void Image::SetShade(float shade) {
    if (shade == shade_) return;
    shade_ = shade;
    if (IsActiveAndEnabled()) MarkDirty();
}

namespace {
constexpr struct {
    CornerSet value;
    const char* name;
} kCornerNames[] = {{CornerSet::All, "all"}, {CornerSet::Top, "top"}, {CornerSet::Bottom, "bottom"}, {CornerSet::Left, "left"}, {CornerSet::Right, "right"}};
}  // namespace

// An unknown name or a value that is not a string leaves v untouched and returns the error.
Status FieldCodec<CornerSet>::Load(const nlohmann::json& j, CornerSet& v, LoadContext&) {
    if (j.is_string())
        for (const auto& entry : kCornerNames)
            if (j.get<std::string>() == entry.name) { v = entry.value; return {}; }
    return Status::Error("expected one of \"all\", \"top\", \"bottom\", \"left\", \"right\"");
}

nlohmann::json FieldCodec<CornerSet>::Dump(CornerSet v, const DumpContext&) {
    for (const auto& entry : kCornerNames)
        if (entry.value == v) return entry.name;
    return "all";
}

}  // namespace clavis
