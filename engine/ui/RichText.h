#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/FieldCodec.h"
#include "engine/ui/RichTextMarkup.h"
#include "engine/ui/Text.h"

namespace clavis {

// A text label whose text is markup (RichTextMarkup.h): it shows the visible text
// and knows where each link's text is, so that a click can be matched to a link.
// It reads the fields of Text, and:
//   linkColor       the colour of each link's text and of its underline
//   underlineLinks  draw the underline
// Links are numbered in the order they appear, from 0. In dumps, "links" lists
// each link's id, visible text and the rects (window pixels) its text covers.
class RichText : public Text {
public:
    static void Register(TypeRegistry& registry);

    // The markup read, kept until the text changes.
    const RichTextMarkup& Parsed() const;
    const std::vector<RichTextLink>& Links() const { return Parsed().links; }
    const std::string& VisibleText() const { return Parsed().text; }

    // The rects (window pixels, one per line the link is wrapped over) that link
    // `index` covers on the screen now; none for an unknown index, an empty link,
    // or a label that is not on a canvas.
    std::vector<Rect> LinkRects(size_t index) const;
    // The link whose text lies under a window point, or -1 for none.
    int FindLinkAt(Vec2 windowPoint) const;

    Rect Bounds(Painter& painter, const DrawArea& area) const override;
    void Draw(Painter& painter, const DrawArea& area) const override;

protected:
    std::string_view LaidOutText() const override { return VisibleText(); }

private:
    Color linkColor_{0.35f, 0.62f, 1.0f, 1.0f};
    bool underlineLinks_ = true;

    // The text cut into runs at line ends and link edges, each laid out on its own
    // and drawn at its place in the whole block, in its own colour.
    struct Run {
        TextLayout layout;
        Vec2 offset;  // block pixels
        bool link = false;
    };
    const std::vector<Run>& Runs(FontLibrary& fonts, const TextLayout& block) const;
    mutable std::vector<Run> runs_;
    mutable std::string runsMarkup_;  // the links may move while the visible text stays
    mutable std::string runsText_;
    mutable TextStyle runsStyle_;

    mutable std::string parsedFrom_;
    mutable RichTextMarkup parsed_;
    mutable bool parsedOnce_ = false;
};

// One link as dumps show it.
struct RichTextLinkArea {
    std::string id;
    std::string text;
    std::vector<Rect> rects;
};

template <>
struct FieldCodec<RichTextLinkArea> {
    static Status Load(const nlohmann::json&, RichTextLinkArea&, LoadContext&) { return Status::Error("is set at run time, not in data"); }
    static nlohmann::json Dump(const RichTextLinkArea& v, const DumpContext&);
};

}  // namespace clavis
