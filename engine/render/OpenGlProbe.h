#pragma once
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace clavis {

// Finds out what the machine's OpenGL is without loading it into this process.
//
// Asking OpenGL for its renderer's name needs a context, and a context loads the
// driver for good: with Mesa's llvmpipe that is LLVM, a thread per core and some
// 70 MB that stay even when the context is gone. So the question goes to a child:
// this same program started with kChildFlag, which opens a hidden window, makes a
// context, prints the renderer's name and exits. Where that name is a graphics
// card's, the child also times a few frames of rectangles drawn by SDL's
// accelerated renderer and by its software one: a card can still be the slower way
// (some virtual machines' pass-through drivers). The child starts early, runs
// beside the program's own start-up, and is waited for when the window opens.
//
// Where the machine has no GPU device at all (no /dev/dri node, no NVIDIA device)
// there is nothing to ask: the answer is "none" at once.
class OpenGlProbe {
public:
    static constexpr const char* kChildFlag = "--probe-opengl";

    struct Outcome {
        bool gpuDevices = true;  // false: no GPU device on this machine
        std::string renderer;    // the OpenGL renderer's name; empty when unknown
        std::string error;       // why it is unknown
        // A frame's drawing time in the timed probe, microseconds (0: not timed).
        double acceleratedMicros = 0, softwareMicros = 0;
    };

    // Starts the child (when there are GPU devices, or always when !lookForDevices).
    // `program`: the program that answers kChildFlag, this one by default.
    explicit OpenGlProbe(const std::string& program = "/proc/self/exe", bool lookForDevices = true);
    ~OpenGlProbe();
    OpenGlProbe(const OpenGlProbe&) = delete;
    OpenGlProbe& operator=(const OpenGlProbe&) = delete;

    // The child's answer; a child that takes longer than `timeout` is stopped.
    Outcome Wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

    // The child's side: prints the renderer's name on standard output, and where it
    // is a card's a second line "ACCELERATED_US SOFTWARE_US". Exit code 0 when it could.
    static int RunChild();
    // Reads what the child printed.
    static Outcome ParseAnswer(const std::string& text);

    static bool HasGpuDevices();

private:
    void Reap();

    pid_t child_ = -1;
    int output_ = -1;  // read end of the child's standard output
    std::optional<Outcome> outcome_;
};

}  // namespace clavis
