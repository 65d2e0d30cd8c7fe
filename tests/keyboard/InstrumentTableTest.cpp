// The instruments are named in three places that must agree: the instrument list
// (assets/instruments.json, which the bank renders from and the scene generator
// reads), the keyboard's table of sample sets and labels, and the generated scene's
// buttons and sample fields. A mismatch in name, order or label fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "keyboard/ActiveKeyManagerScript.h"

namespace clavis {
namespace {

nlohmann::json ReadAsset(const std::string& name) {
    std::ifstream in(std::string(CLAVIS_DEFAULT_ASSETS_DIR) + "/" + name);
    EXPECT_TRUE(in) << name;
    return in ? nlohmann::json::parse(in) : nlohmann::json::object();
}

// Every object of the scene, children included.
void EachObject(const nlohmann::json& objects, const std::function<void(const nlohmann::json&)>& visit) {
    for (const nlohmann::json& object : objects) {
        visit(object);
        if (object.contains("children")) EachObject(object["children"], visit);
    }
}

const nlohmann::json* ComponentOf(const nlohmann::json& object, const std::string& type) {
    if (!object.contains("components")) return nullptr;
    for (const nlohmann::json& component : object["components"])
        if (component.value("type", "") == type) return &component;
    return nullptr;
}

TEST(InstrumentTable, TheListTheKeyboardsTableAndTheScenesButtonsAgreeByNameAndLabel) {
    const nlohmann::json list = ReadAsset("instruments.json").value("instruments", nlohmann::json::array());
    const nlohmann::json scene = ReadAsset("scenes/piano.json");
    const auto& table = ActiveKeyManagerScript::Instruments();
    ASSERT_EQ(list.size(), table.size());

    const nlohmann::json* manager = nullptr;
    std::vector<const nlohmann::json*> toggles;  // the scene's buttons that choose an instrument
    EachObject(scene["objects"], [&](const nlohmann::json& object) {
        if (const nlohmann::json* found = ComponentOf(object, "ActiveKeyManagerScript")) manager = found;
        if (ComponentOf(object, "Toggle")) toggles.push_back(&object);
    });
    ASSERT_NE(manager, nullptr) << "the scene's instrument chooser";

    for (size_t i = 0; i < table.size(); ++i) {
        const std::string name = table[i].name, label = table[i].label;
        EXPECT_EQ(list[i].value("name", ""), name) << "instrument " << i;
        EXPECT_EQ(list[i].value("label", ""), label) << name;
        EXPECT_EQ(manager->value(name, ""), "bank:" + name) << name << ": the chooser's samples";

        // The button calls the instrument's operation and shows the label's name in brackets.
        const std::string operation = "ActiveKeyManagerScript." + name + "Set";
        const size_t open = label.find(" Active (");
        ASSERT_NE(open, std::string::npos) << label;
        const std::string caption = label.substr(open + 9, label.size() - open - 10);
        int buttons = 0;
        for (const nlohmann::json* toggle : toggles) {
            bool calls = false;
            for (const nlohmann::json& call : ComponentOf(*toggle, "Toggle")->value("onOn", nlohmann::json::array()))
                calls = calls || call.value("method", "") == operation;
            if (!calls) continue;
            ++buttons;
            EXPECT_EQ(toggle->value("name", ""), name);
            std::string shown;
            for (const nlohmann::json& child : toggle->value("children", nlohmann::json::array()))
                if (const nlohmann::json* text = ComponentOf(child, "Text")) shown = text->value("text", "");
            EXPECT_EQ(shown, caption) << name;
        }
        EXPECT_EQ(buttons, 1) << name << ": one button calls " << operation;
    }
}

}  // namespace
}  // namespace clavis
