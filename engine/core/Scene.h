#pragma once
#include <any>
#include <cstdint>
#include <functional>
#include <list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/core/ThreadRules.h"

namespace clavis {

class TypeRegistry;

// Frame time as the components see it.
struct FrameTime {
    float deltaTime = 0;   // duration of the previous frame, seconds
    double time = 0;       // sum of all frame durations so far, seconds
    int64_t frameCount = 0;
};

// The tree of objects and everything that runs on it: lifecycle, frames, timed
// routines, delayed calls and deferred destruction. Main thread only.
//
// A frame (RunFrame) is step 3 of the frame written out in docs/architecture.md,
// "One frame" (the one place the order is written): starts, updates, routines,
// delayed calls, then the destruction of what was destroyed during the frame.
// Changes of the tree made while it is being walked take effect for the next walk:
// a walk runs over a snapshot, and destruction waits for the end of the frame.
class Scene {
public:
    explicit Scene(const TypeRegistry& registry);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const TypeRegistry& Registry() const { return registry_; }

    // The scene the application runs now: where code that holds no object (a
    // static facade) creates its copies. Null until one is made current; a
    // destroyed scene stops being current.
    static Scene* Current();
    void MakeCurrent();

    // A new object, top level when parent is null. Its components get Awake and
    // OnEnable from Activate (the loader calls it once fields are set) or, for
    // objects built by code, from AddComponent on an already-live object.
    GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
    // Runs Awake/OnEnable for the subtree as far as it is active (creation of a copy).
    void Activate(GameObject& root);

    // Destroyed at the end of the current frame (or of the next one, when called
    // between frames). Handles read empty from then on.
    void Destroy(GameObject& object);
    // Tears down what Destroy has marked, now. RunFrame calls it at its end.
    void FlushDestroyed();

    const std::vector<std::shared_ptr<GameObject>>& Roots() const { return roots_; }
    // Every object, parents before children, in child order.
    void Walk(const std::function<void(GameObject&)>& visit) const;
    std::vector<GameObject*> AllObjects() const;
    // "/Canvas/Keyboard/C4".
    GameObject* FindByPath(std::string_view path) const;
    // Active objects carrying the tag, in scene order.
    std::vector<GameObject*> FindObjectsWithTag(std::string_view tag) const;
    template <class T>
    T* FindFirstObjectOfType() const;

    void RunFrame(float deltaTime);
    const FrameTime& Time() const { return time_; }

    // Frames on demand. A loop that runs frames only when they are needed asks the
    // scene when the next one is: the earliest of the routines' waits, the delayed
    // calls, the frames components asked for (RequestFrame), a frame soon after
    // one in which something happened (Settle), and a frame at once when the tree
    // changed (components may be waiting for their Start). Seconds of
    // scene time from now; 0 is the next frame; nullopt: nothing changes until
    // something from outside (input, posted work) does.
    std::optional<double> NextDueIn() const;
    // A frame no later than `seconds` from now (0: the next frame). Components
    // whose Update changes things as time passes (an animation, a blinking caret)
    // ask for the frames they need, each frame or for the moment of the next change.
    void RequestFrame(double seconds = 0);
    // Something changed outside the Updates' reach in this frame (input, posted
    // work; routines and delayed calls say so themselves), where an Update that
    // already ran, or that polls, has not seen it. The next frame sees it: any frame
    // that comes within kSettleSeconds, or one then. Under steady activity (typing,
    // fading keys) this costs no frame at all.
    void Settle();
    static constexpr double kSettleSeconds = 0.05;
    // Time passed in which the loop ran no frame because none was needed: scene
    // time moves on, nothing runs. (Frame times stay those of frames that ran.)
    void PassTime(double seconds);

    // The application is quitting: OnApplicationQuit to every component, then the
    // whole scene is disabled and destroyed.
    void Quit();
    bool HasQuit() const { return quit_; }
    // Disables and destroys every object now, without the quit notification.
    void DestroyAll();

    // Engine services that components reach through their scene (settings, audio,
    // input...). Owned elsewhere; the scene only hands out the pointer.
    template <class T>
    void SetService(T* service) { services_[std::type_index(typeid(T))] = service; }
    template <class T>
    T* Service() const {
        auto it = services_.find(std::type_index(typeid(T)));
        return it == services_.end() ? nullptr : static_cast<T*>(it->second);
    }

    // Routines and delayed calls (Component's calls land here).
    void StartRoutine(Component& owner, std::string name, Routine routine);
    void StopRoutine(Component& owner, std::string_view name);
    void StopAllRoutines(Component& owner);
    int RunningRoutineCount(const Component& owner, std::string_view name) const;
    void Invoke(Component& owner, std::string operation, float seconds);

    // Lifecycle plumbing used by GameObject.
    void OnHierarchyActivityChanged(GameObject& root, bool wasActive);
    void OnComponentAdded(Component& component);
    void OnComponentEnabledChanged(Component& component);
    // The tree's shape changed (an object or component came, went or moved): the
    // next frame walks a fresh list of components.
    void OnTreeChanged() { frameComponentsValid_ = false; }

private:
    struct RunningRoutine {
        Component* owner;
        std::weak_ptr<Component> ownerAlive;
        std::string name;
        Routine routine;
        double resumeAt = 0;
        uint64_t sequence = 0;
        bool stopped = false;
        int64_t lastStepFrame = -1;
    };
    struct DelayedCall {
        std::weak_ptr<Component> owner;
        std::string operation;
        double due = 0;
    };

    void Enable(Component& component);
    void Disable(Component& component);
    void WakeSubtree(GameObject& object);
    void SleepSubtree(GameObject& object);
    void DestroySubtree(GameObject& object);
    void ResumeRoutines();
    void RunDelayedCalls();
    void SweepRoutines();
    std::vector<std::shared_ptr<Component>> ComponentSnapshot() const;
    // The components a frame walks, in scene order. Kept from frame to frame while the
    // tree keeps its shape, so an idle frame costs little more than the updates; a
    // change during a walk marks it stale without touching the list being walked.
    const std::vector<std::shared_ptr<Component>>& FrameComponents();

    friend class GameObject;
    std::vector<std::shared_ptr<GameObject>>& SiblingsOf(GameObject& object);

    const TypeRegistry& registry_;
    std::vector<std::shared_ptr<GameObject>> roots_;
    std::vector<std::weak_ptr<GameObject>> pendingDestroy_;
    std::list<RunningRoutine> routines_;
    // Above 0 while a routine runs: a stopped routine is then only marked (it may be
    // the one running) and swept after the frame's walk; otherwise it goes at once,
    // so stops and starts between frames (a burst of MIDI notes) never pile up.
    int routinesRunning_ = 0;
    std::vector<DelayedCall> delayedCalls_;
    std::unordered_map<std::type_index, void*> services_;
    FrameTime time_;
    std::vector<std::shared_ptr<Component>> frameComponents_;
    bool frameComponentsValid_ = false;
    bool walking_ = false;
    uint64_t routineSequence_ = 0;
    double frameRequestedAt_ = std::numeric_limits<double>::infinity();  // scene time
    double settleAt_ = std::numeric_limits<double>::infinity();          // scene time; any frame clears it
    bool quit_ = false;
    ThreadOwner owner_;
};

template <class T>
T* Scene::FindFirstObjectOfType() const {
    T* found = nullptr;
    Walk([&](GameObject& object) {
        if (!found && object.ActiveInHierarchy()) found = object.GetComponent<T>();
    });
    return found;
}

}  // namespace clavis
