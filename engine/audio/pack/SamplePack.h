#pragma once
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/Clip.h"
#include "engine/audio/pack/PackManifest.h"
#include "engine/audio/pack/PackReader.h"
#include "engine/audio/scene/SampleSource.h"

namespace clavis::audio {

// The instruments' notes read from a sample pack (PackManifest) instead of being
// rendered. An instrument's files are read when it is first asked for (the first
// instrument at once, unless told otherwise), through the pack's reader: from the
// folder at once, or later where the reader fetches them (a browser page); the
// instrument is ready once all its notes are in, or once their starts are, where the
// reader gives those first (a note then starts from its head and moves on to its
// whole PCM when that comes). At another sample rate than the pack's they are
// resampled (by the reader, or here).
//
// A pack that cannot be opened at all (no manifest, another version) is an error of
// Open. Otherwise each instrument stands alone: a file that is missing, cannot be
// decoded, or holds other frames or channels than the manifest says makes that
// instrument silent, and onBroken is called once with its name and the reason
// (the program tells the user); every other instrument plays. An instrument the
// pack lacks altogether is silent the same way, with the pack's keys.
class SamplePack final : public SampleSource {
public:
    struct Options {
        int sampleRate = 48000;
        ClipRetirer* retirer = nullptr;
        std::function<void(const std::string& instrument, const std::string& problem)> onBroken;
        // Where the note files come from; null: the pack's folder. Its answers go to
        // the pack, so it must answer none once the pack is gone (shared only so that
        // the options stay copyable).
        std::shared_ptr<PackReader> reader;
        // Whether the first instrument is read at once (false: when it is asked for,
        // so that nothing is loaded that the player has not chosen).
        bool readFirst = true;
        // Where the reader can give the notes' starts first (PackReader::ReadWithHeads),
        // at least this much of each: the instrument plays from them, and is ready,
        // before its whole notes are in.
        double headSeconds = 0.5;
    };

    static Result<std::unique_ptr<SamplePack>> Open(const std::filesystem::path& folder, Options options);

    std::string_view FirstInstrument() const override;
    std::shared_ptr<Clip> GetClip(std::string_view instrument, int note) const override;
    const std::vector<std::shared_ptr<Clip>>& Clips(std::string_view instrument) const override;
    void Request(std::string_view instrument) override;
    bool IsReady(std::string_view instrument) const override;
    Status WaitUntilReady(std::string_view instrument, std::chrono::milliseconds timeout) override;
    int Poll() override { return 0; }

    const PackManifest& Manifest() const { return manifest_; }
    // Why the instrument cannot play ("" while it can or has not been read yet).
    std::string Problem(std::string_view instrument) const;

private:
    struct Slot {
        const PackInstrument* entry = nullptr;
        std::vector<std::shared_ptr<Clip>> clips;  // in the manifest's order
        bool read = false;     // asked for its files
        bool loading = false;  // and they have not all come yet
        bool headsIn = false;  // every note's start came while the whole notes load
        std::chrono::steady_clock::time_point askedAt;
        std::string problem;
    };
    SamplePack(std::filesystem::path folder, PackManifest manifest, Options options);
    // Finds the instrument, or makes the silent slot of one the pack lacks.
    Slot* Find(std::string_view instrument) const;
    Slot& AddSlot(const PackInstrument& entry) const;
    void Read(Slot& slot);
    void Install(Slot& slot, std::vector<PackReader::Note> notes);
    void InstallHeads(Slot& slot, std::vector<PackReader::Note> heads);
    // A note as read, checked against the manifest and brought to the program's
    // rate, or why it is not what the manifest says.
    Result<std::shared_ptr<ClipData>> Checked(const PackNote& note, std::shared_ptr<ClipData> data, bool head) const;
    void Break(Slot& slot, std::string problem);

    std::filesystem::path folder_;
    PackManifest manifest_;
    Options options_;
    // Grown by Find (for instruments the pack lacks): deques, so references stay valid.
    mutable std::deque<PackInstrument> lacking_;
    mutable std::deque<Slot> slots_;
};

}  // namespace clavis::audio
