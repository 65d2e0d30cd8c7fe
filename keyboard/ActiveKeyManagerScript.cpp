/*
 * Switches the keys between 36 instruments through one table and one shared routine. Each row of
 * the table ties a field name to a sample array and a label text. Register walks the table to
 * declare the arrays as fields, and each Set operation hands one row to Choose, which fills the
 * audio sources, tells the clip library which instrument is in use and updates the label. The
 * operations find their row by position, so the order of the table and the indices near the end of
 * the file must change together.
 */
#include "keyboard/ActiveKeyManagerScript.h"

#include "engine/audio/scene/AudioFieldCodecs.h"
#include "engine/audio/scene/ClipLibrary.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Text.h"

namespace clavis {

// The rows hold pointers to members rather than samples, so one table serves every instance of the
// script, and Choose combines a row with its own object to reach the actual array. Rows 0 to 11
// are the pianos, 12 to 17 the bells, 18 to 23 the flutes and 24 to 35 the others. A row inserted
// in the middle shifts all rows after it, and their operations would then select the wrong
// instrument; a row added at the end leaves the existing indices valid.
const std::vector<ActiveKeyManagerScript::Instrument>& ActiveKeyManagerScript::Instruments() {
    // Built on the first call and kept until the program ends, so the references to rows passed to
    // Choose stay valid.
    static const std::vector<Instrument> instruments = {
        {"Piano1", &ActiveKeyManagerScript::piano1, "Piano 1 Active (Phantom Piano)"},
        {"Piano2", &ActiveKeyManagerScript::piano2, "Piano 2 Active (Phantom Piano 2)"},
        {"Piano3", &ActiveKeyManagerScript::piano3, "Piano 3 Active (Trap Piano)"},
        {"Piano4", &ActiveKeyManagerScript::piano4, "Piano 4 Active (Grand Piano)"},
        {"Piano5", &ActiveKeyManagerScript::piano5, "Piano 5 Active (Epic Piano)"},
        {"Piano6", &ActiveKeyManagerScript::piano6, "Piano 6 Active (King Grand)"},
        {"Piano7", &ActiveKeyManagerScript::piano7, "Piano 7 Active (Trap Piano 2)"},
        {"Piano8", &ActiveKeyManagerScript::piano8, "Piano 8 Active (Boomin Piano)"},
        {"Piano9", &ActiveKeyManagerScript::piano9, "Piano 9 Active (Star Piano)"},
        {"Piano10", &ActiveKeyManagerScript::piano10, "Piano 10 Active (E-Piano)"},
        {"Piano11", &ActiveKeyManagerScript::piano11, "Piano 11 Active (Grand Piano 2)"},
        {"Piano12", &ActiveKeyManagerScript::piano12, "Piano 12 Active (Power Piano)"},
        {"Bell1", &ActiveKeyManagerScript::bell1, "Bell 1 Active (Toy Bell)"},
        {"Bell2", &ActiveKeyManagerScript::bell2, "Bell 2 Active (Pop Bell)"},
        {"Bell3", &ActiveKeyManagerScript::bell3, "Bell 3 Active (Lead Bell)"},
        {"Bell4", &ActiveKeyManagerScript::bell4, "Bell 4 Active (Glass Bell)"},
        {"Bell5", &ActiveKeyManagerScript::bell5, "Bell 5 Active (E-Bell)"},
        {"Bell6", &ActiveKeyManagerScript::bell6, "Bell 6 Active (Toybell)"},
        {"Flute1", &ActiveKeyManagerScript::flute1, "Flute 1 Active (Kawaal)"},
        {"Flute2", &ActiveKeyManagerScript::flute2, "Flute 2 Active (Flute)"},
        {"Flute3", &ActiveKeyManagerScript::flute3, "Flute 3 Active (Crystalis Flute)"},
        {"Flute4", &ActiveKeyManagerScript::flute4, "Flute 4 Active (Kasio Flute)"},
        {"Flute5", &ActiveKeyManagerScript::flute5, "Flute 5 Active (Clarinet)"},
        {"Flute6", &ActiveKeyManagerScript::flute6, "Flute 6 Active (Duduk)"},
        {"Other1", &ActiveKeyManagerScript::other1, "Other 1 Active (Electric Guitar)"},
        {"Other2", &ActiveKeyManagerScript::other2, "Other 2 Active (Electro Guitar)"},
        {"Other3", &ActiveKeyManagerScript::other3, "Other 3 Active (Violin)"},
        {"Other4", &ActiveKeyManagerScript::other4, "Other 4 Active (Cello)"},
        {"Other5", &ActiveKeyManagerScript::other5, "Other 5 Active (Orchestra Hit)"},
        {"Other6", &ActiveKeyManagerScript::other6, "Other 6 Active (Acoustic Guitar)"},
        {"Other7", &ActiveKeyManagerScript::other7, "Other 7 Active (Saxophone)"},
        {"Other8", &ActiveKeyManagerScript::other8, "Other 8 Active (Brass)"},
        {"Other9", &ActiveKeyManagerScript::other9, "Other 9 Active (Acordion)"},
        {"Other10", &ActiveKeyManagerScript::other10, "Other 10 Active (Female Voices)"},
        {"Other11", &ActiveKeyManagerScript::other11, "Other 11 Active (Strings)"},
        {"Other12", &ActiveKeyManagerScript::other12, "Other 12 Active (Organ Lead)"},
    };
    return instruments;
}

// Adding an instrument takes a sample member, a row in the table, a Set method with that row's
// index and an Operation line here. Only the field declaration follows from the table by itself.
void ActiveKeyManagerScript::Register(TypeRegistry& registry) {
    auto type = registry.Register<ActiveKeyManagerScript>("ActiveKeyManagerScript");
    type.Field("_audioSource", &ActiveKeyManagerScript::audioSources);
    // The row's name becomes the field name, so renaming a row also renames the field under which
    // its samples are registered. The same name appears in the warning that Choose logs.
    for (const Instrument& instrument : Instruments()) type.Field(instrument.name, instrument.samples);
    type.Field("infoPianos", &ActiveKeyManagerScript::infoPianos);
    // The table holds no pointers to the Set methods, so each operation is bound by hand. The name
    // and the method on a line must belong together, as nothing checks that they match.
    type.Operation("Piano1Set", &ActiveKeyManagerScript::Piano1Set);
    type.Operation("Piano2Set", &ActiveKeyManagerScript::Piano2Set);
    type.Operation("Piano3Set", &ActiveKeyManagerScript::Piano3Set);
    type.Operation("Piano4Set", &ActiveKeyManagerScript::Piano4Set);
    type.Operation("Piano5Set", &ActiveKeyManagerScript::Piano5Set);
    type.Operation("Piano6Set", &ActiveKeyManagerScript::Piano6Set);
    type.Operation("Piano7Set", &ActiveKeyManagerScript::Piano7Set);
    type.Operation("Piano8Set", &ActiveKeyManagerScript::Piano8Set);
    type.Operation("Piano9Set", &ActiveKeyManagerScript::Piano9Set);
    type.Operation("Piano10Set", &ActiveKeyManagerScript::Piano10Set);
    type.Operation("Piano11Set", &ActiveKeyManagerScript::Piano11Set);
    type.Operation("Piano12Set", &ActiveKeyManagerScript::Piano12Set);
    type.Operation("Bell1Set", &ActiveKeyManagerScript::Bell1Set);
    type.Operation("Bell2Set", &ActiveKeyManagerScript::Bell2Set);
    type.Operation("Bell3Set", &ActiveKeyManagerScript::Bell3Set);
    type.Operation("Bell4Set", &ActiveKeyManagerScript::Bell4Set);
    type.Operation("Bell5Set", &ActiveKeyManagerScript::Bell5Set);
    type.Operation("Bell6Set", &ActiveKeyManagerScript::Bell6Set);
    type.Operation("Flute1Set", &ActiveKeyManagerScript::Flute1Set);
    type.Operation("Flute2Set", &ActiveKeyManagerScript::Flute2Set);
    type.Operation("Flute3Set", &ActiveKeyManagerScript::Flute3Set);
    type.Operation("Flute4Set", &ActiveKeyManagerScript::Flute4Set);
    type.Operation("Flute5Set", &ActiveKeyManagerScript::Flute5Set);
    type.Operation("Flute6Set", &ActiveKeyManagerScript::Flute6Set);
    type.Operation("Other1Set", &ActiveKeyManagerScript::Other1Set);
    type.Operation("Other2Set", &ActiveKeyManagerScript::Other2Set);
    type.Operation("Other3Set", &ActiveKeyManagerScript::Other3Set);
    type.Operation("Other4Set", &ActiveKeyManagerScript::Other4Set);
    type.Operation("Other5Set", &ActiveKeyManagerScript::Other5Set);
    type.Operation("Other6Set", &ActiveKeyManagerScript::Other6Set);
    type.Operation("Other7Set", &ActiveKeyManagerScript::Other7Set);
    type.Operation("Other8Set", &ActiveKeyManagerScript::Other8Set);
    type.Operation("Other9Set", &ActiveKeyManagerScript::Other9Set);
    type.Operation("Other10Set", &ActiveKeyManagerScript::Other10Set);
    type.Operation("Other11Set", &ActiveKeyManagerScript::Other11Set);
    type.Operation("Other12Set", &ActiveKeyManagerScript::Other12Set);
}

// Pairs samples and sources by index, so both arrays must list the keys in the same order. Surplus
// samples are ignored without a message. With an empty sample array no source changes and the
// library is not told, but the label is still set.
void ActiveKeyManagerScript::Choose(const Instrument& instrument) {
    // Resolves the row's member pointer on this object; the reference avoids copying the array and
    // its shared pointers.
    const Samples& samples = this->*instrument.samples;
    // A short array is only reported, and the switch goes on: with 61 sources and 60 samples,
    // sources 0 to 59 get new clips and source 60 keeps the clip it had.
    if (samples.size() < audioSources.size())
        Log::Warning(std::string(instrument.name) + " has fewer samples than there are keys; the others keep theirs");
    // Stops at the shorter of the two arrays. A source reference that resolves to nothing is
    // skipped, but its index still counts, so the keys after it keep their own samples.
    for (size_t i = 0; i < audioSources.size() && i < samples.size(); ++i)
        if (audio::AudioSource* source = audioSources[i].Get()) source->SetClip(samples[i]);
    // Keeps the bank's instrument of these samples in use (and renders it if it was dropped).
    if (!samples.empty() && samples.front())
        if (auto* library = GetScene().Service<audio::ClipLibrary>()) {
            // The first sample stands for the whole array, which assumes that all its clips come
            // from the same instrument. If that first entry is null, the library is not told, even
            // when later entries are set.
            const std::string& clipName = samples.front()->Name();
            // The part of the clip name before the first slash identifies the instrument: a clip
            // named "abc/60" gives "abc". Without a slash, find returns npos and substr passes on
            // the whole name.
            library->Selected(clipName.substr(0, clipName.find('/')));
        }
    // Both the reference and the label are optional here: without a text object the clips are
    // still switched.
    if (Text* label = infoPianos.Get()) label->SetText(instrument.label);
}

// Piano N uses row N - 1, so Piano 12 ends at index 11.
void ActiveKeyManagerScript::Piano1Set() { Choose(Instruments()[0]); }
void ActiveKeyManagerScript::Piano2Set() { Choose(Instruments()[1]); }
void ActiveKeyManagerScript::Piano3Set() { Choose(Instruments()[2]); }
void ActiveKeyManagerScript::Piano4Set() { Choose(Instruments()[3]); }
void ActiveKeyManagerScript::Piano5Set() { Choose(Instruments()[4]); }
void ActiveKeyManagerScript::Piano6Set() { Choose(Instruments()[5]); }
void ActiveKeyManagerScript::Piano7Set() { Choose(Instruments()[6]); }
void ActiveKeyManagerScript::Piano8Set() { Choose(Instruments()[7]); }
void ActiveKeyManagerScript::Piano9Set() { Choose(Instruments()[8]); }
void ActiveKeyManagerScript::Piano10Set() { Choose(Instruments()[9]); }
void ActiveKeyManagerScript::Piano11Set() { Choose(Instruments()[10]); }
void ActiveKeyManagerScript::Piano12Set() { Choose(Instruments()[11]); }
// The bells follow the twelve pianos: Bell N uses row N + 11.
void ActiveKeyManagerScript::Bell1Set() { Choose(Instruments()[12]); }
void ActiveKeyManagerScript::Bell2Set() { Choose(Instruments()[13]); }
void ActiveKeyManagerScript::Bell3Set() { Choose(Instruments()[14]); }
void ActiveKeyManagerScript::Bell4Set() { Choose(Instruments()[15]); }
void ActiveKeyManagerScript::Bell5Set() { Choose(Instruments()[16]); }
void ActiveKeyManagerScript::Bell6Set() { Choose(Instruments()[17]); }
// Flute N uses row N + 17, after the pianos and bells.
void ActiveKeyManagerScript::Flute1Set() { Choose(Instruments()[18]); }
void ActiveKeyManagerScript::Flute2Set() { Choose(Instruments()[19]); }
void ActiveKeyManagerScript::Flute3Set() { Choose(Instruments()[20]); }
void ActiveKeyManagerScript::Flute4Set() { Choose(Instruments()[21]); }
void ActiveKeyManagerScript::Flute5Set() { Choose(Instruments()[22]); }
void ActiveKeyManagerScript::Flute6Set() { Choose(Instruments()[23]); }
// Other N uses row N + 23, which makes 35 the last index of the table. Indexing is unchecked, so a
// row removed from the table would leave Other12Set reading past its end.
void ActiveKeyManagerScript::Other1Set() { Choose(Instruments()[24]); }
void ActiveKeyManagerScript::Other2Set() { Choose(Instruments()[25]); }
void ActiveKeyManagerScript::Other3Set() { Choose(Instruments()[26]); }
void ActiveKeyManagerScript::Other4Set() { Choose(Instruments()[27]); }
void ActiveKeyManagerScript::Other5Set() { Choose(Instruments()[28]); }
void ActiveKeyManagerScript::Other6Set() { Choose(Instruments()[29]); }
void ActiveKeyManagerScript::Other7Set() { Choose(Instruments()[30]); }
void ActiveKeyManagerScript::Other8Set() { Choose(Instruments()[31]); }
void ActiveKeyManagerScript::Other9Set() { Choose(Instruments()[32]); }
void ActiveKeyManagerScript::Other10Set() { Choose(Instruments()[33]); }
void ActiveKeyManagerScript::Other11Set() { Choose(Instruments()[34]); }
void ActiveKeyManagerScript::Other12Set() { Choose(Instruments()[35]); }

}  // namespace clavis
