/*
 * Builds a UI scene from JSON, draws it with a headless renderer and hands the pixels back for
 * tests to compare. The constructor ties the scene, UI context, loader and renderer together; a
 * test then loads JSON, which CanvasWith and Placed can compose, changes objects through At, and
 * reads colours through Pixel or Pixels. Both readers call Render first, so they show pending
 * changes but also use them up: a test that checks Render's own result has to call it before
 * reading.
 */
#include "RenderTestScene.h"

#include <ostream>
#include <stdexcept>

namespace clavis::test {

std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")"; }

bool Near(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

RenderTestScene::RenderTestScene(int width, int height, std::string assetsDir)
    : ui(scene, {static_cast<float>(width), static_cast<float>(height)}), loader(scene, assetsDir) {
    RegisterUiTypes(registry);
    auto made = UiRenderer::CreateHeadless(ui, width, height, assetsDir);
    // A constructor has no Status to return, so a renderer that cannot be made ends the test with
    // its message.
    if (!made) throw std::runtime_error(made.Message());
    renderer = std::move(made.Value());
}

void RenderTestScene::Load(const std::string& json) {
    Status status = loader.LoadSceneText(json, "test scene");
    ASSERT_TRUE(status.Ok()) << status.Message();
}

void RenderTestScene::LoadFile(const std::string& assetPath) {
    Status status = loader.LoadScene(assetPath);
    ASSERT_TRUE(status.Ok()) << status.Message();
}

GameObject& RenderTestScene::At(const std::string& path) {
    GameObject* object = scene.FindByPath(path);
    if (!object) throw std::runtime_error("no object at " + path);
    return *object;
}

Rgb RenderTestScene::Pixel(int x, int y) {
    renderer->Render();
    uint32_t value = 0;
    SDL_Rect one{x, y, 1, 1};
    SDL_RenderReadPixels(renderer->Renderer(), &one, SDL_PIXELFORMAT_ARGB8888, &value, 4);
    // The alpha byte is dropped: 0xffff0000 becomes r 255, g 0, b 0.
    return {static_cast<int>((value >> 16) & 0xff), static_cast<int>((value >> 8) & 0xff), static_cast<int>(value & 0xff)};
}

std::vector<uint32_t> RenderTestScene::Pixels() {
    renderer->Render();
    std::vector<uint32_t> pixels(static_cast<size_t>(renderer->Width()) * static_cast<size_t>(renderer->Height()));
    // The pitch is in bytes, 640 * 4 = 2560 for the default width, so rows are packed and pixel
    // (x, y) sits at y * width + x.
    SDL_RenderReadPixels(renderer->Renderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), renderer->Width() * 4);
    return pixels;
}

std::string CanvasWith(const std::string& children) {
    return R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [640, 360]}], "children": [)" + children +
           "]}]}";
}

std::string Placed(const std::string& name, float x, float y, float w, float h, const std::string& components, const std::string& children) {
    // With anchors and pivot at zero, x and y are the offset of the object's top left corner from
    // its parent's, which lets tests work out pixel positions by adding.
    std::string o = R"({"name": ")" + name + R"(", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
        "pivot": [0, 0], "anchoredPosition": [)" + std::to_string(x) + ", " + std::to_string(y) + R"(], "sizeDelta": [)" +
                    std::to_string(w) + ", " + std::to_string(h) + "]}" + (components.empty() ? "" : ", " + components) + "]";
    if (!children.empty()) o += R"(, "children": [)" + children + "]";
    return o + "}";
}

}  // namespace clavis::test
