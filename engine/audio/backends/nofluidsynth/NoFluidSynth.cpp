// The bank's note renderer, the SoundFont check and the loops' renderer for a
// build without FluidSynth (CLAVIS_WITH_FLUIDSYNTH off): every render fails with
// the reason, so the bank and the loops report silent instruments and the program
// plays from a sample pack instead.
#include "engine/audio/bank/NoteRenderer.h"
#include "engine/audio/bank/SoundFontCheck.h"
#include "engine/audio/files/MidiLoopRenderer.h"

namespace clavis::audio {

namespace {
constexpr const char* kNoSynth = "this build has no FluidSynth: notes cannot be rendered from SoundFonts";
}

NoteRenderer::NoteRenderer(int sampleRate, std::mutex* loadLock) : sampleRate_(sampleRate), loadLock_(loadLock) {}
NoteRenderer::~NoteRenderer() = default;

Result<std::shared_ptr<ClipData>> NoteRenderer::Render(const RenderSpec&, int, std::string) {
    return Result<std::shared_ptr<ClipData>>::Error(kNoSynth);
}
void NoteRenderer::Preload(const std::string&) {}
Status NoteRenderer::KeepPresets(const std::vector<RenderSpec>&) { return Status::Error(kNoSynth); }
Status NoteRenderer::KeepPreset(size_t) { return Status::Error(kNoSynth); }
void NoteRenderer::LetGoPreset(size_t) {}
Result<std::shared_ptr<ClipData>> NoteRenderer::RenderHead(size_t, int, std::string, int) {
    return Result<std::shared_ptr<ClipData>>::Error(kNoSynth);
}

void SoundFontCheck::QuietLibraryLog() {}
std::string SoundFontCheck::CheckFileKind(const std::string&) { return kNoSynth; }
std::string SoundFontCheck::Verify(const std::string&, const std::vector<Preset>&) { return kNoSynth; }

Result<std::shared_ptr<ClipData>> RenderMidiLoop(const MidiLoopSpec&, int, std::mutex*, double*) {
    return Result<std::shared_ptr<ClipData>>::Error(kNoSynth);
}
void ReleaseMidiLoopFont(std::mutex*) {}
void TrimMidiLoopMemory() {}

}  // namespace clavis::audio
