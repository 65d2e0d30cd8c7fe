/*
 * Draws small UI scenes with the headless renderer and checks the result by reading pixels. Scenes
 * are JSON text put together by the helpers here and loaded into a RenderTestScene, whose default
 * 640 by 360 size makes one canvas unit one pixel, so expected positions can be read straight from
 * the JSON. Reading a pixel first renders whatever has changed, which matters to the tests that
 * count redraws: they call Render themselves and compare the renderer's statistics. The remaining
 * tests cover text, scaling, sprites, screenshots and refused sizes.
 */
#include <SDL_image.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "RenderTestScene.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace clavis::test {
namespace {

// The same grey as the #202020 of the scene's background, since 0x20 is 32.
const Rgb kBackground{32, 32, 32};

// The pixel probes in several tests depend on these places. A child's position counts from its
// parent: Child at 60 inside Red at 10 covers x 70 to 110, and Big at -100 inside Mask at 200
// covers 100 to 400 before it is clipped. Later siblings are drawn over earlier ones, which puts
// Glass over Red.
std::string Shapes() {
    return CanvasWith(
        Placed("Background", 0, 0, 640, 360, R"({"type": "Image", "color": "#202020"})") + "," +
        Placed("Red", 10, 10, 100, 50, R"({"type": "Image", "color": "#ff0000"})",
               Placed("Child", 60, 0, 40, 20, R"({"type": "Image", "color": "#ffffff"})")) + "," +
        Placed("Glass", 60, 30, 100, 50, R"({"type": "Image", "color": [0, 0, 1, 0.5]})") + "," +
        Placed("Round", 200, 10, 100, 100, R"({"type": "Image", "color": "#00ff00", "cornerRadius": 20})") + "," +
        Placed("RoundBottom", 320, 10, 100, 100, R"({"type": "Image", "color": "#00ff00", "cornerRadius": 20, "roundCorners": "bottom"})") + "," +
        Placed("Shaded", 440, 10, 100, 200, R"({"type": "Image", "color": "#ffffff", "shade": 0.5})") + "," +
        Placed("Shadow", 560, 10, 60, 200, R"({"type": "Image", "color": "#000000", "fade": 1})") + "," +
        Placed("Hidden", 10, 200, 100, 100, R"({"type": "Image", "color": "#ff00ff"})") + "," +
        Placed("Mask", 200, 200, 50, 50, R"({"type": "RectMask"})",
               Placed("Big", -100, -100, 300, 300, R"({"type": "Image", "color": "#ffff00"})")));
}

TEST(UiRenderer, DrawsImagesInTheirRectsColoursAndShapes) {
    RenderTestScene t;
    t.Load(Shapes());
    t.At("/Canvas/Hidden").SetActive(false);
    EXPECT_EQ(t.Pixel(5, 5), kBackground);
    EXPECT_EQ(t.Pixel(20, 20), (Rgb{255, 0, 0}));
    EXPECT_EQ(t.Pixel(100, 20), (Rgb{255, 255, 255}));      // a child over its parent
    // Red and its child both end at 110, and that column is already outside: a rect covers its
    // left edge but not its right one.
    EXPECT_EQ(t.Pixel(110, 20), kBackground);               // rects end where they end
    // Half of red's 255 and half of blue's 255 give about 127 and 128. The point lies below the
    // white child, which ends at y 30.
    EXPECT_TRUE(Near(t.Pixel(65, 40), {127, 0, 128}, 2));   // half-transparent blue over red
    // Half of the background's 32 is 16, and blue adds about 128 to that, making 144.
    EXPECT_TRUE(Near(t.Pixel(150, 70), {16, 16, 144}, 2));  // ... and over the background
    // Rounded corners show what lies beneath; straight edges stay full.
    EXPECT_EQ(t.Pixel(201, 11), kBackground);
    EXPECT_EQ(t.Pixel(250, 60), (Rgb{0, 255, 0}));
    EXPECT_EQ(t.Pixel(250, 10), (Rgb{0, 255, 0}));
    EXPECT_EQ(t.Pixel(321, 11), (Rgb{0, 255, 0}));          // only the bottom corners rounded
    // The bottom left corner's arc has its centre at (340, 90) and a radius of 20; this point is
    // about 26 away, so it is outside the shape.
    EXPECT_EQ(t.Pixel(321, 108), kBackground);
    // Shade: the colour at the top, half as bright at the bottom.
    EXPECT_TRUE(Near(t.Pixel(490, 10), {255, 255, 255}, 2));
    // The rect runs from y 10 to 210, so 209 is its last row.
    EXPECT_TRUE(Near(t.Pixel(490, 209), {128, 128, 128}, 3));
    // Halfway down, half of the shade applies: 255 times 0.75 is about 191.
    EXPECT_TRUE(Near(t.Pixel(490, 110), {192, 192, 192}, 3));
    // Fade: opaque at the top, gone at the bottom.
    EXPECT_TRUE(Near(t.Pixel(590, 10), {0, 0, 0}, 2));
    EXPECT_TRUE(Near(t.Pixel(590, 209), kBackground, 2));
    EXPECT_EQ(t.Pixel(50, 250), kBackground);               // inactive: not drawn
    EXPECT_EQ(t.Pixel(220, 220), (Rgb{255, 255, 0}));       // inside its mask
    // Big would cover this point, but the mask starts at x 200.
    EXPECT_EQ(t.Pixel(190, 220), kBackground);              // masked out
}

TEST(UiRenderer, DrawsOnlyWhenSomethingChangedAndThenOnlyThatPart) {
    RenderTestScene t;
    t.Load(Shapes());
    EXPECT_TRUE(t.renderer->Render());
    EXPECT_FALSE(t.renderer->Render());  // idle: nothing drawn
    // A copy of the counts so far, so that the checks below measure only what this test adds.
    auto stats = t.renderer->GetStats();

    // Red and Round lie far apart, so one render has to give two separate rects rather than one
    // around both.
    t.Get<Image>("/Canvas/Red").SetColor({0, 0, 1, 1});
    t.Get<Image>("/Canvas/Round").SetColor({1, 1, 0, 1});
    EXPECT_TRUE(t.renderer->Render());
    EXPECT_EQ(t.renderer->GetStats().partialRedraws, stats.partialRedraws + 1);
    EXPECT_EQ(t.renderer->GetStats().lastRectCount, 2u);
    EXPECT_FALSE(t.renderer->Render());
    // Setting a value is not enough to cause a redraw; the value has to differ.
    t.Get<Image>("/Canvas/Red").SetColor({0, 0, 1, 1});  // the same colour again: no change
    EXPECT_FALSE(t.renderer->Render());

    // A layout change redraws everything.
    t.Get<RectTransform>("/Canvas/Red").SetAnchoredPosition({12, 10});
    EXPECT_TRUE(t.renderer->Render());
    EXPECT_EQ(t.renderer->GetStats().fullRedraws, stats.fullRedraws + 1);
}

TEST(UiRenderer, APartialRedrawLooksExactlyLikeAFullOne) {
    RenderTestScene t;
    t.Load(Shapes());
    t.renderer->Render();
    // Changes under, over and around other shapes, translucent ones included.
    t.Get<Image>("/Canvas/Red").SetColor({0.2f, 0.6f, 0.9f, 1});
    t.Get<Image>("/Canvas/Glass").SetColor({1, 1, 0, 0.3f});
    t.Get<Image>("/Canvas/Round").SetColor({0.5f, 0.1f, 0.1f, 1});
    // Hiding an object has to bring back what lay beneath it, here Red, which changed colour in
    // the same render.
    t.At("/Canvas/Red/Child").SetActive(false);
    t.At("/Canvas/Mask/Big").SetActive(false);
    t.renderer->Render();
    EXPECT_GT(t.renderer->GetStats().partialRedraws, 0u);
    std::vector<uint32_t> partial = t.Pixels();
    // The partial picture was copied before this. The next call to Pixels renders again, and the
    // invalidated screen is drawn afresh for the comparison.
    t.renderer->Invalidate();
    std::vector<uint32_t> full = t.Pixels();
    ASSERT_EQ(partial.size(), full.size());
    size_t differing = 0;
    for (size_t i = 0; i < full.size(); ++i)
        if (partial[i] != full[i]) ++differing;
    // No tolerance here: a translucent shape blended twice, or an edge left over from the old
    // picture, would show up as differing pixels.
    EXPECT_EQ(differing, 0u);
}

std::string Label(const std::string& align, const std::string& extra = "") {
    // The extra text is pasted in right after the alignment's closing quote, so it has to bring
    // its own leading comma. The label's box spans x 100 to 500 and y 100 to 160.
    return CanvasWith(Placed("Background", 0, 0, 640, 360, R"({"type": "Image", "color": "#000000"})") + "," +
                      Placed("Label", 100, 100, 400, 60,
                             R"({"type": "Text", "text": "Grand Piano", "fontSize": 30, "color": "#ffffff", "alignment": ")" + align + "\"" + extra + "}"));
}

// The columns (x) of the label's box in which some pixel is bright.
std::pair<int, int> InkSpan(RenderTestScene& t, int top = 100, int bottom = 160) {
    // Rows are taken to be 640 pixels long, so the scene must have the default width. The lowest
    // byte is blue, which finds white ink on black but would miss red ink.
    auto pixels = t.Pixels();
    // Both stay -1 when nothing bright is found, which callers check before using the span.
    int first = -1, last = -1;
    for (int x = 0; x < 640; ++x)
        for (int y = top; y < bottom; ++y)
            if ((pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)] & 0xff) > 128) {
                if (first < 0) first = x;
                last = x;
                // One bright pixel is enough for a column, so the rest of it is skipped.
                break;
            }
    return {first, last};
}

TEST(UiRenderer, TextIsDrawnInItsColourWhereItsAlignmentPutsIt) {
    RenderTestScene left;
    left.Load(Label("middleLeft"));
    auto [l0, l1] = InkSpan(left);
    ASSERT_GE(l0, 0) << "no text drawn (is a font installed?)";
    // The box starts at 100, which leaves 4 pixels for the space before the first letter.
    EXPECT_LE(l0, 104);
    EXPECT_GT(l1 - l0, 100);  // about 30 px a character
    EXPECT_LT(l1, 340);

    RenderTestScene centre;
    centre.Load(Label("middleCenter"));
    auto [c0, c1] = InkSpan(centre);
    // The middle of the box, from 100 to 500.
    EXPECT_NEAR((c0 + c1) / 2.0, 300, 4);

    RenderTestScene right;
    right.Load(Label("middleRight"));
    auto [r0, r1] = InkSpan(right);
    EXPECT_GE(r1, 494);
    EXPECT_LE(r1, 500);
    EXPECT_EQ(r1 - r0, l1 - l0);  // the same text, moved

    // The colour is the text's, and a change of it redraws.
    left.Get<Text>("/Canvas/Label").SetColor({1, 0, 0, 1});
    // Reading the pixels renders the new colour first. The scan below covers the columns where the
    // white text stood, so leftover white, with its blue of 255, would fail.
    auto pixels = left.Pixels();
    bool red = false;
    for (int y = 100; y < 160; ++y)
        for (int x = l0; x <= l1; ++x) {
            uint32_t p = pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)];
            if (((p >> 16) & 0xff) > 200 && (p & 0xff) < 30) red = true;
            EXPECT_LT(p & 0xff, 30u) << "no white left";
        }
    EXPECT_TRUE(red);
}

TEST(UiRenderer, ShrinkToFitKeepsALongLineInsideItsRect) {
    RenderTestScene t;
    // The raw string needs the json delimiter because the label's text ends in a bracket followed
    // by a quote, which would close a plain raw string early.
    t.Load(CanvasWith(Placed("Background", 0, 0, 640, 360, R"({"type": "Image", "color": "#000000"})") + "," +
                      Placed("Label", 100, 100, 150, 60,
                             R"json({"type": "Text", "text": "Other 10 Active (Female Voices)", "fontSize": 24, "color": "#ffffff", "shrinkToFit": true})json")));
    auto [x0, x1] = InkSpan(t);
    ASSERT_GE(x0, 0);
    EXPECT_GE(x0, 100);
    // The rect is 150 wide from x 100, so the ink has to end before 250.
    EXPECT_LT(x1, 250);
}

TEST(UiRenderer, ScalesToTheWindowAndDrawsTextAtItsRealSize) {
    RenderTestScene small(640, 360), large(1280, 720);
    small.Load(Label("middleLeft"));
    large.Load(Label("middleLeft"));
    // The canvas is scaled by two: rects and text alike, rasterised at the larger size.
    EXPECT_EQ(large.Pixel(5, 5), (Rgb{0, 0, 0}));
    auto [s0, s1] = InkSpan(small);
    // InkSpan assumes rows of 640 pixels, so the search is written out here for 1280, with the
    // label's rows 100 to 160 doubled to 200 to 320.
    auto pixels = large.Pixels();
    int first = -1, last = -1;
    for (int x = 0; x < 1280; ++x)
        for (int y = 200; y < 320; ++y)
            if ((pixels[static_cast<size_t>(y) * 1280 + static_cast<size_t>(x)] & 0xff) > 128) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    EXPECT_NEAR(first, 2 * s0, 4);
    // Glyphs rasterised at twice the size need not be exactly twice as wide, hence the looser
    // tolerance for the width.
    EXPECT_NEAR(last - first, 2 * (s1 - s0), 12);
}

// A page draws at its device pixels: the same screen, each unit drawn as 2 or 3 pixels.
TEST(UiRenderer, AResizedSurfaceDrawsTheSameScreenAtItsPixelRatio) {
    for (float ratio : {2.0f, 3.0f}) {
        SCOPED_TRACE(ratio);
        RenderTestScene t;
        t.Load(Shapes());
        t.renderer->Render();
        ASSERT_TRUE(t.renderer->ResizeSurface({640, 360}, ratio).Ok());
        EXPECT_EQ(t.ui.WindowSize(), (Vec2{640, 360}));
        EXPECT_EQ(t.ui.PixelRatio(), ratio);
        ASSERT_EQ(t.renderer->Width(), int(640 * ratio));
        ASSERT_EQ(t.renderer->Height(), int(360 * ratio));
        // Turns window units into output pixels, rounding down. At ratio 2, 109.5 becomes column
        // 219, the last one of a child that ends at 220, and 110.5 becomes 221, just past it.
        auto at = [&](float x, float y) { return t.Pixel(int(x * ratio), int(y * ratio)); };
        EXPECT_EQ(at(20, 20), (Rgb{255, 0, 0}));
        EXPECT_EQ(at(109.5f, 20), (Rgb{255, 255, 255}));  // the child's last column, at every pixel of it
        EXPECT_EQ(at(110.5f, 20), kBackground);
        EXPECT_EQ(at(250, 60), (Rgb{0, 255, 0}));
        EXPECT_EQ(at(220, 220), (Rgb{255, 255, 0}));  // masks scale too
        EXPECT_EQ(at(190, 220), kBackground);
        // Everything was drawn after the resize; a change then draws its own rect, in pixels.
        ASSERT_EQ(t.renderer->DrawnAreas().size(), 1u);
        EXPECT_EQ(t.renderer->DrawnAreas()[0].w, int(640 * ratio));
        t.Get<Image>("/Canvas/Red").SetColor({0, 0, 1, 1});
        EXPECT_TRUE(t.renderer->Render());
        ASSERT_EQ(t.renderer->DrawnAreas().size(), 1u);
        const SDL_Rect drawn = t.renderer->DrawnAreas()[0];
        EXPECT_LE(drawn.x, int(10 * ratio));
        EXPECT_GE(drawn.x + drawn.w, int(110 * ratio));
        // Red is 100 units wide, so this leaves up to 30 for a margin while still ruling out a
        // redraw of the whole screen.
        EXPECT_LT(drawn.w, int(130 * ratio));
        EXPECT_EQ(at(20, 20), (Rgb{0, 0, 255}));
    }
    RenderTestScene t;
    // A ratio of 100 would ask for a surface of 64000 by 36000 pixels.
    EXPECT_FALSE(t.renderer->ResizeSurface({640, 360}, 100.0f).Ok());
    EXPECT_EQ(t.renderer->Width(), 640);  // the old surface stays
}

TEST(UiRenderer, SpritesComeFromTheAssetsFolderAndAMissingOneIsAPlainRect) {
    std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "clavis_sprites";
    std::filesystem::create_directories(dir / "textures");
    // A picture of two pixels, green on the left and white on the right, each written as
    // 0xAARRGGBB.
    SDL_Surface* png = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 32, SDL_PIXELFORMAT_ARGB8888);
    static_cast<uint32_t*>(png->pixels)[0] = 0xff00ff00;
    static_cast<uint32_t*>(png->pixels)[1] = 0xffffffff;
    ASSERT_EQ(IMG_SavePNG(png, (dir / "textures" / "two.png").string().c_str()), 0);
    SDL_FreeSurface(png);

    RenderTestScene t(640, 360, dir.string());
    t.Load(CanvasWith(Placed("Sprite", 0, 0, 200, 100, R"({"type": "Image", "sprite": "textures/two.png", "color": "#ffffff"})") + "," +
                      Placed("Tinted", 0, 100, 200, 100, R"({"type": "Image", "sprite": "textures/two.png", "color": "#ff0000"})") + "," +
                      Placed("Missing", 300, 0, 100, 100, R"({"type": "Image", "sprite": "textures/none.png", "color": "#0000ff"})") + "," +
                      Placed("Outside", 300, 100, 100, 100, R"({"type": "Image", "sprite": "../secret.png", "color": "#0000ff"})")));
    // The two pixels are stretched to 200 units, so they meet around x 100; the probes stay near
    // the outer ends, away from any blending there.
    EXPECT_EQ(t.Pixel(10, 50), (Rgb{0, 255, 0}));
    EXPECT_EQ(t.Pixel(190, 50), (Rgb{255, 255, 255}));
    // The image's colour multiplies the sprite, so white becomes red.
    EXPECT_EQ(t.Pixel(190, 150), (Rgb{255, 0, 0}));
    EXPECT_EQ(t.Pixel(350, 50), (Rgb{0, 0, 255}));
    // A path leading out of the assets folder is drawn like a missing file, as a plain rect in the
    // image's own colour.
    EXPECT_EQ(t.Pixel(350, 150), (Rgb{0, 0, 255}));
}

TEST(UiRenderer, ScreenshotWritesThePictureAsPng) {
    RenderTestScene t;
    t.Load(Shapes());
    std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "clavis_shapes.png";
    ASSERT_TRUE(t.renderer->Screenshot(file).Ok());
    SDL_Surface* read = IMG_Load(file.string().c_str());
    ASSERT_NE(read, nullptr) << IMG_GetError();
    EXPECT_EQ(read->w, 640);
    EXPECT_EQ(read->h, 360);
    // The loaded picture may use another pixel format, so it is converted before its pixels are
    // read as 32-bit values.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(read, SDL_PIXELFORMAT_ARGB8888, 0);
    // The pitch is in bytes and may include padding, so dividing it by 4 gives the pixels per row.
    // The point (20, 20) lies inside Red.
    uint32_t p = static_cast<uint32_t*>(argb->pixels)[20 * (argb->pitch / 4) + 20];
    EXPECT_EQ(p, 0xffff0000u);
    SDL_FreeSurface(argb);
    SDL_FreeSurface(read);
    EXPECT_FALSE(t.renderer->Screenshot("/nonexistent-dir/x.png").Ok());
}

TEST(UiRenderer, RefusesAnImpossibleSize) {
    TypeRegistry registry;
    Scene scene(registry);
    UiContext ui(scene);
    EXPECT_FALSE(UiRenderer::CreateHeadless(ui, 0, 100, ".").Ok());
    // A size can be too large as well as empty: here the height alone is out of range.
    EXPECT_FALSE(UiRenderer::CreateHeadless(ui, 100, 100000, ".").Ok());
}

}  // namespace
}  // namespace clavis::test
