/*
 * Gives engine tests a component that notes its lifecycle calls and operations as text, and a
 * fixture that sets up the scene around it. Register describes the component to a TypeRegistry,
 * which must happen before the fixture builds its Scene from that registry. The journal then
 * reaches components as a scene service, so tests can compare the order of calls across objects.
 */
#pragma once
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"

namespace clavis::test {

// Writes every lifecycle call into a shared journal as "name:Event".
class Recorder : public Component {
public:
    static void Register(TypeRegistry& registry) {
        registry.Register<Recorder>("Recorder")
            .Field("label", &Recorder::label)
            .Field("count", &Recorder::count)
            .Field("speed", &Recorder::speed)
            .Field("other", &Recorder::other)
            .Operation("Bump", &Recorder::Bump)
            .Operation("Add", &Recorder::Add);
    }
    std::vector<std::string>* journal = nullptr;
    std::string label;
    int count = 0;
    float speed = 1.5f;
    Ref<GameObject> other;

    void Bump() { ++count; Note("Bump"); }
    void Add(int n) { count += n; Note("Add"); }

    bool quiet = false;  // leave the lifecycle out of the journal
    void Life(const std::string& event) { if (!quiet) Note(event); }
    void Note(const std::string& event) {
        // Looked up on the first note and then kept, so a journal set by hand takes precedence. If
        // the scene offers none, the note is dropped and the lookup repeats next time.
        if (!journal) journal = GetScene().Service<std::vector<std::string>>();
        if (journal) journal->push_back((label.empty() ? Owner().Name() : label) + ":" + event);
    }
    void Awake() override { Life("Awake"); }
    void OnEnable() override { Life("OnEnable"); }
    void Start() override { Life("Start"); }
    void Update() override { Life("Update"); }
    void OnDisable() override { Life("OnDisable"); }
    void OnDestroy() override { Life("OnDestroy"); }
    void OnApplicationQuit() override { Life("OnApplicationQuit"); }
};

struct SceneFixture {
    // Members are destroyed in reverse order, so the scene goes while the registry and journal it
    // uses still exist.
    TypeRegistry registry;
    std::vector<std::string> journal;
    std::unique_ptr<Scene> scene;
    SceneFixture() {
        Recorder::Register(registry);
        scene = std::make_unique<Scene>(registry);
        scene->SetService(&journal);
    }
    GameObject& Make(const std::string& name, GameObject* parent = nullptr) {
        GameObject& object = scene->CreateObject(name, parent);
        object.AddComponent<Recorder>();
        return object;
    }
};

}  // namespace clavis::test
