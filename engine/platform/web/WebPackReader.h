#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/audio/pack/PackReader.h"

namespace clavis {

class MainThreadQueue;

// A sample pack served beside the page: each note file is fetched from
// `baseUrl` + its path and decoded by the browser (decodeAudioData, which reads
// Ogg Opus and resamples to the rate asked for), a few at a time. The answers come
// back into this object from the page's script (WebPackReader.js), on the main
// thread; once all notes of a request are in, its `done` runs and a frame is asked
// for, so that what waited on the instrument sees it ready.
class WebPackReader final : public audio::PackReader {
public:
    WebPackReader(std::string baseUrl, MainThreadQueue& mainThread);
    ~WebPackReader() override;
    WebPackReader(const WebPackReader&) = delete;
    WebPackReader& operator=(const WebPackReader&) = delete;

    void Read(std::vector<File> files, int sampleRate, Done done) override;
    // The script decodes each file's first Ogg pages alone (at least `headSeconds`),
    // all of them before any whole file: an instrument plays from its notes' starts
    // after a fraction of the time its whole notes take. Each file is fetched once.
    void ReadWithHeads(std::vector<File> files, int sampleRate, double headSeconds, Done heads, Done done) override;

    // From the page's script: a note's PCM as the browser decoded it (each channel's
    // frames after the other's, full scale 1; copied), or why the file could not be
    // had. `headFrames` > 0: the start of the note, of which that many frames are
    // the whole note's.
    void NoteArrived(int request, int index, const float* planar, int frames, int channels, int sampleRate, int headFrames);
    void NoteFailed(int request, int index, const std::string& problem, bool head);

private:
    // One request's answers: its heads, then its whole notes.
    struct Answers {
        std::vector<Note> notes;
        size_t remaining = 0;
        Done done;
    };
    struct Pending {
        std::vector<File> files;
        Answers heads;  // none asked for: remaining 0 and no done
        Answers wholes;
    };
    void Finish(int request, bool heads);

    std::string baseUrl_;
    MainThreadQueue& mainThread_;
    int nextRequest_ = 1;
    std::map<int, Pending> pending_;
};

}  // namespace clavis
