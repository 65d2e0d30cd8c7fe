#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Ref.h"

namespace clavis {

class Component;
class Scene;

// A node of the scene tree: a name, a tag, its own active flag, a parent, ordered
// children (the order is also the drawing order of UI) and components.
// Objects are created and destroyed through the Scene.
class GameObject : public std::enable_shared_from_this<GameObject> {
public:
    GameObject(Scene& scene, std::string name);
    ~GameObject();

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const;
    // Enables/disables components (and ends their routines) as the hierarchy's
    // activity changes.
    void SetActive(bool active);

    GameObject* Parent() const { return parent_; }
    const std::vector<std::shared_ptr<GameObject>>& Children() const { return children_; }
    // Moves this object under `parent` (null: top level of the scene) as its last
    // child. With keepWorldPlacement, placement components keep the object where it is.
    void SetParent(GameObject* parent, bool keepWorldPlacement = true);
    void SetAsLastSibling();
    int SiblingIndex() const;

    // "/Canvas/Keyboard/C4": the names from the top of the scene.
    std::string Path() const;
    // A descendant by a relative path of child names ("Keyboard/C4").
    GameObject* FindChild(std::string_view relativePath) const;

    template <class T, class... Args>
    T& AddComponent(Args&&... args);
    Component& AddComponent(std::shared_ptr<Component> component);

    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    template <class T>
    T* GetComponentInParent() const;  // this object first, then upwards
    const std::vector<std::shared_ptr<Component>>& Components() const { return components_; }

    Ref<GameObject> Handle() { return Ref<GameObject>(shared_from_this()); }
    Scene& GetScene() const { return *scene_; }
    bool IsDestroyed() const { return destroyed_; }

private:
    friend class Scene;
    Scene* scene_;
    std::string name_;
    std::string tag_;
    bool activeSelf_ = true;
    bool destroyed_ = false;
    bool pendingDestroy_ = false;
    bool live_ = false;  // its lifecycle has begun (Scene::Activate)
    GameObject* parent_ = nullptr;
    std::vector<std::shared_ptr<GameObject>> children_;
    std::vector<std::shared_ptr<Component>> components_;
};

}  // namespace clavis

// Component must be complete for the templates below.
#include "engine/core/Component.h"

namespace clavis {

template <class T, class... Args>
T& GameObject::AddComponent(Args&&... args) {
    auto component = std::make_shared<T>(std::forward<Args>(args)...);
    component->SetHasUpdate(HasOwnUpdate<T>());
    T& ref = *component;
    AddComponent(std::shared_ptr<Component>(std::move(component)));
    return ref;
}

template <class T>
T* GameObject::GetComponent() const {
    for (const auto& component : components_)
        if (auto* typed = dynamic_cast<T*>(component.get())) return typed;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> found;
    for (const auto& component : components_)
        if (auto* typed = dynamic_cast<T*>(component.get())) found.push_back(typed);
    return found;
}

template <class T>
T* GameObject::GetComponentInParent() const {
    for (const GameObject* object = this; object; object = object->parent_)
        if (T* found = object->GetComponent<T>()) return found;
    return nullptr;
}

}  // namespace clavis
