/*
 * Reads a script line by line, splits each line into words and runs the command registered under
 * the first word. The constructor fills the command table, and AddCommand extends it. RunFile and
 * RunStandardInput both feed RunLine and number the lines for error messages, but the second also
 * keeps serving the main-thread queue while it waits for input. The quit command sets finished_,
 * which ends either loop; an error Status from a line ends the script with exit code 1.
 */
#include "engine/platform/HeadlessRunner.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>

#include "engine/core/DateTime.h"
#include "engine/core/FloatText.h"
#include "engine/core/Log.h"
#include "engine/input/KeyNames.h"
#include "engine/runtime/Runtime.h"
#include "engine/platform/ScriptInputReader.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/SdlUiInput.h"

namespace clavis {

namespace {

Status Usage(const char* usage) { return Status::Error(std::string("usage: ") + usage); }

}  // namespace

bool ParseScriptFloat(const std::string& text, float& value) {
    return ParseFloatText(text, value);
}

// from_chars takes no leading space or plus sign, and comparing with end refuses trailing text:
// "12x" stops at the x and fails. By then 12 is already stored, so callers must not use value
// after false.
bool ParseScriptInt(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && ptr == end;
}

// Quotes switch off the separators and are dropped, wherever they stand: tap "Main Menu/Play"
// gives two words, a"b c"d gives the one word ab cd, and "" gives an empty word. An unclosed quote
// runs to the end of the line. Counting \r as a separator lets lines with CRLF endings work.
std::vector<std::string> SplitCommandLine(std::string_view line) {
    // Each word is measured first and built at its exact size: a script line may
    // carry megabytes of MIDI bytes.
    auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        if (separator(line[at])) {
            ++at;
            continue;
        }
        size_t end = at, length = 0;
        bool inQuotes = false;
        for (; end < line.size() && (inQuotes || !separator(line[end])); ++end) {
            if (line[end] == '"')
                inQuotes = !inQuotes;
            else
                ++length;
        }
        std::string word;
        word.reserve(length);
        for (size_t i = at; i < end; ++i)
            if (line[i] != '"') word += line[i];
        words.push_back(std::move(word));
        at = end;
    }
    return words;
}

// The handlers capture this, so the runner must stay where it is: the commands in a copy would
// still act on the original.
HeadlessRunner::HeadlessRunner(Runtime& runtime) : runtime_(runtime) {
    AddCommand("frame", [this](const Arguments& args) {
        float seconds = kDefaultFrame;
        // Written as !(seconds >= 0) so that NaN, which fails that comparison, is refused as well.
        if (args.size() > 1 || (args.size() == 1 && (!ParseScriptFloat(args[0], seconds) || !(seconds >= 0) || seconds > 10)))
            return Usage("frame [SECONDS] (0 to 10)");
        runtime_.Frame(seconds);
        return Status();
    });
    AddCommand("wait", [this](const Arguments& args) {
        float seconds = 0;
        if (args.size() != 1 || !ParseScriptFloat(args[0], seconds) || !(seconds >= 0) || seconds > 3600) return Usage("wait SECONDS (0 to 3600)");
        // The microsecond taken off absorbs rounding in the summed frame times: "wait 0.05" ends
        // after three frames of 1/60 s even if their sum falls just short of 0.05. With "wait 0"
        // the target is already past and no frame runs.
        double until = runtime_.GetScene().Time().time + seconds - 1e-6;
        while (runtime_.GetScene().Time().time < until && !runtime_.HasQuit()) runtime_.Frame(kDefaultFrame);
        return Status();
    });
    AddCommand("key", [this](const Arguments& args) {
        if (args.size() != 2 || (args[0] != "down" && args[0] != "up")) return Usage("key down|up NAME");
        EditKey editKey;
        bool editName = SdlUiInput::EditKeyFromName(args[1], editKey);
        if (!editName && ScancodeFromKeyName(args[1]) == SDL_SCANCODE_UNKNOWN)
            return Status::Error("unknown key name \"" + args[1] + "\" (names as in the scene files: A to Z, 0 to 9, Space, Semicolon, Comma, LeftBracket, ...)");
        // A press is offered to the UI first, then to keyboard navigation, and reaches the
        // keyboard if neither takes it. While the UI wants keys, a name that is no edit key is
        // dropped. A release always goes to the keyboard, so a key pressed before a text field
        // took over does not stay down.
        if (args[0] == "down" && (runtime_.Events().WantsKeys() || (editName && editKey == EditKey::Escape))) {
            // Typing or a modal layer takes the key, as in the window; it does not play.
            // Escape always goes to the UI (it closes what is open).
            if (editName) runtime_.Events().EditKeyDown(editKey);
        } else if (args[0] == "down" && editName && runtime_.Events().NavigationKey(editKey)) {
            // The main window's keyboard focus took it (Tab, or a key for the focused control).
        } else if (args[0] == "down")
            runtime_.Keyboard().PressKey(args[1]);
        else
            runtime_.Keyboard().ReleaseKey(args[1]);
        return Status();
    });
    AddCommand("now", [](const Arguments& args) {
        if (args.size() != 1) return Usage("now DATE (2025-03-14T10:00:00, or \"system\" for the system clock)");
        // The fixed time belongs to DateTime and not to this runner, so it holds until it is set
        // again; an empty optional returns to the system clock.
        if (args[0] == "system") {
            DateTime::SetFixedNow(std::nullopt);
            return Status();
        }
        auto at = DateTime::Parse(args[0]);
        if (!at) return at.AsStatus();
        DateTime::SetFixedNow(*at);
        return Status();
    });
    AddCommand("call", [this](const Arguments& args) {
        if (args.size() != 2 && args.size() != 3) return Usage("call OBJECT_PATH Type.Operation [INT]");
        GameObject* object = runtime_.GetScene().FindByPath(args[0]);
        if (!object) return Status::Error("no object at path " + args[0]);
        size_t dot = args[1].find('.');
        if (dot == std::string::npos) return Usage("call OBJECT_PATH Type.Operation [INT]");
        std::string typeName = args[1].substr(0, dot), opName = args[1].substr(dot + 1);
        const TypeInfo* type = runtime_.Registry().Find(typeName);
        if (!type) return Status::Error("unknown type " + typeName);
        const OperationInfo* op = type->FindOperation(opName);
        if (!op) return Status::Error(typeName + " has no public operation " + opName);
        int argument = 0;
        if (op->takesInt != (args.size() == 3)) return Status::Error(args[1] + (op->takesInt ? " needs an integer" : " takes no argument"));
        if (args.size() == 3 && !ParseScriptInt(args[2], argument)) return Status::Error("\"" + args[2] + "\" is not an integer");
        for (const auto& component : object->Components()) {
            // Registry entries are compared by address. The first component of that type is
            // called, and further ones on the same object are left alone.
            if (runtime_.Registry().Find(*component) == type) {
                op->call(*component, argument);
                return Status();
            }
        }
        return Status::Error(args[0] + " has no " + typeName);
    });
    AddCommand("dump", [this](const Arguments& args) {
        if (args.size() != 1) return Usage("dump FILE");
        std::ofstream out(args[0]);
        if (!out) return Status::Error("cannot write " + args[0]);
        out << runtime_.Dump().dump(1) << "\n";
        return out ? Status() : Status::Error("cannot write " + args[0]);
    });
    AddCommand("quit", [this](const Arguments& args) {
        if (!args.empty()) return Usage("quit");
        runtime_.QuitRequested().Request();
        runtime_.Quit();
        finished_ = true;
        return Status();
    });
}

// A later command of the same name replaces the earlier one.
void HeadlessRunner::AddCommand(std::string name, Command command) { commands_[std::move(name)] = std::move(command); }

Status HeadlessRunner::RunLine(std::string_view line) {
    // Work posted since the last line runs first, so the command sees its effects.
    runtime_.MainThread().RunPending();
    size_t hash = line.find('#');
    // A # cuts the line if there is no double quote in it, since it could otherwise be part of a
    // quoted word; a line with quotes therefore cannot end in a comment.
    if (hash != std::string_view::npos && line.find('"') == std::string_view::npos) line = line.substr(0, hash);
    auto words = SplitCommandLine(line);
    if (words.empty()) return {};
    auto it = commands_.find(words[0]);
    if (it == commands_.end()) return Status::Error("unknown command \"" + words[0] + "\"");
    if (runtime_.HasQuit()) return Status::Error("the application has quit");
    Arguments args(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
    return it->second(args);
}

int HeadlessRunner::RunFile(const std::string& path) {
    ScriptFileReader in(path);
    if (!in.IsOpen()) {
        Log::Error("cannot read script " + path + ": " + in.Error());
        return 2;
    }
    std::string line;
    int number = 0;
    while (!finished_) {
        ScriptInputReader::LineRead read = in.Next(line);
        if (read == ScriptInputReader::LineRead::End) break;
        ++number;
        if (read == ScriptInputReader::LineRead::TooLong) {
            Log::Error(path + ":" + std::to_string(number) + ": " + ScriptInputReader::LineTooLong());
            return 1;
        }
        Status status = RunLine(line);
        if (!status) {
            Log::Error(path + ":" + std::to_string(number) + ": " + status.Message());
            return 1;
        }
    }
    // A read error also leaves the loop as End, so it is told apart here. It is reported for the
    // line after the last one read: 13 after 12 lines.
    if (!in.Error().empty()) {
        Log::Error(path + ":" + std::to_string(number + 1) + ": " + in.Error());
        return 1;
    }
    return 0;
}

int HeadlessRunner::RunStandardInput() {
    // The reader thread hands each line to the main thread as it arrives, so posted
    // work (MIDI events, finished loads, a quit signal) runs while the script is
    // waiting for input. It is joined before this returns.
    MainThreadQueue& queue = runtime_.MainThread();
    ScriptInputReader reader(0, queue);
    int number = 0;
    while (!finished_) {
        // New lines and posted work end the wait early; the 200 ms limit makes the loop look at
        // the quit flag even if nothing wakes it.
        queue.WaitUntil(MainThreadQueue::Clock::now() + std::chrono::milliseconds(200));
        queue.RunPending();
        if (runtime_.QuitRequested().Requested()) break;  // a signal: quit without waiting for input
        ScriptInputReader::Batch batch = reader.Take();
        for (const auto& line : batch.lines) {
            ++number;
            Status status = RunLine(line);
            if (!status) {
                Log::Error("stdin:" + std::to_string(number) + ": " + status.Message());
                return 1;
            }
            // Leaves in the middle of a batch, so lines already read after a quit do not run.
            if (finished_ || runtime_.HasQuit()) break;
        }
        if (runtime_.HasQuit()) break;
        // Looked at after the batch's lines have run, as the error concerns what followed them.
        if (!batch.error.empty()) {
            Log::Error("stdin:" + std::to_string(number + 1) + ": " + batch.error);
            return 1;
        }
        if (batch.closed) break;
    }
    return 0;
}

}  // namespace clavis
