/*
 * Checks how RichText draws its links, by handing it a painter that records the calls instead of
 * putting anything on a screen. A test loads a label, calls Draw, then compares the recorded runs
 * and rects with the label's own layout and links. The painter's font library serves both the
 * drawing and that layout, so the positions can be compared directly.
 */
#include <gtest/gtest.h>

#include "UiTestScene.h"
#include "engine/ui/FontLibrary.h"
#include "engine/ui/Painter.h"
#include "engine/ui/RichText.h"
#include "engine/ui/TextLayout.h"
#include "tests/support/Environment.h"

namespace clavis::test {
namespace {

// Notes what a drawable draws.
class RecordingPainter : public Painter {
public:
    struct TextRun {
        std::string text;
        Vec2 topLeft;
        Color color;
    };
    FontLibrary& Fonts() override { return fonts; }
    // Keeps just the first of the two colours.
    void FillRect(const Rect& rect, int, CornerSet, const Color& top, const Color&) override { rects.push_back({rect, top}); }
    // Sprites are not recorded, so rects holds nothing but FillRect calls.
    bool DrawSprite(const std::string&, const Rect&, const Color&) override { return false; }
    void DrawText(const Component&, int, const TextLayout& layout, Vec2 topLeft, const Color& color) override {
        // The text is stored as a string of its own, so a run can still be read once Draw has
        // returned and its layout is gone.
        runs.push_back({layout.BrokenText(), topLeft, color});
    }
    FontLibrary fonts;
    std::vector<TextRun> runs;
    std::vector<std::pair<Rect, Color>> rects;
};

TEST(RichTextDraw, LinksAreDrawnInTheLinkColourWhereTheWholeTextPutsThem) {
    UiTestScene t;
    t.Load(CanvasScene(R"({"name": "Label", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [0, 0], "sizeDelta": [200, 200]},
        {"type": "RichText", "text": "Read <link=\"a\">the first link</link> and then <link=\"b\">another</link>.", "fontSize": 20,
         "wrap": true, "alignment": "upperLeft", "color": [1, 1, 1, 1], "linkColor": [0, 0, 1, 1]}]})"));
    RecordingPainter painter;
    if (!painter.fonts.Available()) CLAVIS_SKIP_OR_FAIL("no UI font (fonts-dejavu-core)");
    RichText& label = t.Get<RichText>("/Canvas/Label");
    DrawArea area{{10, 20, 200, 200}, 1};
    label.Draw(painter, area);

    // Size 20 and width 200 repeat the label's fontSize and the area's width; other values would
    // break the lines elsewhere and the positions below would not match.
    const TextLayout& block = label.Layout(painter.fonts, 20, 200);
    // The text has to wrap, or the checks on runs and line ends would prove nothing about several
    // lines.
    ASSERT_GT(block.Lines().size(), 1u);
    // The runs in order are the lines' text, and only the links' runs take the link colour.
    std::string lines, all, links;
    for (const TextLine& line : block.Lines()) lines += label.VisibleText().substr(line.begin, line.end - line.begin);
    for (const auto& run : painter.runs) {
        EXPECT_EQ(run.text.find('\n'), std::string::npos) << "a run stays on its line";
        all += run.text;
        // The body text is white, so its blue is 1 as well; red being 0 is what tells a link's run
        // apart.
        if (run.color.b == 1 && run.color.r == 0) links += run.text;
    }
    EXPECT_EQ(all, lines);
    std::string expectedLinks = "the first linkanother";
    std::string linksNoSpaces = links, expectedNoSpaces = expectedLinks;
    // Spaces go from both sides, so the comparison holds wherever the font makes "the first link"
    // wrap.
    std::erase(linksNoSpaces, ' ');
    std::erase(expectedNoSpaces, ' ');
    EXPECT_EQ(linksNoSpaces, expectedNoSpaces) << "(a space where a link wraps belongs to no line)";
    // Each link's runs start where the whole text has that link, and are underlined there.
    for (size_t i = 0; i < label.Links().size(); ++i) {
        // A link that wraps has a rect on each line it touches, and each one needs its own run and
        // underline. The rects are relative to the text block, hence the area's 10 and 20 added
        // below.
        std::vector<Rect> rects = block.RangeRects(label.Links()[i].begin, label.Links()[i].end);
        for (const Rect& r : rects) {
            bool drawnThere = false, underlined = false;
            for (const auto& run : painter.runs)
                drawnThere = drawnThere || (std::abs(run.topLeft.x - (10 + r.x)) < 0.01f && std::abs(run.topLeft.y - (20 + r.y)) < 0.01f);
            // The underline must match the link's left edge and width, but need only lie below its
            // top, since the exact height depends on the font.
            for (const auto& [rect, color] : painter.rects)
                underlined = underlined || (std::abs(rect.x - (10 + r.x)) < 0.01f && std::abs(rect.w - r.w) < 0.01f && rect.y > 20 + r.y);
            EXPECT_TRUE(drawnThere) << "link " << i;
            EXPECT_TRUE(underlined) << "link " << i;
        }
    }
}

TEST(RichTextDraw, ALinkThatMovesWhileTheVisibleTextStaysIsDrawnAtItsNewPlace) {
    UiTestScene t;
    t.Load(CanvasScene(R"({"name": "Label", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [400, 100]},
        {"type": "RichText", "text": "<link=\"a\">one</link> two", "fontSize": 20, "alignment": "upperLeft", "linkColor": [0, 0, 1, 1]}]})"));
    RecordingPainter painter;
    if (!painter.fonts.Available()) CLAVIS_SKIP_OR_FAIL("no UI font (fonts-dejavu-core)");
    RichText& label = t.Get<RichText>("/Canvas/Label");
    DrawArea area{{0, 0, 400, 100}, 1};
    auto linkRuns = [&] {
        // Draw appends to the runs, so without this the second call would still report "one" from
        // the first.
        painter.runs.clear();
        label.Draw(painter, area);
        std::string links;
        for (const auto& run : painter.runs)
            if (run.color.b == 1 && run.color.r == 0) links += run.text;
        return links;
    };
    EXPECT_EQ(linkRuns(), "one");
    // The visible text is "one two" both times; only the link's range moves, from 0-3 to 4-7.
    // Anything kept from the first draw and looked up by visible text alone would colour the wrong
    // word.
    label.SetText("one <link=\"b\">two</link>");
    EXPECT_EQ(linkRuns(), "two");
}

}  // namespace
}  // namespace clavis::test
