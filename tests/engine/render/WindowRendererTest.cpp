// The window backend, on whatever video driver the environment gives (the tests
// run with SDL's dummy driver: a software renderer on the window surface).
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/Environment.h"

#include <SDL_image.h>

#include "RenderTestScene.h"
#include "engine/render/RenderWindow.h"
#include "engine/ui/Image.h"

namespace clavis::test {
namespace {

TEST(WindowRenderer, DrawsIntoTheWindowAndFollowsItsSize) {
    auto window = RenderWindow::Open("Clavis test", 640, 360);
    if (!window) CLAVIS_SKIP_OR_FAIL(window.Message());
    TypeRegistry registry;
    RegisterUiTypes(registry);
    Scene scene(registry);
    UiContext ui(scene);
    SceneLoader loader(scene, CLAVIS_SOURCE_DIR "/assets");
    ASSERT_TRUE(loader.LoadSceneText(CanvasWith(Placed("Full", 0, 0, 640, 360, R"({"type": "Image", "color": "#336699"})", "") + "," +
                                                Placed("Corner", 0, 0, 64, 36, R"({"type": "Image", "color": "#ff0000"})")),
                                     "window scene")
                    .Ok());
    auto made = UiRenderer::CreateForWindow(ui, window.Value()->Sdl(), CLAVIS_SOURCE_DIR "/assets");
    ASSERT_TRUE(made.Ok()) << made.Message();
    UiRenderer& renderer = *made.Value();
    EXPECT_EQ(ui.WindowSize(), (Vec2{640, 360}));
    EXPECT_TRUE(renderer.Render());
    EXPECT_FALSE(renderer.Render());

    // Read back through a screenshot: the kept picture, whichever backend drew it.
    std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "clavis_window.png";
    auto pixel = [&](int x, int y) {
        EXPECT_TRUE(renderer.Screenshot(file).Ok());
        SDL_Surface* read = IMG_Load(file.string().c_str());
        if (!read) return 0u;
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(read, SDL_PIXELFORMAT_ARGB8888, 0);
        uint32_t value = static_cast<uint32_t*>(argb->pixels)[y * (argb->pitch / 4) + x];
        SDL_FreeSurface(argb);
        SDL_FreeSurface(read);
        return value & 0xFFFFFFu;
    };
    EXPECT_EQ(pixel(10, 10), 0xff0000u);
    EXPECT_EQ(pixel(300, 200), 0x336699u);

    // A change of colour, then a larger window: the canvas scales to it.
    scene.FindByPath("/Canvas/Corner")->GetComponent<Image>()->SetColor({0, 1, 0, 1});
    EXPECT_TRUE(renderer.Render());
    EXPECT_EQ(pixel(10, 10), 0x00ff00u);
    SDL_SetWindowSize(window.Value()->Sdl(), 1280, 720);
    SDL_PumpEvents();
    EXPECT_TRUE(renderer.Render());
    EXPECT_EQ(ui.WindowSize(), (Vec2{1280, 720}));
    if (renderer.Width() == 1280) {
        EXPECT_EQ(pixel(120, 60), 0x00ff00u);  // the 64x36 corner is now 128x72 pixels
        EXPECT_EQ(pixel(130, 80), 0x336699u);
    }
}

// What the OpenGL probe found decides the window's renderer; the dummy video
// driver has no accelerated one, so a choice of the card falls back and says so.
TEST(WindowRenderer, TheProbeAndTheCommandLineChooseTheRenderer) {
    auto window = RenderWindow::Open("Clavis test", 320, 180);
    if (!window) CLAVIS_SKIP_OR_FAIL(window.Message());
    using Backend = UiRenderer::WindowBackend;
    struct Case { Backend backend; OpenGlProbe::Outcome probed; const char* reason; };
    const Case cases[] = {
        {Backend::Auto, {false, "", "no /dev/dri or /dev/nvidia* device"}, "no graphics card here"},
        {Backend::Auto, {true, "llvmpipe (LLVM 15.0.6, 256 bits)", ""}, "which draws on the CPU"},
        {Backend::Auto, {true, "SVGA3D; build: RELEASE", "", 4100, 2600}, "drew a test frame in 4100 us"},
        {Backend::Software, {true, "Mesa Intel(R) Xe Graphics", "", 300, 2900}, "asked for (--renderer software)"},
        {Backend::Auto, {true, "Mesa Intel(R) Xe Graphics", "", 300, 2900}, "no accelerated renderer"},
    };
    for (const Case& c : cases) {
        TypeRegistry registry;
        RegisterUiTypes(registry);
        Scene scene(registry);
        UiContext ui(scene);
        auto made = UiRenderer::CreateForWindow(ui, window.Value()->Sdl(), CLAVIS_SOURCE_DIR "/assets", c.backend, &c.probed);
        ASSERT_TRUE(made.Ok()) << made.Message();
        EXPECT_TRUE(made.Value()->IsSoftware()) << c.reason;
        EXPECT_NE(made.Value()->ChoiceReason().find(c.reason), std::string::npos) << made.Value()->ChoiceReason();
    }
}

}  // namespace
}  // namespace clavis::test
