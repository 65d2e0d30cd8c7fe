// Clavis in a browser page: the same scene and components as the desktop program,
// on the page's platform (engine/platform/web).
#include <emscripten.h>

#include <cstring>

#include "app/AppTypes.h"
#include "app/ClavisConfig.h"
#include "engine/core/Log.h"
#include "engine/core/OpenRequests.h"
#include "engine/platform/web/WebPlatform.h"

// The page's scripts (and the browser tests) read the scene as the desktop's dump
// gives it: JSON text the caller frees.
extern "C" EMSCRIPTEN_KEEPALIVE char* clavis_dump_text(clavis::WebPlatform* page) {
    return strdup(page->GetRuntime().Dump().dump().c_str());
}

// A file the page's picker (or a drop on the page) wrote into the program's file
// system, to be opened as if named on the command line.
extern "C" EMSCRIPTEN_KEEPALIVE void clavis_page_open(clavis::WebPlatform* page, const char* path) {
    page->GetRuntime().Opens().Add(path);
    page->InputArrived();  // a frame, to take it
}

int main() {
    using namespace clavis;
    EngineOptions options;
    options.assetsDir = "/assets";  // the page's file system, filled from clavis.data
    // Lives as long as the page: main returns into the browser, whose animation frames
    // then step it (it is handed to them, and never freed).
    RuntimeConfig config = ClavisConfig();
    // The page's pack is served with it: a file that could not be had may come at the next visit.
    config.texts.packInstrumentBroken = [](const std::string& instrument, const std::string& problem) {
        return instrument + " cannot play: " + problem + ". The other instruments play; reload the page to try again.";
    };
    // A page has Web MIDI or nothing: no server to start.
    config.texts.noMidiSystem = [](const std::string& reasons) {
        return "MIDI keyboards cannot play here (" + reasons +
               "); the keys on the screen work as before. To play from a MIDI keyboard, open Clavis in a browser "
               "with Web MIDI and allow it to use MIDI devices, then reload the page.";
    };
    auto* page = new WebPlatform(options, std::move(config));
    Runtime& runtime = page->GetRuntime();
    RegisterAppTypes(runtime.Registry());
    if (Status loaded = runtime.LoadScene(options.scene); !loaded) {
        Log::Error("cannot load the scene: " + loaded.Message());
        return 1;
    }
    // The page's file picker (web/page.js) is the program's way to open a file.
    runtime.Opens().SetChooser([](const std::string& kinds) {
        EM_ASM({ if (Module.chooseFile) Module.chooseFile(UTF8ToString($0)); }, kinds.c_str());
    });
    EM_ASM({ Module.clavisPage = $0; }, page);
    return page->Start();
}
