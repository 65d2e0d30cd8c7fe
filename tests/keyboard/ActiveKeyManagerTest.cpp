/*
 * Builds a scene from JSON with piano keys, a text label and an ActiveKeyManagerScript, calls the
 * script's operations by name, and checks the clips in the keys' sources and the label's text. The
 * script's own Instruments table supplies both the scene's field names and the operations to call,
 * so the loop covers each entry without a list of its own.
 */
#include <gtest/gtest.h>

#include "engine/ui/Text.h"
#include "keyboard/ActiveKeyManagerScript.h"
#include "tests/support/PianoFixture.h"

namespace clavis::test {
namespace {

// Each instrument's field gets a bank reference made from its own name, as in bank:Bell3. The
// order of sources matters, because a source's place in the list decides which sample it receives.
nlohmann::json Manager(nlohmann::json sources) {
    nlohmann::json fields = {{"type", "ActiveKeyManagerScript"}, {"_audioSource", sources}, {"infoPianos", "/Info"}};
    for (const auto& instrument : ActiveKeyManagerScript::Instruments()) fields[instrument.name] = std::string("bank:") + instrument.name;
    return {{"name", "ActiveKeyManager"}, {"components", {fields}}};
}

nlohmann::json Info() {
    return {{"name", "Info"}, {"components", {{{"type", "RectTransform"}}, {{"type", "Text"}, {"text", "scene text"}}}}};
}

// 37 keys, K0 to K36, their sources in note order, the selector and its label.
void LoadKeyboard(PianoFixture& f) {
    nlohmann::json objects = {Info()}, sources = nlohmann::json::array();
    for (int i = 0; i < 37; ++i) {
        objects.push_back(KeyObject("K" + std::to_string(i), ""));
        sources.push_back("/K" + std::to_string(i));
    }
    // Added last, when the list of source paths is complete.
    objects.push_back(Manager(sources));
    f.Load(objects);
    f.Frame();
}

TEST(ActiveKeyManager, EveryOperationPutsItsSamplesInTheSourcesAndNamesTheInstrument) {
    PianoFixture f;
    LoadKeyboard(f);
    EXPECT_EQ(f.Object("/Info").GetComponent<Text>()->GetText(), "scene text");  // nothing chosen at start
    EXPECT_EQ(ActiveKeyManagerScript::Instruments().size(), 36u);
    for (const auto& instrument : ActiveKeyManagerScript::Instruments()) {
        // An operation is named after its field with Set added: Bell3 becomes Bell3Set.
        ASSERT_TRUE(f.Call("/ActiveKeyManager", "ActiveKeyManagerScript", std::string(instrument.name) + "Set")) << instrument.name;
        EXPECT_EQ(f.Object("/Info").GetComponent<Text>()->GetText(), instrument.label);
        // The first key, one inside and the last, so that a shifted or shortened assignment shows.
        for (int i : {0, 5, 36}) {
            auto clip = f.Source("/K" + std::to_string(i)).GetClip();
            // Samples are named from 36 upwards, so K0 gets 36, K5 gets 41 and K36 gets 72.
            ASSERT_NE(clip, nullptr);
            EXPECT_EQ(clip->Name(), std::string(instrument.name) + "/" + std::to_string(36 + i));
        }
    }
    // Pins one entry's position and label, which the loop cannot do because it takes both from the
    // table itself.
    EXPECT_EQ(ActiveKeyManagerScript::Instruments()[14].label, std::string("Bell 3 Active (Lead Bell)"));
}

TEST(ActiveKeyManager, AfterBell3SetKeyFivePlaysElementFiveOfBell3AtUnchangedVolume) {
    PianoFixture f;
    LoadKeyboard(f);
    // Set before the switch, so that an operation that resets the volume would be caught.
    f.Source("/K5").SetVolume(0.3f);
    f.Call("/ActiveKeyManager", "ActiveKeyManagerScript", "Bell3Set");
    EXPECT_EQ(f.Source("/K5").Volume(), 0.3f);  // nothing but the sample changes
    f.Key("/K5").SoundPlay();
    EXPECT_EQ(f.Source("/K5").GetClip()->Name(), "Bell3/41");
    EXPECT_TRUE(f.Source("/K5").IsPlaying());
    // Choosing it again gives the same samples and label.
    auto before = f.Source("/K5").GetClip();
    f.Call("/ActiveKeyManager", "ActiveKeyManagerScript", "Bell3Set");
    // Compares pointers: choosing the instrument again must yield the same Clip object, not an
    // equal copy.
    EXPECT_EQ(f.Source("/K5").GetClip(), before);
}

TEST(ActiveKeyManager, AnEmptySourceListChangesOnlyTheLabel) {
    PianoFixture f;
    f.Load({Info(), KeyObject("K0", ""), Manager(nlohmann::json::array())});
    f.Frame();
    f.Call("/ActiveKeyManager", "ActiveKeyManagerScript", "Other12Set");
    EXPECT_EQ(f.Object("/Info").GetComponent<Text>()->GetText(), "Other 12 Active (Organ Lead)");
    // K0 is in the scene but not in the manager's list, so the operation must not reach it.
    EXPECT_EQ(f.Source("/K0").GetClip(), nullptr);
}

}  // namespace
}  // namespace clavis::test
