#pragma once

namespace clavis {

class Notices;

// The window's word on the JACK server: once it has gone away, a notice says so; once
// it is back, that notice gives way to one saying sound is on again (one notice under
// one key, so the loss is never left on the card after the return).
//
// Main thread only.
class JackServerNotice {
public:
    explicit JackServerNotice(Notices& notices) : notices_(notices) {}

    // Once a frame, with whether the device is connected to a server now.
    void Update(bool connected);

private:
    Notices& notices_;
    bool lostShown_ = false;  // the loss was said and not answered yet
};

}  // namespace clavis
