#pragma once
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/Clip.h"
#include "engine/audio/ClipData.h"
#include "engine/audio/backends/null/OfflineRenderer.h"

namespace clavis::audio::test {

// PCM builders. Amplitudes are in full scale (1 = int16 32767).
std::shared_ptr<ClipData> SineData(double hz, double seconds, int sampleRate = 48000, int channels = 2,
                                   double amplitude = 0.5);
std::shared_ptr<ClipData> ConstantData(double value, double seconds, int sampleRate = 48000, int channels = 2);
// A sine burst of `burstSeconds` with soft edges, then silence up to `seconds`.
std::shared_ptr<ClipData> BurstData(double hz, double burstSeconds, double seconds, int sampleRate = 48000);
// A drum-like hit every `spacing` seconds from the start: a 1 kHz tone that dies away over ~60 ms.
std::shared_ptr<ClipData> ClickTrack(double spacing, double seconds, int sampleRate = 48000);
std::shared_ptr<Clip> MakeClip(std::shared_ptr<ClipData> data, const std::string& name = "test");

std::string MixerAsset(const std::string& fileName);

// Strongest frequency of a signal (Hann window, FFT, parabolic interpolation).
double PeakFrequency(const std::vector<float>& signal, int sampleRate);
double Rms(const std::vector<float>& signal, size_t begin = 0, size_t end = static_cast<size_t>(-1));
double MaxAbs(const std::vector<float>& signal, size_t begin = 0, size_t end = static_cast<size_t>(-1));
// Times (s, at 48 kHz) at which the signal rises above `threshold` after at least `gap` s below it.
std::vector<double> Onsets(const std::vector<float>& signal, double threshold = 0.2, double gap = 0.1);
double MaxStep(const std::vector<float>& signal);  // largest sample-to-sample change

// An engine without the master limiter, for tests of the mix itself at levels near
// full scale (the limiter would rightly step in, and it delays the output).
inline AudioEngineConfig Unlimited() {
    AudioEngineConfig config;
    config.limiter = false;
    return config;
}

// An engine with the offline device open, recording the left and right channels.
class OfflineRig {
public:
    explicit OfflineRig(int deviceBlock = 256, AudioEngineConfig config = {});
    ~OfflineRig();

    AudioEngine engine;
    OfflineRenderer device;
    std::vector<float> left;
    std::vector<float> right;

    // Renders and keeps the output; returns the index of the first new frame.
    size_t Render(double seconds);
    size_t RenderFrames(int frames);
    Mixer* LoadAssetMixer(const std::string& fileName);
    size_t Frame(double seconds) const { return static_cast<size_t>(seconds * device.SampleRate()); }
};

}  // namespace clavis::audio::test
