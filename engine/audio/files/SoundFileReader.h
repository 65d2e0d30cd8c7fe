#pragma once
#include <memory>
#include <string>

#include "engine/audio/ClipData.h"
#include "engine/core/Result.h"

namespace clavis::audio {

// Reads a WAV, FLAC or Ogg Vorbis file through libsndfile into 16-bit PCM at
// `sampleRate` (resampled once, here, when the file has another rate): mono stays
// mono, more than two channels keep the first two. Any thread; blocks on the disk.
// A missing, unreadable or damaged file is an error that names it.
Result<std::shared_ptr<ClipData>> ReadSoundFile(const std::string& path, int sampleRate, std::string clipName);

}  // namespace clavis::audio
