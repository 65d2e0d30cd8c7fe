#pragma once

namespace clavis {

class Engine;

// Headless script commands that show the toolkit's pop-ups through UniversalPopUps,
// as the app's own code would; the answers go to the log ("pop-up answer: OK",
// "pop-up date: 2025-03-15T00:00:00"):
//   popup loading [MESSAGE]                  whole-screen, or message mode
//   popup hide                               HideLoading
//   popup ok|okcancel TYPE TITLE MESSAGE     a dialogue with one message (TYPE 0, 1, 2 or any integer)
//   popup oklines|okcancellines TYPE TITLE [LINE...]   the same with message lines
//   popup calendar | popup birthday          the date picker in either mode
void AddPopUpCommands(Engine& engine);

}  // namespace clavis
