/*
 * Checks how text is broken into lines, measured and hit-tested, mostly against numbers taken from
 * the layout itself, so no glyph width of a particular font is written down. The fixture owns the
 * font library, and its Set helper builds a fresh layout for each case from text, wrap width,
 * alignment and pixel size. One test instead compares the measured block with what SDL_ttf really
 * draws. Positions in the text are byte offsets into UTF-8, not character counts.
 */
#include <SDL_ttf.h>

#include <gtest/gtest.h>

#include "engine/ui/FontLibrary.h"
#include "engine/ui/TextLayout.h"
#include "tests/support/Environment.h"

namespace clavis {
namespace {

class TextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Checked in SetUp because a skip or fatal failure here keeps the test body from running
        // without a font.
        if (!fonts.Available()) CLAVIS_SKIP_OR_FAIL("no UI font (fonts-dejavu-core)");
    }
    TextLayout Set(std::string_view text, int wrap = 0, TextAlignment alignment = TextAlignment::UpperLeft, int size = 20) {
        TextStyle style;
        style.pixelSize = size;
        style.alignment = alignment;
        style.wrapWidth = wrap;
        return TextLayout::Build(fonts, text, style);
    }
    FontLibrary fonts;
};

TEST_F(TextLayoutTest, TheMeasuredBlockIsTheSizeTheRasteriserDraws) {
    for (const char* text : {"Hello", "ab\ncdefg", "x\n\ny", "trail \nx", "Grüße aus Köln", "  lead"}) {
        TextLayout layout = Set(text);
        // A wrap length of 0 makes SDL_ttf break at newlines only, so the surface has just the
        // breaks the layout put into BrokenText. The samples cover blank lines, leading and
        // trailing spaces and two-byte letters.
        SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(fonts.Get(20, false), layout.BrokenText().c_str(), {255, 255, 255, 255}, 0);
        ASSERT_NE(surface, nullptr) << text;
        EXPECT_EQ(layout.Size(), (Vec2{static_cast<float>(surface->w), static_cast<float>(surface->h)})) << text;
        SDL_FreeSurface(surface);
    }
}

TEST_F(TextLayoutTest, WrappingBreaksAtSpacesAndInsideWordsLongerThanALine) {
    TextLayout layout = Set("the quick brown fox jumps over the lazy dog", 120);
    ASSERT_GT(layout.Lines().size(), 2u);
    for (const TextLine& line : layout.Lines()) EXPECT_LE(line.rect.w, 120.0f);
    std::string joined;
    for (const TextLine& line : layout.Lines()) joined += std::string("the quick brown fox jumps over the lazy dog").substr(line.begin, line.end - line.begin) + "|";
    EXPECT_EQ(joined.find(" |"), std::string::npos) << joined;  // the space at a break belongs to no line
    EXPECT_EQ(layout.Lines().front().begin, 0u);

    TextLayout word = Set("Supercalifragilistic", 60);
    EXPECT_GT(word.Lines().size(), 1u);
    for (const TextLine& line : word.Lines()) {
        EXPECT_LE(line.rect.w, 60.0f);
        EXPECT_GT(line.end, line.begin);
    }
    // The last line has to end at byte 20, the length of the word, so breaking inside it drops
    // nothing at the tail.
    EXPECT_EQ(word.Lines().back().end, std::string("Supercalifragilistic").size());

    TextLayout narrow = Set("äöü", 1);  // a line holds at least one whole character
    EXPECT_EQ(narrow.Lines().size(), 3u);
    // Each umlaut takes two bytes, so the three lines begin at bytes 0, 2 and 4.
    EXPECT_EQ(narrow.Lines()[1].begin, 2u);
}

TEST_F(TextLayoutTest, HitTestsFindTheCharacterAndTheCaretUnderAPoint) {
    TextLayout layout = Set("One\nTwo words", 0, TextAlignment::UpperCenter);
    const TextLine& second = layout.Lines()[1];
    // The first line is bytes 0 to 2, the newline is 3, "Two" starts at 4 and the space is 7,
    // which puts "words" at 8.
    Vec2 w = layout.CaretPosition(8);  // before "words"
    EXPECT_EQ(w.y, second.rect.y);
    EXPECT_GT(w.x, second.rect.x);
    EXPECT_EQ(layout.CharacterAt({w.x + 1, w.y + 5}), 8);
    EXPECT_EQ(layout.CaretIndexAt({w.x + 0.5f, w.y + 5}), 8u);
    EXPECT_EQ(layout.CharacterAt({-5, 5}), -1);
    EXPECT_EQ(layout.CharacterAt({layout.Size().x + 5, second.rect.y + 5}), -1);
    // A point beyond the block gives no character, but the caret is clamped to the end of the
    // text: 3 + 1 + 9 = 13 bytes.
    EXPECT_EQ(layout.CaretIndexAt({1000, 1000}), 13u);

    std::vector<Rect> span = layout.RangeRects(2, 7);  // "e\nTwo": the end of one line and the start of the next
    ASSERT_EQ(span.size(), 2u);
    EXPECT_EQ(span[1].x, second.rect.x);
    EXPECT_EQ(span[1].y, second.rect.y);

    Rect placed = layout.PlaceIn({10, 10, 300, 100});
    EXPECT_EQ(placed.y, 10);
    // The offset is cut to whole pixels: a block 101 wide leaves 199, half of which is 99.5, so x
    // becomes 10 + 99 = 109.
    EXPECT_EQ(placed.x, 10 + std::trunc((300 - layout.Size().x) / 2));
}

TEST_F(TextLayoutTest, EmptyTextAndTinySizesSetNothing) {
    EXPECT_TRUE(Set("").Empty());
    EXPECT_EQ(Set("").Size(), (Vec2{0, 0}));
    EXPECT_TRUE(Set("abc", 0, TextAlignment::UpperLeft, 2).Empty());
    EXPECT_EQ(Set("").CaretPosition(0), (Vec2{0, 0}));
}

}  // namespace
}  // namespace clavis
