#include <cstdio>
#include <iostream>
#include <string_view>

#include "app/AppTypes.h"
#include "app/ClavisConfig.h"
#include "app/PopUpCommands.h"
#include "settings/SettingKeys.h"
#include "engine/core/Log.h"
#include "engine/platform/Display.h"
#include "engine/platform/Engine.h"
#include "engine/platform/QuitSignals.h"
#include "engine/render/OpenGlProbe.h"

int main(int argc, char** argv) {
    using namespace clavis;
    // The window's renderer choice asks this same program what OpenGL is.
    if (argc == 2 && std::string_view(argv[1]) == OpenGlProbe::kChildFlag) return OpenGlProbe::RunChild();
    // First, before any other thread starts and before anything that can block.
    QuitSignals quitSignals;

    auto options = ParseCommandLine(argc, argv);
    if (!options) {
        std::fprintf(stderr, "clavis: %s\n", options.Message().c_str());
        return 2;
    }
    if (options->showHelp) {
        std::fputs(CommandLineHelp(), stdout);
        return 0;
    }
    if (options->showVersion) {
        std::printf("clavis %s\n", CLAVIS_VERSION);
        return 0;
    }
    // A window needs a display: found out before sound and MIDI open, so that the
    // message is the first thing said.
    if (!options->headless && !options->noWindow) {
        if (Status display = OpenDisplay(); !display) {
            std::fprintf(stderr, "clavis: %s\n", display.Message().c_str());
            return 1;
        }
    }

    options->quitBeforeStart = [&quitSignals] { return quitSignals.SignalsReceived() > 0; };
    Engine engine(*options, ClavisConfig());
    QuitSignals::Attachment quitSignalsAttached(quitSignals, engine.MainThread(), engine.QuitRequested());
    RegisterAppTypes(engine.Registry());
    AddPopUpCommands(engine);
    if (Status loaded = engine.LoadScene(options->scene); !loaded) {
        Log::Error("cannot load the scene: " + loaded.Message());
        return 1;
    }
    // As if the MIDI switch were pressed: stored, so another copy sees it too, and
    // set back to 0 by the orderly quit like any other start.
    if (options->midiOnAtStart) engine.Settings().Store(SettingKeys::kMidi, 1);  // as the switch stores it
    return engine.Run();
}
