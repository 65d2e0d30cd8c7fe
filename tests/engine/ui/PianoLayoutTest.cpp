// The generated piano screen: its keys, labels, panels and controls, loaded with
// the UI types alone (piano_layout.json) and in full with stand-ins for the app's
// own components (piano.json).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "UiTestScene.h"
#include "engine/ui/Image.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/HoldControl.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace clavis::test {
namespace {

// Key objects are found by path, so these names must match the ones in the generated scenes.
const std::string kKeys = "/Canvas/Keyboard/Viewport/keysPanel/";
// Indexed by note % 12, with an s after the letter for the black keys.
const char* kNames[] = {"C", "Cs", "D", "Ds", "E", "F", "Fs", "G", "Gs", "A", "As", "B"};

// Turns a MIDI note number into the path of its key. Note 60 gives 60 % 12 = 0 and 60 / 12 - 1 =
// 4, so C4; note 50 gives D3.
std::string KeyPath(int note) { return kKeys + kNames[note % 12] + std::to_string(note / 12 - 1); }
// The remainders 1, 3, 6, 8 and 10 are the sharps: 61 % 12 = 1 is C sharp and black, 64 % 12 = 4
// is E and white.
bool IsBlack(int note) { int pc = note % 12; return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10; }

// GoogleTest makes a new fixture for each test, so zooming, scrolling or opening panels in one
// test does not carry over into the next.
class PianoLayout : public ::testing::Test {
protected:
    void SetUp() override {
        Status status = t.loader.LoadScene("scenes/piano_layout.json");
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // loaded scene.
        ASSERT_TRUE(status.Ok()) << status.Message();
    }
    UiTestScene t;
};

TEST_F(PianoLayout, ThirtySevenKeysFromC2ToC5LookLikeAPiano) {
    // Holds the size of the last white key met. The range starts at 36, a C and so white, which
    // means the first black key already has a size to be compared with.
    float whiteWidth = 0, whiteHeight = 0;
    int white = 0, black = 0;
    for (int note = 36; note <= 72; ++note) {
        GameObject& key = t.At(KeyPath(note));
        ASSERT_NE(key.GetComponent<HoldControl>(), nullptr) << KeyPath(note);
        EXPECT_EQ(key.GetComponent<HoldControl>()->GetGroup(), "keys");
        ASSERT_NE(key.GetComponent<Image>(), nullptr);
        Rect r = key.GetComponent<RectTransform>()->GetWorldRect();
        if (IsBlack(note)) {
            ++black;
            EXPECT_LT(r.w, whiteWidth * 0.7f) << KeyPath(note);
            EXPECT_LT(r.h, whiteHeight * 0.7f) << KeyPath(note);
            EXPECT_LT(key.GetComponent<Image>()->GetColor().r, 0.2f) << "black keys rest dark";
        } else {
            ++white;
            whiteWidth = r.w;
            whiteHeight = r.h;
            EXPECT_EQ(key.GetComponent<Image>()->GetColor(), Color::White());
        }
    }
    // Three octaves of 7 white and 5 black keys, plus the closing C: 3 * 7 + 1 = 22 and 3 * 5 =
    // 15.
    EXPECT_EQ(white, 22);
    EXPECT_EQ(black, 15);
    // The white keys fill the width with thin gaps.
    EXPECT_NEAR(whiteWidth, 1280.0f / 22 - 2, 0.01);
}

TEST_F(PianoLayout, APointerAtEachKeysVisibleMiddlePlaysThatKey) {
    for (int note = 36; note <= 72; ++note) {
        Rect r = t.Get<RectTransform>(KeyPath(note)).GetWorldRect();
        // A white key's lower part is free of black keys; a black key is on top.
        Vec2 p = IsBlack(note) ? r.Center() : Vec2{r.Center().x, r.Bottom() - 60};
        GameObject* hit = t.events.Raycast(p);
        ASSERT_NE(hit, nullptr) << KeyPath(note);
        // The ray may hit a child of the key, such as a label, so the search for the control goes
        // up through the parents.
        HoldControl* control = hit->GetComponentInParent<HoldControl>();
        ASSERT_NE(control, nullptr) << KeyPath(note);
        EXPECT_EQ(control->Owner().Path(), KeyPath(note));
    }
    // Between two white keys (the gap) a finger still plays one of them.
    Rect c2 = t.Get<RectTransform>(KeyPath(36)).GetWorldRect();
    // The gap is about 2 wide, so 1 past the right edge is its middle. Either neighbour is
    // accepted; what matters is that the press is not lost.
    GameObject* inGap = t.events.Raycast({c2.Right() + 1, c2.Bottom() - 30});
    ASSERT_NE(inGap, nullptr);
    EXPECT_NE(inGap->GetComponentInParent<HoldControl>(), nullptr);
}

TEST_F(PianoLayout, LabelGroupsAreTaggedAndActiveInTheFile) {
    // The first three groups have a label on each of the 22 white keys. The other two label only
    // the Cs, which are notes 36, 48, 60 and 72.
    const struct {
        const char* tag;
        size_t count;
    } groups[] = {{"DoReMi", 22}, {"CDE1", 22}, {"CDE2", 22}, {"OnlyDo", 4}, {"OnlyC", 4}};
    for (const auto& g : groups) {
        auto labels = t.scene.FindObjectsWithTag(g.tag);
        EXPECT_EQ(labels.size(), g.count) << g.tag;
        for (GameObject* label : labels) ASSERT_NE(label->GetComponent<Text>(), nullptr);
    }
    // The note numbers pick the expected text: 43 % 12 = 7 is G, so Sol, and 72 / 12 - 1 = 5 makes
    // the top key C5.
    EXPECT_EQ(t.Get<Text>(KeyPath(43) + "/DoReMi").GetText(), "Sol");
    EXPECT_EQ(t.Get<Text>(KeyPath(71) + "/CDE1").GetText(), "B");
    EXPECT_EQ(t.Get<Text>(KeyPath(60) + "/OnlyDo").GetText(), "Do4");
    EXPECT_EQ(t.Get<Text>(KeyPath(72) + "/OnlyC").GetText(), "C5");
    // The second letter placement sits above the solfège so both read together.
    EXPECT_LT(t.Get<RectTransform>(KeyPath(40) + "/CDE2").GetWorldRect().Bottom(),
              t.Get<RectTransform>(KeyPath(40) + "/DoReMi").GetWorldRect().y);
}

TEST_F(PianoLayout, ZoomWidensTheKeyboardAndItScrolls) {
    auto& panel = t.Get<RectTransform>("/Canvas/Keyboard/Viewport/keysPanel");
    // What the zoom handler does for 150: (-Z, 0) and (2Z, 0).
    panel.SetAnchoredPosition({-150, 0});
    // The panel is stretched to its parent, so the size is added to the parent's width: 1280 + 300
    // = 1580. Starting at -150, it sticks out by 150 on both sides.
    panel.SetSizeDelta({300, 0});
    Rect r = panel.GetWorldRect();
    EXPECT_FLOAT_EQ(r.x, -150);
    EXPECT_FLOAT_EQ(r.w, 1580);
    // Dragging the fallboard scrolls the keys, up to their ends.
    Rect fallboard = t.Get<RectTransform>("/Canvas/Keyboard/Fallboard").GetWorldRect();
    // The drag covers 360 to the right, but only 150 of the keys are hidden on the left, so the
    // panel must stop at 0 and not leave an empty strip.
    t.events.PointerDown(0, 640, fallboard.Center().y);
    t.events.PointerMove(0, 700, fallboard.Center().y);
    t.events.PointerMove(0, 1000, fallboard.Center().y);
    t.events.PointerUp(0, 1000, fallboard.Center().y);
    EXPECT_FLOAT_EQ(panel.GetWorldRect().x, 0);
    // Far more wheel travel than there is keyboard. The panel stops with its right edge at 1280,
    // which puts its left edge at 1280 - 1580 = -300.
    t.events.Scroll(640, 400, 0, -100);
    EXPECT_FLOAT_EQ(panel.GetWorldRect().Right(), 1280);
}

TEST_F(PianoLayout, TabsOpenOnePanelAtATimeAndItSlidesIn) {
    // Looks the panel up and measures it at each call, since its position changes while it slides.
    auto panelY = [&](const char* name) { return t.Get<RectTransform>(std::string("/Canvas/Panels/") + name).GetWorldRect().y; };
    for (const char* name : {"Instruments", "Sound", "Keyboard"}) EXPECT_LT(panelY(name) + 100, 0) << name << " waits above the screen";
    ASSERT_TRUE(t.driver.Tap("/Canvas/TopBar/Tabs/Sound").Ok());
    // Thirty frames let the slide finish; a position read straight after the tap would be one from
    // the middle of the movement.
    for (int i = 0; i < 30; ++i) t.Frame();
    EXPECT_GT(panelY("Sound"), 64);
    ASSERT_TRUE(t.driver.Tap("/Canvas/TopBar/Tabs/Keyboard").Ok());
    for (int i = 0; i < 30; ++i) t.Frame();
    // Nothing closed the Sound panel directly: opening another tab sent it back above the screen.
    EXPECT_LT(panelY("Sound") + 100, 0);
    EXPECT_GT(panelY("Keyboard"), 64);
    ASSERT_TRUE(t.driver.Tap("/Canvas/Panels/Keyboard/Done").Ok());
    for (int i = 0; i < 30; ++i) t.Frame();
    EXPECT_LT(panelY("Keyboard") + 100, 0);
    // Done has to switch the tab off as well as move the panel, or the tab would still look open
    // with nothing under it.
    EXPECT_FALSE(t.Get<Toggle>("/Canvas/TopBar/Tabs/Keyboard").IsOn());
}

// Escape works from the inside out, one level for each press: first the list, then the panel that
// holds the dropdown.
TEST_F(PianoLayout, EscapeClosesAnOpenDropdownListFirstThenTheOpenPanel) {
    const std::string dropdown = "/Canvas/Panels/Keyboard/Body/Content/Choices/ColourScheme/ColoredDropdown";
    t.events.EditKeyDown(EditKey::Escape);  // nothing open: nothing happens
    ASSERT_TRUE(t.driver.Tap("/Canvas/TopBar/Tabs/Keyboard").Ok());
    for (int i = 0; i < 30; ++i) t.Frame();
    ASSERT_TRUE(t.driver.Tap(dropdown).Ok());
    ASSERT_TRUE(t.Get<Dropdown>(dropdown).IsOpen());
    t.events.EditKeyDown(EditKey::Escape);
    EXPECT_FALSE(t.Get<Dropdown>(dropdown).IsOpen());
    EXPECT_TRUE(t.Get<Toggle>("/Canvas/TopBar/Tabs/Keyboard").IsOn()) << "the first Escape only closes the list";
    t.Frame();
    t.events.EditKeyDown(EditKey::Escape);
    EXPECT_FALSE(t.Get<Toggle>("/Canvas/TopBar/Tabs/Keyboard").IsOn());
    for (int i = 0; i < 30; ++i) t.Frame();
    EXPECT_LT(t.Get<RectTransform>("/Canvas/Panels/Keyboard").GetWorldRect().Bottom(), 64.5f) << "slid back above the room under the bar";
}

// Follows one panel through zoom, scroll bar, wheel and a held key. Each part starts from the
// position the part before left, so steps cannot be moved or dropped alone.
TEST_F(PianoLayout, AWideKeyboardPansByWheelAndScrollBarButNeverUnderAHeldKey) {
    auto& panel = t.Get<RectTransform>("/Canvas/Keyboard/Viewport/keysPanel");
    const std::string bar = "/Canvas/Keyboard/Fallboard/Scroll";
    t.Frame();
    EXPECT_FALSE(t.At(bar + "/Track").ActiveSelf()) << "all keys in view: no scroll bar";
    // Zoomed as the zoom handler does for 300: twice 300 wider, centred.
    panel.SetAnchoredPosition({-300, 0});
    panel.SetSizeDelta({600, 0});
    // The scroll bar follows the panel when a frame runs, so the track and its handle are read
    // only after one.
    t.Frame();
    ASSERT_TRUE(t.At(bar + "/Track").ActiveSelf());
    Rect handle = t.Get<RectTransform>(bar + "/Track/Handle").GetWorldRect();
    Rect track = t.Get<RectTransform>(bar + "/Track").GetWorldRect();
    // The keys are now 1280 + 600 = 1880 wide, so the handle takes 1280 / 1880, about 0.68 of the
    // track. With 300 hidden on each side it sits in the middle.
    EXPECT_NEAR(handle.w / track.w, 1280.0f / 1880, 0.01) << "the handle shows the share in view";
    EXPECT_NEAR(handle.x - track.x, (track.w - handle.w) / 2, 1) << "and where: the middle";

    // Pressing the track's right end brings the right end of the keys into view.
    Vec2 right = t.ui.WindowSize();
    t.events.PointerDown(5, track.Right() - 2, track.Center().y);
    t.events.PointerUp(5, track.Right() - 2, track.Center().y);
    // The right end of the keys meets the window's right edge, so the panel starts at 1280 - 1880
    // = -600.
    EXPECT_NEAR(panel.GetWorldRect().Right(), right.x, 0.5f);
    // The wheel pans back to the left; a touch-pad's two-finger swipe (a sideways
    // wheel) pans too.
    t.events.Scroll(640, 400, 0, 50);
    EXPECT_NEAR(panel.GetWorldRect().x, 0, 0.5f);
    // The sideways amount comes third and the ordinary wheel amount fourth. A positive sideways
    // step moves the panel left, which brings keys from the right into view.
    t.events.Scroll(640, 400, 2, 0);
    EXPECT_LT(panel.GetWorldRect().x, -60);
    t.events.Scroll(640, 400, -2, 0);
    EXPECT_NEAR(panel.GetWorldRect().x, 0, 0.5f);

    // A finger holds D3: neither the wheel nor the bar moves the keys under it.
    const int held = 50;
    Rect d3 = t.Get<RectTransform>(KeyPath(held)).GetWorldRect();
    // Pointer 1 stays down until near the end of the test. The presses on the bar use pointer 5,
    // so they do not end the hold.
    t.events.PointerDown(1, d3.Center().x, d3.Bottom() - 40);
    Rect before = panel.GetWorldRect();
    ASSERT_TRUE(t.At(KeyPath(held)).GetComponent<HoldControl>()->IsHeld());
    t.events.Scroll(640, 400, 0, -5);
    EXPECT_EQ(panel.GetWorldRect(), before) << "wheel";
    t.events.PointerDown(5, track.Right() - 2, track.Center().y);
    t.events.PointerUp(5, track.Right() - 2, track.Center().y);
    EXPECT_EQ(panel.GetWorldRect(), before);
    // Zoomed further while it is held: D3 stays where the finger is.
    float centre = t.Get<RectTransform>(KeyPath(held)).GetWorldRect().Center().x;
    panel.SetAnchoredPosition({-500, 0});
    panel.SetSizeDelta({1000, 0});
    // The shift that keeps the key under the finger is made while a frame runs, not when the
    // panel's size is set.
    t.Frame();
    EXPECT_NEAR(t.Get<RectTransform>(KeyPath(held)).GetWorldRect().Center().x, centre, 0.5f);
    EXPECT_TRUE(t.At(KeyPath(held)).GetComponent<HoldControl>()->IsHeld());
    t.events.PointerUp(1, d3.Center().x, d3.Bottom() - 40);
    t.events.Scroll(640, 400, 0, -5);
    EXPECT_NE(panel.GetWorldRect().x, before.x) << "let go: it pans again";
}

TEST_F(PianoLayout, TheZoomSliderShowsItsValueAndADoubleClickSetsItBack) {
    const std::string zoom = "/Canvas/Panels/Keyboard/Body/Content/Zoom";
    // The panel must be open and at rest before the track is measured, since the presses below go
    // to fixed points on the screen.
    ASSERT_TRUE(t.driver.Tap("/Canvas/TopBar/Tabs/Keyboard").Ok());
    for (int i = 0; i < 30; ++i) t.Frame();
    ASSERT_TRUE(t.driver.SetSlider(zoom, 300).Ok());
    // The text is the share of the range, not the raw value: 300 of 600 is 50 %.
    EXPECT_EQ(t.Get<Text>(zoom + "/Value").GetText(), "50 %");
    Rect track = t.Get<RectTransform>(zoom + "/Track").GetWorldRect();
    // A point at 0.8 of the track stands for about 0.8 * 600 = 480, well above the 400 checked
    // below and clearly different from the 0 of a reset.
    Vec2 at{track.x + track.w * 0.8f, track.Center().y};
    t.events.PointerDown(2, at.x, at.y);
    t.events.PointerUp(2, at.x, at.y);
    EXPECT_GT(t.Get<Slider>(zoom).GetValue(), 400) << "one press: the value goes where it was pressed";
    t.Frame();
    t.events.PointerDown(2, at.x, at.y);
    t.events.PointerUp(2, at.x, at.y);
    EXPECT_EQ(t.Get<Slider>(zoom).GetValue(), 0) << "the second press of a double-click sets it back";
    EXPECT_EQ(t.Get<Text>(zoom + "/Value").GetText(), "0 %");
    // Presses far apart in time are two single presses.
    t.events.PointerDown(2, at.x, at.y);
    t.events.PointerUp(2, at.x, at.y);
    // One second passes between the two presses, too long for a double-click, so the second one
    // sets the value from its position again instead of resetting it.
    t.Frame(1.0f);
    t.events.PointerDown(2, at.x, at.y);
    t.events.PointerUp(2, at.x, at.y);
    EXPECT_GT(t.Get<Slider>(zoom).GetValue(), 400);
}

// Pins the ranges and starting values stored in the scene. The volume sliders end at 0.0001 and
// never reach zero, and each dropdown starts on its first option.
TEST_F(PianoLayout, ControlsHaveTheirRangesAndOptions) {
    const struct {
        const char* path;
        float min, max, value;
    } sliders[] = {{"/Canvas/Panels/Sound/Body/Content/Levels/InstrumentVolume", 0.0001f, 1, 1},
                   {"/Canvas/Panels/Sound/Body/Content/Levels/AccompanimentVolume", 0.0001f, 1, 1},
                   {"/Canvas/Panels/Sound/Body/Content/Levels/Tempo", 60, 180, 100},
                   {"/Canvas/Panels/Keyboard/Body/Content/Zoom", 0, 600, 0}};
    for (const auto& s : sliders) {
        auto& slider = t.Get<Slider>(s.path);
        EXPECT_FLOAT_EQ(slider.GetMinValue(), s.min) << s.path;
        EXPECT_FLOAT_EQ(slider.GetMaxValue(), s.max) << s.path;
        EXPECT_FLOAT_EQ(slider.GetValue(), s.value) << s.path;
    }
    const struct {
        const char* path;
        size_t options;
    } dropdowns[] = {{"/Canvas/Panels/Keyboard/Body/Content/Choices/KeyLabels/KeyNameDropdown", 6}, {"/Canvas/Panels/Keyboard/Body/Content/Choices/ColourScheme/ColoredDropdown", 8},
                     {"/Canvas/Panels/Keyboard/Body/Content/Choices/PressedColour/KeyColorDropdown", 7}};
    for (const auto& d : dropdowns) {
        EXPECT_EQ(t.Get<Dropdown>(d.path).GetOptions().size(), d.options) << d.path;
        EXPECT_EQ(t.Get<Dropdown>(d.path).GetValue(), 0) << d.path;
    }
    EXPECT_EQ(t.Get<Text>("/Canvas/TopBar/Info").GetText(), "Piano 1 Active (Phantom Piano)");
}

// ---- the full scene, with stand-ins for the app's components -------------------------

// Accepts any field value and counts calls of any operation; one C++ type per
// registered name, so bindings find the right component.
template <int N>
class StandIn : public Component {
public:
    // Stands in for an operation bound without an argument. Nothing happens except the count, so a
    // test sees that a call arrived but not which one.
    void Op() { ++calls; }
    // Takes the argument and drops it. A test that cares about the value has to read it from the
    // binding.
    void OpInt(int) { ++calls; }
    // Field values as raw JSON, so a reference to another object stays the path string from the
    // scene. Reading with [] a name that was not loaded adds a null, which then fails the
    // comparison.
    std::map<std::string, nlohmann::json> fields;
    int calls = 0;
};

// A type of its own, so that a codec taking any JSON can be attached to it without changing how
// other field types are read.
struct AnyJson {
    nlohmann::json value;
};

}  // namespace
}  // namespace clavis::test

namespace clavis {
// A specialization has to be declared in a namespace that encloses the template, which is why the
// test namespaces are closed above and opened again below. It must also come before the first
// property of this type is registered.
template <>
struct FieldCodec<test::AnyJson> {
    // Never refuses a value: whatever the scene holds is kept as it stands, so a field's kind is
    // checked only where a test compares it.
    static Status Load(const nlohmann::json& j, test::AnyJson& v, LoadContext&) { v.value = j; return {}; }
    static nlohmann::json Dump(const test::AnyJson& v, const DumpContext&) { return v.value; }
};
}  // namespace clavis

namespace clavis::test {
namespace {

template <int N>
void RegisterStandIn(TypeRegistry& registry, const std::string& name, const std::set<std::string>& fields,
                     const std::map<std::string, bool>& operations) {
    auto builder = registry.Register<StandIn<N>>(name);
    // Both lambdas hold their own copy of the field name, because they are used after this loop
    // has ended. The getter finds without inserting, as its component is const, and gives null for
    // a field that was never set.
    for (const auto& field : fields)
        builder.template Property<AnyJson>(
            field, [field](const StandIn<N>& c) { auto it = c.fields.find(field); return AnyJson{it == c.fields.end() ? nlohmann::json() : it->second}; },
            [field](StandIn<N>& c, const AnyJson& v) { c.fields[field] = v.value; });
    // The flag says whether the scene passes an argument, and selects the member function with the
    // matching signature.
    for (const auto& [op, takesInt] : operations) {
        if (takesInt)
            builder.Operation(op, &StandIn<N>::OpInt);
        else
            builder.Operation(op, &StandIn<N>::Op);
    }
}

TEST(PianoScene, LoadsWithTheAppsComponentsAndEveryBindingResolves) {
    std::ifstream in(CLAVIS_SOURCE_DIR "/assets/scenes/piano.json");
    ASSERT_TRUE(in.good());
    nlohmann::json file = nlohmann::json::parse(in);
    const std::vector<std::string> appTypes = {"KeyScript", "AudioSource", "AppManagerScript", "AnalyticsStart", "ActiveKeyManagerScript", "MidiPlayScript",
                                                "StoredChoiceScript", "InstrumentLoadingScript", "NoticeDialogueScript",
                                                "CloseAnimationPanels", "TMPLinkScript", "AboutPanelScript",
                                                "UniversalPopUpTestScript", "UniversalDropDownTypes", "DrumManagerScript", "KeyboardFeelScript", "MidiDeviceListScript",
                                                "LoopIndicatorScript", "KeyLabelOptionsScript", "PracticeScript", "FallingNotesView",
                                                "ChordFollowScript"};
    std::map<std::string, std::set<std::string>> fields;
    std::map<std::string, std::map<std::string, bool>> operations;
    // Held in a std::function and captured by reference so that it can call itself on nested
    // values.
    std::function<void(const nlohmann::json&)> scan = [&](const nlohmann::json& j) {
        if (j.is_object()) {
            // Any object with a type counts as a component, and its other keys as that component's
            // fields. UI types are collected too, but only the names in the list above are used.
            if (j.contains("type") && j["type"].is_string())
                for (auto it = j.begin(); it != j.end(); ++it)
                    if (it.key() != "type") fields[j["type"].get<std::string>()].insert(it.key());
            if (j.contains("method") && j["method"].is_string()) {
                std::string method = j["method"];
                // Splits at the first dot: AppManagerScript.SustainMode is filed as SustainMode
                // under AppManagerScript. A method bound in several places is kept once, and the
                // last place read decides whether it takes an argument.
                operations[method.substr(0, method.find('.'))][method.substr(method.find('.') + 1)] = j.contains("arg");
            }
        }
        // Objects and arrays are both walked, an object by its values; plain values end the
        // recursion.
        if (j.is_structured())
            for (const auto& item : j) scan(item);
    };
    scan(file);

    UiTestScene t;
    // Written out one by one because a template argument must be a constant, which a loop index is
    // not. A type without fields or operations in the file gets an empty set from []. All of this
    // has to be done before the scene is loaded.
    RegisterStandIn<0>(t.registry, appTypes[0], fields[appTypes[0]], operations[appTypes[0]]);
    RegisterStandIn<1>(t.registry, appTypes[1], fields[appTypes[1]], operations[appTypes[1]]);
    RegisterStandIn<2>(t.registry, appTypes[2], fields[appTypes[2]], operations[appTypes[2]]);
    RegisterStandIn<3>(t.registry, appTypes[3], fields[appTypes[3]], operations[appTypes[3]]);
    RegisterStandIn<4>(t.registry, appTypes[4], fields[appTypes[4]], operations[appTypes[4]]);
    RegisterStandIn<5>(t.registry, appTypes[5], fields[appTypes[5]], operations[appTypes[5]]);
    RegisterStandIn<6>(t.registry, appTypes[6], fields[appTypes[6]], operations[appTypes[6]]);
    RegisterStandIn<7>(t.registry, appTypes[7], fields[appTypes[7]], operations[appTypes[7]]);
    RegisterStandIn<8>(t.registry, appTypes[8], fields[appTypes[8]], operations[appTypes[8]]);
    RegisterStandIn<9>(t.registry, appTypes[9], fields[appTypes[9]], operations[appTypes[9]]);
    RegisterStandIn<10>(t.registry, appTypes[10], fields[appTypes[10]], operations[appTypes[10]]);
    RegisterStandIn<11>(t.registry, appTypes[11], fields[appTypes[11]], operations[appTypes[11]]);
    RegisterStandIn<12>(t.registry, appTypes[12], fields[appTypes[12]], operations[appTypes[12]]);
    RegisterStandIn<13>(t.registry, appTypes[13], fields[appTypes[13]], operations[appTypes[13]]);
    RegisterStandIn<14>(t.registry, appTypes[14], fields[appTypes[14]], operations[appTypes[14]]);
    RegisterStandIn<15>(t.registry, appTypes[15], fields[appTypes[15]], operations[appTypes[15]]);
    RegisterStandIn<16>(t.registry, appTypes[16], fields[appTypes[16]], operations[appTypes[16]]);
    RegisterStandIn<17>(t.registry, appTypes[17], fields[appTypes[17]], operations[appTypes[17]]);
    RegisterStandIn<18>(t.registry, appTypes[18], fields[appTypes[18]], operations[appTypes[18]]);
    RegisterStandIn<19>(t.registry, appTypes[19], fields[appTypes[19]], operations[appTypes[19]]);
    RegisterStandIn<20>(t.registry, appTypes[20], fields[appTypes[20]], operations[appTypes[20]]);
    RegisterStandIn<21>(t.registry, appTypes[21], fields[appTypes[21]], operations[appTypes[21]]);
    Status status = t.loader.LoadScene("scenes/piano.json");
    ASSERT_TRUE(status.Ok()) << status.Message();

    // Every key: its voice, its computer key (all different), its colours.
    std::set<std::string> computerKeys;
    for (int note = 36; note <= 72; ++note) {
        auto* script = t.At(KeyPath(note)).GetComponent<StandIn<0>>();
        auto* source = t.At(KeyPath(note)).GetComponent<StandIn<1>>();
        ASSERT_NE(script, nullptr);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->fields["clip"], "Piano1/" + std::to_string(note));
        EXPECT_EQ(source->fields["output"], "InstrumentMixer");
        // A set keeps equal keys once, so the size of 37 checked after the loop proves that no two
        // piano keys share a computer key.
        computerKeys.insert(script->fields["key"].get<std::string>());
        EXPECT_EQ(script->fields["defaultColor"], IsBlack(note) ? "#28292f" : "#ffffff");
        EXPECT_EQ(script->fields["SoundVolume1"], 32);
    }
    EXPECT_EQ(computerKeys.size(), 37u);

    // A finger on a key calls its SoundPlay and SoundStop.
    auto* c4 = t.At(KeyPath(60)).GetComponent<StandIn<0>>();
    Rect r = t.Get<RectTransform>(KeyPath(60)).GetWorldRect();
    t.events.PointerDown(3, r.Center().x, r.Bottom() - 40);
    t.events.PointerUp(3, r.Center().x, r.Bottom() - 40);
    // One call for the press and one for the release. The count starts from zero, so this also
    // shows that loading the scene called nothing on the key.
    EXPECT_EQ(c4->calls, 2);

    auto& app = t.Get<StandIn<2>>("/AppManager");
    EXPECT_EQ(app.fields["keys"].size(), 37u);
    for (const char* set : {"keyColored1", "keyColored2", "keyColored3"}) EXPECT_EQ(app.fields[set].size(), 37u) << set;
    EXPECT_EQ(app.fields["keysPanel"], "/Canvas/Keyboard/Viewport/keysPanel");
    // Counts different operation names found in the file, not the buttons that call them.
    EXPECT_EQ(operations["ActiveKeyManagerScript"].size(), 36u);
    auto& banks = t.Get<StandIn<4>>("/ActiveKeyManager");
    EXPECT_EQ(banks.fields["Bell6"], "bank:Bell6");
    EXPECT_EQ(banks.fields["infoPianos"], "/Canvas/TopBar/Info");

    // The five sustain buttons pass 0 to 4; the effect switches call On and Off.
    ASSERT_TRUE(t.driver.Tap("/Canvas/TopBar/Tabs/Sound").Ok());
    for (int i = 0; i < 30; ++i) t.Frame();
    // Only the calls made from here on count, whatever opening the panel may have caused.
    int before = app.calls;
    for (int mode = 0; mode < 5; ++mode) ASSERT_TRUE(t.driver.Tap("/Canvas/Panels/Sound/Body/Content/Controls/Sustain/Sustain" + std::to_string(mode)).Ok());
    ASSERT_TRUE(t.driver.SetToggle("/Canvas/Panels/Sound/Body/Content/Controls/Effects/InstrumentReverb/Switch", true).Ok());
    ASSERT_TRUE(t.driver.SetToggle("/Canvas/Panels/Sound/Body/Content/Controls/Effects/InstrumentReverb/Switch", false).Ok());
    ASSERT_TRUE(t.driver.SetSlider("/Canvas/Panels/Sound/Body/Content/Levels/Tempo", 90).Ok());
    // Five sustain taps, the switch turned on and off, and one tempo change: 5 + 2 + 1 = 8.
    EXPECT_EQ(app.calls - before, 8);
    const auto& sustain = t.Get<Toggle>("/Canvas/Panels/Sound/Body/Content/Controls/Sustain/Sustain3").OnOnBinding().Calls();
    ASSERT_EQ(sustain.size(), 1u);
    EXPECT_EQ(sustain[0].method, "AppManagerScript.SustainMode");
    EXPECT_EQ(sustain[0].argument, 3);

    // The loop player: one repeating source into the accompaniment, 12 + 12 loops, and
    // the Loops panel's buttons call its operations.
    auto& loops = t.Get<StandIn<14>>("/DrumManager");
    auto* loopSource = t.At("/DrumManager").GetComponent<StandIn<1>>();
    ASSERT_NE(loopSource, nullptr);
    EXPECT_EQ(loopSource->fields["loop"], true);
    EXPECT_EQ(loopSource->fields["output"], "AccompanimentMixer/Loops");
    EXPECT_EQ(loops.fields["Drums"].size(), 12u);
    EXPECT_EQ(loops.fields["Chords"].size(), 12u);
    // Indexes start at 0 and the loop names at 1, so the last entry, 11, is Chord12.
    EXPECT_EQ(loops.fields["Chords"][11], "Loops/Chord12");
    EXPECT_EQ(operations["DrumManagerScript"].size(), 25u);
    const std::string loopsPanel = "/Canvas/Panels/Loops/Body/Content";
    // Compared as an array, so the order counts too: Play first, then Stop.
    EXPECT_EQ(loops.fields["playStopButtons"], nlohmann::json({loopsPanel + "/Transport/PlayStop/Play", loopsPanel + "/Transport/PlayStop/Stop"}));
    EXPECT_TRUE(t.At(loopsPanel + "/Transport/PlayStop/Play").ActiveSelf());
    EXPECT_FALSE(t.At(loopsPanel + "/Transport/PlayStop/Stop").ActiveSelf());
    ASSERT_TRUE(t.driver.Tap("/Canvas/TopBar/Tabs/Loops").Ok());
    for (int i = 0; i < 30; ++i) t.Frame();
    for (const char* button : {"/Drums/Grid/Drum3", "/Chords/Grid/Chord12", "/Transport/PlayStop/Play"})
        ASSERT_TRUE(t.driver.Tap(loopsPanel + button).Ok()) << button;
    // One call for each of the three taps. No earlier count is subtracted, so loading the scene
    // and opening the Loops tab must have called nothing here.
    EXPECT_EQ(loops.calls, 3);
    EXPECT_EQ(t.Get<Button>(loopsPanel + "/Chords/Grid/Chord12").OnClickBinding().Calls()[0].method, "DrumManagerScript.Chord12Active");
}

}  // namespace
}  // namespace clavis::test
