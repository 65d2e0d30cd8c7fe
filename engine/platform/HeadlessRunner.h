#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Result.h"

namespace clavis {

class Runtime;

// Runs the scene without a window on the virtual clock and follows a script, one
// command per line ("#" starts a comment). The built-in commands:
//   frame [SECONDS]                      one frame of that length (default 1/60 s)
//   wait SECONDS                         default-length frames until that much time has passed
//   key down|up NAME                     a computer key, seen in the next frame; while the
//                                        UI takes keys (typing, a modal layer) Return, Escape,
//                                        Tab, Shift+Tab and the arrows go to it instead
//   now DATE|system                      fix the local date and time (2025-03-14T10:00:00)
//   call OBJECT_PATH Type.Operation [INT] a public operation, as a control would call it
//   dump FILE                            a JSON snapshot of the scene
//   quit                                 the orderly quit
// Other modules add theirs through Runtime::AddScriptCommand.
// A bad command stops the script with a message naming the line.
class HeadlessRunner {
public:
    using Arguments = std::vector<std::string>;
    using Command = std::function<Status(const Arguments&)>;

    explicit HeadlessRunner(Runtime& runtime);

    void AddCommand(std::string name, Command command);
    Status RunLine(std::string_view line);

    int RunFile(const std::string& path);
    // Runs each line as it arrives, so another program can drive a running clavis;
    // work posted by other threads runs while it waits.
    int RunStandardInput();

    bool Finished() const { return finished_; }

    static constexpr float kDefaultFrame = 1.0f / 60.0f;

private:
    Runtime& runtime_;
    std::map<std::string, Command, std::less<>> commands_;
    bool finished_ = false;
};

// A script's numbers: the whole word must be the number; floats must be finite.
bool ParseScriptFloat(const std::string& text, float& value);
bool ParseScriptInt(const std::string& text, int& value);

// Splits a command line into words; double quotes keep spaces.
std::vector<std::string> SplitCommandLine(std::string_view line);

}  // namespace clavis
