#include "engine/platform/Engine.h"

#include <fstream>
#include <iostream>

#include "engine/core/Log.h"
#include "engine/core/SceneDumper.h"
#include "engine/platform/HeadlessRunner.h"

namespace clavis {

Engine::Engine(EngineOptions options) : options_(std::move(options)) {
    std::filesystem::path settingsFile = options_.settingsFile.empty() ? SettingsStore::DefaultPath() : options_.settingsFile;
    settings_ = std::make_unique<SettingsStore>(settingsFile);
    std::filesystem::path stateFolder = settingsFile.has_parent_path() ? settingsFile.parent_path() / "analytics" : "analytics";
    analytics_ = std::make_unique<AnalyticsSdk>(mainThread_, stateFolder.string());
    scene_ = std::make_unique<Scene>(registry_);
    loader_ = std::make_unique<SceneLoader>(*scene_, options_.assetsDir);

    scene_->SetService(settings_.get());
    scene_->SetService(&keyboard_);
    scene_->SetService(&mainThread_);
    scene_->SetService(&quit_);
    scene_->SetService(analytics_.get());
    scene_->SetService(loader_.get());
}

Engine::~Engine() {
    // Components may still hold work posted by threads that are stopping now.
    scene_.reset();
    analytics_.reset();
    mainThread_.RunPending();
}

Status Engine::LoadScene(std::string_view assetPath) { return loader_->LoadScene(assetPath); }

void Engine::Frame(float deltaTime) {
    if (scene_->HasQuit()) return;
    keyboard_.BeginFrame();
    mainThread_.RunPending();
    scene_->RunFrame(deltaTime);
    if (quit_.Requested()) Quit();
}

void Engine::Quit() {
    if (!scene_->HasQuit()) scene_->Quit();
}

void Engine::AddDumpSection(std::string name, std::function<nlohmann::json()> section) {
    dumpSections_.emplace_back(std::move(name), std::move(section));
}

void Engine::AddHeadlessCommand(std::string name, std::function<Status(const std::vector<std::string>&)> command) {
    headlessCommands_.emplace_back(std::move(name), std::move(command));
}

nlohmann::json Engine::Dump() const {
    nlohmann::json settings = nlohmann::json::object();
    for (const auto& [key, value] : settings_->Values()) settings[key] = value;
    nlohmann::json dump = {{"time", scene_->Time().time},
                           {"frame", scene_->Time().frameCount},
                           {"settings", settings},
                           {"objects", DumpObjects(*scene_)}};
    for (const auto& [name, section] : dumpSections_) dump[name] = section();
    return dump;
}

int Engine::Run() { return options_.headless ? RunHeadless() : RunWindow(); }

int Engine::RunHeadless() {
    HeadlessRunner runner(*this);
    for (const auto& [name, command] : headlessCommands_) runner.AddCommand(name, command);
    int code = options_.script == "-" ? runner.RunStandardInput() : runner.RunFile(options_.script);
    Quit();
    return code;
}

int Engine::RunWindow() {
    Log::Error("this build has no window yet; run with --headless --script FILE");
    return 1;
}

}  // namespace clavis
