/*
 * Turns an instrument bank into a folder of audio files and a manifest that describes them.
 * WriteSamplePack checks its arguments first, then takes the instruments one at a time: it waits
 * for the renders, writes a file per note and notes down each file's frames, channels and loop as
 * it goes. The manifest grows in memory and is saved at the end; an error returns at once and
 * leaves the files written so far in the folder.
 */
#include "engine/audio/pack/PackWriter.h"

#include <algorithm>
#include <chrono>

#include "engine/audio/bank/InstrumentBank.h"
#include "engine/audio/pack/PackAudioFile.h"
#include "engine/audio/pack/PackManifest.h"

namespace clavis::audio {

Status WriteSamplePack(InstrumentBank& bank, const std::filesystem::path& folder, const std::string& encoding,
                       const std::vector<std::string>& only, const std::function<void(const std::string&)>& progress) {
    if (!IsPackEncoding(encoding)) return Status::Error("no pack format \"" + encoding + "\" (wav, flac or opus)");
    // Checked before the folder is touched, so a misspelt name cannot cost an existing pack its
    // manifest.
    for (const std::string& name : only)
        if (bank.Clips(name).empty()) return Status::Error("no instrument " + name + " in the bank");
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return Status::Error("cannot make " + folder.string() + ": " + error.message());
    std::filesystem::remove(folder / PackManifest::kFileName, error);

    PackManifest manifest;
    manifest.encoding = encoding;
    bool rateKnown = false;
    for (const InstrumentDef& def : bank.Instruments()) {
        if (!only.empty() && std::find(only.begin(), only.end(), def.name) == only.end()) continue;
        // The five minutes are for each instrument, not for the whole bank.
        if (Status ready = bank.WaitUntilReady(def.name, std::chrono::minutes(5)); !ready)
            return Status::Error("cannot render " + def.name + ": " + ready.Message());
        std::filesystem::create_directories(folder / def.name, error);
        if (error) return Status::Error("cannot make " + (folder / def.name).string() + ": " + error.message());
        PackInstrument instrument;
        instrument.name = def.name;
        instrument.label = def.label;
        for (int note = bank.FirstNote(); note <= bank.LastNote(); ++note) {
            std::shared_ptr<Clip> clip = bank.GetClip(def.name, note);
            std::shared_ptr<const ClipData> data = clip ? clip->Data() : nullptr;
            // Data with headFrames set holds only a note's start, which would go into the pack as
            // a cut note.
            if (!data || data->headFrames) return Status::Error("no whole render of " + def.name + "/" + std::to_string(note));
            // The manifest has one sample rate for the whole pack: the first note sets it and each
            // later one must match.
            if (rateKnown && data->sampleRate != manifest.sampleRate) return Status::Error("the bank renders at two rates");
            manifest.sampleRate = data->sampleRate;
            rateKnown = true;
            const std::string file = def.name + "/" + std::to_string(note) + PackFileExtension(encoding);
            if (Status written = WritePackAudioFile(folder / file, *data, encoding); !written) return written;
            instrument.notes.push_back({note, file, data->Frames(), data->channels, data->loopStart, data->loopEnd});
        }
        manifest.instruments.push_back(std::move(instrument));
        if (progress) progress(def.name);
    }
    return manifest.Save(folder);
}

}  // namespace clavis::audio
