#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/audio/recording/FrameSink.h"
#include "engine/audio/recording/MidiFileWriter.h"
#include "engine/audio/recording/RecordingFile.h"
#include "engine/core/Event.h"
#include "engine/core/Result.h"
#include "engine/core/TaskRunner.h"
#include "engine/core/ThreadRules.h"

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
// (RecordingTap); the recorder's writer, a worker of the task runner, empties the
// ring into the file (on a thread of its own on the desktop, from the frame on a page).
// The ring holds over two seconds, so the disk may stall for that long before a
// block is lost; a lost block is counted, logged once and named in Stop's message.
// The WAV's first frame is the mix at the moment recording began: the limiter's
// look-ahead is taken off its start, so the file lines up with the MIDI file.
//
// MIDI: NoteOn, NoteOff and PitchWheel are stamped on the clock the audio is
// rendered by: the steady clock against the first recorded block's time with a
// device thread, the count of rendered frames offline. Without an audio recording
// (or without any device), time 0 is the moment StartMidi was called. The writer
// writes them into the file as they come; Stop writes a release for every
// note still sounding (held, or held by the pedal).
//
// Both files are whole at every moment (WavFileWriter, MidiFileWriter): a take the
// program never finished (killed, crashed) reads back to within a second of its end.
// A write that fails (a full disk) stops the recording at the next Poll: both files
// keep what came before, and Failed says so.
//
// Files are never overwritten, and never written through a symbolic link: each is
// created new and written through the descriptor that created it; StartInFolder
// makes new names from the date and time, and the other Start calls fail for any
// name that exists.
//
// Thread rule: main thread only (the writer is the recorder's own).
class Recorder {
public:
    // The writer runs on `tasks` (null: a thread of its own).
    explicit Recorder(AudioEngine& engine, TaskRunner* tasks = nullptr);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Called by the writer once a write has failed, so that a main loop asleep for
    // want of frames wakes up and Polls. Set before recording starts.
    void SetWake(std::function<void()> wake) { wake_ = std::move(wake); }

    // "$XDG_MUSIC_DIR/Clavis" (the variable, or the desktop's user-dirs.dirs entry),
    // else "~/Music/Clavis" (the home folder as HomeFolder finds it).
    static std::filesystem::path DefaultFolder();

    // Both files in `folder` (made if missing), "Clavis YYYY-MM-DD HH-MM-SS.wav" and
    // ".mid", with " 2", " 3"... added when such a file exists.
    Result<RecordingFiles> StartInFolder(const std::filesystem::path& folder);
    Status StartAudio(const std::string& path);                 // 48 kHz float WAV (RF64 past 4 GiB)
    Status StartAudio(std::unique_ptr<RecordingFile> file);     // the same into a file made elsewhere
    Status StartAudio(std::unique_ptr<FrameSink> sink);         // any sink (tests)
    Status StartMidi(const std::string& path);
    Status StartMidi(std::unique_ptr<RecordingFile> file);
    // Finishes every file; the message says what was written, and any loss.
    Result<std::string> Stop();

    bool IsRecording() const { return RecordingAudio() || RecordingMidi(); }
    bool RecordingAudio() const { return sink_ != nullptr; }
    bool RecordingMidi() const { return midi_ != nullptr; }

    // What the keys did. Ignored unless a MIDI file is being recorded.
    void NoteOn(int note, int velocity);
    void NoteOff(int note);
    void PitchWheel(int value);  // 0..16383, 8192 at rest

    // Once a frame: logs a loss of audio (once per recording); after a failed
    // write, stops the recording and raises Failed with what Stop said.
    void Poll();
    uint64_t DroppedFrames() const;

    // A recording that stopped by itself (a write failed): the message names the
    // failure and both files. Raised on the main thread, from Poll.
    Event<std::string> Failed;
    // Stop finished the files (also after a failure: they keep what came before):
    // the paths of those written (empty for one not recorded). Main thread.
    Event<RecordingFiles> Finished;

private:
    double Now() const;  // seconds since the recording's time 0
    void Add(uint8_t status, int data1, int data2);
    void StartWriter();
    bool WriteAudio(std::vector<float>& buffer);  // one pass; false when the ring was empty
    void WriteMidi();
    void WriteWaiting(std::vector<float>& buffer);  // every pass there is to make now
    void Fail(const Status& failure);  // the writer, files lock held

    AudioEngine& engine_;
    std::unique_ptr<TaskRunner> ownTasks_;  // when none was given
    TaskRunner& tasks_;
    std::function<void()> wake_;
    std::unique_ptr<TaskRunner::Worker> writer_;
    std::atomic<bool> failed_{false};
    // What the writer works on. The main thread changes it only under the lock,
    // which the writer holds for each step.
    std::mutex filesMutex_;
    std::unique_ptr<FrameSink> sink_;
    std::unique_ptr<MidiFileWriter> midi_;
    int skipFrames_ = 0;
    Status writeStatus_;  // the writer's first failure
    // Audio recording.
    std::string wavPath_;
    std::atomic<uint64_t> framesWritten_{0};
    bool reportedLoss_ = false;
    // MIDI recording: events wait here for the writer.
    std::mutex pendingMutex_;
    std::vector<MidiFileEvent> pending_;
    std::string midiPath_;
    std::array<uint16_t, 128> sounding_{};  // note-ons not yet released, by note
    int64_t midiStartNanos_ = 0;
    uint64_t midiStartFrame_ = 0;
    ThreadOwner owner_;  // the main thread
};

}  // namespace clavis::audio
