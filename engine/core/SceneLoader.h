#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/Result.h"
#include "engine/core/TextFile.h"

namespace clavis {

class GameObject;
class Scene;

// Builds objects from the JSON scene and template files under the assets folder.
//
//   scene file:    {"objects": [OBJECT, ...]}
//   template file: {"object": OBJECT}
//   OBJECT:        {"name": "Keyboard", "tag": "", "active": true,
//                   "components": [{"type": "KeyScript", "SoundVolume1": 32, ...}],
//                   "children": [OBJECT, ...]}
//
// Loading is all or nothing: objects are made first, then every field is set (so a
// reference may name an object that comes later in the file), then Awake/OnEnable
// run for what is active. A bad file leaves nothing behind and returns one message
// naming the file, the object path and the field.
class SceneLoader {
public:
    SceneLoader(Scene& scene, std::filesystem::path assetsDir);

    // "scenes/piano.json", relative to the assets folder.
    Status LoadScene(std::string_view assetPath);
    Status LoadSceneText(std::string_view text, std::string_view fileLabel);
    // A scene file anywhere (named on the command line, not in data).
    Status LoadSceneFile(const std::filesystem::path& file);

    // A template by resource path ("UniversolPopUps/UniversalLoading" →
    // assets/Resources/UniversolPopUps/UniversalLoading.json), copied under parent
    // (null: top level), with its components' Awake/OnEnable run during the copy.
    Result<GameObject*> Instantiate(std::string_view resourcePath, GameObject* parent = nullptr);
    Result<GameObject*> InstantiateText(std::string_view text, std::string_view fileLabel, GameObject* parent = nullptr);

    // A copy of an object of the scene and everything below it, under parent (null:
    // top level), with every component's fields as they are now; references into
    // the copied subtree point into the copy. Awake/OnEnable run during the copy
    // as far as it is active.
    Result<GameObject*> Clone(const GameObject& source, GameObject* parent);

    // A path inside the assets folder; a path that is absolute or climbs out with ".." is refused.
    Result<std::filesystem::path> ResolveAssetPath(std::string_view assetPath) const;
    const std::filesystem::path& AssetsDir() const { return assetsDir_; }

    static constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;
    static constexpr int kMaxDepth = 64;

private:
    Scene& scene_;
    std::filesystem::path assetsDir_;
};

// Parses JSON; the error message gives the byte position.
Result<nlohmann::json> ParseJson(std::string_view text);

}  // namespace clavis
