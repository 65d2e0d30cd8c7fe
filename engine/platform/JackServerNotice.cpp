/*
 * Posts one notice when the JACK connection is lost and one when it returns, by comparing the
 * current state with lostShown_.
 */
#include "engine/platform/JackServerNotice.h"

#include "engine/core/Notices.h"

namespace clavis {

namespace {
constexpr const char* kKey = "jack-server";
}

// A first call without a connection already counts as a loss.
void JackServerNotice::Update(bool connected) {
    if (!connected && !lostShown_) {
        lostShown_ = true;
        notices_.Post("The JACK server has gone away: Clavis plays on without sound and reconnects as soon as a JACK server is back.",
                      Notices::Severity::Info, kKey);
    } else if (connected && lostShown_) {
        lostShown_ = false;
        notices_.Post("The JACK server is back: sound is on again.", Notices::Severity::Info, kKey);
    }
}

}  // namespace clavis
