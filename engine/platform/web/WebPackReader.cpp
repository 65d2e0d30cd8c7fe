/*
 * Turns a request for note files into one call to the page's script, then gathers the answers
 * until none is missing and hands them over together. Requests wait in a map under their number,
 * with heads and whole notes counted down separately. Answers enter through the exported C
 * functions, which cast the script's pointer back to the reader. Finishing the whole notes erases
 * the request, so later answers to it are ignored.
 */
#include "engine/platform/web/WebPackReader.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/MainThreadQueue.h"

// The page's side (WebPackReader.js, linked as a JavaScript library).
extern "C" {
void clavis_pack_reader_open(void* reader);
void clavis_pack_reader_close(void* reader);
void clavis_pack_fetch(void* reader, int request, const char* baseUrl, const char* paths, int sampleRate,
                       double headSeconds);

EMSCRIPTEN_KEEPALIVE void clavis_pack_note(void* reader, int request, int index, const float* planar, int frames,
                                           int channels, int sampleRate, int headFrames) {
    static_cast<clavis::WebPackReader*>(reader)->NoteArrived(request, index, planar, frames, channels, sampleRate, headFrames);
}

EMSCRIPTEN_KEEPALIVE void clavis_pack_failed(void* reader, int request, int index, const char* problem, int head) {
    static_cast<clavis::WebPackReader*>(reader)->NoteFailed(request, index, problem, head != 0);
}
}

namespace clavis {

WebPackReader::WebPackReader(std::string baseUrl, MainThreadQueue& mainThread)
    : baseUrl_(std::move(baseUrl)), mainThread_(mainThread) {
    clavis_pack_reader_open(this);
}

// Answers still on their way find no reader and are dropped.
WebPackReader::~WebPackReader() { clavis_pack_reader_close(this); }

void WebPackReader::Read(std::vector<File> files, int sampleRate, Done done) {
    ReadWithHeads(std::move(files), sampleRate, 0.0, nullptr, std::move(done));
}

void WebPackReader::ReadWithHeads(std::vector<File> files, int sampleRate, double headSeconds, Done heads, Done done) {
    const int request = nextRequest_++;
    Pending& pending = pending_[request];
    const bool withHeads = heads && headSeconds > 0 && !files.empty();
    // Each slot starts as an error and is overwritten by its answer; the count is of answers still
    // missing, failures included.
    pending.wholes = {std::vector<Note>(files.size(), Note::Error("its file was not read")), files.size(), std::move(done)};
    if (withHeads) pending.heads = {std::vector<Note>(files.size(), Note::Error("its file was not read")), files.size(), std::move(heads)};
    std::string paths;  // one a line: a path holds no line break (the manifest's rule)
    for (const File& file : files) paths += file.path + "\n";
    pending.files = std::move(files);
    // With no files no answer would ever count down to zero, so `done` runs here, before the call
    // returns; `heads` is not called.
    if (pending.files.empty()) return Finish(request, false);
    clavis_pack_fetch(this, request, baseUrl_.c_str(), paths.c_str(), sampleRate, withHeads ? headSeconds : 0.0);
}

void WebPackReader::NoteArrived(int request, int index, const float* planar, int frames, int channels, int sampleRate,
                                int headFrames) {
    auto found = pending_.find(request);
    if (found == pending_.end() || index < 0 || size_t(index) >= found->second.files.size() || frames < 0 || channels < 1)
        return;
    Pending& pending = found->second;
    Answers& answers = headFrames > 0 ? pending.heads : pending.wholes;
    // Also covers a head nobody asked for: its notes are empty then, and writing at the index
    // would run past them.
    if (answers.remaining == 0) return;
    auto data = std::make_shared<audio::ClipData>();
    data->name = pending.files[size_t(index)].clipName;
    data->sampleRate = sampleRate;
    data->channels = channels;
    data->headFrames = size_t(std::max(headFrames, 0));
    data->samples.resize(size_t(frames) * size_t(channels));
    for (int c = 0; c < channels; ++c) {
        // From channel after channel to interleaved: with 2 channels, frame 3 of channel 1 moves
        // from planar[frames + 3] to samples[7]. A value of 0.5 becomes 16384, while 1.0 would
        // give 32768 and is held to 32767, the largest int16_t.
        const float* channel = planar + size_t(c) * size_t(frames);
        for (size_t f = 0; f < size_t(frames); ++f)
            data->samples[f * size_t(channels) + size_t(c)] =
                static_cast<int16_t>(std::lrint(std::clamp(channel[f] * 32768.0f, -32768.0f, 32767.0f)));
    }
    answers.notes[size_t(index)] = data;
    if (--answers.remaining == 0) Finish(request, headFrames > 0);
}

void WebPackReader::NoteFailed(int request, int index, const std::string& problem, bool head) {
    auto found = pending_.find(request);
    if (found == pending_.end() || index < 0 || size_t(index) >= found->second.files.size()) return;
    Pending& pending = found->second;
    Answers& answers = head ? pending.heads : pending.wholes;
    if (answers.remaining == 0) return;
    answers.notes[size_t(index)] = Note::Error("its file " + pending.files[size_t(index)].path + " " + problem);
    // A failure counts as an answer, so one bad file does not keep the request waiting.
    if (--answers.remaining == 0) Finish(request, head);
}

void WebPackReader::Finish(int request, bool heads) {
    auto found = pending_.find(request);
    // Moved out before the entry goes, so `done` runs on a local copy and may start another read,
    // which changes the map.
    Answers answers = std::move(heads ? found->second.heads : found->second.wholes);
    if (!heads) pending_.erase(found);
    // The results end at the first failure, as the reader's contract says.
    for (size_t i = 0; i < answers.notes.size(); ++i)
        if (!answers.notes[i]) {
            // The failure itself stays as the last result: if the third of five notes failed,
            // three results remain.
            answers.notes.erase(answers.notes.begin() + std::ptrdiff_t(i + 1), answers.notes.end());
            break;
        }
    if (answers.done) answers.done(std::move(answers.notes));
    // The answer came from the browser, not in a frame: one runs now.
    mainThread_.Post([] {});
}

}  // namespace clavis
