#pragma once
#include <string>

#include "engine/core/FieldCodec.h"
#include "engine/ui/Graphic.h"

namespace clavis {

// Which corners of an image are rounded.
enum class CornerSet { All, Top, Bottom, Left, Right };

// A filled rect in its colour, optionally:
//   sprite        a PNG under the assets folder ("textures/knob.png"), tinted by the colour
//   cornerRadius  rounded corners (canvas units; 0: square), on the corners `roundCorners`
//   shade         a vertical gradient: the bottom edge is the colour darkened by this
//                 fraction (0: flat, 0.1: a tenth darker; negative lightens), the top
//                 edge is the colour
//   fade          the bottom edge's opacity is lowered by this fraction (1: a shadow
//                 that fades out downwards)
class Image : public Graphic {
public:
    static void Register(TypeRegistry& registry);

    const std::string& GetSprite() const { return sprite_; }
    void SetSprite(std::string assetPath);
    float GetCornerRadius() const { return cornerRadius_; }
    void SetCornerRadius(float radius);
    CornerSet GetRoundCorners() const { return roundCorners_; }
    float GetShade() const { return shade_; }
    void SetShade(float shade);
    float GetFade() const { return fade_; }

    Rect Bounds(Painter& painter, const DrawArea& area) const override;
    void Draw(Painter& painter, const DrawArea& area) const override;

private:
    std::string sprite_;
    float cornerRadius_ = 0;
    CornerSet roundCorners_ = CornerSet::All;
    float shade_ = 0;
    float fade_ = 0;
};

template <>
struct FieldCodec<CornerSet> {
    static Status Load(const nlohmann::json& j, CornerSet& v, LoadContext&);
    static nlohmann::json Dump(CornerSet v, const DumpContext&);
};

}  // namespace clavis
