/*
 * Runs a tree of objects and their components through their lifecycle and steps them frame by
 * frame. Creating, waking and sleeping take effect at once, while Destroy only queues an object
 * for FlushDestroyed at the end of the frame. RunFrame moves the clock, runs Start and Update, and
 * then resumes routines, makes delayed calls and clears away what was destroyed or stopped.
 * NextDueIn reads the same clock and lists to tell how long the caller may sleep. Waking, sleeping
 * and destroying walk copies of the lists, because the callbacks they make may change the tree.
 */
#include "engine/core/Scene.h"

#include <algorithm>

#include "engine/core/TypeRegistry.h"
#include "engine/core/ThreadRules.h"

namespace clavis {

namespace {
// Frame times are sums of single-precision durations; a wait that ends within a
// microsecond of a frame counts as over at that frame.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

namespace {
// Main thread only, like everything else of the scene.
Scene* currentScene = nullptr;
}  // namespace

Scene::Scene(const TypeRegistry& registry) : registry_(registry) {}

Scene::~Scene() {
    DestroyAll();
    if (currentScene == this) currentScene = nullptr;
}

Scene* Scene::Current() { return currentScene; }
void Scene::MakeCurrent() { currentScene = this; }

void Scene::DestroyAll() {
    auto roots = roots_;
    for (auto& root : roots) DestroySubtree(*root);
    roots_.clear();
    frameComponents_.clear();
    frameComponentsValid_ = false;
    routines_.clear();
    delayedCalls_.clear();
}

std::vector<std::shared_ptr<GameObject>>& Scene::SiblingsOf(GameObject& object) {
    return object.parent_ ? object.parent_->children_ : roots_;
}

GameObject& Scene::CreateObject(std::string name, GameObject* parent) {
    auto object = std::make_shared<GameObject>(*this, std::move(name));
    object->parent_ = parent;
    GameObject& ref = *object;
    SiblingsOf(ref).push_back(std::move(object));
    OnTreeChanged();
    return ref;
}

void Scene::Activate(GameObject& root) {
    // The whole subtree is marked live before the first Awake runs, so a component that an Awake
    // adds to an active object further down is woken by OnComponentAdded instead of being passed
    // over.
    std::function<void(GameObject&)> markLive = [&](GameObject& object) {
        object.live_ = true;
        for (auto& child : object.children_) markLive(*child);
    };
    markLive(root);
    OnTreeChanged();
    WakeSubtree(root);
}

// Wakes parents before children. Awake runs once for a component, while OnEnable runs each time it
// becomes active again. Activity is tested anew around each callback, since an Awake or OnEnable
// may switch the object off.
void Scene::WakeSubtree(GameObject& object) {
    if (!object.live_ || object.destroyed_ || !object.ActiveInHierarchy()) return;
    auto components = object.components_;
    for (auto& component : components) {
        if (component->destroyed_ || !object.ActiveInHierarchy()) continue;
        if (!component->awoken_) {
            component->awoken_ = true;
            component->Awake();
        }
        if (component->enabled_ && !component->enableNotified_ && object.ActiveInHierarchy()) Enable(*component);
    }
    auto children = object.children_;
    for (auto& child : children) WakeSubtree(*child);
}

void Scene::SleepSubtree(GameObject& object) {
    auto components = object.components_;
    for (auto& component : components) {
        // Routines are stopped here, not paused: an object that becomes active again gets OnEnable
        // but must start its routines anew.
        StopAllRoutines(*component);
        if (component->enableNotified_) Disable(*component);
    }
    auto children = object.children_;
    for (auto& child : children) SleepSubtree(*child);
}

void Scene::Enable(Component& component) {
    // Set before the callback, so that a component which disables itself inside OnEnable is seen
    // as enabled and gets its OnDisable; the two stay paired.
    component.enableNotified_ = true;
    component.OnEnable();
}

void Scene::Disable(Component& component) {
    component.enableNotified_ = false;
    component.OnDisable();
}

void Scene::OnHierarchyActivityChanged(GameObject& root, bool wasActive) {
    if (!root.live_) return;
    bool isActive = root.ActiveInHierarchy();
    // An object switched on under an inactive parent was inactive before and still is, so nobody
    // is notified.
    if (isActive == wasActive) return;
    if (isActive)
        WakeSubtree(root);
    else
        SleepSubtree(root);
}

void Scene::OnComponentAdded(Component& component) {
    OnTreeChanged();
    GameObject& object = component.Owner();
    // A component added to an object that is not live or not active gets its Awake later, from
    // WakeSubtree.
    if (!object.live_ || !object.ActiveInHierarchy()) return;
    component.awoken_ = true;
    component.Awake();
    if (component.enabled_ && !component.enableNotified_ && object.ActiveInHierarchy()) Enable(component);
}

void Scene::OnComponentEnabledChanged(Component& component) {
    GameObject& object = component.Owner();
    if (!object.live_ || component.destroyed_) return;
    if (component.enabled_ && object.ActiveInHierarchy()) {
        // A component can be enabled before WakeSubtree has reached it, for instance by the Awake
        // of one that stands earlier. It awakes here, and the flags make the walk skip it.
        if (!component.awoken_) {
            component.awoken_ = true;
            component.Awake();
        }
        if (!component.enableNotified_) Enable(component);
    } else if (component.enableNotified_) {
        Disable(component);
    }
}

// The object stays in the tree and usable until FlushDestroyed. The flag keeps a second call from
// queueing it again, and the weak pointer lets it go earlier together with an ancestor.
void Scene::Destroy(GameObject& object) {
    if (object.destroyed_ || object.pendingDestroy_) return;
    object.pendingDestroy_ = true;
    pendingDestroy_.push_back(object.weak_from_this());
}

// OnDisable runs from the top down and OnDestroy from the bottom up: by the time a parent's
// OnDestroy runs, its children are already destroyed.
void Scene::DestroySubtree(GameObject& object) {
    if (object.destroyed_) return;
    auto components = object.components_;
    for (auto& component : components) {
        StopAllRoutines(*component);
        if (component->enableNotified_) Disable(*component);
    }
    auto children = object.children_;
    for (auto& child : children) DestroySubtree(*child);
    for (auto& component : components) {
        if (component->awoken_ && !component->destroyed_) component->OnDestroy();
        // Stopped a second time because OnDisable or OnDestroy may have started a routine; once
        // destroyed_ is set, StartRoutine refuses new ones.
        StopAllRoutines(*component);
        component->destroyed_ = true;
    }
    object.destroyed_ = true;
}

void Scene::FlushDestroyed() {
    // Teardown callbacks may call Destroy themselves. Those objects go into the emptied list and
    // are handled in another round, still within this flush.
    while (!pendingDestroy_.empty()) {
        auto batch = std::move(pendingDestroy_);
        pendingDestroy_.clear();
        for (auto& weak : batch) {
            std::shared_ptr<GameObject> object = weak.lock();
            // When a parent and its child are both queued and the parent comes first, the child is
            // already gone or marked destroyed here.
            if (!object || object->destroyed_) continue;
            DestroySubtree(*object);
            auto& siblings = SiblingsOf(*object);
            siblings.erase(std::remove(siblings.begin(), siblings.end(), object), siblings.end());
            OnTreeChanged();
        }
    }
    // Let go of destroyed components now, so handles to them read empty.
    if (!frameComponentsValid_ && !walking_) frameComponents_.clear();
}

// Visits a parent before its children and skips destroyed subtrees. It walks the lists themselves,
// not copies, so `visit` must not add or remove objects.
void Scene::Walk(const std::function<void(GameObject&)>& visit) const {
    std::function<void(GameObject&)> walk = [&](GameObject& object) {
        if (object.destroyed_) return;
        visit(object);
        for (auto& child : object.children_) walk(*child);
    };
    for (auto& root : roots_) walk(*root);
}

std::vector<GameObject*> Scene::AllObjects() const {
    std::vector<GameObject*> all;
    Walk([&](GameObject& object) { all.push_back(&object); });
    return all;
}

GameObject* Scene::FindByPath(std::string_view path) const {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    // For "/Stage/Keys/Low" the leading slash is gone by now, slash is 5, the root name is "Stage"
    // and "Keys/Low" goes to FindChild. Roots may share a name, so a root without that child does
    // not end the search.
    size_t slash = path.find('/');
    std::string_view rootName = path.substr(0, slash);
    for (auto& root : roots_) {
        if (root->destroyed_ || root->name_ != rootName) continue;
        if (slash == std::string_view::npos) return root.get();
        if (GameObject* found = root->FindChild(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

std::vector<GameObject*> Scene::FindObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> found;
    Walk([&](GameObject& object) {
        if (object.tag_ == tag && object.ActiveInHierarchy()) found.push_back(&object);
    });
    return found;
}

std::vector<std::shared_ptr<Component>> Scene::ComponentSnapshot() const {
    std::vector<std::shared_ptr<Component>> all;
    Walk([&](GameObject& object) {
        if (!object.live_) return;
        for (auto& component : object.components_) all.push_back(component);
    });
    return all;
}

const std::vector<std::shared_ptr<Component>>& Scene::FrameComponents() {
    if (!frameComponentsValid_) {
        frameComponents_ = ComponentSnapshot();
        frameComponentsValid_ = true;
    }
    return frameComponents_;
}

void Scene::RunFrame(float deltaTime) {
    CLAVIS_EXPECT_OWNER(owner_);
    time_.deltaTime = deltaTime;
    time_.time += deltaTime;
    ++time_.frameCount;
    // A request is used up by the first frame that reaches it: one for 10.5 survives a frame at
    // 10.2 and is cleared at 10.5. Clearing before the Updates keeps a request that an Update
    // makes in this frame.
    if (time_.time >= frameRequestedAt_ - kTimeEpsilon) frameRequestedAt_ = std::numeric_limits<double>::infinity();
    settleAt_ = std::numeric_limits<double>::infinity();  // this frame's Updates see it

    walking_ = true;
    // Both loops use this one list, so a component added by a Start or Update gets its own Start
    // in a later frame. The shared pointers in it keep components alive during the walk.
    const auto& components = FrameComponents();
    for (auto& component : components) {
        // A component that is disabled now keeps its Start for the first frame that finds it
        // enabled. The Starts that are due finish before the first Update, so an Update can rely
        // on them.
        if (component->started_ || !component->awoken_ || !component->IsActiveAndEnabled()) continue;
        component->started_ = true;
        component->Start();
    }
    for (auto& component : components)
        if (component->hasUpdate_ && component->started_ && component->IsActiveAndEnabled()) component->Update();
    walking_ = false;

    ResumeRoutines();
    RunDelayedCalls();
    FlushDestroyed();
    // ResumeRoutines only marks finished routines as stopped; they leave the list here.
    SweepRoutines();
}

// No value means that nothing is scheduled and the caller may sleep until something from outside
// happens; zero means that a frame is needed now. At time 10.0, with a routine due at 10.25 and a
// delayed call at 10.1, the answer is 0.1.
std::optional<double> Scene::NextDueIn() const {
    if (quit_) return std::nullopt;
    // A stale component list may hold back a Start, and a queued destroy waits for the flush, so
    // neither can wait for a timer.
    if (!frameComponentsValid_ || !pendingDestroy_.empty()) return 0.0;
    double due = std::min(frameRequestedAt_, settleAt_);
    for (const auto& running : routines_)
        if (!running.stopped) due = std::min(due, running.resumeAt);
    for (const auto& call : delayedCalls_) due = std::min(due, call.due);
    if (due == std::numeric_limits<double>::infinity()) return std::nullopt;
    return std::max(0.0, due - time_.time);
}

void Scene::RequestFrame(double seconds) { frameRequestedAt_ = std::min(frameRequestedAt_, time_.time + std::max(0.0, seconds)); }

// Routines and delayed calls run after the Updates, so no Update has yet seen what they changed.
// This makes sure another frame follows within kSettleSeconds.
void Scene::Settle() { settleAt_ = std::min(settleAt_, time_.time + kSettleSeconds); }

// Moves the clock without a frame: no Update runs and frameCount stays. Waits that run out
// meanwhile are served by the next RunFrame.
void Scene::PassTime(double seconds) {
    if (seconds > 0) time_.time += seconds;
}

void Scene::Quit() {
    if (quit_) return;
    // Set first, so an OnApplicationQuit that calls Quit again returns at once. The components
    // hear of the quit before DestroyAll tears down the first of them.
    quit_ = true;
    for (auto& component : ComponentSnapshot())
        if (component->awoken_ && !component->destroyed_) component->OnApplicationQuit();
    DestroyAll();
}

void Scene::StartRoutine(Component& owner, std::string name, Routine routine) {
    if (!routine.Valid() || owner.destroyed_) return;
    routines_.push_back(RunningRoutine{&owner, owner.weak_from_this(), std::move(name), std::move(routine), 0, ++routineSequence_, false});
    auto it = std::prev(routines_.end());
    // Counts as this frame's step, so ResumeRoutines leaves the routine alone until the next frame
    // even if it asks to wait zero seconds.
    it->lastStepFrame = time_.frameCount;
    ++routinesRunning_;
    // The routine is already in the list, so its first step can stop it by name. While
    // routinesRunning_ is above zero a stop only marks it; sweeping then would destroy a coroutine
    // that is still executing.
    it->routine.Resume();
    --routinesRunning_;
    if (it->routine.Done() || it->stopped)
        routines_.erase(it);
    else
        it->resumeAt = time_.time + it->routine.WaitSeconds();
}

void Scene::StopRoutine(Component& owner, std::string_view name) {
    for (auto& running : routines_)
        if (running.owner == &owner && running.name == name) running.stopped = true;
    if (routinesRunning_ == 0) SweepRoutines();
}

void Scene::StopAllRoutines(Component& owner) {
    for (auto& running : routines_)
        if (running.owner == &owner) running.stopped = true;
    if (routinesRunning_ == 0) SweepRoutines();
}

int Scene::RunningRoutineCount(const Component& owner, std::string_view name) const {
    int count = 0;
    for (auto& running : routines_)
        if (running.owner == &owner && running.name == name && !running.stopped) ++count;
    return count;
}

void Scene::ResumeRoutines() {
    // A routine started by a step in this loop is appended to the list being walked; its higher
    // sequence number keeps it out of this pass.
    uint64_t lastExisting = routineSequence_;
    bool ranAfterUpdates = false;
    for (auto it = routines_.begin(); it != routines_.end(); ++it) {
        RunningRoutine& running = *it;
        if (running.stopped || running.sequence > lastExisting) continue;
        if (running.ownerAlive.expired()) { running.stopped = true; continue; }
        if (running.lastStepFrame == time_.frameCount) continue;  // at most one step a frame
        if (time_.time < running.resumeAt - kTimeEpsilon) continue;
        running.lastStepFrame = time_.frameCount;
        ++routinesRunning_;
        ranAfterUpdates = true;
        running.routine.Resume();
        --routinesRunning_;
        // The next wait counts from this frame, not from when the last one ran out: a wait of 0.1
        // due at 1.00 but resumed at 1.02 is next due at 1.12.
        if (running.routine.Done())
            running.stopped = true;
        else
            running.resumeAt = time_.time + running.routine.WaitSeconds();
    }
    if (ranAfterUpdates) Settle();
}

void Scene::SweepRoutines() {
    routines_.remove_if([](const RunningRoutine& running) { return running.stopped; });
}

void Scene::Invoke(Component& owner, std::string operation, float seconds) {
    delayedCalls_.push_back(DelayedCall{owner.weak_from_this(), std::move(operation), time_.time + seconds});
}

void Scene::RunDelayedCalls() {
    std::vector<DelayedCall> due;
    // Calls that are not due move to the front, and the due ones run in the order they were
    // invoked, not by due time: at 2.0, calls due at 1.0, 3.0 and 0.5 leave the second waiting and
    // run the first, then the third.
    auto notDue = std::stable_partition(delayedCalls_.begin(), delayedCalls_.end(),
                                        [this](const DelayedCall& call) { return time_.time < call.due - kTimeEpsilon; });
    due.assign(std::make_move_iterator(notDue), std::make_move_iterator(delayedCalls_.end()));
    // The due calls leave the list before the first one runs, so an operation may Invoke again;
    // even with zero seconds that call waits for the next frame.
    delayedCalls_.erase(notDue, delayedCalls_.end());
    if (!due.empty()) Settle();
    for (auto& call : due) {
        std::shared_ptr<Component> owner = call.owner.lock();
        // An earlier call in this batch may have destroyed the owner. A disabled or inactive owner
        // still gets its call, unlike its routines, which stop when its object goes to sleep.
        if (owner && !owner->destroyed_) registry_.Call(*owner, call.operation);
    }
}

}  // namespace clavis
