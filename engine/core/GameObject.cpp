/*
 * Keeps the scene tree consistent while objects are moved, switched on or off and searched. An
 * object's place is held twice, as its parent pointer and as an entry in a sibling list obtained
 * from the Scene, and SetParent changes both together. Changes of activity or order are then
 * reported to the Scene, which is given the activity from before the change to compare with.
 */
#include "engine/core/GameObject.h"

#include <algorithm>

#include "engine/core/Component.h"
#include "engine/core/Scene.h"

namespace clavis {

GameObject::GameObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {}

GameObject::~GameObject() = default;

bool GameObject::ActiveInHierarchy() const {
    for (const GameObject* object = this; object; object = object->parent_)
        if (!object->activeSelf_) return false;
    return !destroyed_;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    // Must be read before the flag changes; under an inactive parent it is false both before and
    // after.
    bool wasActive = ActiveInHierarchy();
    activeSelf_ = active;
    scene_->OnHierarchyActivityChanged(*this, wasActive);
}

void GameObject::SetParent(GameObject* parent, bool keepWorldPlacement) {
    for (GameObject* p = parent; p; p = p->parent_)
        if (p == this) return;  // never under itself
    // Components get this call while the old parent is still in place, and the matching one after
    // the move.
    for (auto& component : components_) component->OnBeforeParentChange();
    bool wasActive = ActiveInHierarchy();

    auto& oldSiblings = scene_->SiblingsOf(*this);
    auto it = std::find_if(oldSiblings.begin(), oldSiblings.end(), [this](const auto& c) { return c.get() == this; });
    // The list's shared_ptr is about to be erased; this copy keeps the object alive until it is in
    // the new list.
    std::shared_ptr<GameObject> self = *it;
    oldSiblings.erase(it);
    parent_ = parent;
    // SiblingsOf is asked again after parent_ has changed, so that it gives the new list.
    scene_->SiblingsOf(*this).push_back(self);
    scene_->OnTreeChanged();

    for (auto& component : components_) component->OnAfterParentChange(keepWorldPlacement);
    scene_->OnHierarchyActivityChanged(*this, wasActive);
}

void GameObject::SetAsLastSibling() {
    auto& siblings = scene_->SiblingsOf(*this);
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.get() == this; });
    if (it == siblings.end()) return;
    std::shared_ptr<GameObject> self = *it;
    siblings.erase(it);
    siblings.push_back(self);
    scene_->OnTreeChanged();
}

int GameObject::SiblingIndex() const {
    const auto& siblings = scene_->SiblingsOf(const_cast<GameObject&>(*this));
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return static_cast<int>(i);
    // Reached when the object is not in its sibling list.
    return -1;
}

std::string GameObject::Path() const {
    std::string path;
    for (const GameObject* object = this; object; object = object->parent_) path = "/" + object->name_ + path;
    return path;
}

GameObject* GameObject::FindChild(std::string_view relativePath) const {
    const GameObject* current = this;
    while (!relativePath.empty() && current) {
        size_t slash = relativePath.find('/');
        std::string_view part = relativePath.substr(0, slash);
        // The path advances before the empty-part test, so doubled or leading slashes are skipped
        // without looping forever. An empty path yields this object itself.
        relativePath = slash == std::string_view::npos ? std::string_view() : relativePath.substr(slash + 1);
        if (part.empty()) continue;
        const GameObject* next = nullptr;
        for (const auto& child : current->children_)
            if (child->name_ == part && !child->destroyed_) { next = child.get(); break; }
        current = next;
    }
    return const_cast<GameObject*>(current);
}

Component& GameObject::AddComponent(std::shared_ptr<Component> component) {
    // The owner is set before the scene hears of the component, so Owner() is already usable then.
    component->owner_ = this;
    components_.push_back(component);
    scene_->OnComponentAdded(*component);
    return *component;
}

}  // namespace clavis
