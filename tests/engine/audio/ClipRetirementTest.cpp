/*
 * Checks that a clip and its PCM stay in memory as long as the audio side may use them, and no
 * longer. The tests watch them through weak pointers, drop or replace the strong ones, and then
 * alternate blocks with CollectGarbage, since neither alone frees anything while a device thread
 * is said to render. A clip and its PCM are followed separately: a source can stop naming the clip
 * while a voice still reads the samples. The last tests cover engines without such a thread, clips
 * that outlive the engine, and a full command queue.
 */
#include <gtest/gtest.h>

#include "AudioTestSupport.h"

namespace clavis::audio::test {
namespace {

// The engine with a render "thread" that the test steps by hand: the engine is told
// a device thread renders, so it must wait for finished blocks before freeing.
class DeviceThreadRig {
public:
    explicit DeviceThreadRig(AudioEngineConfig config = {}) : engine(config) { engine.AttachDevice(48000, RenderThread::Device); }
    ~DeviceThreadRig() { engine.DetachDevice(); }
    void Block(int count = 1) {
        // Each block overwrites the buffer, so after several blocks only the last one can be
        // inspected.
        for (int i = 0; i < count; ++i) engine.Render(buffer.data(), 256);
    }
    AudioEngine engine;
    std::vector<float> buffer = std::vector<float>(512);
};

TEST(ClipRetirement, PcmReplacedUnderASoundingVoiceIsFreedOnlyAfterTheVoiceLetGo) {
    DeviceThreadRig rig;
    auto old = ConstantData(0.5, 1.0);
    std::weak_ptr<const ClipData> watch = old;
    // Moving the pointer in leaves the clip as the PCM's owner; a strong reference kept in the
    // test would stop the watcher from ever expiring.
    auto clip = MakeClip(std::move(old));
    SourceId id = rig.engine.CreateSource();
    rig.engine.SetClip(id, clip);
    rig.engine.Play(id);
    rig.Block();

    clip->SetData(ConstantData(0.25, 1.0));  // the bank swaps the PCM under the voice
    rig.engine.CollectGarbage();
    EXPECT_FALSE(watch.expired()) << "no block finished since";
    // Finished blocks alone are not enough here, because the looked-for release depends on the
    // voice. Five blocks are 1280 frames of a 48000 frame clip, so it is still sounding.
    rig.Block(4);
    rig.engine.CollectGarbage();
    EXPECT_FALSE(watch.expired()) << "the voice still reads it";
    EXPECT_NEAR(rig.buffer[0], 0.5f, 1e-3f) << "and still plays the old PCM";

    rig.engine.Stop(id);
    rig.engine.CollectGarbage();
    EXPECT_FALSE(watch.expired()) << "Stop is only a command until a block applied it";
    // Two blocks are 512 frames, about 10.7 ms: time to take in the Stop and finish the fade.
    rig.Block(2);  // the stop's short fade ends
    rig.engine.CollectGarbage();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(rig.engine.PendingGarbage(), 0u);
}

TEST(ClipRetirement, UnusedPcmWaitsForTheBlockInFlight) {
    DeviceThreadRig rig;
    auto data = ConstantData(0.5, 1.0);
    std::weak_ptr<const ClipData> watch = data;
    auto clip = MakeClip(std::move(data));
    SourceId id = rig.engine.CreateSource();
    rig.engine.SetClip(id, clip);
    // The source was never played, so no voice holds the PCM and a single finished block is enough
    // to free it.
    clip->SetData(nullptr);
    rig.engine.CollectGarbage();
    EXPECT_FALSE(watch.expired()) << "a block may have read the pointer just before the swap";
    rig.Block();
    rig.engine.CollectGarbage();
    EXPECT_TRUE(watch.expired());
}

TEST(ClipRetirement, AClipDroppedByItsSourceLivesUntilTheAudioThreadSawTheChange) {
    DeviceThreadRig rig;
    SourceId id = rig.engine.CreateSource();
    auto clip = MakeClip(ConstantData(0.5, 1.0));
    std::weak_ptr<Clip> watchClip = clip;
    std::weak_ptr<const ClipData> watchData = clip->Data();
    // The test gives up its own reference here, which makes the engine responsible for keeping the
    // clip alive.
    rig.engine.SetClip(id, std::move(clip));
    rig.engine.Play(id);
    rig.Block();
    rig.engine.SetClip(id, nullptr);  // the engine held the last reference
    rig.engine.CollectGarbage();
    EXPECT_FALSE(watchClip.expired());
    // One block applies the change of clip. That releases the Clip object, but the voice started
    // earlier goes on with the PCM it holds.
    rig.Block();
    rig.engine.CollectGarbage();
    EXPECT_TRUE(watchClip.expired()) << "the source no longer names it";
    EXPECT_FALSE(watchData.expired()) << "but its PCM is still sounding";
    EXPECT_NEAR(rig.buffer[0], 0.5f, 1e-3f);
    // Destroying the source also has to end its voice, and only then can the samples go.
    rig.engine.DestroySource(id);
    rig.Block(2);
    rig.engine.CollectGarbage();
    EXPECT_TRUE(watchData.expired());
}

TEST(ClipRetirement, WithoutARenderThreadUnusedPcmIsFreedAtOnce) {
    AudioEngine engine;
    auto data = ConstantData(0.5, 1.0);
    std::weak_ptr<const ClipData> watch = data;
    auto clip = MakeClip(std::move(data));
    SourceId id = engine.CreateSource();
    engine.SetClip(id, clip);
    clip->SetData(nullptr);
    // No CollectGarbage is needed in this case: SetData itself lets the PCM go.
    EXPECT_TRUE(watch.expired());

    OfflineRig offline;
    auto second = ConstantData(0.5, 1.0);
    std::weak_ptr<const ClipData> watchSecond = second;
    auto offlineClip = MakeClip(std::move(second));
    SourceId offlineId = offline.engine.CreateSource();
    offline.engine.SetClip(offlineId, offlineClip);
    offlineClip->SetData(nullptr);
    // The offline rig does need the collection, but no block has to be rendered first, unlike with
    // a device thread.
    offline.engine.CollectGarbage();
    EXPECT_TRUE(watchSecond.expired()) << "offline, no block is ever half done between frames";
}

TEST(ClipRetirement, ClipsOutlivingTheEngineStopReportingToIt) {
    auto clip = MakeClip(ConstantData(0.5, 1.0));
    {
        AudioEngine engine;
        SourceId id = engine.CreateSource();
        engine.SetClip(id, clip);
        // Taking the clip made the engine its retirer. The engine's destructor has to undo this,
        // as the clip lives on outside the scope.
        EXPECT_EQ(clip->Retirer(), &engine);
    }
    EXPECT_EQ(clip->Retirer(), nullptr);
    clip->SetData(nullptr);  // must not reach the destroyed engine
}

TEST(ClipRetirement, AFullCommandQueueNeverFreesAClipTheAudioThreadStillHolds) {
    AudioEngineConfig config;
    config.commandCapacity = 64;
    config.limiter = false;
    DeviceThreadRig rig(config);
    SourceId id = rig.engine.CreateSource();
    std::weak_ptr<Clip> first;
    {
        auto clip = MakeClip(ConstantData(0.5, 10.0), "first");
        // The inner scope ends the test's own reference, so from there on only the engine side
        // keeps the clip alive.
        first = clip;
        rig.engine.SetClip(id, clip);
    }
    rig.engine.SetLoop(id, true);  // a looping note takes a new clip at once
    rig.engine.Play(id);
    rig.Block();
    EXPECT_NEAR(rig.buffer[0], 0.5f, 1e-3f);

    // The device stalls: the queue fills, then the clip is replaced twice.
    for (int i = 0; i < 200; ++i) rig.engine.SetVolume(id, i % 2 ? 1.0f : 0.9f);
    std::weak_ptr<Clip> second;
    {
        auto clip = MakeClip(ConstantData(0.25, 10.0), "second");
        second = clip;
        rig.engine.SetClip(id, clip);
    }
    // The second clip is replaced before any block ran, so its command and the third clip's are
    // both still on their way.
    rig.engine.SetClip(id, MakeClip(ConstantData(0.125, 10.0), "third"));
    rig.engine.SetVolume(id, 1.0f);
    EXPECT_GT(rig.engine.WaitingCommands(), 0u);
    // Three frames pass without a block. However often garbage is collected, nothing may be freed
    // until the audio side moves on.
    for (int frame = 0; frame < 3; ++frame) rig.engine.CollectGarbage();
    EXPECT_FALSE(first.expired()) << "the audio thread still plays the first clip";
    EXPECT_FALSE(second.expired()) << "the audio thread has not even seen the second";

    // The device runs again: every change arrives, in order, and only then is memory freed.
    for (int frame = 0; frame < 10 && rig.engine.WaitingCommands() > 0; ++frame) {
        // Each round renders a block and then collects, which lets waiting commands move up; the
        // limit of 10 keeps a stuck queue from hanging the test.
        rig.Block();
        rig.engine.CollectGarbage();
    }
    // No command waits outside the queue any more, but the last ones may still be in it, so
    // further blocks apply them before the final collection.
    rig.Block(2);
    rig.engine.CollectGarbage();
    EXPECT_EQ(rig.engine.WaitingCommands(), 0u);
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(second.expired());
    // Index 510 is the left sample of the block's last frame, 255. A volume left at 0.9 would give
    // 0.1125 and fail.
    EXPECT_NEAR(rig.buffer[510], 0.125f, 1e-3f) << "the last clip and the last volume are in force";
}

}  // namespace
}  // namespace clavis::audio::test
