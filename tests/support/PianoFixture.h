/*
 * Builds piano scenes as JSON and runs them in a headless engine. KeyObject makes the entries,
 * Load hands an array of them to the engine's scene loader, and the accessors then look objects up
 * by path, so Load comes before Object, Key, Source, Face and Call. Store and Stored go straight
 * to the engine's settings, and Frame advances the engine by the seconds it is given.
 */
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/AppTypes.h"
#include "app/ClavisConfig.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/scene/AudioSource.h"
#include "engine/platform/Engine.h"
#include "engine/ui/Image.h"
#include "keyboard/KeyScript.h"
#include "tests/support/ClavisProcess.h"

namespace clavis::test {

// Colours the test keys use, distinct so that each rule shows which one it picked.
inline const nlohmann::json kGrey = {0.5, 0.5, 0.5, 1.0}, kBlue = {0.0, 0.0, 1.0, 1.0}, kGreen = {0.0, 1.0, 0.0, 1.0},
                            kRed = {1.0, 0.0, 0.0, 1.0}, kPink = {1.0, 0.5, 0.7, 1.0}, kOrange = {1.0, 0.6, 0.0, 1.0},
                            kYellow = {1.0, 1.0, 0.0, 1.0}, kDefault = {0.9, 0.9, 0.9, 1.0}, kColoredGrey = {0.3, 0.3, 0.3, 1.0};

inline Color ToColor(const nlohmann::json& j) { return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>()}; }

// One key object as the piano scene has it, without a sample.
inline nlohmann::json KeyObject(const std::string& name, const std::string& computerKey, nlohmann::json extraKeyFields = nlohmann::json::object(),
                                nlohmann::json source = nlohmann::json::object()) {
    nlohmann::json keyScript = {{"type", "KeyScript"}, {"greyColor", kGrey}, {"blueColor", kBlue}, {"greenColor", kGreen},
                                {"redColor", kRed}, {"pinkColor", kPink}, {"orangeColor", kOrange}, {"yellowColor", kYellow},
                                {"defaultColor", kDefault}, {"coloredGrey", kColoredGrey}, {"key", computerKey}};
    // Extra fields are written last, so they add to the defaults above or replace them: {"key",
    // "x"} here wins over `computerKey`.
    for (auto it = extraKeyFields.begin(); it != extraKeyFields.end(); ++it) keyScript[it.key()] = it.value();
    source["type"] = "AudioSource";
    // A caller's own "output" is kept, while the type above is set whatever `source` held. An
    // empty `source` thus becomes a plain AudioSource routed to InstrumentMixer.
    if (!source.contains("output")) source["output"] = "InstrumentMixer";
    return {{"name", name},
            {"components", {{{"type", "RectTransform"}}, {{"type", "Image"}, {"color", {1, 1, 1, 1}}}, source, keyScript}}};
}

// A headless engine with the app's types, a scratch settings file and a scene
// given as JSON; frames run on the virtual clock.
class PianoFixture {
public:
    // An empty `settingsFile` means settings.json in the scratch folder, which goes away with the
    // fixture. A test passes its own path when the settings must outlive one fixture, for example
    // to be read by a second one.
    explicit PianoFixture(bool withInstruments = false, fs::path settingsFile = {}) {
        EngineOptions options;
        options.assetsDir = CLAVIS_DEFAULT_ASSETS_DIR;
        options.settingsFile = settingsFile.empty() ? dir / "settings.json" : settingsFile;
        options.headless = true;
        options.loadInstruments = withInstruments;
        engine = std::make_unique<Engine>(options, ClavisConfig());
        RegisterAppTypes(engine->Registry());
    }

    // The array is wrapped as {"objects": [...]}, the form of a whole scene. A failed load ends
    // this method with a fatal test failure, but control still returns to the caller.
    void Load(const nlohmann::json& objects) {
        Status loaded = engine->Loader().LoadSceneText(nlohmann::json{{"objects", objects}}.dump(), "test-scene.json");
        ASSERT_TRUE(loaded.Ok()) << loaded.Message();
    }

    GameObject& Object(const std::string& path) {
        GameObject* object = engine->GetScene().FindByPath(path);
        EXPECT_NE(object, nullptr) << path;
        return *object;
    }
    KeyScript& Key(const std::string& path) { return *Object(path).GetComponent<KeyScript>(); }
    audio::AudioSource& Source(const std::string& path) { return *Object(path).GetComponent<audio::AudioSource>(); }
    Color Face(const std::string& path) { return Object(path).GetComponent<Image>()->GetColor(); }
    void Store(const char* key, int value) { EXPECT_TRUE(engine->Settings().SetInt(key, value).Ok()) << key; }
    int Stored(const char* key) { return engine->Settings().GetInt(key); }
    void Frame(float seconds = 0.016f) { engine->Frame(seconds); }
    // Compares registry entries instead of C++ types, so the component is chosen by its registered
    // name. The first match gets the operation and its result is returned; without a match the
    // answer is false.
    bool Call(const std::string& path, const std::string& type, const std::string& operation, std::optional<int> arg = std::nullopt) {
        for (const auto& component : Object(path).Components())
            if (engine->Registry().Find(*component) == engine->Registry().Find(type)) return engine->Registry().Call(*component, operation, arg);
        return false;
    }

    // Declared before `engine`, so it is built first, as the settings path needs it, and destroyed
    // last, after the engine has gone.
    TempDir dir;
    std::unique_ptr<Engine> engine;
};

}  // namespace clavis::test
