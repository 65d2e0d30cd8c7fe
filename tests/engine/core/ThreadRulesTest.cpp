// The thread-rule checks: a call on the wrong thread stops the program naming the
// call; calls on the right thread pass.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "engine/core/ThreadRules.h"
#include "tests/support/Environment.h"

namespace clavis {
namespace {

// An object with the three kinds of rule.
struct Ruled {
    ThreadOwner owner;
    ThreadOwner renderer;
    void MainOnly() { CLAVIS_EXPECT_OWNER(owner); }
    void Render() {
        CLAVIS_EXPECT_AUDIO(renderer);
        AudioCallbackScope inCallback;
        RenderInside();
    }
    void RenderInside() {}
    void AnyButAudio() { CLAVIS_EXPECT_NOT_AUDIO(); }
};

void OnOtherThread(const std::function<void()>& call) { std::thread(call).join(); }

TEST(ThreadRules, CallsOnTheirOwnThreadsPassAndAReleasedOwnerIsTakenOver) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_THREAD_CHECKS, "thread checks");
    Ruled ruled;
    ruled.MainOnly();
    ruled.MainOnly();
    ruled.AnyButAudio();
    // Rendered offline by the owner itself, then by a device's thread.
    ruled.Render();
    ruled.renderer.Release();
    OnOtherThread([&] {
        ruled.Render();
        ruled.AnyButAudio();  // outside the callback
    });
    EXPECT_FALSE(InAudioCallback());
    {
        AudioCallbackScope outer;
        {
            AudioCallbackScope inner;
        }
        EXPECT_TRUE(InAudioCallback()) << "scopes nest";
    }
    EXPECT_FALSE(InAudioCallback());
    // A copy is a new object, owned by whoever uses it first.
    Ruled copy = ruled;
    OnOtherThread([&] { copy.MainOnly(); });
}

TEST(ThreadRulesDeathTest, ABrokenRuleStopsTheProgramNamingTheCall) {
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_THREAD_CHECKS, "thread checks");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        std::function<void(Ruled&)> call;
        const char* message;
    };
    const Case cases[] = {
        {"a main-thread call from a second thread",
         [](Ruled& r) {
             r.MainOnly();
             OnOtherThread([&] { r.MainOnly(); });
         },
         "thread rule broken: MainOnly .*another thread"},
        {"a main-thread call from inside an audio callback",
         [](Ruled& r) {
             AudioCallbackScope inCallback;
             r.MainOnly();
         },
         "thread rule broken: MainOnly .*not for the audio thread"},
        {"an audio-thread-free call from inside an audio callback",
         [](Ruled& r) {
             AudioCallbackScope inCallback;
             r.AnyButAudio();
         },
         "thread rule broken: AnyButAudio .*not for the audio thread"},
        {"two threads rendering",
         [](Ruled& r) {
             r.Render();
             OnOtherThread([&] { r.Render(); });
         },
         "thread rule broken: Render .*the one that renders"},
    };
    for (const Case& c : cases) {
        Ruled ruled;
        EXPECT_DEATH(c.call(ruled), c.message) << c.what;
    }
}

}  // namespace
}  // namespace clavis
