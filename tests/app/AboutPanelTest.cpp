#include <gtest/gtest.h>

#include <thread>

#include "engine/platform/WebBrowser.h"
#include "engine/ui/FontLibrary.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/UiDriver.h"
#include "tests/support/ClavisProcess.h"
#include "tests/support/Environment.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/PianoFixture.h"

namespace clavis::test {
namespace {

// Keeps each requested address in order, so a test can tell both which page was asked for and that
// a click asked for none.
class RecordingBrowser : public WebBrowser {
public:
    Status Open(std::string_view address) override {
        opened.emplace_back(address);
        return {};
    }
    std::vector<std::string> opened;
};

constexpr const char* kAbout = "/Canvas/Panels/About";
constexpr const char* kContent = "/Canvas/Panels/About/Body/Content";

class AboutPanel : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the scene loads, so no component of the scene can meet another browser
        // service first.
        t.engine->GetScene().SetService<WebBrowser>(&browser);
        Status loaded = t.engine->LoadScene("scenes/piano.json");
        ASSERT_TRUE(loaded.Ok()) << loaded.Message();
        t.Frame();
        // Only noted here, because the slide test works without a font; the link test needs
        // laid-out text and decides for itself.
        if (!t.engine->Ui().Fonts().Available()) fontMissing = true;
    }
    // Steps of 1/60 s until the time is reached, so 0.4 s takes about 24 frames.
    void Run(float seconds) {
        for (float s = 0; s < seconds; s += 1.0f / 60) t.Frame(1.0f / 60);
    }
    // World y grows downwards: a panel below the top bar has the larger value, and one sliding out
    // upwards gets a smaller one.
    float Top(const std::string& path) { return t.Object(path).GetComponent<RectTransform>()->GetWorldRect().y; }

    float Bottom(const std::string& path) { return t.Object(path).GetComponent<RectTransform>()->GetWorldRect().Bottom(); }

    PianoFixture t;
    RecordingBrowser browser;
    bool fontMissing = false;
};

TEST_F(AboutPanel, OpensFromTheTopBarAndClosesWithItsSlide) {
    GameObject& panel = t.Object(kAbout);
    EXPECT_FALSE(panel.ActiveSelf()) << "closed panels are switched off";
    ASSERT_TRUE(t.engine->Driver().Tap("/Canvas/TopBar/Tabs/About").Ok());
    EXPECT_TRUE(panel.ActiveSelf());
    Run(0.4f);
    float openTop = Top(kAbout);
    EXPECT_GT(openTop, Top("/Canvas/TopBar"));

    ASSERT_TRUE(t.engine->Driver().Tap(std::string(kAbout) + "/Done").Ok());
    // Checked 0.1 s into the slide, when the panel must have moved but still be active; 0.3 s
    // later it must be switched off.
    Run(0.1f);
    EXPECT_TRUE(panel.ActiveSelf()) << "still sliding out";
    EXPECT_LT(Top(kAbout), openTop);
    Run(0.3f);
    EXPECT_FALSE(panel.ActiveSelf());
}

TEST_F(AboutPanel, TheFirstLinkIsAWebAddressAndTheLicenceLinkScrollsToTheLicences) {
    if (fontMissing) CLAVIS_SKIP_OR_FAIL("no UI font (fonts-dejavu-core): links cover nothing");
    ASSERT_TRUE(t.engine->Driver().Tap("/Canvas/TopBar/Tabs/About").Ok());
    Run(0.4f);
    std::string intro = std::string(kContent) + "/Intro";
    RichText& label = *t.Object(intro).GetComponent<RichText>();
    ASSERT_GE(label.Links().size(), 2u);
    EXPECT_TRUE(label.Links()[0].id.starts_with("https://"));
    ASSERT_TRUE(t.engine->Driver().ClickLink(intro, 0).Ok());
    EXPECT_EQ(browser.opened, std::vector<std::string>{label.Links()[0].id});

    // The licence link is not a web address: it scrolls the panel down to the licences.
    EXPECT_FALSE(label.Links()[1].id.starts_with("http"));
    float viewTop = Top(std::string(kAbout) + "/Body");
    float before = Top(std::string(kContent) + "/LicencesTitle");
    // These two conditions make the scroll provable: the title starts more than 100 below the
    // view's top and the content overruns the view, so there is room for the move of more than 10
    // expected below.
    ASSERT_GT(before, viewTop + 100);
    ASSERT_GT(Bottom(kContent), Bottom(std::string(kAbout) + "/Body") + 10) << "the panel has nothing to scroll";
    ASSERT_TRUE(t.engine->Driver().ClickLink(intro, 1).Ok());
    // The rectangles are read again only after a frame has applied the scroll.
    t.Frame();
    // Still the one address from the first link, so the second click did not reach the browser.
    EXPECT_EQ(browser.opened.size(), 1u);
    float after = Top(std::string(kContent) + "/LicencesTitle");
    EXPECT_LT(after, before - 10) << "the view scrolled towards the licences";
    // The licences' title at the top of the view, or the view scrolled as far as it goes.
    float viewBottom = Bottom(std::string(kAbout) + "/Body");
    EXPECT_TRUE(std::abs(after - viewTop) < 0.5f || std::abs(Bottom(kContent) - viewBottom) < 0.5f)
        << "title at " << after << ", view " << viewTop << " to " << viewBottom << ", content ends at " << Bottom(kContent);

    // And the last link of the licences goes back to the top.
    std::string licences = std::string(kContent) + "/Licences";
    RichText& last = *t.Object(licences).GetComponent<RichText>();
    ASSERT_TRUE(t.engine->Driver().ClickLink(licences, static_cast<int>(last.Links().size()) - 1).Ok());
    t.Frame();
    EXPECT_NEAR(Top(std::string(kContent) + "/Intro"), viewTop, 0.5f);
}

// The whole road in a running clavis: a web link of the About panel clicked while
// the desktop cannot open it leaves a notice on the screen with the address and a
// Copy button, however the opener fails.
TEST(AboutLinks, AnAddressThatCannotBeOpenedIsShownWithACopyButton) {
    // Without its instruments the program opens with an error dialogue, which takes the clicks.
    CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth");
    const struct {
        const char* what;
        bool installed;
        int exitCode;
        const char* problem;
    } cases[] = {
        {"no xdg-open", false, 0, "xdg-open is not installed"},
        {"no browser", true, 3, "no browser was found"},
        {"a browser that refuses to start", true, 4, "the browser did not start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        OpenerOnPath opener(dir, c.installed, c.exitCode);
        LiveClavis clavis(dir);
        opener.RestorePath();
        const std::string intro = std::string(kContent) + "/Intro", dump = (dir / "dump.json").string();
        clavis.Send("frame\ntap /Canvas/TopBar/Tabs/About\nwait 0.5\nlink " + intro + " 0\n");
        nlohmann::json state;
        auto noticed = [&] {
            fs::remove(dump);
            clavis.Send("frame\ndump " + dump + "\n");
            if (!LiveClavis::WaitFor([&] { return fs::exists(dump) && fs::file_size(dump) > 0; }, std::chrono::milliseconds(5000))) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the rest of the write
            state = nlohmann::json::parse(ReadFile(dump), nullptr, false);
            if (state.is_discarded() || state["notices"].empty()) return false;
            // The banner draws a notice from the frame after the one that posted or
            // replaced it: wait until its card shows this notice's text.
            for (const auto& object : state["objects"])
                if (object["path"] == "/Canvas/Notices/Card/Message")
                    return object["activeInHierarchy"].get<bool>() && object["components"]["Text"]["text"] == state["notices"][0];
            return false;
        };
        // Generous: a sanitizer build on a loaded machine starts slowly.
        ASSERT_TRUE(LiveClavis::WaitFor(noticed, std::chrono::milliseconds(60000))) << ReadFile(dir / "live-output.txt");
        ASSERT_EQ(state["notices"].size(), 1u) << state["notices"].dump();
        std::string text = state["notices"][0];
        EXPECT_NE(text.find(c.problem), std::string::npos) << text;
        EXPECT_TRUE(text.ends_with("Copy its address into a browser: https://www.fluidsynth.org/")) << text;
        bool copyShown = false;
        for (const auto& object : state["objects"])
            if (object["path"] == "/Canvas/Notices/Card/Copy") copyShown = object["active"];
        EXPECT_TRUE(copyShown);
        clavis.Send("quit\n");
        EXPECT_EQ(clavis.Wait(), 0);
    }
}

}  // namespace
}  // namespace clavis::test
