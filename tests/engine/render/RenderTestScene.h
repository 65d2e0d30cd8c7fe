#pragma once
#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/UiRenderer.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/UiDriver.h"
#include "engine/ui/UiTypes.h"

namespace clavis::test {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c);
// Each channel within `tolerance`.
bool Near(const Rgb& a, const Rgb& b, int tolerance = 2);

// A UI scene drawn by the headless renderer at a chosen size.
class RenderTestScene {
public:
    explicit RenderTestScene(int width = 640, int height = 360, std::string assetsDir = CLAVIS_SOURCE_DIR "/assets");

    void Load(const std::string& json);
    void LoadFile(const std::string& assetPath);
    GameObject& At(const std::string& path);
    template <class T>
    T& Get(const std::string& path) {
        T* component = At(path).GetComponent<T>();
        if (!component) throw std::runtime_error("no such component on " + path);
        return *component;
    }

    // Renders what changed, then reads a pixel (output pixels).
    Rgb Pixel(int x, int y);
    // The whole picture, 0xAARRGGBB per pixel.
    std::vector<uint32_t> Pixels();

    TypeRegistry registry;
    Scene scene{registry};
    UiContext ui;
    EventSystem events{ui};
    UiDriver driver{ui, events};
    SceneLoader loader;
    std::unique_ptr<UiRenderer> renderer;
};

// A canvas object holding `children` (JSON objects joined by commas).
std::string CanvasWith(const std::string& children);
// An object at a fixed place (canvas units) with extra components and children.
std::string Placed(const std::string& name, float x, float y, float w, float h, const std::string& components,
                   const std::string& children = "");

}  // namespace clavis::test
