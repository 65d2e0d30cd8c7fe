// How the window's renderer is chosen (the choice itself needs a display; the
// window tests run it under Xvfb).
#include <gtest/gtest.h>

#include "engine/render/UiRenderer.h"

namespace clavis {
namespace {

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
    EXPECT_FALSE(UiRenderer::ParseWindowBackend("opengl").has_value());
    EXPECT_FALSE(UiRenderer::ParseWindowBackend("").has_value());
}

}  // namespace
}  // namespace clavis
