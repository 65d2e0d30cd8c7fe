#include <gtest/gtest.h>

#include "engine/platform/WebBrowser.h"
#include "engine/ui/FontLibrary.h"
#include "engine/ui/RichText.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/UiDriver.h"
#include "tests/support/Environment.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/PianoFixture.h"
#include "ui/popups/TMPLinkScript.h"

namespace clavis::test {
namespace {

using V = std::vector<std::string>;

// Takes the place of the desktop's browser: notes what it was asked to open.
class RecordingBrowser : public WebBrowser {
public:
    Status Open(std::string_view address) override {
        opened.emplace_back(address);
        return {};
    }
    V opened;
};

// A label 260 units wide at the top-left of a 1280x720 canvas (one unit is one
// window pixel), wrapping, with four links; the third is long enough to wrap.
const char* kMarkup =
    "Visit <link=\"https://example.org/clavis\">the site</link>, or "
    "<link=\"HTTPS://shouting.example\">this one</link> and read "
    "<link=\"licence\">the licence texts of every SoundFont</link> or <link=\"ftp://old.example\">the archive</link>.";

// A label of links, as a panel holds one.
nlohmann::json LinkLabel() {
    return {{"name", "Label"},
            {"components",
             {{{"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {0, 0}}, {"pivot", {0, 0}}, {"anchoredPosition", {20, 20}},
               {"sizeDelta", {260, 300}}},
              {{"type", "RichText"}, {"text", kMarkup}, {"fontSize", 20}, {"wrap", true}, {"alignment", "upperLeft"}, {"raycastTarget", true}},
              {{"type", "TMPLinkScript"}}}}};
}

class LinkScene : public ::testing::Test {
protected:
    void SetUp() override {
        t.engine->GetScene().SetService<WebBrowser>(&browser);
        nlohmann::json label = LinkLabel();
        t.Load({{{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}, {{"type", "RectTransform"}}}}, {"children", {label}}}});
        t.Frame();
        if (!t.engine->Ui().Fonts().Available()) fontMissing = true;
        subscription = TMPLinkScript::ClickedOnLink.Subscribe([this](const std::string& text) { clicked.push_back(text); });
    }
    void TearDown() override { TMPLinkScript::ClickedOnLink.Unsubscribe(subscription); }

    RichText& Label() { return *t.Object("/Canvas/Label").GetComponent<RichText>(); }
    void ClickAt(Vec2 p) {
        t.engine->Driver().PointerDown(UiDriver::kTapPointerId, p.x, p.y);
        t.engine->Driver().PointerUp(UiDriver::kTapPointerId, p.x, p.y);
    }

    PianoFixture t;
    RecordingBrowser browser;
    V clicked;
    Event<const std::string&>::SubscriptionId subscription = 0;
    bool fontMissing = false;
};

TEST_F(LinkScene, TheHitTestFindsEachLinkAlsoWhereItIsWrappedOverTwoLines) {
    if (fontMissing) CLAVIS_SKIP_OR_FAIL("no UI font (fonts-dejavu-core)");
    RichText& label = Label();
    ASSERT_EQ(label.Links().size(), 4u);
    EXPECT_EQ(label.VisibleText().find('<'), std::string::npos);
    std::vector<Rect> licence = label.LinkRects(2);
    ASSERT_EQ(licence.size(), 2u) << "the licence link should wrap over two lines at this width";
    EXPECT_GT(licence[1].y, licence[0].y);
    for (size_t i = 0; i < label.Links().size(); ++i)
        for (const Rect& rect : label.LinkRects(i)) {
            EXPECT_GE(rect.x, 20.0f);
            EXPECT_LE(rect.Right(), 20.0f + 260.0f + 0.5f);
            EXPECT_EQ(label.FindLinkAt(rect.Center()), static_cast<int>(i)) << "link " << i;
            EXPECT_EQ(label.FindLinkAt({rect.x + 1, rect.y + 1}), static_cast<int>(i)) << "link " << i;
        }
    // Plain words of the label, the space beside it and below the text: no link.
    EXPECT_EQ(label.FindLinkAt({21, 30}), -1) << "\"Visit\"";
    EXPECT_EQ(label.FindLinkAt({600, 30}), -1);
    EXPECT_EQ(label.FindLinkAt({100, 315}), -1);
    // Beside the first half of the wrapped link, on its line, but past its end.
    Rect first = licence[0];
    if (first.Right() + 4 < 280) {
        EXPECT_NE(label.FindLinkAt({first.Right() + 4, first.Center().y}), 2);
    }
}

TEST_F(LinkScene, WebLinksOpenAndOtherLinksReportTheirVisibleText) {
    if (fontMissing) CLAVIS_SKIP_OR_FAIL("no UI font (fonts-dejavu-core)");
    ASSERT_TRUE(t.engine->Driver().ClickLink("/Canvas/Label", 0).Ok());
    EXPECT_EQ(browser.opened, V{"https://example.org/clavis"});
    EXPECT_EQ(clicked, V{}) << "a web link does not raise ClickedOnLink";

    // Capitals or another scheme: not a web address here.
    ASSERT_TRUE(t.engine->Driver().ClickLink("/Canvas/Label", 1).Ok());
    ASSERT_TRUE(t.engine->Driver().ClickLink("/Canvas/Label", 3).Ok());
    EXPECT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(clicked, (V{"this one", "the archive"}));

    // Both lines of a wrapped link are the link.
    clicked.clear();
    for (const Rect& rect : Label().LinkRects(2)) ClickAt(rect.Center());
    EXPECT_EQ(clicked, (V{"the licence texts of every SoundFont", "the licence texts of every SoundFont"}));

    // Away from every link: nothing.
    clicked.clear();
    ClickAt({22, 30});
    ClickAt({200, 300});
    EXPECT_EQ(clicked, V{});
    EXPECT_EQ(browser.opened.size(), 1u);

    // Without subscribers a non-web link does nothing at all.
    TMPLinkScript::ClickedOnLink.Unsubscribe(subscription);
    ASSERT_TRUE(t.engine->Driver().ClickLink("/Canvas/Label", 2).Ok());
    EXPECT_EQ(clicked, V{});

    EXPECT_FALSE(t.engine->Driver().ClickLink("/Canvas/Label", 4).Ok());
    EXPECT_FALSE(t.engine->Driver().ClickLink("/Canvas/Label", -1).Ok());
}

TEST(TMPLinkScript, OnlyLowerCaseHttpAndHttpsAreWebAddresses) {
    const struct {
        const char* id;
        bool web;
    } cases[] = {{"https://a", true}, {"http://a", true}, {"HTTPS://a", false}, {"Http://a", false}, {"https:/a", false},
                 {"ftp://a", false},  {"mailto:a@b", false}, {"licence", false}, {"", false}, {" https://a", false}};
    for (const auto& c : cases) EXPECT_EQ(TMPLinkScript::IsWebAddress(c.id), c.web) << c.id;
}

}  // namespace
}  // namespace clavis::test

namespace clavis::test {
namespace {

// The whole road in a headless clavis: the `link` command clicks, the desktop's
// opener (a fake one on PATH) receives the one web address as its one argument,
// and the dump shows each link with its rects.
TEST(LinkScript, AHeadlessClickOpensTheWebLinkThroughTheDesktopsOpener) {
    TempDir dir;
    FakeOpener opener(dir);
    nlohmann::json label = LinkLabel();
    nlohmann::json scene = {{"objects", {{{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}, {{"type", "RectTransform"}}}}, {"children", {label}}}}}};
    std::ofstream(dir / "links.json") << scene.dump();
    std::string dump = (dir / "dump.json").string();
    RunResult run = RunScript("frame\nlink /Canvas/Label 0\nlink /Canvas/Label 1\nlink /Canvas/Label 2\ndump " + dump + "\nlink /Canvas/Label 9\n", dir,
                              {"--scene", (dir / "links.json").string()});
    EXPECT_EQ(run.exitCode, 1) << "the last line names a link the label does not have";
    EXPECT_NE(run.output.find("has 4 links, not a link 9"), std::string::npos) << run.output;

    // The opener runs after the click returns; give it a moment to write.
    for (int i = 0; i < 200 && opener.Recorded().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(opener.Recorded(), (V{"argc=1", "https://example.org/clavis"}));
    // Nothing of clavis's (its fonts, its sound server's sockets, its script) reaches the opener.
    EXPECT_EQ(opener.Descriptors(), (std::vector<int>{0, 1, 2})) << ReadFile(opener.DescriptorsFile());

    auto objects = nlohmann::json::parse(ReadFile(dump))["objects"];
    nlohmann::json links;
    for (const auto& object : objects)
        if (object["path"] == "/Canvas/Label") links = object["components"]["RichText"]["links"];
    ASSERT_EQ(links.size(), 4u) << objects.dump(1).substr(0, 2000);
    EXPECT_EQ(links[0]["id"], "https://example.org/clavis");
    EXPECT_EQ(links[2]["text"], "the licence texts of every SoundFont");
    if (!links[0]["rects"].empty()) {
        EXPECT_EQ(links[2]["rects"].size(), 2u);
        EXPECT_GE(links[0]["rects"][0][0].get<float>(), 20.0f);
    } else {
        CLAVIS_SKIP_OR_FAIL("no UI font (fonts-dejavu-core): links cover nothing");
    }
}

}  // namespace
}  // namespace clavis::test
