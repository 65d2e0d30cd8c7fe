#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/PianoFixture.h"

namespace clavis::test {

// A piano fixture with the instruments whose every rendered frame is kept, channel
// by channel, for measuring; it runs in frames of 1/60 s on the virtual clock.
class ListeningPiano : public PianoFixture {
public:
    static constexpr int kRate = 48000;
    static constexpr float kFrame = 1.0f / 60.0f;

    ListeningPiano() : PianoFixture(true) {}

    // The 37 keys K0..K36 of the piano sounding `instrument` (notes 36 to 72) through
    // the instrument mixer; K24 (C4) answers the computer key `computerKeyOfC4`.
    static nlohmann::json Keys(const std::string& instrument, const std::string& computerKeyOfC4 = "") {
        nlohmann::json objects = nlohmann::json::array();
        for (int i = 0; i < 37; ++i)
            objects.push_back(KeyObject("K" + std::to_string(i), i == 24 ? computerKeyOfC4 : "", nlohmann::json::object(),
                                        {{"clip", instrument + "/" + std::to_string(36 + i)}, {"output", "InstrumentMixer"}}));
        return objects;
    }
    // The app's shell, driving the instrument mixer.
    static nlohmann::json AppManager() {
        return {{"name", "AppManager"}, {"components", {{{"type", "AppManagerScript"}, {"instrumentMixer", "InstrumentMixer"}}}}};
    }

    // Loads the scene, keeps the output from then on and runs its first frame.
    void LoadAndListen(const nlohmann::json& objects) {
        Load(objects);
        engine->SetAudioTap([this](const float* frames, size_t count) {
            for (size_t i = 0; i < count; ++i) {
                left.push_back(frames[2 * i]);
                right.push_back(frames[2 * i + 1]);
            }
        });
        Frame(kFrame);
    }
    void Run(double seconds) {
        for (double t = 0; t < seconds - 1e-6; t += kFrame) Frame(kFrame);
    }
    // Where the next rendered frame goes, and how many frames make `seconds`.
    size_t Now() const { return left.size(); }
    static size_t At(double seconds) { return static_cast<size_t>(seconds * kRate); }

    std::vector<float> left, right;
};

}  // namespace clavis::test
