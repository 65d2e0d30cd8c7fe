/*
 * Pins down the order in which a scene calls its components and how its object tree behaves when
 * objects move, sleep or die. Recorders made by the fixture write each lifecycle call to a shared
 * journal, which the tests clear between phases and compare as a whole, so an extra or missing
 * call fails too. Activate wakes and enables objects at once, whereas Start and Update need
 * RunFrame. Destroy only marks an object; the frame that follows removes it.
 */
#include <gtest/gtest.h>

#include "TestComponents.h"

namespace clavis::test {
namespace {

using Journal = std::vector<std::string>;

TEST(SceneLifecycle, RunsAwakeEnableStartUpdateDisableDestroyInOrder) {
    SceneFixture f;
    GameObject& a = f.Make("A");
    f.Make("B", &a);
    f.scene->Activate(a);
    // A parent is awakened and enabled completely before its child begins.
    EXPECT_EQ(f.journal, (Journal{"A:Awake", "A:OnEnable", "B:Awake", "B:OnEnable"}));

    f.journal.clear();
    f.scene->RunFrame(0.016f);
    f.scene->RunFrame(0.016f);
    // All Starts come before the first Update, and the second frame has none.
    EXPECT_EQ(f.journal, (Journal{"A:Start", "B:Start", "A:Update", "B:Update", "A:Update", "B:Update"}));

    f.journal.clear();
    f.scene->Destroy(a);
    EXPECT_TRUE(a.Handle());  // deferred to the end of the frame
    f.scene->RunFrame(0.016f);
    // The doomed objects still get their Update. OnDisable goes from parent to child, but
    // OnDestroy from child to parent, so a child is destroyed while its parent's component has not
    // yet had its own call.
    EXPECT_EQ(f.journal, (Journal{"A:Update", "B:Update", "A:OnDisable", "B:OnDisable", "B:OnDestroy", "A:OnDestroy"}));
}

TEST(SceneLifecycle, ActivationChangesEnableAndDisable) {
    SceneFixture f;
    GameObject& a = f.Make("A");
    GameObject& b = f.Make("B", &a);
    // Switched off before the activation, B has not been awakened at all, so its first
    // SetActive(true) brings both Awake and OnEnable. Later switches bring only the enable and
    // disable calls.
    b.SetActive(false);
    f.scene->Activate(a);
    EXPECT_EQ(f.journal, (Journal{"A:Awake", "A:OnEnable"}));  // B sleeps until it is activated

    f.journal.clear();
    b.SetActive(true);
    a.SetActive(false);
    a.SetActive(true);
    EXPECT_EQ(f.journal, (Journal{"B:Awake", "B:OnEnable", "A:OnDisable", "B:OnDisable", "A:OnEnable", "B:OnEnable"}));

    f.journal.clear();
    b.SetActive(false);
    f.scene->RunFrame(0.01f);  // B is not started or updated while inactive
    // A starts only now because no frame ran before, even though it was disabled and enabled in
    // between.
    EXPECT_EQ(f.journal, (Journal{"B:OnDisable", "A:Start", "A:Update"}));
}

TEST(SceneLifecycle, StartRunsOnceEvenAfterReactivation) {
    SceneFixture f;
    GameObject& a = f.Make("A");
    f.scene->Activate(a);
    f.scene->RunFrame(0.01f);
    a.SetActive(false);
    a.SetActive(true);
    f.journal.clear();
    f.scene->RunFrame(0.01f);
    EXPECT_EQ(f.journal, (Journal{"A:Update"}));
}

TEST(SceneLifecycle, QuitReachesEveryComponentThenTearsDown) {
    SceneFixture f;
    GameObject& a = f.Make("A");
    GameObject& b = f.Make("B");
    b.SetActive(false);
    f.scene->Activate(a);
    f.scene->Activate(b);
    f.journal.clear();
    f.scene->Quit();
    // B was inactive when the scene activated it, so it never awoke and gets none of the closing
    // calls. Quit tears down within the call, without waiting for a frame.
    EXPECT_EQ(f.journal, (Journal{"A:OnApplicationQuit", "A:OnDisable", "A:OnDestroy"}));
    EXPECT_TRUE(f.scene->Roots().empty());
}

TEST(SceneLifecycle, DestroyedObjectHandlesReadEmpty) {
    SceneFixture f;
    GameObject& a = f.Make("A");
    GameObject& child = f.Make("Child", &a);
    f.scene->Activate(a);
    // Handles are taken while the objects live; after the frame the references a and child dangle
    // and may not be used.
    Ref<GameObject> handle = a.Handle();
    Ref<GameObject> childHandle = child.Handle();
    // The component's shared pointer is cast to its own type to build a typed Ref. The Ref does
    // not keep the component alive: it reads empty once the owner is destroyed.
    Ref<Recorder> component(std::static_pointer_cast<Recorder>(a.GetComponent<Recorder>()->shared_from_this()));
    f.scene->Destroy(a);
    f.scene->RunFrame(0.01f);
    EXPECT_FALSE(handle);
    EXPECT_EQ(handle.Get(), nullptr);
    EXPECT_FALSE(childHandle);
    EXPECT_FALSE(component);
    EXPECT_EQ(f.scene->FindByPath("/A"), nullptr);
}

// A component that changes the tree from inside Update.
class TreeChanger : public Component {
public:
    // An empty function makes Update do nothing, which lets a test switch the changes off between
    // frames.
    std::function<void(TreeChanger&)> onUpdate;
    void Update() override {
        if (onUpdate) onUpdate(*this);
    }
};

TEST(SceneLifecycle, TreeChangesDuringAWalkAreDeferred) {
    SceneFixture f;
    // Created without a Recorder, so A leaves no lines in the journal. It comes before B, so its
    // changes happen while B's Update is still ahead.
    GameObject& a = f.scene->CreateObject("A");
    GameObject& b = f.Make("B");
    auto& changer = a.AddComponent<TreeChanger>();
    int made = 0;
    changer.onUpdate = [&](TreeChanger& self) {
        f.scene->Destroy(b);  // B still gets this frame's Update
        GameObject& fresh = f.Make("Fresh" + std::to_string(made++));
        f.scene->Activate(fresh);  // awakes now, starts next frame
        self.Owner().SetAsLastSibling();
    };
    f.scene->Activate(a);
    f.scene->Activate(b);
    f.scene->RunFrame(0.01f);
    // Fresh0 awakes inside A's Update, but gets no Start or Update in this frame. B is updated
    // after it was marked and is removed only when the walk is over.
    EXPECT_EQ(f.journal, (Journal{"B:Awake", "B:OnEnable", "B:Start", "Fresh0:Awake", "Fresh0:OnEnable", "B:Update", "B:OnDisable", "B:OnDestroy"}));
    // Must be cleared before the next frame: the callback would otherwise use b, which no longer
    // exists, and create another object.
    changer.onUpdate = nullptr;
    f.journal.clear();
    f.scene->RunFrame(0.01f);
    EXPECT_EQ(f.journal, (Journal{"Fresh0:Start", "Fresh0:Update"}));
}

TEST(SceneTree, ParentsPathsTagsAndFinding) {
    SceneFixture f;
    GameObject& canvas = f.scene->CreateObject("Canvas");
    GameObject& keyboard = f.scene->CreateObject("Keyboard", &canvas);
    GameObject& c4 = f.Make("C4", &keyboard);
    GameObject& d4 = f.Make("D4", &keyboard);
    c4.SetTag("Key");
    d4.SetTag("Key");
    f.scene->Activate(canvas);
    EXPECT_EQ(c4.Path(), "/Canvas/Keyboard/C4");
    EXPECT_EQ(f.scene->FindByPath("/Canvas/Keyboard/D4"), &d4);
    // Results follow tree order, C4 before D4.
    EXPECT_EQ(f.scene->FindObjectsWithTag("Key"), (std::vector<GameObject*>{&c4, &d4}));
    d4.SetActive(false);  // inactive objects are not found by tag
    EXPECT_EQ(f.scene->FindObjectsWithTag("Key"), (std::vector<GameObject*>{&c4}));
    // Canvas and Keyboard have no Recorder, so the search goes on down to C4.
    EXPECT_EQ(f.scene->FindFirstObjectOfType<Recorder>(), c4.GetComponent<Recorder>());

    c4.SetAsLastSibling();
    d4.SetActive(true);
    EXPECT_EQ(keyboard.Children().back().get(), &c4);
    // Without a parent the object becomes a root, placed after the existing ones.
    c4.SetParent(nullptr);
    EXPECT_EQ(c4.Path(), "/C4");
    EXPECT_EQ(f.scene->Roots().back().get(), &c4);
    keyboard.SetParent(&c4);  // a parent may not move under its own child... but this is fine
    EXPECT_EQ(keyboard.Path(), "/C4/Keyboard");
    // Keyboard is now a child of C4, so accepting this would create a cycle. The refused call
    // leaves the tree as it was, and the path stays /C4.
    c4.SetParent(&keyboard);  // refused: would put C4 under itself
    EXPECT_EQ(c4.Path(), "/C4");
}

TEST(SceneTree, MovingUnderAnInactiveParentDisables) {
    SceneFixture f;
    GameObject& hidden = f.scene->CreateObject("Hidden");
    hidden.SetActive(false);
    GameObject& a = f.Make("A");
    f.scene->Activate(hidden);
    f.scene->Activate(a);
    f.journal.clear();
    a.SetParent(&hidden);
    // The move alone disables A, because being active also depends on the ancestors.
    EXPECT_EQ(f.journal, (Journal{"A:OnDisable"}));
    EXPECT_FALSE(a.ActiveInHierarchy());
}


// Frames call Update only on components that have one; the others still start.
struct Still : Component {
    int started = 0;
    void Start() override { ++started; }
};
struct Ticking : Component {
    int updates = 0;
    void Update() override { ++updates; }
};
// Inherits its Update from Ticking, which must still count as having one.
struct TickingToo : Ticking {};
class Hidden : public Component {
    // Private on purpose for the check: detection must not depend on whether the override is
    // accessible.
    void Update() override {}
};

TEST(SceneLifecycle, OnlyComponentsWithAnUpdateAreUpdated) {
    // Evaluated while compiling, so a wrong detection stops the build and not just the test.
    static_assert(!HasOwnUpdate<Component>() && !HasOwnUpdate<Still>());
    static_assert(HasOwnUpdate<Ticking>() && HasOwnUpdate<TickingToo>() && HasOwnUpdate<Hidden>());
    SceneFixture f;
    GameObject& object = f.scene->CreateObject("O");
    auto& still = object.AddComponent<Still>();
    auto& ticking = object.AddComponent<TickingToo>();
    f.scene->Activate(object);
    f.scene->RunFrame(0.016f);
    f.scene->RunFrame(0.016f);
    EXPECT_FALSE(still.HasUpdate());
    EXPECT_EQ(still.started, 1);
    EXPECT_TRUE(ticking.HasUpdate());
    // Two frames give two Updates, while Start ran once even on the component without an Update.
    EXPECT_EQ(ticking.updates, 2);
}

}  // namespace
}  // namespace clavis::test
