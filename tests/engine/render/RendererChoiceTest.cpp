// How the window's renderer is chosen (the choice itself needs a display; the
// window tests run it under Xvfb).
#include <gtest/gtest.h>

#include "engine/render/UiRenderer.h"

namespace clavis {
namespace {

// The near misses matter most: capitals still match, while a bare "LLVM" inside a card's name, a
// virtual card or an empty name does not count as software.
TEST(RendererChoice, SoftwareRasterisersAreKnownByTheirOpenGlName) {
    struct Case { const char* renderer; bool software; };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        {"LLVMPIPE", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},  // LLVM, but a card
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(UiRenderer::IsSoftwareRasteriser(c.renderer), c.software) << c.renderer;
}

TEST(RendererChoice, TheCommandLineNamesThreeChoices) {
    EXPECT_EQ(UiRenderer::ParseWindowBackend("auto"), UiRenderer::WindowBackend::Auto);
    EXPECT_EQ(UiRenderer::ParseWindowBackend("software"), UiRenderer::WindowBackend::Software);
    EXPECT_EQ(UiRenderer::ParseWindowBackend("accelerated"), UiRenderer::WindowBackend::Accelerated);
    // An unknown or empty word gives no value instead of falling back to Auto, so a caller can
    // tell a mistyped choice from a real one.
    EXPECT_FALSE(UiRenderer::ParseWindowBackend("opengl").has_value());
    EXPECT_FALSE(UiRenderer::ParseWindowBackend("").has_value());
}

// The first line is the renderer's name and the second holds two times, accelerated before
// software: "350 2900" gives 350 and 2900. A carriage return before the line break is not part of
// the name.
TEST(RendererChoice, TheProbesAnswerIsReadLineByLine) {
    struct Case { const char* text; const char* renderer; double accelerated, software; };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)\n", "llvmpipe (LLVM 15.0.6, 256 bits)", 0, 0},
        {"Mesa Intel(R) Xe Graphics (TGL GT2)\n350 2900\n", "Mesa Intel(R) Xe Graphics (TGL GT2)", 350, 2900},
        {"SVGA3D; build: RELEASE\r\n4100 2600\n", "SVGA3D; build: RELEASE", 4100, 2600},
        {"virgl\nnonsense\n", "virgl", 0, 0},
        {"virgl\n-5 100\n", "virgl", 0, 0},
        {"", "", 0, 0},
    };
    for (const Case& c : cases) {
        // The name survives unusable times. For "-5 100" both times become 0, so the valid 100 is
        // dropped along with the negative one, and an answer with no second line reads the same
        // way.
        OpenGlProbe::Outcome outcome = OpenGlProbe::ParseAnswer(c.text);
        EXPECT_EQ(outcome.renderer, c.renderer) << c.text;
        // Comparing doubles exactly works here because small whole numbers have exact double
        // values.
        EXPECT_EQ(outcome.acceleratedMicros, c.accelerated) << c.text;
        EXPECT_EQ(outcome.softwareMicros, c.software) << c.text;
    }
}

}  // namespace
}  // namespace clavis
