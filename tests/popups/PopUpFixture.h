#pragma once
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/DateTime.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/UiDriver.h"
#include "engine/ui/UiTypes.h"
#include "ui/popups/PopUpTypes.h"
#include "ui/popups/UniversalCalendarPopUp.h"
#include "ui/popups/UniversalDialogueInputPopUp.h"
#include "ui/popups/UniversalLoading.h"

namespace clavis::test {

// A current scene with the UI and pop-up types, the real templates, and a clock
// fixed at `now`. By default it holds two UI roots, "/CanvasA" and "/CanvasB", each
// with a button filling the screen.
class PopUpFixture {
public:
    explicit PopUpFixture(const std::string& now = "2025-03-14T10:00:00", bool load = true) {
        RegisterUiTypes(registry);
        RegisterPopUpTypes(registry);
        scene.SetService<SceneLoader>(&loader);
        scene.MakeCurrent();
        DateTime::SetFixedNow(*DateTime::Parse(now));
        if (load) Load(TwoRoots());
    }
    ~PopUpFixture() { DateTime::SetFixedNow(std::nullopt); }

    static std::string Root(const std::string& name) {
        return R"({"name": ")" + name + R"(", "components": [{"type": "Canvas"}], "children": [
            {"name": "Behind", "components": [
              {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
              {"type": "Image"}, {"type": "Button"}]}]})";
    }
    static std::string TwoRoots() { return R"({"objects": [)" + Root("CanvasA") + "," + Root("CanvasB") + "]}"; }

    void Load(const std::string& json) {
        Status status = loader.LoadSceneText(json, "fixture scene");
        ASSERT_TRUE(status.Ok()) << status.Message();
    }
    GameObject& At(const std::string& path) {
        GameObject* object = scene.FindByPath(path);
        if (!object) throw std::runtime_error("no object at " + path);
        return *object;
    }
    // Frames of 1/60 s until `seconds` have passed.
    void Wait(double seconds) {
        double until = scene.Time().time + seconds - 1e-6;
        while (scene.Time().time < until) scene.RunFrame(1.0f / 60.0f);
    }
    // Objects at the top level and under each root that carry a component T.
    template <class T>
    int Count() const {
        int n = 0;
        scene.Walk([&](GameObject& object) { n += object.GetComponent<T>() ? 1 : 0; });
        return n;
    }

    TypeRegistry registry;
    Scene scene{registry};
    SceneLoader loader{scene, CLAVIS_SOURCE_DIR "/assets"};
    UiContext ui{scene};
    EventSystem events{ui};
    UiDriver driver{ui, events};
};

}  // namespace clavis::test
