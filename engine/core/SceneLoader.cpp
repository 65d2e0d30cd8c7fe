/*
 * Turns JSON text into live scene objects in two passes, and turns live objects back into JSON to
 * copy them. Entry points that take a path read the file and hand its text to LoadSceneText or
 * InstantiateText, which parse it, let a Builder create the object tree and then set the fields,
 * and activate the result last. Failures travel up as a Status or Result, and the roots made so
 * far are destroyed before the error is returned. Clone describes its source in the template
 * format and sends it through InstantiateText, so a copy passes the same checks as a template
 * file.
 */
#include "engine/core/SceneLoader.h"

#include <sstream>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"

namespace clavis {

namespace {

// What the first pass leaves for the second: a created component and the JSON entry holding its
// fields. The data pointer refers into the parsed document, which therefore has to outlive the
// SetFields call.
struct PendingComponent {
    Component* component;
    const TypeInfo* type;
    const nlohmann::json* data;
    std::string objectPath;
};

class Builder {
public:
    Builder(Scene& scene, std::string file) : scene_(scene), file_(std::move(file)) {}

    // Puts the location in front of the message, for example "a.json: /Canvas/C4: KeyScript.x:
    // unknown field". An empty object path, as for a faulty top-level entry, prints as "/".
    Status Fail(const std::string& objectPath, const std::string& field, const std::string& message) {
        std::string text = file_ + ": " + (objectPath.empty() ? "/" : objectPath);
        if (!field.empty()) text += ": " + field;
        return Status::Error(text + ": " + message);
    }

    // Pass 1: objects and components, no fields yet.
    Status Create(const nlohmann::json& data, GameObject* parent, const std::string& parentPath, int depth, GameObject*& made) {
        // Roots come in with depth 0, so depth 64 still passes and 65 is refused, which bounds the
        // recursion. Until the name is known, errors carry the parent's path.
        if (depth > SceneLoader::kMaxDepth) return Fail(parentPath, "", "objects nested too deeply");
        if (!data.is_object()) return Fail(parentPath, "", "expected an object {\"name\": ...}");
        if (!data.contains("name") || !data["name"].is_string() || data["name"].get<std::string>().empty())
            return Fail(parentPath, "name", "every object needs a non-empty \"name\"");
        std::string name = data["name"].get<std::string>();
        // '/' separates the names in an object path, so a name holding one would make "/A/B"
        // ambiguous.
        if (name.find('/') != std::string::npos) return Fail(parentPath, "name", "an object name may not contain '/'");
        std::string path = parentPath + "/" + name;
        // A misspelt key such as "childs" is reported rather than silently ignored, and before the
        // object is created.
        for (auto it = data.begin(); it != data.end(); ++it) {
            const std::string& key = it.key();
            if (key != "name" && key != "tag" && key != "active" && key != "components" && key != "children")
                return Fail(path, key, "unknown object key");
        }
        GameObject& object = scene_.CreateObject(name, parent);
        // Handed out before the remaining checks, so that a failure further down still leaves the
        // caller a pointer to the object it must destroy.
        made = &object;
        if (data.contains("tag")) {
            if (!data["tag"].is_string()) return Fail(path, "tag", "expected a string");
            object.SetTag(data["tag"].get<std::string>());
        }
        if (data.contains("active")) {
            if (!data["active"].is_boolean()) return Fail(path, "active", "expected true or false");
            object.SetActive(data["active"].get<bool>());
        }
        if (data.contains("components")) {
            const auto& components = data["components"];
            if (!components.is_array()) return Fail(path, "components", "expected an array");
            for (const auto& entry : components) {
                if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string())
                    return Fail(path, "components", "every component needs a \"type\"");
                std::string typeName = entry["type"].get<std::string>();
                const TypeInfo* type = scene_.Registry().Find(typeName);
                if (!type) return Fail(path, typeName, "unknown component type");
                if (!type->create) return Fail(path, typeName, "this type cannot be created from data");
                Component& component = object.AddComponent(type->create());
                pending_.push_back({&component, type, &entry, path});
            }
        }
        if (data.contains("children")) {
            const auto& children = data["children"];
            if (!children.is_array()) return Fail(path, "children", "expected an array");
            for (const auto& child : children) {
                GameObject* madeChild = nullptr;
                Status status = Create(child, &object, path, depth + 1, madeChild);
                if (!status) return status;
            }
        }
        return {};
    }

    // Pass 2: every field, now that every object of the file exists.
    Status SetFields(GameObject* fileRoot) {
        // fileRoot is null for a scene file, which may hold several roots, and the new root for a
        // template; the fields' load functions receive it through the context.
        LoadContext context{scene_, fileRoot};
        for (const auto& pending : pending_) {
            // A nlohmann::json object iterates in key order, not in the order written in the file,
            // so a field's load must not rely on file order.
            for (auto it = pending.data->begin(); it != pending.data->end(); ++it) {
                const std::string& key = it.key();
                if (key == "type") continue;
                if (key == "enabled") {
                    if (!it.value().is_boolean()) return Fail(pending.objectPath, pending.type->name + ".enabled", "expected true or false");
                    pending.component->SetEnabled(it.value().get<bool>());
                    continue;
                }
                const FieldInfo* field = pending.type->FindField(key);
                if (!field) return Fail(pending.objectPath, pending.type->name + "." + key, "unknown field");
                Status status = field->load(*pending.component, it.value(), context);
                if (!status) return Fail(pending.objectPath, pending.type->name + "." + key, status.Message());
            }
        }
        return {};
    }

private:
    Scene& scene_;
    std::string file_;
    std::vector<PendingComponent> pending_;
};

}  // namespace

Result<nlohmann::json> ParseJson(std::string_view text) {
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& error) {  // parse errors and number overflow
        return Result<nlohmann::json>::Error(std::string("syntax error: ") + error.what());
    }
}

SceneLoader::SceneLoader(Scene& scene, std::filesystem::path assetsDir) : scene_(scene), assetsDir_(std::move(assetsDir)) {}

Result<std::filesystem::path> SceneLoader::ResolveAssetPath(std::string_view assetPath) const {
    std::filesystem::path relative(assetPath);
    // Joining a path that has a root to assetsDir_ would replace the folder instead of extending
    // it, so such paths are refused first.
    if (assetPath.empty() || relative.is_absolute() || relative.has_root_name() || relative.has_root_directory())
        return Result<std::filesystem::path>::Error("\"" + std::string(assetPath) + "\": asset paths are relative to the assets folder");
    // Normalising cancels inner ".." parts, so only those that climb out remain: "a/../b.json"
    // becomes "b.json" and passes, while "a/../../b.json" becomes "../b.json" and is refused.
    for (const auto& part : relative.lexically_normal())
        if (part == "..") return Result<std::filesystem::path>::Error("\"" + std::string(assetPath) + "\": asset paths may not leave the assets folder");
    return assetsDir_ / relative.lexically_normal();
}

Status SceneLoader::LoadScene(std::string_view assetPath) {
    auto file = ResolveAssetPath(assetPath);
    if (!file) return file.AsStatus();
    return LoadSceneFile(*file);
}

Status SceneLoader::LoadSceneFile(const std::filesystem::path& file) {
    auto text = ReadTextFile(file, kMaxFileBytes);
    if (!text) return text.AsStatus();
    return LoadSceneText(*text, file.string());
}

Status SceneLoader::LoadSceneText(std::string_view text, std::string_view fileLabel) {
    std::string file(fileLabel);
    auto parsed = ParseJson(text);
    if (!parsed) return Status::Error(file + ": " + parsed.Message());
    const nlohmann::json& root = *parsed;
    if (!root.is_object() || !root.contains("objects") || !root["objects"].is_array())
        return Status::Error(file + ": a scene file is {\"objects\": [...]}");

    Builder builder(scene_, file);
    std::vector<GameObject*> made;
    // Destroy only marks an object, so the flush is what removes the roots before the error is
    // returned. It also tears down whatever else was already marked for destruction.
    auto rollback = [&] {
        for (GameObject* object : made) {
            scene_.Destroy(*object);
        }
        scene_.FlushDestroyed();
    };
    for (const auto& objectData : root["objects"]) {
        GameObject* object = nullptr;
        Status status = builder.Create(objectData, nullptr, "", 0, object);
        // Recorded before the status is tested, as a root whose components or children failed
        // still exists.
        if (object) made.push_back(object);
        if (!status) { rollback(); return status; }
    }
    Status status = builder.SetFields(nullptr);
    if (!status) { rollback(); return status; }
    // Activation waits until every root has its fields, so an Awake in the first root already
    // finds the fields of the last one set.
    for (GameObject* object : made) scene_.Activate(*object);
    return {};
}

Result<GameObject*> SceneLoader::Instantiate(std::string_view resourcePath, GameObject* parent) {
    auto file = ResolveAssetPath("Resources/" + std::string(resourcePath) + ".json");
    if (!file) return file.AsStatus();
    auto text = ReadTextFile(*file, kMaxFileBytes);
    if (!text) return text.AsStatus();
    return InstantiateText(*text, file->string(), parent);
}

Result<GameObject*> SceneLoader::InstantiateText(std::string_view text, std::string_view fileLabel, GameObject* parent) {
    std::string file(fileLabel);
    auto parsed = ParseJson(text);
    if (!parsed) return Status::Error(file + ": " + parsed.Message());
    const nlohmann::json& root = *parsed;
    if (!root.is_object() || !root.contains("object")) return Status::Error(file + ": a template file is {\"object\": {...}}");

    Builder builder(scene_, file);
    GameObject* object = nullptr;
    std::string parentPath = parent ? parent->Path() : "";
    Status status = builder.Create(root["object"], parent, parentPath, 0, object);
    if (status) status = builder.SetFields(object);
    if (!status) {
        // object stays null when Create refused the data before making anything, and then there is
        // nothing to undo.
        if (object) { scene_.Destroy(*object); scene_.FlushDestroyed(); }
        return status;
    }
    scene_.Activate(*object);
    return object;
}

namespace {

// References into the copied subtree are written relative to the copy's root.
void RewritePaths(nlohmann::json& value, const std::string& sourcePath, const std::string& copyRoot) {
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        // With source "/Canvas/C4" and copy root "/C4", "/Canvas/C4/Label" becomes "/C4/Label",
        // while "/Canvas/C40" stays because the character after the prefix is not '/'. Matching
        // goes by text alone, so any string value of that form is rewritten, whatever its field
        // means.
        if (text == sourcePath || (text.size() > sourcePath.size() && text.compare(0, sourcePath.size(), sourcePath) == 0 && text[sourcePath.size()] == '/'))
            value = copyRoot + text.substr(sourcePath.size());
    } else if (value.is_array() || value.is_object()) {
        for (auto& item : value) RewritePaths(item, sourcePath, copyRoot);
    }
}

nlohmann::json Describe(const GameObject& object, const TypeRegistry& registry, const DumpContext& dump, const std::string& sourcePath,
                        const std::string& copyRoot) {
    nlohmann::json data{{"name", object.Name()}, {"tag", object.Tag()}, {"active", object.ActiveSelf()}};
    nlohmann::json components = nlohmann::json::array();
    for (const auto& component : object.Components()) {
        const TypeInfo* type = registry.Find(*component);
        // Create looks types up by name in the registry, so a component without an entry there
        // could not be made again; it is left out of the copy.
        if (!type) continue;
        nlohmann::json c{{"type", type->name}};
        for (const FieldInfo& field : type->fields) {
            if (field.readOnly) continue;
            nlohmann::json value = field.dump(*component, dump);
            RewritePaths(value, sourcePath, copyRoot);
            c[field.name] = std::move(value);
        }
        components.push_back(std::move(c));
    }
    data["components"] = std::move(components);
    nlohmann::json children = nlohmann::json::array();
    for (const auto& child : object.Children()) children.push_back(Describe(*child, registry, dump, sourcePath, copyRoot));
    data["children"] = std::move(children);
    return data;
}

}  // namespace

Result<GameObject*> SceneLoader::Clone(const GameObject& source, GameObject* parent) {
    // The source is fully described before anything is created, so a copy placed below the source
    // does not end up describing itself. References into the source become paths starting at "/"
    // plus its name, relative to the new root that InstantiateText passes to SetFields.
    DumpContext dump{scene_};
    nlohmann::json file{{"object", Describe(source, scene_.Registry(), dump, source.Path(), "/" + source.Name())}};
    return InstantiateText(file.dump(), "copy of " + source.Path(), parent);
}

}  // namespace clavis
