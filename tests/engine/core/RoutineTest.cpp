/*
 * Checks coroutine routines, delayed calls and the scene's answer to when it next needs a frame.
 * Time moves only when a test calls RunFrame or PassTime, so each expected step can be worked out
 * from the frame lengths. Routines write to the fixture's journal through a Recorder, and the
 * tests compare that journal or the recorder's count. Starting a routine runs its first step at
 * once; later steps need frames.
 */
#include <gtest/gtest.h>

#include "TestComponents.h"

namespace clavis::test {
namespace {

using Journal = std::vector<std::string>;

// Notes each step as name, index and frame number, such as s1@2, and waits after every step, the
// last one included. A routine of one step therefore stays alive for one more wait before it notes
// its end. The name is taken by value so that the coroutine frame owns it; self is a reference and
// must outlive the routine.
Routine Steps(Recorder& self, std::string name, float wait, int steps) {
    for (int i = 0; i < steps; ++i) {
        self.Note(name + std::to_string(i) + "@" + std::to_string(self.GetScene().Time().frameCount));
        co_await WaitForSeconds{wait};
    }
    self.Note(name + "end");
}

// Provides one activated object with a quiet Recorder. The journal is cleared after activation, so
// the tests can compare it exactly with what their routines write.
struct RoutineFixture : SceneFixture {
    GameObject* object;
    Recorder* recorder;
    RoutineFixture() {
        object = &Make("R");
        recorder = object->GetComponent<Recorder>();
        recorder->label = "r";
        recorder->quiet = true;
        scene->Activate(*object);
        journal.clear();
    }
};

TEST(Routines, FirstStepRunsInsideTheStartCall) {
    RoutineFixture f;
    f.recorder->StartRoutine("Fade", Steps(*f.recorder, "s", 0.02f, 1));
    EXPECT_EQ(f.journal, (Journal{"r:s0@0"}));
    // The routine is now suspended in the wait after its only step, so it still counts as running.
    EXPECT_EQ(f.scene->RunningRoutineCount(*f.recorder, "Fade"), 1);
}

TEST(Routines, ResumeOnTheFirstFrameAfterTheWait) {
    struct Case { float frame; int resumeFrame; };
    // 0.02 s: frames of 0.016 s resume at the 2nd frame; frames of 0.01 s at the 2nd
    // (exactly 0.02 s); frames of 0.005 s at the 4th; frames of 0.05 s at once.
    for (Case c : {Case{0.016f, 2}, Case{0.01f, 2}, Case{0.005f, 4}, Case{0.05f, 1}}) {
        RoutineFixture f;
        f.recorder->StartRoutine("Fade", Steps(*f.recorder, "s", 0.02f, 2));
        // Six frames are more than the slowest case needs, which resumes at the 4th. Entry 0 is
        // the step made by StartRoutine, so entry 1 is the first resumed one.
        for (int i = 0; i < 6; ++i) f.scene->RunFrame(c.frame);
        ASSERT_GE(f.journal.size(), 2u) << c.frame;
        EXPECT_EQ(f.journal[1], "r:s1@" + std::to_string(c.resumeFrame)) << "frame " << c.frame;
    }
}

TEST(Routines, AtMostOneStepPerFrame) {
    RoutineFixture f;
    f.recorder->StartRoutine("Fade", Steps(*f.recorder, "s", 0.0f, 3));
    // With a wait of 0 the next step is due immediately, yet a frame resumes the routine once: s2
    // would have to wait for frame 2.
    f.scene->RunFrame(0.1f);
    EXPECT_EQ(f.journal, (Journal{"r:s0@0", "r:s1@1"}));
}

TEST(Routines, StopByNameEndsEveryRoutineOfThatNameOnly) {
    RoutineFixture f;
    f.recorder->StartRoutine("Fade", Steps(*f.recorder, "a", 0.02f, 5));
    f.recorder->StartRoutine("Fade", Steps(*f.recorder, "b", 0.02f, 5));
    f.recorder->StartRoutine("Other", Steps(*f.recorder, "c", 0.02f, 5));
    EXPECT_EQ(f.scene->RunningRoutineCount(*f.recorder, "Fade"), 2);
    f.recorder->StopRoutine("Fade");
    EXPECT_EQ(f.scene->RunningRoutineCount(*f.recorder, "Fade"), 0);
    f.journal.clear();
    // 0.03 s is past the 0.02 s wait of all three routines, so a surviving "Fade" would write a1
    // or b1 here.
    f.scene->RunFrame(0.03f);
    EXPECT_EQ(f.journal, (Journal{"r:c1@1"}));
}

// A routine that stops every routine of its own name, itself included.
Routine StopsAll(Recorder& self) {
    self.Note("first");
    co_await WaitForSeconds{0.02f};
    self.Note("second");
    // The routine is still executing during this call. Its coroutine frame has to stay alive until
    // it next suspends or returns, since destroying a coroutine that is not suspended is undefined
    // behaviour.
    self.StopRoutine("Fade");
    co_return;
}

TEST(Routines, ARoutineMayStopItselfAndItsSiblings) {
    RoutineFixture f;
    f.recorder->StartRoutine("Fade", Steps(*f.recorder, "long", 1.0f, 5));
    f.recorder->StartRoutine("Fade", StopsAll(*f.recorder));
    f.scene->RunFrame(0.03f);
    EXPECT_EQ(f.scene->RunningRoutineCount(*f.recorder, "Fade"), 0);
    // Long enough to pass the 1 s wait of the sibling, which would note long1 if it had survived
    // the stop.
    f.scene->RunFrame(2.0f);
    EXPECT_EQ(f.journal, (Journal{"r:long0@0", "r:first", "r:second"}));
}

TEST(Routines, DeactivationAndDestructionEndThem) {
    RoutineFixture f;
    f.recorder->StartRoutine("Fade", Steps(*f.recorder, "s", 0.02f, 5));
    f.object->SetActive(false);
    // Reactivating must not revive the routine that deactivation ended.
    f.object->SetActive(true);
    f.journal.clear();
    f.scene->RunFrame(0.05f);
    EXPECT_TRUE(f.journal.empty());  // no further step of the routine

    f.recorder->StartRoutine("Fade", Steps(*f.recorder, "t", 0.02f, 5));
    f.scene->Destroy(*f.object);
    // Destruction takes effect during this frame, so whatever it writes is discarded and only the
    // following frame is judged.
    f.scene->RunFrame(0.05f);
    f.journal.clear();
    f.scene->RunFrame(0.05f);
    EXPECT_TRUE(f.journal.empty());
}

TEST(DelayedCalls, RunTheNamedOperationWhenDue) {
    RoutineFixture f;
    f.recorder->Invoke("Bump", 0.05f);
    // The call is due at 0.05 s: two frames reach 0.04 s and the third 0.06 s. The fourth shows
    // that it does not repeat.
    f.scene->RunFrame(0.02f);
    f.scene->RunFrame(0.02f);
    EXPECT_EQ(f.recorder->count, 0);
    f.scene->RunFrame(0.02f);
    EXPECT_EQ(f.recorder->count, 1);
    f.scene->RunFrame(0.02f);
    EXPECT_EQ(f.recorder->count, 1);
}

TEST(DelayedCalls, DoNotRunForADestroyedComponent) {
    RoutineFixture f;
    f.recorder->Invoke("Bump", 0.01f);
    f.scene->Destroy(*f.object);
    f.journal.clear();
    // This short frame removes the object before the call is due at 0.01 s; the next one reaches
    // 0.021 s. The journal is inspected because the recorder no longer exists.
    f.scene->RunFrame(0.001f);
    f.scene->RunFrame(0.02f);
    for (const auto& line : f.journal) EXPECT_NE(line, "r:Bump");
}


TEST(FramesOnDemand, NextDueIsTheEarliestWaitCallOrRequest) {
    RoutineFixture f;
    // Creating and activating the fixture's object changed the tree, which itself asks for a
    // frame. One frame clears that request first.
    f.scene->RunFrame(0.01f);
    EXPECT_FALSE(f.scene->NextDueIn().has_value()) << "nothing waits: no frame needed";

    f.recorder->Invoke("Bump", 1.5f);
    EXPECT_NEAR(*f.scene->NextDueIn(), 1.5, 1e-6);
    f.recorder->StartRoutine("Fade", Steps(*f.recorder, "s", 0.02f, 1));
    EXPECT_NEAR(*f.scene->NextDueIn(), 0.02, 1e-6);
    f.recorder->RequestFrame(0.005f);
    EXPECT_NEAR(*f.scene->NextDueIn(), 0.005, 1e-6);

    // Time passed without frames counts towards the waits.
    f.scene->PassTime(0.004);
    // 0.004 s have passed, so the request has 0.001 s left, the routine 0.016 s and the delayed
    // call 1.496 s. The next frame of 0.002 s spends the request and leaves the routine 0.014 s.
    EXPECT_NEAR(*f.scene->NextDueIn(), 0.001, 1e-6);
    f.scene->RunFrame(0.002f);  // past the request: it is spent
    EXPECT_NEAR(*f.scene->NextDueIn(), 0.014, 1e-6);
    f.scene->RunFrame(0.016f);  // the routine ends
    EXPECT_NEAR(*f.scene->NextDueIn(), Scene::kSettleSeconds, 1e-6) << "a step ran after the Updates: a frame soon";
    f.scene->RunFrame(0.016f);
    // Frames and passed time add up to 0.004 + 0.002 + 0.016 + 0.016 = 0.038 s since the call was
    // requested.
    EXPECT_NEAR(*f.scene->NextDueIn(), 1.5 - 0.038, 1e-6);
    f.scene->PassTime(2.0);
    EXPECT_EQ(*f.scene->NextDueIn(), 0.0) << "overdue is due now";
    f.scene->RunFrame(0.016f);
    EXPECT_EQ(f.recorder->count, 1);
    EXPECT_NEAR(*f.scene->NextDueIn(), Scene::kSettleSeconds, 1e-6) << "a delayed call ran: a frame soon";
    f.scene->RunFrame(0.016f);
    EXPECT_FALSE(f.scene->NextDueIn().has_value());

    // Settling is done by any frame, and never later than asked.
    f.scene->Settle();
    f.recorder->RequestFrame(1.0f);
    // Both are pending and the earlier one wins. The frame of 0.01 s then ends the settling and
    // leaves 0.99 s of the request.
    EXPECT_NEAR(*f.scene->NextDueIn(), Scene::kSettleSeconds, 1e-6);
    f.scene->RunFrame(0.01f);
    EXPECT_NEAR(*f.scene->NextDueIn(), 0.99, 1e-6);
    f.scene->RunFrame(0.99f);

    // A changed tree wants a frame (new components wait for their Start).
    f.Make("New");
    EXPECT_EQ(*f.scene->NextDueIn(), 0.0);
    f.scene->RunFrame(0.016f);
    EXPECT_FALSE(f.scene->NextDueIn().has_value());
}

}  // namespace
}  // namespace clavis::test
