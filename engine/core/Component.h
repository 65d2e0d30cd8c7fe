#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/Routine.h"

namespace clavis {

class GameObject;
class Scene;

// Base of every behaviour attached to a scene object.
//
// Lifecycle, always in this order (the scene drives it):
//   Awake      once, when the object is first active in the hierarchy (at load or
//              template copy, or at its first activation later)
//   OnEnable   after Awake, and each time the component becomes active and enabled
//   Start      once, at the start of the first frame in which it is active and enabled
//   Update     every frame while active and enabled
//   OnDisable  when it stops being active and enabled (deactivation, destruction)
//   OnDestroy  once, when its object is destroyed (at the end of the frame), if it was awoken
// OnApplicationQuit reaches every component when the application quits, before the
// scene is torn down (which then disables and destroys everything).
class Component : public std::enable_shared_from_this<Component> {
public:
    virtual ~Component() = default;

    GameObject& Owner() const { return *owner_; }
    Scene& GetScene() const;

    // The component's own switch; it runs only while enabled and its object is
    // active in the hierarchy.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;

    // Another component on the same object.
    template <class T>
    T* GetComponent() const;

    // Timed routines, run by the scene. The first step runs inside this call.
    void StartRoutine(std::string name, Routine routine);
    // Ends every routine of this component started under `name`, at once.
    void StopRoutine(std::string_view name);
    void StopAllRoutines();

    // Calls the public operation `operation` of this component (by its registered
    // name) `seconds` from now.
    void Invoke(std::string operation, float seconds);

    // Asks for a frame no later than `seconds` from now (0: the next frame). The
    // window sleeps while nothing is due, so an Update that changes things as time
    // passes (an animation, a blinking caret) asks for the frames it needs; reacting
    // to input, routines and delayed calls need no asking.
    void RequestFrame(float seconds = 0);

    // Duration of the previous frame, in seconds.
    float DeltaTime() const;

    // Whether frames call Update: false for a type that has none of its own (most
    // widgets), so that a frame costs what the updating components cost. Set where
    // components are made (GameObject::AddComponent<T>, the type registry).
    bool HasUpdate() const { return hasUpdate_; }
    void SetHasUpdate(bool has) { hasUpdate_ = has; }

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationQuit() {}

    // Hooks for placement-keeping components (rect transforms): called around a
    // change of parent.
    virtual void OnBeforeParentChange() {}
    virtual void OnAfterParentChange(bool keepWorldPlacement) {}

private:
    friend class GameObject;
    friend class Scene;
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableNotified_ = false;  // OnEnable ran and OnDisable has not yet
    bool destroyed_ = false;
    bool hasUpdate_ = true;
};

// True when T, or a base between it and Component, overrides Update. An override
// that cannot be named from here (a private one) counts as one.
template <class T>
constexpr bool HasOwnUpdate() {
    if constexpr (requires { &T::Update; })
        return !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
    else
        return true;
}

}  // namespace clavis

#include "engine/core/GameObject.h"

namespace clavis {
template <class T>
T* Component::GetComponent() const {
    return owner_ ? owner_->GetComponent<T>() : nullptr;
}
}  // namespace clavis
