#include <gtest/gtest.h>

#include "AudioTestSupport.h"

namespace clavis::audio::test {
namespace {

// The engine with a render "thread" that the test steps by hand: the engine is told
// a device thread renders, so it must wait for finished blocks before freeing.
class DeviceThreadRig {
public:
    DeviceThreadRig() { engine.AttachDevice(48000, RenderThread::Device); }
    ~DeviceThreadRig() { engine.DetachDevice(); }
    void Block(int count = 1) {
        for (int i = 0; i < count; ++i) engine.Render(buffer.data(), 256);
    }
    AudioEngine engine;
    std::vector<float> buffer = std::vector<float>(512);
};

TEST(ClipRetirement, PcmReplacedUnderASoundingVoiceIsFreedOnlyAfterTheVoiceLetGo) {
    DeviceThreadRig rig;
    auto old = ConstantData(0.5, 1.0);
    std::weak_ptr<const ClipData> watch = old;
    auto clip = MakeClip(std::move(old));
    SourceId id = rig.engine.CreateSource();
    rig.engine.SetClip(id, clip);
    rig.engine.Play(id);
    rig.Block();

    clip->SetData(ConstantData(0.25, 1.0));  // the bank swaps the PCM under the voice
    rig.engine.CollectGarbage();
    EXPECT_FALSE(watch.expired()) << "no block finished since";
    rig.Block(4);
    rig.engine.CollectGarbage();
    EXPECT_FALSE(watch.expired()) << "the voice still reads it";
    EXPECT_NEAR(rig.buffer[0], 0.5f, 1e-3f) << "and still plays the old PCM";

    rig.engine.Stop(id);
    rig.engine.CollectGarbage();
    EXPECT_FALSE(watch.expired()) << "Stop is only a command until a block applied it";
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
    rig.engine.SetClip(id, std::move(clip));
    rig.engine.Play(id);
    rig.Block();
    rig.engine.SetClip(id, nullptr);  // the engine held the last reference
    rig.engine.CollectGarbage();
    EXPECT_FALSE(watchClip.expired());
    rig.Block();
    rig.engine.CollectGarbage();
    EXPECT_TRUE(watchClip.expired()) << "the source no longer names it";
    EXPECT_FALSE(watchData.expired()) << "but its PCM is still sounding";
    EXPECT_NEAR(rig.buffer[0], 0.5f, 1e-3f);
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
    EXPECT_TRUE(watch.expired());

    OfflineRig offline;
    auto second = ConstantData(0.5, 1.0);
    std::weak_ptr<const ClipData> watchSecond = second;
    auto offlineClip = MakeClip(std::move(second));
    SourceId offlineId = offline.engine.CreateSource();
    offline.engine.SetClip(offlineId, offlineClip);
    offlineClip->SetData(nullptr);
    offline.engine.CollectGarbage();
    EXPECT_TRUE(watchSecond.expired()) << "offline, no block is ever half done between frames";
}

TEST(ClipRetirement, ClipsOutlivingTheEngineStopReportingToIt) {
    auto clip = MakeClip(ConstantData(0.5, 1.0));
    {
        AudioEngine engine;
        SourceId id = engine.CreateSource();
        engine.SetClip(id, clip);
        EXPECT_EQ(clip->Retirer(), &engine);
    }
    EXPECT_EQ(clip->Retirer(), nullptr);
    clip->SetData(nullptr);  // must not reach the destroyed engine
}

}  // namespace
}  // namespace clavis::audio::test
