#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio/ClipData.h"
#include "engine/core/Result.h"

namespace clavis::audio {

// One note of a sample pack as a sound file: "wav" and "flac" hold its 16-bit PCM
// exactly, "opus" (Ogg Opus) within the codec's error. The loop points live in
// the manifest, not in the file.
bool IsPackEncoding(const std::string& encoding);
std::string PackFileExtension(const std::string& encoding);  // ".wav", ".flac", ".opus"
Status WritePackAudioFile(const std::filesystem::path& path, const ClipData& note, const std::string& encoding);
// The file's PCM as 16-bit samples at the file's own rate. Errors call the file
// `shownName` (its path in the pack).
Result<std::shared_ptr<ClipData>> ReadPackAudioFile(const std::filesystem::path& path, std::string clipName,
                                                    const std::string& shownName);

}  // namespace clavis::audio
