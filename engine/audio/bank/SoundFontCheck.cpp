#include "engine/audio/bank/SoundFontCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fluidsynth.h>
#include <glib.h>

#include "engine/core/Log.h"

namespace clavis::audio {

namespace {

// The messages of the check running on this thread, if one is. FluidSynth's log
// hook is process-wide and gives no per-call context; it logs on the thread that
// made the call, so the collector is per thread.
thread_local std::vector<std::string>* collected = nullptr;

void LibraryLog(int level, const char* message, void*) {
    if (collected) {
        if (level <= FLUID_ERR && collected->size() < 8) collected->emplace_back(message ? message : "");
        return;
    }
    if (level <= FLUID_ERR) Log::Warning(std::string("FluidSynth: ") + (message ? message : ""));
}

// The SoundFont loader's own library (libinstpatch) asserts through GLib's log
// when a file is damaged; during a check that is part of the verdict, not output.
GLogFunc previousGLibHandler = nullptr;
gpointer previousGLibData = nullptr;

void GLibLog(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    if (collected) {
        if (collected->size() < 8) collected->emplace_back(message ? message : "");
        return;
    }
    if (previousGLibHandler) previousGLibHandler(domain, level, message, previousGLibData);
}

}  // namespace

void SoundFontCheck::QuietLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, LibraryLog, nullptr);
        previousGLibHandler = g_log_set_default_handler(GLibLog, nullptr);
        previousGLibData = nullptr;
    });
}

std::string SoundFontCheck::CheckFileKind(const std::string& path) {
    // O_NONBLOCK: a named pipe or a device given as a SoundFont must not hang start-up.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? "no such file" : std::string("cannot be read: ") + std::strerror(errno);
    struct stat info {};
    bool fstatOk = ::fstat(fd, &info) == 0;
    ::close(fd);
    if (!fstatOk) return std::string("cannot be read: ") + std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return "is a folder, not a SoundFont file";
    if (!S_ISREG(info.st_mode)) return "is not a regular file (a named pipe or a device), not a SoundFont file";
    QuietLibraryLog();
    std::vector<std::string> messages;
    collected = &messages;
    bool isSoundFont = fluid_is_soundfont(path.c_str());
    collected = nullptr;
    if (!isSoundFont) return "is not a SoundFont file";
    return {};
}

std::string SoundFontCheck::Verify(const std::string& path, const std::vector<Preset>& presets) {
    QuietLibraryLog();
    std::vector<std::string> messages;
    collected = &messages;
    std::string problem;
    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = nullptr;
    if (settings) {
        // Only the preset table is read; sample data waits until a preset is used.
        fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
        fluid_settings_setint(settings, "synth.lock-memory", 0);
        synth = new_fluid_synth(settings);
    }
    if (!synth) {
        problem = "cannot create a FluidSynth synthesizer to check it";
    } else {
        int id = fluid_synth_sfload(synth, path.c_str(), 0);
        fluid_sfont_t* font = id == FLUID_FAILED ? nullptr : fluid_synth_get_sfont_by_id(synth, id);
        if (!font) {
            problem = "is damaged: it cannot be loaded";
            if (!messages.empty()) problem += " (" + messages.front() + ")";
        } else {
            std::string missing;
            int missingCount = 0;
            for (const Preset& preset : presets) {
                if (fluid_sfont_get_preset(font, preset.bank, preset.program)) continue;
                if (preset.bank != 0 && preset.bank != 128 && fluid_sfont_get_preset(font, 0, preset.program)) continue;
                if (++missingCount <= 4)
                    missing += (missing.empty() ? "" : ", ") + std::to_string(preset.bank) + ":" + std::to_string(preset.program);
            }
            if (missingCount > 0)
                problem = "lacks " + std::to_string(missingCount) + " of the presets its instruments need (bank:program " + missing +
                          (missingCount > 4 ? ", ..." : "") + ")";
        }
    }
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
    collected = nullptr;
    return problem;
}

}  // namespace clavis::audio
