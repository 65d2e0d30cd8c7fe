#pragma once
#include <string>

#include "engine/core/FieldCodec.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/TextAlignment.h"
#include "engine/ui/TextLayout.h"

namespace clavis {

class FontLibrary;

// A UTF-8 text label drawn with the UI font (found through fontconfig).
//   text         UTF-8; "\n" breaks lines
//   fontSize     canvas units (the renderer rasterises at the screen's real pixel
//                size, so text stays sharp on high-DPI screens)
//   alignment    upperLeft ... lowerRight
//   bold         the bold face
//   wrap         break lines at the rect's width (otherwise only at "\n")
//   shrinkToFit  a line wider than the rect is drawn smaller until it fits
// Text does not block pointers unless raycastTarget is set. Rich text (tags and
// links) is drawn by a component built on this one; it reads the same fields.
// Its layout (TextLayout) is kept until the text or its style changes.
class Text : public Graphic {
public:
    Text() { raycastTarget_ = false; }
    static void Register(TypeRegistry& registry);

    const std::string& GetText() const { return text_; }
    void SetText(std::string text);
    float GetFontSize() const { return fontSize_; }
    void SetFontSize(float size);
    TextAlignment GetAlignment() const { return alignment_; }
    void SetAlignment(TextAlignment alignment);
    bool IsBold() const { return bold_; }
    bool Wraps() const { return wrap_; }
    bool ShrinksToFit() const { return shrinkToFit_; }

    // A text caret drawn before byte `index` of the text (an input field's); -1: none.
    int GetCaretIndex() const { return caretIndex_; }
    void SetCaretIndex(int index);

    // How the text is set when drawn at `pixelSize` into a box `boxWidth` pixels wide.
    TextStyle StyleFor(int pixelSize, int boxWidth) const;
    // The layout for that style, kept from the last call while nothing changed.
    const TextLayout& Layout(FontLibrary& fonts, int pixelSize, int boxWidth) const;
    // The layout as it is on the screen now, in window pixels (one pixel ratio),
    // and the rect it is placed in; false when the text is not under a canvas or
    // there is no UI context. For hit tests inside the text.
    bool ScreenLayout(TextLayout& layout, Rect& placed) const;

    // The pixel size it is drawn at now (window pixels at one pixel ratio, after
    // shrinking to fit); 0 when it is not under a canvas or there is no UI context.
    int DrawnSize() const;

    // The height (own units) the text takes when set `width` units wide, with the
    // UI font at one pixel a unit; 0 without a UI context or font.
    float HeightForWidth(float width) const;

    Rect Bounds(Painter& painter, const DrawArea& area) const override;
    void Draw(Painter& painter, const DrawArea& area) const override;

protected:
    // The text that is set into lines: the text itself here; a rich text's
    // visible text, without its tags.
    virtual std::string_view LaidOutText() const { return text_; }
    // Text that may overflow its rect sideways (neither wrap nor shrinkToFit)
    // redraws the whole canvas when it changes; other text only its rect.
    void MarkDirty() override;

private:
    void SizeMayHaveChanged();

    std::string text_;
    float fontSize_ = 24;
    TextAlignment alignment_ = TextAlignment::MiddleCenter;
    bool bold_ = false;
    bool wrap_ = false;
    bool shrinkToFit_ = false;
    int caretIndex_ = -1;

    mutable TextLayout layout_;
    mutable std::string layoutText_;
    mutable FontLibrary* layoutFonts_ = nullptr;
};

template <>
struct FieldCodec<TextAlignment> {
    static Status Load(const nlohmann::json& j, TextAlignment& v, LoadContext&);
    static nlohmann::json Dump(TextAlignment v, const DumpContext&);
};

}  // namespace clavis
