/*
 * Builds a small scene from JSON text, one button behind and a layer of six buttons over it, then
 * sends taps and keys through the driver and the event system and compares what a Recorder
 * component noted. Each button's click is recorded under its own name, while the layer's cancel
 * and outside press are recorded on the button behind, so one list shows who received an input.
 * Layers are raised and dropped by activating and deactivating their objects, and the tests follow
 * how pointer, keys and focus change with that. Dropdown lists and SDL key events are put through
 * the same event system.
 */
#include <gtest/gtest.h>

#include "UiTestScene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Modal.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/SdlUiInput.h"
#include "engine/ui/Selectable.h"

namespace clavis::test {
namespace {

using V = std::vector<std::string>;

// Anchors and pivot are all zero, so x and y are the offset of the button's corner from its
// parent's corner. The click goes to the Recorder at target, normally the button's own path.
std::string ButtonAt(const std::string& name, float x, float y, const std::string& target, const std::string& children = "") {
    return R"({"name": ")" + name + R"(", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [)" +
           std::to_string(x) + ", " + std::to_string(y) + R"(], "sizeDelta": [80, 40]},
        {"type": "Image"}, {"type": "Recorder"},
        {"type": "Button", "onClick": [{"target": ")" + target + R"(", "method": "Recorder.Click"}]}])" +
           (children.empty() ? "" : R"(, "children": [)" + children + "]") + "}";
}

// A button behind, and a modal layer holding a 3 x 2 grid of buttons.
std::string ModalScene() {
    std::string grid;
    for (int i = 0; i < 6; ++i) {
        std::string name = "B" + std::to_string(i);
        // Column is i % 3 and row is i / 3: B4 sits at (100, 100) in the layer, which is (300,
        // 300) on the canvas.
        grid += (i ? "," : "") + ButtonAt(name, 100.0f * static_cast<float>(i % 3), 100.0f * static_cast<float>(i / 3), "/Canvas/Layer/" + name);
    }
    // The layer starts inactive, so each test decides when it comes up. It covers 200 to 500
    // across and 200 to 400 down; the button at (600, 600) is therefore outside it.
    return CanvasScene(ButtonAt("Behind", 600, 600, "/Canvas/Behind") + R"(,
        {"name": "Layer", "active": false, "components": [
            {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [200, 200], "sizeDelta": [300, 200]},
            {"type": "Modal", "onCancel": [{"target": "/Canvas/Behind", "method": "Recorder.Release"}],
                              "onOutsidePress": [{"target": "/Canvas/Behind", "method": "Recorder.Press"}]}],
         "children": [)" + grid + "]}");
}

TEST(ModalLayer, WhileUpNothingBehindItIsReachedAndAPressOutsideIsReported) {
    UiTestScene t;
    t.Load(ModalScene());
    EXPECT_TRUE(t.driver.Tap("/Canvas/Behind").Ok());
    // Take hands over what was recorded since the last Take, so every comparison covers just the
    // step before it.
    EXPECT_EQ(t.Take(), V{"Behind.Click"});
    EXPECT_FALSE(t.events.WantsKeys());

    t.At("/Canvas/Layer").SetActive(true);
    EXPECT_TRUE(t.events.WantsKeys());
    // Tap reports Ok even though the button gets no click; only the record tells where the press
    // went.
    EXPECT_TRUE(t.driver.Tap("/Canvas/Behind").Ok());
    EXPECT_EQ(t.Take(), V{"Behind.Press"});  // the outside press, not the button
    EXPECT_TRUE(t.driver.Tap("/Canvas/Layer/B4").Ok());
    EXPECT_EQ(t.Take(), V{"B4.Click"});
    t.events.EditKeyDown(EditKey::Escape);
    EXPECT_EQ(t.Take(), V{"Behind.Release"});

    t.At("/Canvas/Layer").SetActive(false);
    EXPECT_TRUE(t.driver.Tap("/Canvas/Behind").Ok());
    EXPECT_EQ(t.Take(), V{"Behind.Click"});
}

TEST(ModalLayer, TabArrowsAndEnterMoveTheFocusAndSubmit) {
    UiTestScene t;
    t.Load(ModalScene());
    t.At("/Canvas/Layer").SetActive(true);
    // Reads the focus anew at each call and gives "-" for none, so a missing focus compares as
    // text instead of being dereferenced.
    auto focused = [&] { return t.events.Focused() ? t.events.Focused()->Owner().Name() : std::string("-"); };
    EXPECT_EQ(focused(), "-");
    // Each step starts from the focus the step before left, so the order of the rows matters. From
    // B5, Up gives B2 in the same column; a second Up stays there because B2 is in the top row.
    const struct {
        EditKey key;
        const char* focus;
    } steps[] = {
        {EditKey::Tab, "B0"},   {EditKey::Tab, "B1"},     {EditKey::BackTab, "B0"}, {EditKey::BackTab, "B5"},  // wraps around
        {EditKey::Up, "B2"},    {EditKey::Up, "B2"},      {EditKey::Left, "B1"},    {EditKey::Down, "B4"},
        {EditKey::Right, "B5"}, {EditKey::Right, "B5"},   // nothing further that way
    };
    for (const auto& step : steps) {
        t.events.EditKeyDown(step.key);
        EXPECT_EQ(focused(), step.focus);
    }
    EXPECT_TRUE(t.Get<Button>("/Canvas/Layer/B5").HasFocus());
    t.events.EditKeyDown(EditKey::Enter);
    EXPECT_EQ(t.Take(), V{"B5.Click"});

    // The focus is on B5, the last button. Tab wraps to the start, passes over B0 and lands on B1.
    t.Get<Button>("/Canvas/Layer/B0").SetInteractable(false);  // skipped by the Tab order
    t.events.EditKeyDown(EditKey::Tab);
    EXPECT_EQ(focused(), "B1");

    // Taking the layer down clears the focus at once, with no frame in between, both in the event
    // system and in the button's own answer.
    t.At("/Canvas/Layer").SetActive(false);
    EXPECT_EQ(focused(), "-");
    EXPECT_FALSE(t.Get<Button>("/Canvas/Layer/B1").HasFocus());
}

TEST(ModalLayer, AKeyHandlerSeesKeysFirstAndTheLayerEnabledLastIsOnTop) {
    UiTestScene t;
    t.Load(ModalScene());
    GameObject& layer = t.At("/Canvas/Layer");
    layer.SetActive(true);
    std::vector<EditKey> seen;
    // Returning true takes the key, which keeps it from the layer's own handling. The vector is
    // captured by reference, so it must be alive for each key sent.
    layer.GetComponent<Modal>()->SetKeyHandler([&](EditKey key) {
        seen.push_back(key);
        return key == EditKey::Escape;
    });
    t.events.EditKeyDown(EditKey::Escape);
    EXPECT_TRUE(t.Take().empty());  // taken by the handler: no onCancel
    EXPECT_EQ(seen.size(), 1u);

    // A second layer enabled later is on top; when it goes, the first is on top again.
    GameObject& inner = t.scene.CreateObject("Inner", &layer);
    // This Modal has no calls bound to it, so a press outside it leaves no record at all. B4
    // belongs to the first layer but not to this one, and so counts as outside.
    inner.AddComponent<Modal>();
    t.scene.Activate(inner);
    EXPECT_EQ(t.events.TopModal(), inner.GetComponent<Modal>());
    EXPECT_TRUE(t.driver.Tap("/Canvas/Layer/B4").Ok());
    EXPECT_TRUE(t.Take().empty());  // outside the top layer
    inner.SetActive(false);
    EXPECT_EQ(t.events.TopModal(), layer.GetComponent<Modal>());
    EXPECT_TRUE(t.driver.Tap("/Canvas/Layer/B4").Ok());
    EXPECT_EQ(t.Take(), V{"B4.Click"});
}

TEST(ModalLayer, AnOpenDropdownListTakesThePointerAndEscapeClosesIt) {
    UiTestScene t;
    t.Load(ModalScene());
    GameObject& behind = t.At("/Canvas/Behind");
    auto& dropdown = behind.AddComponent<Dropdown>();
    dropdown.SetOptions({"a", "b", "c"});
    dropdown.Open();
    ASSERT_TRUE(dropdown.IsOpen());
    // The modal layer is still inactive here; the open list alone makes the event system want
    // keys.
    EXPECT_TRUE(t.events.WantsKeys());
    t.events.EditKeyDown(EditKey::Escape);
    EXPECT_FALSE(dropdown.IsOpen());
    t.Frame();
    dropdown.Open();
    // Tab puts the focus on the first option, Down moves it to the second and Enter chooses it.
    // Values count from zero, hence 1.
    t.events.EditKeyDown(EditKey::Tab);
    t.events.EditKeyDown(EditKey::Down);
    t.events.EditKeyDown(EditKey::Enter);  // the second option
    EXPECT_FALSE(dropdown.IsOpen());
    EXPECT_EQ(dropdown.GetValue(), 1);
}

TEST(ModalLayer, ADropdownListLongerThanTheScreenScrollsWithTheChosenOptionInView) {
    UiTestScene t;
    t.Load(ModalScene());
    auto& dropdown = t.At("/Canvas/Behind").AddComponent<Dropdown>();
    std::vector<std::string> options;
    // A hundred options would have to be 7.2 units high or less to fit 720, so the list must
    // scroll.
    for (int i = 0; i < 100; ++i) options.push_back(std::to_string(1950 + i));
    dropdown.SetOptions(options);
    dropdown.SetValueWithoutNotify(50);
    dropdown.Open();
    t.Frame();
    GameObject* list = t.scene.FindByPath("/Canvas/DropdownList");
    ASSERT_NE(list, nullptr);
    Rect shown = list->GetComponent<RectTransform>()->GetWorldRect();
    EXPECT_GE(shown.y, 0);
    EXPECT_LE(shown.Bottom(), 720);
    // The number in the item's name is the option's index, not its text: Item50 shows 2000.
    GameObject* chosen = t.scene.FindByPath("/Canvas/DropdownList/Viewport/Content/Item50");
    ASSERT_NE(chosen, nullptr);
    Rect item = chosen->GetComponent<RectTransform>()->GetWorldRect();
    EXPECT_GE(item.y, shown.y);
    EXPECT_LE(item.Bottom(), shown.Bottom());
    // Choosing the option that is already chosen keeps the value and still closes the list.
    ASSERT_TRUE(t.driver.Tap("/Canvas/DropdownList/Viewport/Content/Item50").Ok());
    EXPECT_EQ(dropdown.GetValue(), 50);
    EXPECT_FALSE(dropdown.IsOpen());
}

TEST(ModalLayer, TheWindowsKeysReachTheLayerAndDoNotPlayWhileItIsUp) {
    UiTestScene t;
    t.Load(ModalScene());
    SdlUiInput input(t.events);
    // The result is true when the UI takes the key and false when it is left for the piano.
    auto key = [&](SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = sym;
        event.key.keysym.mod = mod;
        return input.Handle(event, nullptr);
    };
    EXPECT_FALSE(key(SDLK_z));  // no layer: keys play
    EXPECT_FALSE(key(SDLK_SPACE)) << "no control has the focus: Space is the pedal";
    EXPECT_TRUE(key(SDLK_TAB)) << "Tab is no piano key: it gives the window's controls the focus";
    EXPECT_FALSE(key(SDLK_z)) << "letters still play while a control has the focus";
    // Drops the focus the Tab above gave, so that the next Tab starts from none and reaches B0.
    t.events.SetFocused(nullptr);
    t.At("/Canvas/Layer").SetActive(true);
    auto focused = [&] { return t.events.Focused() ? t.events.Focused()->Owner().Name() : std::string("-"); };
    EXPECT_TRUE(key(SDLK_TAB));
    EXPECT_EQ(focused(), "B0");
    EXPECT_TRUE(key(SDLK_TAB, KMOD_LSHIFT));
    EXPECT_EQ(focused(), "B5");
    EXPECT_TRUE(key(SDLK_UP));
    EXPECT_EQ(focused(), "B2");
    EXPECT_TRUE(key(SDLK_z));  // taken: the keyboard does not play under a dialogue
    EXPECT_TRUE(key(SDLK_RETURN));
    EXPECT_EQ(t.Take(), V{"B2.Click"});
    EXPECT_TRUE(key(SDLK_ESCAPE));
    EXPECT_EQ(t.Take(), V{"Behind.Release"});
    // The layer is still up here. A note pressed before it opened must get its release, or it
    // would go on sounding.
    SDL_Event up{};
    up.type = SDL_KEYUP;
    up.key.keysym.sym = SDLK_z;
    EXPECT_FALSE(input.Handle(up, nullptr));  // releases always reach the keyboard
}

}  // namespace
}  // namespace clavis::test
