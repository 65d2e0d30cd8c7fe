#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/recording/FrameSink.h"
#include "engine/audio/recording/MidiFileWriter.h"
#include "engine/core/Result.h"

namespace clavis::audio {

class AudioEngine;

struct RecordingFiles {
    std::string wav;
    std::string midi;
};

// Records a performance: the output exactly as the device gets it (after the
// master limiter) to a WAV file, and what the keys did to a Standard MIDI File.
//
// Audio: the audio thread copies each block into the engine's recording ring
// (RecordingTap); a writer thread of the recorder empties the ring into the file.
// The ring holds over two seconds, so the disk may stall for that long before a
// block is lost; a lost block is counted, logged once and named in Stop's message.
// The WAV's first frame is the mix at the moment recording began: the limiter's
// look-ahead is taken off its start, so the file lines up with the MIDI file.
//
// MIDI: NoteOn, NoteOff and PitchWheel are stamped on the clock the audio is
// rendered by: the steady clock against the first recorded block's time with a
// device thread, the count of rendered frames offline. Without an audio recording
// (or without any device), time 0 is the moment StartMidi was called.
//
// Files are never overwritten: StartInFolder makes new names from the date and
// time, and the Start calls fail for a file that exists.
//
// Thread rule: main thread only (the writer thread is the recorder's own).
class Recorder {
public:
    explicit Recorder(AudioEngine& engine);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // "$XDG_MUSIC_DIR/Clavis" (the variable, or the desktop's user-dirs.dirs entry),
    // else "~/Music/Clavis".
    static std::filesystem::path DefaultFolder();

    // Both files in `folder` (made if missing), "Clavis YYYY-MM-DD HH-MM-SS.wav" and
    // ".mid", with " 2", " 3"... added when such a file exists.
    Result<RecordingFiles> StartInFolder(const std::filesystem::path& folder);
    Status StartAudio(const std::string& path);           // 48 kHz float WAV
    Status StartAudio(std::unique_ptr<FrameSink> sink);   // any sink (tests)
    Status StartMidi(const std::string& path);
    // Finishes every file; the message says what was written, and any loss.
    Result<std::string> Stop();

    bool IsRecording() const { return RecordingAudio() || RecordingMidi(); }
    bool RecordingAudio() const { return sink_ != nullptr; }
    bool RecordingMidi() const { return !midiPath_.empty(); }

    // What the keys did. Ignored unless a MIDI file is being recorded.
    void NoteOn(int note, int velocity);
    void NoteOff(int note);
    void PitchWheel(int value);  // 0..16383, 8192 at rest

    // Once a frame: logs a loss of audio (once per recording).
    void Poll();
    uint64_t DroppedFrames() const;

private:
    double Now() const;  // seconds since the recording's time 0
    void Add(uint8_t status, int data1, int data2);
    void WriterLoop();

    AudioEngine& engine_;
    // Audio recording.
    std::unique_ptr<FrameSink> sink_;
    std::string wavPath_;
    std::thread writer_;
    std::atomic<bool> stopWriter_{false};
    std::atomic<uint64_t> framesWritten_{0};
    Status writeStatus_;  // the first failure of the writer thread; read after it has been joined
    int skipFrames_ = 0;
    bool reportedLoss_ = false;
    // MIDI recording.
    std::string midiPath_;
    std::vector<MidiFileEvent> events_;
    int64_t midiStartNanos_ = 0;
    uint64_t midiStartFrame_ = 0;
};

}  // namespace clavis::audio
