/*
 * Adds one script command that maps its words to pop-up calls. The first argument picks the kind
 * and the argument count is checked with it, so a wrong count ends in the usage error. The
 * callbacks given to the pop-ups write the answers to the log.
 */
#include "app/PopUpCommands.h"

#include "engine/core/Log.h"
#include "engine/platform/Engine.h"
#include "engine/platform/HeadlessRunner.h"
#include "ui/popups/UniversalPopUps.h"

namespace clavis {

namespace {

Status Usage() {
    return Status::Error("usage: popup loading [MESSAGE] | hide | ok|okcancel TYPE TITLE MESSAGE | oklines|okcancellines TYPE TITLE [LINE...] | "
                         "calendar | birthday");
}

// The lambda keeps the pointer and not the text, so pass string literals or other text that
// outlives the pop-up.
std::function<void()> Answer(const char* what) {
    return [what] { Log::Info(std::string("pop-up answer: ") + what); };
}

void PickedDate(const DateTime& date) { Log::Info("pop-up date: " + date.ToString()); }

}  // namespace

void AddPopUpCommands(Engine& engine) {
    engine.AddHeadlessCommand("popup", [](const HeadlessRunner::Arguments& args) -> Status {
        if (args.empty()) return Usage();
        const std::string& what = args[0];
        if (what == "loading" && args.size() == 1) {
            UniversalPopUps::ShowLoading();
        } else if (what == "loading" && args.size() == 2) {
            UniversalPopUps::ShowLoading(args[1]);
        } else if (what == "hide" && args.size() == 1) {
            UniversalPopUps::HideLoading();
        } else if (what == "calendar" && args.size() == 1) {
            UniversalPopUps::ShowCalendarPopUp(PickedDate);
        } else if (what == "birthday" && args.size() == 1) {
            UniversalPopUps::ShowBirthDayPickerPopUp(PickedDate);
        } else if ((what == "ok" || what == "okcancel" || what == "oklines" || what == "okcancellines") && args.size() >= 3) {
            int type = 0;
            if (!ParseScriptInt(args[1], type)) return Status::Error("\"" + args[1] + "\" is not a message type (an integer)");
            // Integers outside the enum's named values are passed on as they are.
            auto messageType = static_cast<UniversalPopUps::MESSAGE_TYPE>(type);
            const std::string& title = args[2];
            // "okcancellines" sets both flags, "oklines" only lines, "okcancel" only cancel and
            // "ok" neither.
            bool lines = what.ends_with("lines");
            bool cancel = what.starts_with("okcancel");
            // The single-message kinds need exactly four arguments; the line kinds may have no
            // lines at all and then pass an empty list.
            if (!lines && args.size() != 4) return Usage();
            std::vector<std::string> messages(args.begin() + 3, args.end());
            if (cancel && lines)
                UniversalPopUps::ShowOkCancelPopUp(messages, title, messageType, Answer("OK"), Answer("Cancel"));
            else if (cancel)
                UniversalPopUps::ShowOkCancelPopUp(args[3], title, messageType, Answer("OK"), Answer("Cancel"));
            else if (lines)
                UniversalPopUps::ShowOkMessage(messages, title, messageType, Answer("OK"));
            else
                UniversalPopUps::ShowOkMessage(args[3], title, messageType, Answer("OK"));
        } else {
            return Usage();
        }
        // Success says that the pop-up call was made; it does not carry the player's answer.
        return Status();
    });
}

}  // namespace clavis
