#include "keyboard/TouchDynamics.h"

#include <algorithm>
#include <cmath>

namespace clavis::TouchDynamics {

int Velocity(const HoldControl::Contact& contact) {
    const bool measured = contact.pressure >= 0.0f;
    // 0 at the softest, 1 at the loudest: the pressure, or how far towards the
    // front edge (the bottom of the key's rect) the finger landed.
    const float amount = std::clamp(measured ? contact.pressure : contact.point.y, 0.0f, 1.0f);
    return kSoftest + static_cast<int>(std::lround(amount * static_cast<float>(kLoudest - kSoftest)));
}

float CurveLevel(int curve, int velocity) {
    static constexpr float kExponents[] = {0.5f, 1.0f, 2.0f};
    if (curve < 1 || curve > 3) return 1.0f;
    const float v = static_cast<float>(std::clamp(velocity, 0, 127)) / 127.0f;
    return std::pow(v, kExponents[curve - 1]);
}

float Level(int curve, int velocity) {
    constexpr int kNormal = 2;
    return CurveLevel(curve >= 1 && curve <= 3 ? curve : kNormal, velocity);
}

}  // namespace clavis::TouchDynamics
