/*
 * Turns object paths in loaded data into object pointers, for the reference codecs and for event
 * bindings. ResolveObject checks the JSON value and leaves the search to ResolvePath.
 */
#include "engine/core/FieldCodec.h"

#include "engine/core/Scene.h"

namespace clavis {

GameObject* LoadContext::ResolvePath(std::string_view path) const {
    if (fileRoot) {
        // Inside a template copy, "/Root/Child" names the copy's own objects.
        std::string_view rest = path;
        while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
        // "Root/Child" splits at 4 into "Root" and "Child"; with no slash the whole text is the
        // root's name. A miss below the root still falls through to the scene.
        size_t slash = rest.find('/');
        if (rest.substr(0, slash) == fileRoot->Name()) {
            if (slash == std::string_view::npos) return fileRoot;
            if (GameObject* found = fileRoot->FindChild(rest.substr(slash + 1))) return found;
        }
    }
    return scene.FindByPath(path);
}

namespace detail {
Status ResolveObject(const nlohmann::json& j, LoadContext& ctx, GameObject*& object) {
    object = nullptr;
    if (j.is_null()) return {};
    if (!j.is_string()) return TypeError("an object path such as \"/Canvas/Panel\", or null");
    object = ctx.ResolvePath(j.get<std::string>());
    if (!object) return Status::Error("no object at path \"" + j.get<std::string>() + "\"");
    return {};
}
}  // namespace detail

}  // namespace clavis
