// The scene and template loader on arbitrary text: it loads or refuses with a
// message, never crashes, and a refused file leaves the scene empty.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/EventBinding.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/TypeRegistry.h"

namespace {

// Gives the loader a component with varied fields to fill: numbers, text, a colour, a vector, a
// list of object references, a reference to another Sample and an event binding. Poke and Set give
// bindings an operation without an argument and one with an int.
class Sample : public clavis::Component {
public:
    static void Register(clavis::TypeRegistry& registry) {
        registry.Register<Sample>("Sample")
            .Field("number", &Sample::number)
            .Field("ratio", &Sample::ratio)
            .Field("label", &Sample::label)
            .Field("tint", &Sample::tint)
            .Field("where", &Sample::where)
            .Field("others", &Sample::others)
            .Field("friend", &Sample::friendSample)
            .Field("onClick", &Sample::onClick)
            .Operation("Poke", &Sample::Poke)
            .Operation("Set", &Sample::Set);
    }
    void Poke() { ++number; }
    void Set(int value) { number = value; }
    int number = 0;
    float ratio = 0;
    std::string label;
    clavis::Color tint;
    clavis::Vec2 where;
    std::vector<clavis::Ref<clavis::GameObject>> others;
    clavis::Ref<Sample> friendSample;
    clavis::EventBinding onClick;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built once and shared by all inputs, as the registered types do not depend on them. The
    // scene and the loader are new for each input, so no objects carry over.
    static clavis::TypeRegistry registry = [] {
        clavis::TypeRegistry r;
        Sample::Register(r);
        return r;
    }();
    std::string text(reinterpret_cast<const char*>(data), size);
    clavis::Scene scene(registry);
    clavis::SceneLoader loader(scene, "/nonexistent-assets");
    clavis::Status status = loader.LoadSceneText(text, "fuzz.json");
    if (!status.Ok()) {
        if (!scene.Roots().empty() || status.Message().empty()) std::abort();
    } else {
        // Invoking each binding reaches past loading, into the operations and targets that the
        // text named.
        scene.Walk([](clavis::GameObject& object) {
            if (auto* sample = object.GetComponent<Sample>()) sample->onClick.Invoke();
        });
        scene.RunFrame(0.016f);
    }
    // Tried even after a refused load, so the same text is also read as a template, into either a
    // filled or an empty scene.
    auto copy = loader.InstantiateText(text, "fuzz-template.json");
    if (copy.Ok()) scene.RunFrame(0.016f);
    return 0;
}
