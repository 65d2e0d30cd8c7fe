/*
 * Serves instruments from a sample pack as clips that start empty and are filled when their files
 * are read. Each instrument has a slot; a request, or a voice that needs an empty clip, leads to
 * Read, which asks the reader once. The answers come back through InstallHeads (the notes' starts,
 * if the reader gives them) and Install (the whole notes), and both pass every note through
 * Checked before a clip gets data. Any failure of the whole notes ends in Break, which silences
 * the instrument for good. The slots are shared state without a lock, so all calls belong on the
 * main thread.
 */
#include "engine/audio/pack/SamplePack.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/files/Resampler.h"
#include "engine/audio/pack/PackAudioFile.h"
#include "engine/core/Log.h"

namespace clavis::audio {

namespace {

// Converts a note to another rate by way of floats: samples are divided by 32768, resampled, then
// scaled back and rounded. The clamp is needed because resampling can overshoot full scale, and a
// value such as 32900 does not fit an int16_t.
std::shared_ptr<ClipData> Resampled(const ClipData& note, int rate) {
    std::vector<float> pcm(note.samples.size());
    std::transform(note.samples.begin(), note.samples.end(), pcm.begin(), [](int16_t s) { return s / 32768.0f; });
    pcm = Resample(pcm, note.channels, note.sampleRate, rate);
    auto out = std::make_shared<ClipData>(note);
    out->sampleRate = rate;
    out->samples.resize(pcm.size());
    std::transform(pcm.begin(), pcm.end(), out->samples.begin(),
                   [](float v) { return static_cast<int16_t>(std::lrint(std::clamp(v * 32768.0f, -32768.0f, 32767.0f))); });
    // Loop points move with the rate: from 44100 to 48000 Hz a loop start at frame 22050 becomes
    // 24000. Rounding could put the loop end past the last frame, hence the min.
    const double scale = double(rate) / note.sampleRate;
    out->loopStart = static_cast<size_t>(std::llround(note.loopStart * scale));
    out->loopEnd = std::min(out->Frames(), static_cast<size_t>(std::llround(note.loopEnd * scale)));
    return out;
}

}  // namespace

Result<std::unique_ptr<SamplePack>> SamplePack::Open(const std::filesystem::path& folder, Options options) {
    auto manifest = PackManifest::Load(folder);
    if (!manifest) return manifest.AsStatus();
    return std::unique_ptr<SamplePack>(new SamplePack(folder, std::move(*manifest), std::move(options)));
}

// The slots point into manifest_.instruments, so that vector must not grow or be reordered once
// they are made. The reader is set up from folder_, not from the parameter, which has been moved
// from by then.
SamplePack::SamplePack(std::filesystem::path folder, PackManifest manifest, Options options)
    : folder_(std::move(folder)), manifest_(std::move(manifest)), options_(std::move(options)) {
    if (!options_.reader) options_.reader = std::make_shared<FolderPackReader>(folder_);
    // A malformed entry keeps the keys of the first sound one, silent.
    const PackInstrument* keys = nullptr;
    for (const PackInstrument& entry : manifest_.instruments)
        if (!keys && entry.problem.empty()) keys = &entry;
    // With no sound entry at all the notes stay empty, and Find then has no keys to lend to an
    // unknown instrument either.
    for (PackInstrument& entry : manifest_.instruments)
        if (!entry.problem.empty()) entry.notes = keys ? keys->notes : std::vector<PackNote>{};
    for (const PackInstrument& entry : manifest_.instruments) AddSlot(entry);
    Log::Info("sample pack " + folder_.string() + ": " + std::to_string(slots_.size()) + " instruments (" + manifest_.encoding + ")");
    // This comes last because a reader may answer before it returns. With the folder reader the
    // first instrument is loaded, or reported through onBroken, before Open returns.
    if (!slots_.empty() && options_.readFirst) Read(slots_.front());
}

// Makes one empty clip per note, so clips[i] belongs to entry->notes[i]. GetClip, Read and both
// installs rely on that shared index.
SamplePack::Slot& SamplePack::AddSlot(const PackInstrument& entry) const {
    const size_t index = slots_.size();
    Slot& slot = slots_.emplace_back();
    slot.entry = &entry;
    for (const PackNote& note : entry.notes) {
        auto clip = std::make_shared<Clip>(entry.name + "/" + std::to_string(note.note), options_.retirer);
        // A voice asking for a note not read yet has its instrument read.
        auto* self = const_cast<SamplePack*>(this);
        clip->SetOnNeeded([self, index](Clip&, Clip::Need) { self->Read(self->slots_[index]); });
        slot.clips.push_back(std::move(clip));
    }
    return slot;
}

// Looks the name up and, for an unknown one, adds a slot that stays, so the next lookup finds the
// same clips. Even const queries such as IsReady can therefore grow slots_. It gives null for an
// empty name, and for an unknown one when the first instrument has no keys to borrow.
SamplePack::Slot* SamplePack::Find(std::string_view instrument) const {
    if (instrument.empty()) return nullptr;
    for (Slot& slot : slots_)
        if (slot.entry->name == instrument) return &slot;
    if (slots_.empty() || slots_.front().entry->notes.empty()) return nullptr;
    // Not in the pack: silent, over the keys of the pack's first instrument.
    PackInstrument& lacking = lacking_.emplace_back();
    lacking.name = std::string(instrument);
    lacking.notes = slots_.front().entry->notes;
    // A problem set on the entry makes Read go straight to Break, without asking the reader for
    // files.
    lacking.problem = "the sample pack has no samples for it";
    return &AddSlot(lacking);
}

std::string_view SamplePack::FirstInstrument() const { return slots_.empty() ? std::string_view() : slots_.front().entry->name; }

std::shared_ptr<Clip> SamplePack::GetClip(std::string_view instrument, int note) const {
    const Slot* slot = Find(instrument);
    if (!slot) return nullptr;
    for (size_t i = 0; i < slot->entry->notes.size(); ++i)
        if (slot->entry->notes[i].note == note) return slot->clips[i];
    return nullptr;
}

const std::vector<std::shared_ptr<Clip>>& SamplePack::Clips(std::string_view instrument) const {
    // Callers get a reference, so the empty answer has to outlive the call.
    static const std::vector<std::shared_ptr<Clip>> none;
    const Slot* slot = Find(instrument);
    return slot ? slot->clips : none;
}

void SamplePack::Request(std::string_view instrument) {
    if (Slot* slot = Find(instrument)) Read(*slot);
}

bool SamplePack::IsReady(std::string_view instrument) const {
    const Slot* slot = Find(instrument);
    // An instrument still loading counts as ready once its heads are in. One not asked for yet, or
    // broken, does not.
    return slot && slot->read && (!slot->loading || slot->headsIn) && slot->problem.empty();
}

// Does not wait: it starts the read and reports what is known when Read returns. It asks for the
// whole notes, so it still answers with an error while IsReady is already true from the heads
// alone.
Status SamplePack::WaitUntilReady(std::string_view instrument, std::chrono::milliseconds) {
    Slot* slot = Find(instrument);
    if (!slot) return Status::Error("no instrument " + std::string(instrument) + " in the sample pack");
    Read(*slot);
    if (!slot->problem.empty()) return Status::Error(slot->entry->name + ": " + slot->problem);
    // A reader that answers later is answered on the main thread, which is here.
    if (slot->loading) return Status::Error(slot->entry->name + " is still loading");
    return {};
}

std::string SamplePack::Problem(std::string_view instrument) const {
    const Slot* slot = Find(instrument);
    return slot ? slot->problem : "";
}

void SamplePack::Read(Slot& slot) {
    if (slot.read) return;
    // Set before anything else and never cleared, so an instrument is read once, a broken one is
    // not tried again, and a call back into Read from onBroken does nothing.
    slot.read = true;
    const PackInstrument& entry = *slot.entry;
    if (!entry.problem.empty()) return Break(slot, entry.problem);
    std::vector<PackReader::File> files;
    for (size_t i = 0; i < entry.notes.size(); ++i) files.push_back({entry.notes[i].file, slot.clips[i]->Name()});
    // Must be set before the reader is called: a reader that answers at once runs Install inside
    // the call, and setting the flag afterwards would leave the instrument loading for ever.
    slot.loading = true;
    slot.askedAt = std::chrono::steady_clock::now();
    // The slots live in a deque that only grows, and the reader goes with the pack:
    // the slot is there when the answer comes.
    options_.reader->ReadWithHeads(
        std::move(files), options_.sampleRate, options_.headSeconds,
        [this, &slot](std::vector<PackReader::Note> heads) { InstallHeads(slot, std::move(heads)); },
        [this, &slot](std::vector<PackReader::Note> notes) { Install(slot, std::move(notes)); });
}

// Compares a note with its manifest entry, trims it, sets its loop from the manifest and brings it
// to options_.sampleRate. It changes the data it is given, so the reader's copy is used up.
Result<std::shared_ptr<ClipData>> SamplePack::Checked(const PackNote& note, std::shared_ptr<ClipData> data, bool head) const {
    using R = Result<std::shared_ptr<ClipData>>;
    const ClipData& read = *data;
    // A reader that resampled as it decoded gives the frames at the program's rate.
    const bool resampled = read.sampleRate == options_.sampleRate && read.sampleRate != manifest_.sampleRate;
    if ((read.sampleRate != manifest_.sampleRate && !resampled) || read.channels != note.channels)
        return R::Error("its file " + note.file + " is not what the manifest says (" + std::to_string(read.channels) +
                        " channels at " + std::to_string(read.sampleRate) + " Hz)");
    // The manifest counts frames at the pack's rate. For a pack at 44100 Hz decoded at 48000, a
    // note of 44100 frames is expected to have 48000.
    const double scale = resampled ? double(options_.sampleRate) / manifest_.sampleRate : 1.0;
    const auto frames = static_cast<size_t>(std::llround(note.frames * scale));
    // Lossy files may come out a few frames longer (the codec's padding): what
    // is beyond the rendered length is dropped; a shorter file is cut short
    // (a resampled one may lack the last frame, which rounding lost).
    const bool lossy = manifest_.encoding == "opus";
    // For such an opus note 47998 frames still pass and 47997 do not.
    const size_t slack = resampled ? 2 : 0;
    if (!head && (read.Frames() + slack < frames || (!lossy && read.Frames() != frames)))
        return R::Error("its file " + note.file + " holds " + std::to_string(read.Frames()) + " frames, the manifest says " +
                        std::to_string(note.frames) + " (a truncated or replaced file)");
    // A head is played only as it came: resampling here would change its last frames.
    if (head && (read.headFrames == 0 || read.headFrames > read.Frames() || read.sampleRate != options_.sampleRate))
        return R::Error("the start of " + note.file + " is no head at the program's rate");
    // Samples are interleaved, so the frame count is multiplied by the channels. `read` refers to
    // the same object, so its Frames() is the trimmed length from here on.
    if (read.Frames() > frames) data->samples.resize(frames * static_cast<size_t>(note.channels));
    data->headFrames = std::min(data->headFrames, data->Frames());
    data->loopStart = std::min(frames, static_cast<size_t>(std::llround(note.loopStart * scale)));
    data->loopEnd = std::min(frames, static_cast<size_t>(std::llround(note.loopEnd * scale)));
    // A head plays no sustain loop: its loop may lie past its end.
    if (head) data->loopStart = data->loopEnd = 0;
    return read.sampleRate == options_.sampleRate ? data : Resampled(read, options_.sampleRate);
}

// Gives out the starts only if every one of them passes. Anything wrong here is dropped without
// breaking the instrument, because the whole notes still come and decide. Heads that arrive after
// the whole notes are ignored, since loading is false by then.
void SamplePack::InstallHeads(Slot& slot, std::vector<PackReader::Note> heads) {
    const PackInstrument& entry = *slot.entry;
    if (!slot.loading || !slot.problem.empty() || heads.size() != entry.notes.size()) return;  // the whole notes tell
    std::vector<std::shared_ptr<ClipData>> checked;
    for (size_t i = 0; i < entry.notes.size(); ++i) {
        if (!heads[i]) return;
        auto head = Checked(entry.notes[i], *heads[i], true);
        if (!head) return;
        checked.push_back(std::move(*head));
    }
    // A clip that already has data keeps it.
    for (size_t i = 0; i < checked.size(); ++i)
        if (!slot.clips[i]->IsReady()) slot.clips[i]->SetData(std::move(checked[i]));
    slot.headsIn = true;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - slot.askedAt);
    Log::Info("sample pack: " + entry.name + " ready (" + std::to_string(checked.size()) + " notes in " +
              std::to_string(took.count()) + " ms, from their starts; the whole notes follow)");
}

void SamplePack::Install(Slot& slot, std::vector<PackReader::Note> notes) {
    slot.loading = false;
    const PackInstrument& entry = *slot.entry;
    // Every file is checked before any note is given out: an instrument plays whole or not at all.
    std::vector<std::shared_ptr<ClipData>> checked;
    // The reader ends its list at the first error, so the list may be shorter than the entry's
    // notes. The loop meets that error first; running off the end means that the answer stopped
    // without one.
    for (size_t i = 0; i < entry.notes.size(); ++i) {
        const PackNote& note = entry.notes[i];
        if (i >= notes.size()) return Break(slot, "its file " + note.file + " was not read");
        if (!notes[i]) return Break(slot, notes[i].Message());
        auto whole = Checked(note, *notes[i], false);
        if (!whole) return Break(slot, whole.Message());
        checked.push_back(std::move(*whole));
    }
    for (size_t i = 0; i < checked.size(); ++i) slot.clips[i]->SetData(std::move(checked[i]));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - slot.askedAt);
    Log::Info("sample pack: " + entry.name + (slot.headsIn ? " whole (" : " ready (") + std::to_string(checked.size()) +
              " notes in " + std::to_string(took.count()) + " ms)");
}

// Marks the slot as unplayable and tells the log and the program. It is reached from Read for a
// malformed or lacking entry, and from Install for a bad file; Install gives out whole notes only
// after its last check, so only heads can need taking back.
void SamplePack::Break(Slot& slot, std::string problem) {
    slot.problem = std::move(problem);
    // The starts already given out go too: no note of a broken instrument plays.
    if (slot.headsIn)
        for (auto& clip : slot.clips) clip->SetData(nullptr);
    slot.headsIn = false;
    Log::Error("sample pack: " + slot.entry->name + " cannot play: " + slot.problem);
    // Called last, when the slot is already in its final state, so a callback that asks IsReady or
    // Problem gets the right answer.
    if (options_.onBroken) options_.onBroken(slot.entry->name, slot.problem);
}

}  // namespace clavis::audio
