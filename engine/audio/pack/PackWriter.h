#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Result.h"

namespace clavis::audio {

class InstrumentBank;

// Renders every note of the bank's instruments (or of those named) with the bank's
// own renderer and writes them as a sample pack (PackManifest) into `folder`: one
// file per instrument and key in the encoding given, and the manifest last, so that
// a pack cut short has none and is never taken for whole. `progress` hears each
// instrument as it is written.
Status WriteSamplePack(InstrumentBank& bank, const std::filesystem::path& folder, const std::string& encoding,
                       const std::vector<std::string>& only = {},
                       const std::function<void(const std::string& instrument)>& progress = {});

}  // namespace clavis::audio
