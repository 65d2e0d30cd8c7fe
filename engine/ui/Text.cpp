#include "engine/ui/Text.h"

#include <cmath>

#include "engine/core/TypeRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiTree.h"

namespace clavis {

void Text::Register(TypeRegistry& registry) {
    registry.Register<Text>("Text")
        .Inherit<Graphic>(registry)
        .Field("text", &Text::text_)
        .Field("fontSize", &Text::fontSize_)
        .Field("alignment", &Text::alignment_)
        .Field("bold", &Text::bold_)
        .Field("wrap", &Text::wrap_)
        .Field("shrinkToFit", &Text::shrinkToFit_);
}

void Text::SetText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    if (IsActiveAndEnabled()) MarkDirty();
}

void Text::SetFontSize(float size) {
    if (size == fontSize_) return;
    fontSize_ = size;
    if (IsActiveAndEnabled()) MarkDirty();
}

void Text::SetAlignment(TextAlignment alignment) {
    if (alignment == alignment_) return;
    alignment_ = alignment;
    if (IsActiveAndEnabled()) MarkDirty();
}

void Text::SetCaretIndex(int index) {
    if (index == caretIndex_) return;
    caretIndex_ = index;
    if (IsActiveAndEnabled()) MarkDirty();
}

void Text::MarkDirty() {
    UiNode node;
    if (!UiTree::NodeOf(Owner(), node)) return;
    if (!wrap_ && !shrinkToFit_) {
        node.canvas->MarkDirty();
        return;
    }
    // Kept within its width; lines may stand a little above and below the rect.
    Rect area = node.worldRect;
    float spill = fontSize_ * std::abs(node.transform.scale.y);
    area = {area.x - 2, area.y - spill, area.w + 4, area.h + 2 * spill};
    if (node.clipped) area = area.Intersect(node.clip);
    node.canvas->MarkDirty(area);
}

namespace {
constexpr struct {
    TextAlignment value;
    const char* name;
} kAlignmentNames[] = {
    {TextAlignment::UpperLeft, "upperLeft"},   {TextAlignment::UpperCenter, "upperCenter"},   {TextAlignment::UpperRight, "upperRight"},
    {TextAlignment::MiddleLeft, "middleLeft"}, {TextAlignment::MiddleCenter, "middleCenter"}, {TextAlignment::MiddleRight, "middleRight"},
    {TextAlignment::LowerLeft, "lowerLeft"},   {TextAlignment::LowerCenter, "lowerCenter"},   {TextAlignment::LowerRight, "lowerRight"},
};
}  // namespace

Status FieldCodec<TextAlignment>::Load(const nlohmann::json& j, TextAlignment& v, LoadContext&) {
    if (j.is_string())
        for (const auto& entry : kAlignmentNames)
            if (j.get<std::string>() == entry.name) { v = entry.value; return {}; }
    return Status::Error("expected an alignment such as \"middleCenter\" or \"upperLeft\"");
}

nlohmann::json FieldCodec<TextAlignment>::Dump(TextAlignment v, const DumpContext&) {
    for (const auto& entry : kAlignmentNames)
        if (entry.value == v) return entry.name;
    return "middleCenter";
}

}  // namespace clavis
