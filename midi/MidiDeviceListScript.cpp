/*
 * Turns the MIDI manager's device ids into one line of text and keeps a label showing it.
 */
#include "midi/MidiDeviceListScript.h"

#include <vector>

#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/midi/MidiAccess.h"
#include "engine/ui/Text.h"

namespace clavis {

void MidiDeviceListScript::Register(TypeRegistry& registry) {
    registry.Register<MidiDeviceListScript>("MidiDeviceListScript").Field("label", &MidiDeviceListScript::label);
}

// Tells the two kinds of id apart by their prefix: "alsa:Pad" and "jack:in" together give "MIDI
// in: Pad, JACK in". An id with neither prefix is shown whole.
std::string MidiDeviceListScript::Describe(bool systemAvailable, const std::vector<std::string>& deviceIds) {
    if (deviceIds.empty()) return systemAvailable ? "no MIDI device" : "no MIDI system";
    std::string text = "MIDI in: ";
    for (size_t i = 0; i < deviceIds.size(); ++i) {
        std::string name = deviceIds[i];
        if (name.rfind("alsa:", 0) == 0) name = name.substr(5);
        else if (name.rfind("jack:", 0) == 0) name = "JACK " + name.substr(5);
        text += (i ? ", " : "") + name;
    }
    return text;
}

// Until a manager exists and is initialized, the label keeps the text it has, so "no MIDI system"
// cannot appear before MIDI has been tried.
void MidiDeviceListScript::Update() {
    Text* text = label.Get();
    auto* access = GetScene().Service<midi::MidiAccess>();
    const midi::MidiManager* manager = access ? access->IfCreated() : nullptr;
    if (!text || !manager || !manager->IsInitialized()) return;
    std::string shown = Describe(manager->SystemAvailable(), manager->InputDevices());
    if (shown != text->GetText()) text->SetText(std::move(shown));
}

}  // namespace clavis
