#include "engine/ui/Image.h"

#include "engine/core/TypeRegistry.h"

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
