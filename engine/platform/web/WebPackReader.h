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

    // From the page's script: a note's PCM as the browser decoded it (each channel's
    // frames after the other's, full scale 1; copied), or why the file could not be had.
    void NoteArrived(int request, int index, const float* planar, int frames, int channels, int sampleRate);
    void NoteFailed(int request, int index, const std::string& problem);

private:
    struct Pending {
        std::vector<File> files;
        std::vector<Note> notes;
        size_t remaining = 0;
        Done done;
    };
    void Finish(int request);

    std::string baseUrl_;
    MainThreadQueue& mainThread_;
    int nextRequest_ = 1;
    std::map<int, Pending> pending_;
};

}  // namespace clavis
