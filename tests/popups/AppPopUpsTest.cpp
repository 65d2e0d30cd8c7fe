// The app's own uses of the pop-ups: the loading overlay while a picked instrument
// renders, and warnings and errors as dialogues.
#include <gtest/gtest.h>

#include "PopUpFixture.h"
#include "app/InstrumentLoadingScript.h"
#include "app/NoticeDialogueScript.h"
#include "engine/audio/scene/AudioSource.h"
#include "engine/core/Notices.h"
#include "engine/ui/Text.h"
#include "ui/popups/UniversalPopUps.h"

namespace clavis::test {
namespace {

struct Keys {
    PopUpFixture& t;
    std::vector<audio::AudioSource*> sources;
    explicit Keys(PopUpFixture& fixture) : t(fixture) {
        audio::AudioSource::Register(t.registry);
        InstrumentLoadingScript::Register(t.registry);
        GameObject& keys = t.scene.CreateObject("Keys");
        for (int i = 0; i < 3; ++i) sources.push_back(&t.scene.CreateObject("K" + std::to_string(i), &keys).AddComponent<audio::AudioSource>());
        Pick("Piano1", true);
        auto& script = keys.AddComponent<InstrumentLoadingScript>();
        nlohmann::json data{{"_audioSource", {"/Keys/K0", "/Keys/K1", "/Keys/K2"}}, {"delay", 0.15}};
        LoadContext context{t.scene};
        for (const auto& field : t.registry.Find<InstrumentLoadingScript>()->fields)
            if (data.contains(field.name)) {
                EXPECT_TRUE(field.load(script, data[field.name], context).Ok());
            }
        t.scene.Activate(keys);
    }
    // Gives every key a sample of `instrument`, rendered or not.
    void Pick(const std::string& instrument, bool ready) {
        clips.clear();
        for (size_t i = 0; i < sources.size(); ++i) {
            auto clip = std::make_shared<audio::Clip>(instrument + "/" + std::to_string(60 + i));
            clip->SetOnNeeded([](audio::Clip&, audio::Clip::Need) {});  // as the bank's clips: rendered on demand
            if (ready) Render(*clip);
            clips.push_back(clip);
            sources[i]->SetClip(clip);
        }
    }
    static void Render(audio::Clip& clip) { clip.SetData(std::make_shared<audio::ClipData>()); }
    bool Overlay() { return UniversalLoading::Instance && UniversalLoading::Instance.Get()->Owner().FindChild("Display")->ActiveSelf(); }
    std::vector<std::shared_ptr<audio::Clip>> clips;
};

TEST(AppPopUps, ALongRenderOfAPickedInstrumentShowsTheLoadingMessageUntilItsKeysAreReady) {
    PopUpFixture t;
    Keys keys(t);
    t.Wait(0.5);
    EXPECT_FALSE(UniversalLoading::Instance);  // the scene's first instrument is no pick

    keys.Pick("Piano3", false);
    // The window runs no frames while nothing is due: the script asks for its moment.
    t.scene.RunFrame(1.0f / 60.0f);
    ASSERT_TRUE(t.scene.NextDueIn().has_value());
    EXPECT_LE(*t.scene.NextDueIn(), 0.15 + 1e-6);
    t.Wait(0.1);
    EXPECT_FALSE(keys.Overlay());  // under 150 ms: nothing
    t.Wait(0.1);
    ASSERT_TRUE(keys.Overlay());
    auto* label = t.At("/CanvasA/UniversalLoading/Display/Message/Card/Text").GetComponent<Text>();
    EXPECT_EQ(label->GetText().rfind("Loading Piano 3", 0), 0u) << label->GetText();
    keys.Render(*keys.clips[0]);
    keys.Render(*keys.clips[1]);
    t.Wait(0.1);
    EXPECT_TRUE(keys.Overlay());  // one key still renders
    keys.Render(*keys.clips[2]);
    t.scene.RunFrame(1.0f / 60.0f);
    EXPECT_FALSE(keys.Overlay());
    EXPECT_FALSE(UniversalLoading::Instance.Get()->IsAnimating());

    // Samples that nobody renders (stand-ins without a SoundFont) show nothing.
    keys.Pick("Flute1", false);
    for (auto& clip : keys.clips) clip->SetOnNeeded({});
    t.Wait(0.5);
    EXPECT_FALSE(keys.Overlay());
    for (auto& clip : keys.clips) keys.Render(*clip);
    t.Wait(0.1);

    // A pick that is ready within the delay never shows the overlay.
    keys.Pick("Bell2", false);
    t.Wait(0.1);
    for (auto& clip : keys.clips) keys.Render(*clip);
    t.Wait(0.5);
    EXPECT_FALSE(keys.Overlay());

    // A sample that never comes (a failed render): the overlay goes after maxWait.
    keys.Pick("Other1", false);
    t.Wait(1);
    EXPECT_TRUE(keys.Overlay());
    t.Wait(30);
    EXPECT_FALSE(keys.Overlay());
}

TEST(AppPopUps, WarningsAndErrorsComeAsDialoguesOneAtATimeAndOkDismissesThem) {
    PopUpFixture t;
    Notices notices;
    t.scene.SetService<Notices>(&notices);
    NoticeDialogueScript::Register(t.registry);
    GameObject& presenter = t.scene.CreateObject("Presenter");
    presenter.AddComponent<NoticeDialogueScript>();
    t.scene.Activate(presenter);
    notices.Post("MIDI: nothing to see", Notices::Severity::Info);
    notices.Post("No sound: the device is busy. The keys play silently.", Notices::Severity::Warning);
    notices.Post("No SoundFont found: the keys are silent.", Notices::Severity::Error);
    t.scene.RunFrame(1.0f / 60.0f);

    auto* dialogue = UniversalDialogueInputPopUp::Instance.Get();
    ASSERT_NE(dialogue, nullptr);
    auto card = [&](const char* part) { return dialogue->Owner().FindChild(std::string("Display/Card/") + part); };
    EXPECT_TRUE(dialogue->IsShown());
    EXPECT_EQ(card("Head/Content/Title")->GetComponent<Text>()->GetText(), "No sound");
    EXPECT_EQ(card("Body/Content/Message")->GetComponent<Text>()->GetText(), "The device is busy. The keys play silently.");
    EXPECT_TRUE(card("WarningImage")->ActiveSelf());
    EXPECT_FALSE(card("Cancel")->ActiveSelf());

    t.events.EditKeyDown(EditKey::Enter);  // OK
    t.scene.RunFrame(1.0f / 60.0f);
    EXPECT_TRUE(dialogue->IsShown());
    EXPECT_EQ(card("Head/Content/Title")->GetComponent<Text>()->GetText(), "No SoundFont found");
    EXPECT_TRUE(card("ErrorImage")->ActiveSelf());
    t.events.EditKeyDown(EditKey::Enter);
    t.scene.RunFrame(1.0f / 60.0f);
    EXPECT_FALSE(dialogue->IsShown());
    ASSERT_EQ(notices.Shown().size(), 1u);  // the banner's
    EXPECT_EQ(notices.Shown()[0].severity, Notices::Severity::Info);
}

}  // namespace
}  // namespace clavis::test
