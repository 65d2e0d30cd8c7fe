#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/SourcePosition.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/core/Types.h"
#include "practice/PlayAlong.h"
#include "practice/TakesReader.h"

namespace clavis {

class GameObject;
class KeyScript;
class Slider;
class Text;
class TypeRegistry;

namespace audio {
class AudioSource;
}

namespace practice {

class FallingNotesView;

// The Practice panel: the takes recorded so far (the MIDI files of the recordings
// folder, newest first) and the files the user opened (--open, dropped on the
// window), played back through the keys or repeated as a layer; and the play-along
// with a piece: its notes fall towards the keys (FallingNotesView) in Listen, Wait
// or Play mode (PlayAlong), at a tempo, looping between bars, after a count-in.
//
// The keys are played as a player would: SoundPlayAt and SoundStop on their
// KeyScript, so they light in the pressed colour and sound with the instrument
// chosen now. What the player presses reaches the play-along through the keys'
// Pressed event, whatever pressed them (touch, mouse, computer keys, MIDI).
//
// A file that cannot be opened (not MIDI, damaged, empty, without notes, too large)
// is named in a notice and opens nothing; what was open stays open.
class PracticeScript : public Component {
public:
    static void Register(TypeRegistry& registry);

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    using Take = practice::Take;
    static std::string Duration(double seconds) { return TakesReader::Duration(seconds); }

    // Reads the takes list afresh (beside the main thread; the rows keep what they
    // show until it comes).
    void RefreshTakes();
    void PlayTake(int row);   // through the keys, once
    void LayerTake(int row);  // repeated while the player plays over it
    void OlderTakes();
    void NewerTakes();
    void OpenPiece(int index);  // one of the starting pieces
    // Asks the platform's file picker for a MIDI file (where it has one: the browser).
    void ChooseFile();
    // Opens a MIDI file as the piece; false (with a notice naming it) when it cannot.
    bool OpenFile(const std::filesystem::path& path);
    void StartRun();
    void StopRun();
    void SetMode(int mode);    // Mode
    void SetHands(int hands);  // Hands
    void TempoChanged();
    void LoopChanged();
    void CountInOn();
    void CountInOff();

    PlayAlong& Player() { return player_; }
    const std::vector<Take>& Entries() const { return entries_; }
    // What the strip says now.
    const std::string& Status() const { return status_; }

private:
    KeyScript* KeyFor(int note) const;
    void OnKey(KeyScript& key, bool down);
    void Apply(const std::vector<KeyAction>& actions);
    void ShowMarks();
    void ShowTakes();
    void MergeTakes();  // entries_: the files opened, then the takes listed
    void ShowStatus();
    void StartTake(int row, bool layer);
    std::filesystem::path TakesFolder() const;
    // The count-in heard: a click on each of its beats, planned on the output stream
    // from the moment the run starts (PlanClicks) and handed to the engine a little
    // ahead of each (SendClicks), so that they come evenly whatever the frame rate.
    void PlanClicks();
    void SendClicks();
    void CancelClicks();
    // The running loop's beat, from where its source says it is.
    struct LoopBeat {
        audio::SourcePosition position;
        double framesPerBeat = 0;   // clip frames
        double secondsPerBeat = 0;  // at its tempo now
        int beatsPerBar = 4;
    };
    bool ReadLoopBeat(LoopBeat& beat) const;
    // The piece seconds a run moves on by in this frame: the frame's time, or for a
    // layer kept in time with a loop, what brings it to where the loop's beat says.
    double LayerStep(double deltaTime);

    // Scene fields.
    std::vector<Ref<GameObject>> keys;   // the key objects
    std::string takesFolder;             // empty: where the record switch writes
    std::vector<Ref<Text>> takeLabels;   // one per row of the takes list
    std::vector<Ref<GameObject>> takeRows;
    Ref<Text> takesNote;                 // "No takes yet..." or the page shown
    std::vector<std::string> pieces;     // starting pieces, asset paths
    Ref<Text> pieceText;                 // the open piece
    Ref<GameObject> chooseButton;        // shown where the platform has a file picker
    Ref<Slider> tempoSlider;             // percent
    Ref<Slider> loopFromSlider;          // bar, from 1
    Ref<Slider> loopToSlider;            // bar; 0: no loop
    Ref<GameObject> strip;               // shown while a piece or take is open
    Ref<Text> stripText;
    Ref<FallingNotesView> fallingNotes;  // shown with a piece
    Ref<GameObject> fallingArea;
    Color wrongColor{0.9f, 0.2f, 0.2f, 1};
    Ref<audio::AudioSource> loopSource;  // the loop player's: a layer keeps to its beat
    Ref<Slider> loopTempo;               // the loops' tempo, BPM (for a loop that does not tell its beats)
    Ref<audio::AudioSource> barClick;    // the count-in's first beat
    Ref<audio::AudioSource> beatClick;   // its other beats

    PlayAlong player_;
    std::vector<Take> opened_;   // files opened this session, latest first
    std::vector<Take> listed_;   // the takes folder, as last read
    std::vector<Take> entries_;  // opened_ then the takes
    std::unique_ptr<TakesReader> reader_;
    size_t firstRow_ = 0;
    std::vector<std::pair<KeyScript*, Event<KeyScript&, bool>::SubscriptionId>> subscriptions_;
    bool pressing_ = false;      // the piece itself is pressing keys
    bool wasRecording_ = false;
    bool wasRunning_ = false;
    // A layer kept in time with the loop: its seconds are the loop's beats since it started.
    struct LoopLock {
        bool on = false;
        double framesPerBeat = 0;   // the loop's clip frames per beat
        double startBeat = 0;       // the loop's beat (from its start) at the layer's start
        double secondsPerBeat = 0;  // layer seconds per beat of the loop
        double lastClipFrames = 0;  // where the loop was last seen
        double advanced = 0;        // layer seconds moved on since its start
    } lock_;
    bool takeRun_ = false;       // the run plays a take (Listen), not the play-along
    std::vector<uint64_t> clicks_;  // the count-in's beats, output stream frames (first: the bar's)
    size_t nextClick_ = 0;          // the first not handed to the engine yet
    Mode chosenMode_ = Mode::Wait;
    std::string pieceLine_;
    std::string lastMark_;
    std::string status_;
};

}  // namespace practice
}  // namespace clavis
