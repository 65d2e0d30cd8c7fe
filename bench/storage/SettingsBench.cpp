// The settings store on the main thread:
//
//   BM_GetInt           a read: a lookup in the parsed copy, no system call
//   BM_SetInt           a store: lock, merge with the file, write a temporary file,
//                       fsync it, rename it over the file, fsync the folder
//   BM_CheckUnchanged   the per-frame look with a watcher and nothing changed
//
// The folder is $CLAVIS_BENCH_DIR (default: the working directory), so that a store
// can be measured on the disk the settings live on (a store's cost is the disk's
// fsync). Run it under `strace -f -c -e trace=file,desc` to count the system calls.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "engine/storage/SettingsStore.h"

namespace {

std::filesystem::path BenchFile() {
    const char* dir = std::getenv("CLAVIS_BENCH_DIR");
    std::filesystem::path folder = std::filesystem::path(dir && *dir ? dir : ".") / "clavis-settings-bench";
    std::filesystem::create_directories(folder);
    return folder / "settings.json";
}

clavis::SettingsStore& Store() {
    static clavis::SettingsStore store(BenchFile());
    return store;
}

void BM_GetInt(benchmark::State& state) {
    clavis::SettingsStore& store = Store();
    if (!store.SetInt("KeyColor", 3).Ok()) state.SkipWithError("cannot store");
    for (auto _ : state) benchmark::DoNotOptimize(store.GetInt("KeyColor"));
}
BENCHMARK(BM_GetInt);

void BM_SetInt(benchmark::State& state) {
    clavis::SettingsStore& store = Store();
    int value = 0;
    for (auto _ : state)
        if (!store.SetInt("KeyColor", ++value % 8).Ok()) state.SkipWithError("cannot store");
}
BENCHMARK(BM_SetInt)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CheckUnchanged(benchmark::State& state) {
    clavis::SettingsStore& store = Store();
    if (!store.Watching() && !store.Watch([] {})) state.SkipWithError("no watcher");
    store.CheckForChanges();
    for (auto _ : state) store.CheckForChanges();
}
BENCHMARK(BM_CheckUnchanged);

}  // namespace

BENCHMARK_MAIN();
