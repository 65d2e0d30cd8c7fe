#include <cstdio>
#include <iostream>

#include "app/AppTypes.h"
#include "app/PopUpCommands.h"
#include "engine/core/Log.h"
#include "engine/platform/Engine.h"
#include "engine/platform/QuitSignals.h"

int main(int argc, char** argv) {
    using namespace clavis;
    BlockQuitSignals();

    auto options = ParseCommandLine(argc, argv);
    if (!options) {
        std::fprintf(stderr, "clavis: %s\n", options.Message().c_str());
        return 2;
    }
    if (options->showHelp) {
        std::fputs(CommandLineHelp(), stdout);
        return 0;
    }

    Engine engine(*options);
    StartQuitSignalWatcher(engine.MainThread(), engine.QuitRequested());
    RegisterAppTypes(engine.Registry());
    AddPopUpCommands(engine);
    if (Status loaded = engine.LoadScene(options->scene); !loaded) {
        Log::Error("cannot load the scene: " + loaded.Message());
        return 1;
    }
    return engine.Run();
}
