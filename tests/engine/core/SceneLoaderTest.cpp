/*
 * Checks that scene and template text becomes live objects, and that bad input is refused as a
 * whole. Registered field names tie JSON keys to component members; references and event bindings
 * are written as object paths and resolved to live targets. LoadSceneText builds a scene without
 * running it, while Instantiate reads a template below the assets folder and activates the copy
 * under its parent. Failures come back as a status or result with a message, which the tests
 * search for the expected part.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestComponents.h"
#include "engine/core/EventBinding.h"
#include "engine/core/SceneDumper.h"
#include "engine/core/SceneLoader.h"

namespace clavis::test {
namespace {

// Carries one field of each kind that needs more than a plain value: a component reference, a list
// of object references, a colour and an event binding.
class Holder : public Component {
public:
    static void Register(TypeRegistry& registry) {
        registry.Register<Holder>("Holder")
            .Field("target", &Holder::target)
            .Field("recorders", &Holder::recorders)
            .Field("tint", &Holder::tint)
            .Field("onPress", &Holder::onPress);
    }
    Ref<Recorder> target;
    std::vector<Ref<GameObject>> recorders;
    Color tint;
    EventBinding onPress;
};

// Adds a loader and a temporary assets folder to the scene fixture. The process id in the folder's
// name keeps test processes running at the same time apart; within one process the fixtures reuse
// the name, each removing the folder at its end. As a member of the derived type, the loader is
// destroyed before the scene it was given.
struct LoaderFixture : SceneFixture {
    std::filesystem::path assets;
    std::unique_ptr<SceneLoader> loader;
    LoaderFixture() {
        // Has to happen before a load, which looks component types up by their registered name.
        Holder::Register(registry);
        assets = std::filesystem::temp_directory_path() / ("clavis-loader-" + std::to_string(::getpid()));
        // Created here because opening an output file does not create missing folders.
        std::filesystem::create_directories(assets / "Resources" / "Pop");
        loader = std::make_unique<SceneLoader>(*scene, assets);
    }
    ~LoaderFixture() { std::filesystem::remove_all(assets); }
    void Write(const std::string& relative, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a loader reads it.
        std::ofstream(assets / relative) << text;
    }
};

// Root comes first but refers to /Root/Later and /Other, which are defined after it, so references
// can be resolved only when all objects exist. /Other is inactive, and paths must still find it.
constexpr const char* kGoodScene = R"({"objects": [
  {"name": "Root", "tag": "Top", "components": [
     {"type": "Holder", "target": "/Root/Later", "recorders": ["/Root/Later", "/Other"], "tint": "#ff8000",
      "onPress": [{"target": "/Root/Later", "method": "Recorder.Add", "arg": 5}, {"target": "/Other", "method": "Recorder.Bump"}]}],
   "children": [{"name": "Later", "components": [{"type": "Recorder", "count": 2, "speed": 0.25}]}]},
  {"name": "Other", "active": false, "components": [{"type": "Recorder", "label": "other"}]}
]})";

TEST(SceneLoader, LoadsObjectsFieldsReferencesAndBindings) {
    LoaderFixture f;
    ASSERT_TRUE(f.loader->LoadSceneText(kGoodScene, "good.json").Ok());
    GameObject* root = f.scene->FindByPath("/Root");
    ASSERT_NE(root, nullptr);
    auto* holder = root->GetComponent<Holder>();
    auto* later = f.scene->FindByPath("/Root/Later")->GetComponent<Recorder>();
    // The path names an object, but the field holds a Recorder, so the loader stores that object's
    // component.
    EXPECT_EQ(holder->target.Get(), later);
    ASSERT_EQ(holder->recorders.size(), 2u);
    EXPECT_EQ(holder->recorders[1].Get(), f.scene->FindByPath("/Other"));
    // Hex 80 is 128, hence 128/255 for green. The text gives no alpha, which becomes 1.
    EXPECT_EQ(holder->tint, (Color{1.0f, 128 / 255.0f, 0.0f, 1.0f}));
    EXPECT_EQ(later->count, 2);
    EXPECT_FLOAT_EQ(later->speed, 0.25f);
    EXPECT_FALSE(f.scene->FindByPath("/Other")->ActiveSelf());

    holder->onPress.Invoke();
    // Add with 5 turns the loaded 2 into 7, and Bump counts once on the inactive /Other.
    EXPECT_EQ(later->count, 7);
    EXPECT_EQ(f.scene->FindByPath("/Other")->GetComponent<Recorder>()->count, 1);

    nlohmann::json dump = DumpObjects(*f.scene);
    // The dump is a flat list in tree order: Root, Later, Other. References are written back as
    // paths and colours as four numbers.
    ASSERT_EQ(dump.size(), 3u);
    EXPECT_EQ(dump[0]["path"], "/Root");
    EXPECT_EQ(dump[1]["path"], "/Root/Later");
    EXPECT_EQ(dump[0]["components"]["Holder"]["target"], "/Root/Later");
    EXPECT_EQ(dump[0]["components"]["Holder"]["tint"], nlohmann::json({1.0f, 128 / 255.0f, 0.0f, 1.0f}));
    EXPECT_EQ(dump[1]["components"]["Recorder"]["count"], 7);
    EXPECT_EQ(dump[2]["activeInHierarchy"], false);
}

TEST(SceneLoader, BadFilesStopWithOneMessageNamingFileObjectAndField) {
    struct Case { const char* name; const char* text; const char* expected; };
    // Each text has one mistake, and the expected part names the file, the object path and the
    // field as far as they are known at that point. In the out-of-range case, 99999999999 is more
    // than the 32-bit maximum of 2147483647 and has to be refused instead of wrapping.
    const Case cases[] = {
        {"syntax", R"({"objects": [{"name": "A",}]})", "bad.json: syntax error"},
        {"not a scene", R"([1, 2])", "bad.json: a scene file is"},
        {"unknown type", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})", "bad.json: /A: Nope: unknown component type"},
        {"unknown field", R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "colour": 1}]}]})",
         "bad.json: /A: Recorder.colour: unknown field"},
        {"wrong type", R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Recorder", "count": "two"}]}]}]})",
         "bad.json: /A/B: Recorder.count: expected an integer"},
        {"dangling reference", R"({"objects": [{"name": "A", "components": [{"type": "Holder", "target": "/Nowhere"}]}]})",
         "bad.json: /A: Holder.target: no object at path \"/Nowhere\""},
        {"reference of the wrong type", R"({"objects": [{"name": "A", "components": [{"type": "Holder", "target": "/A"}]}]})",
         "bad.json: /A: Holder.target: object /A has no component"},
        {"unknown operation", R"({"objects": [{"name": "A", "components": [{"type": "Recorder"}, {"type": "Holder", "onPress": [{"target": "/A", "method": "Recorder.Jump"}]}]}]})",
         "bad.json: /A: Holder.onPress: [0]: type Recorder has no public operation \"Jump\""},
        {"missing argument", R"({"objects": [{"name": "A", "components": [{"type": "Recorder"}, {"type": "Holder", "onPress": [{"target": "/A", "method": "Recorder.Add"}]}]}]})",
         "Recorder.Add needs an integer"},
        {"object without name", R"({"objects": [{"components": []}]})", "bad.json: /: name: every object needs"},
        {"unknown object key", R"({"objects": [{"name": "A", "colour": 3}]})", "bad.json: /A: colour: unknown object key"},
        {"int out of range", R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "count": 99999999999}]}]})", "32-bit"},
    };
    for (const Case& c : cases) {
        // A new scene for each case, so the check for an empty scene cannot be affected by the
        // case before.
        LoaderFixture f;
        Status status = f.loader->LoadSceneText(c.text, "bad.json");
        ASSERT_FALSE(status.Ok()) << c.name;
        EXPECT_NE(status.Message().find(c.expected), std::string::npos) << c.name << ": " << status.Message();
        // Some cases fail only after objects could have been built, such as a dangling reference,
        // so the loader must also leave no half-built tree.
        EXPECT_TRUE(f.scene->Roots().empty()) << c.name << ": a failed load leaves nothing behind";
        EXPECT_TRUE(f.journal.empty()) << c.name << ": no lifecycle for a failed load";
    }
}

TEST(SceneLoader, DeepNestingIsRefusedNotACrash) {
    LoaderFixture f;
    std::string text = R"({"objects": [)";
    for (int i = 0; i < 200; ++i) text += R"({"name": "n", "children": [)";
    // Closes as many levels as were opened, so the text is valid JSON and the depth alone is the
    // reason for the refusal.
    for (int i = 0; i < 200; ++i) text += "]}";
    text += "]}";
    Status status = f.loader->LoadSceneText(text, "deep.json");
    EXPECT_FALSE(status.Ok());
    EXPECT_NE(status.Message().find("nested too deeply"), std::string::npos);
}

TEST(SceneLoader, TemplateCopiesRunAwakeAndEnableDuringTheCopy) {
    LoaderFixture f;
    // Paths inside a template start at its own root, so /Loading/Inner holds wherever the copy is
    // placed, here below /Canvas.
    f.Write("Resources/Pop/Loading.json", R"({"object": {"name": "Loading", "components": [{"type": "Recorder", "label": "copy"},
        {"type": "Holder", "target": "/Loading/Inner"}], "children": [{"name": "Inner", "components": [{"type": "Recorder", "label": "inner"}]}]}})");
    GameObject& parent = f.scene->CreateObject("Canvas");
    f.scene->Activate(parent);
    auto first = f.loader->Instantiate("Pop/Loading", &parent);
    ASSERT_TRUE(first.Ok()) << first.Message();
    // No frame has run: the active parent lets the copy wake within Instantiate, root first and
    // then its child.
    EXPECT_EQ(f.journal, (std::vector<std::string>{"copy:Awake", "copy:OnEnable", "inner:Awake", "inner:OnEnable"}));
    auto second = f.loader->Instantiate("Pop/Loading", &parent);
    ASSERT_TRUE(second.Ok());
    EXPECT_NE(*first, *second);
    // Each copy's references point into that copy.
    EXPECT_EQ((*second)->GetComponent<Holder>()->target->Owner().Parent(), *second);
    // Both copies have the same name under the same parent. A lookup by path through the whole
    // scene could not tell them apart, so each reference has to be resolved inside its own copy.
    EXPECT_EQ((*first)->GetComponent<Holder>()->target->Owner().Parent(), *first);
}

TEST(SceneLoader, ResourcePathsMayNotLeaveTheAssetsFolder) {
    LoaderFixture f;
    // Covers climbing out at the start, an absolute path, climbing out by way of the existing
    // folder Pop, and an empty path. Looking at the first part alone would miss the third.
    for (const char* path : {"../../etc/passwd", "/etc/passwd", "Pop/../../../secret", ""}) {
        auto made = f.loader->Instantiate(path);
        EXPECT_FALSE(made.Ok()) << path;
        EXPECT_FALSE(f.loader->LoadScene(path).Ok()) << path;
    }
    // The form of this path is acceptable, but there is no such file, which also has to come back
    // as an error.
    EXPECT_FALSE(f.loader->Instantiate("Pop/Missing").Ok());
}

}  // namespace
}  // namespace clavis::test
