#pragma once
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/UiDriver.h"
#include "engine/ui/UiTypes.h"

namespace clavis::test {

// Where the bound operations of a test scene write what happened.
struct CallLog {
    std::vector<std::string> calls;
};

// A component whose operations only note that they ran: "<object>.<Operation>".
// With `dropdown` set, Changed notes the value the dropdown shows at that moment,
// as a bound handler reading its control would see it: "<object>.Changed=3".
class Recorder : public Component {
public:
    static void Register(TypeRegistry& registry);
    void Press() { Note("Press"); }
    void Release() { Note("Release"); }
    void Click() { Note("Click"); }
    void Changed() { Note(dropdown_ ? "Changed=" + std::to_string(dropdown_->GetValue()) : "Changed"); }
    void On() { Note("On"); }
    void Off() { Note("Off"); }
    void Mode(int value) { Note("Mode" + std::to_string(value)); }

private:
    void Note(const std::string& what);
    Ref<Dropdown> dropdown_;
};

// A scene with the UI types and Recorder, a 1280x720 screen, an event system and
// a driver; scenes are loaded from JSON text.
class UiTestScene {
public:
    explicit UiTestScene(Vec2 windowSize = {1280, 720});

    // Loads {"objects": [...]}, failing the test on an error.
    void Load(const std::string& json);
    // The object at a path; throws (failing the test) when there is none.
    GameObject& At(const std::string& path);
    template <class T>
    T& Get(const std::string& path) {
        T* component = At(path).GetComponent<T>();
        EXPECT_NE(component, nullptr) << path;
        return *component;
    }
    // Calls noted since the last Take().
    std::vector<std::string> Take();
    void Frame(float seconds = 1.0f / 60.0f) { scene.RunFrame(seconds); }

    TypeRegistry registry;
    Scene scene{registry};
    CallLog log;
    UiContext ui;
    EventSystem events{ui};
    UiDriver driver{ui, events};
    SceneLoader loader{scene, CLAVIS_SOURCE_DIR "/assets"};
};

// A canvas object holding `children` (JSON objects joined by commas).
std::string CanvasScene(const std::string& children);

}  // namespace clavis::test
