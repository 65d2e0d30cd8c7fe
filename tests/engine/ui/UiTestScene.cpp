/*
 * Sets up the scene that the UI tests share: it registers the component types, offers the call log
 * as a scene service, and loads scenes from JSON text. Recorder operations find the log through
 * that service, and Take() hands the notes to the test.
 */
#include "UiTestScene.h"

#include <stdexcept>

namespace clavis::test {

void Recorder::Register(TypeRegistry& registry) {
    registry.Register<Recorder>("Recorder")
        .Field("dropdown", &Recorder::dropdown_)
        .Operation("Press", &Recorder::Press)
        .Operation("Release", &Recorder::Release)
        .Operation("Click", &Recorder::Click)
        .Operation("Changed", &Recorder::Changed)
        .Operation("On", &Recorder::On)
        .Operation("Off", &Recorder::Off)
        .Operation("Mode", &Recorder::Mode);
}

void Recorder::Note(const std::string& what) {
    // The owner's name comes first, so Click on the object "Log" is noted as "Log.Click". Without
    // a CallLog service nothing is noted.
    if (auto* log = GetScene().Service<CallLog>()) log->calls.push_back(Owner().Name() + "." + what);
}

namespace {
TypeRegistry& Registered(TypeRegistry& registry) {
    RegisterUiTypes(registry);
    Recorder::Register(registry);
    return registry;
}
}  // namespace

UiTestScene::UiTestScene(Vec2 windowSize) : ui(scene, windowSize) {
    // Types must be registered before a Load(), whose JSON names them.
    Registered(registry);
    scene.SetService<CallLog>(&log);
}

void UiTestScene::Load(const std::string& json) {
    Status status = loader.LoadSceneText(json, "test scene");
    ASSERT_TRUE(status.Ok()) << status.Message();
}

GameObject& UiTestScene::At(const std::string& path) {
    GameObject* object = scene.FindByPath(path);
    if (!object) throw std::runtime_error("no object at " + path);
    return *object;
}

std::vector<std::string> UiTestScene::Take() {
    auto calls = std::move(log.calls);
    // A moved-from vector has unspecified contents, so it is cleared explicitly.
    log.calls.clear();
    return calls;
}

std::string CanvasScene(const std::string& children) {
    return R"({"objects": [{"name": "Log", "components": [{"type": "Recorder"}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)" +
           children + "]}]}";
}

}  // namespace clavis::test
