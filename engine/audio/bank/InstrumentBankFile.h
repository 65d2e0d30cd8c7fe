#pragma once
#include <string>
#include <vector>

#include "engine/audio/bank/InstrumentDef.h"
#include "engine/core/Result.h"

namespace clavis::audio {

// The instrument bank file (JSON):
//   { "firstNote": 36, "lastNote": 72,
//     "instruments": [ { "name": "Piano1", "label": "...", "soundFont": "fluid",
//                        "bank": 0, "program": 0, "velocity": 100,
//                        "hold": 4.0, "tail": 1.5, "gain": 0.9, "cutoffCents": -2400 }, ... ] }
// Hold and tail are in seconds. "velocity" (default 100), "gain" (default 1) and
// "cutoffCents" (default 0) may be left out; everything else is required.
struct InstrumentBankFile {
    int firstNote = 0;
    int lastNote = -1;
    std::vector<InstrumentDef> instruments;

    // Errors name the file and, for a bad entry, its index, name and field.
    static Result<InstrumentBankFile> Load(const std::string& path);
    static Result<InstrumentBankFile> Parse(const std::string& text, const std::string& fileName);
};

}  // namespace clavis::audio
