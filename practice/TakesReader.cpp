#include "practice/TakesReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "engine/core/MainThreadQueue.h"
#include "engine/midi/MidiFile.h"

namespace clavis::practice {

namespace {
constexpr size_t kMostTakesListed = 200;

bool IsMidiFileName(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".mid" || ext == ".midi";
}

// "Clavis 2027-01-02 17-04-12" (as the record switch names takes) → "2027-01-02 17:04:12".
std::string WhenFromName(const std::string& stem) {
    const std::string prefix = "Clavis ";
    if (stem.size() != prefix.size() + 19 || stem.compare(0, prefix.size(), prefix) != 0) return stem;
    std::string when = stem.substr(prefix.size());
    if (when[13] == '-' && when[16] == '-') when[13] = when[16] = ':';
    return when;
}
}  // namespace

TakesReader::TakesReader(MainThreadQueue* queue) : queue_(queue), self_(std::make_shared<TakesReader*>(this)) {
#ifndef __EMSCRIPTEN__
    if (queue_) worker_ = std::thread([this] { Work(); });
#endif
}

TakesReader::~TakesReader() {
    *self_ = nullptr;  // a list posted and not run yet finds no reader
#ifndef __EMSCRIPTEN__
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
#endif
}

void TakesReader::Read(std::filesystem::path folder, Done done) {
    const uint64_t asked = ++asked_;
    done_ = std::move(done);
#ifndef __EMSCRIPTEN__
    if (worker_.joinable()) {
        waiting_ = asked;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            request_ = {asked, std::move(folder)};
        }
        wake_.notify_all();
        return;
    }
#endif
    waiting_ = 0;
    if (done_) done_(List(folder));
}

#ifndef __EMSCRIPTEN__
void TakesReader::Work() {
    for (;;) {
        std::pair<uint64_t, std::filesystem::path> request;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || request_; });
            if (stop_) return;
            request = std::move(*request_);
            request_.reset();
        }
        std::vector<Take> takes = List(request.second);
        queue_->Post([self = self_, asked = request.first, takes = std::move(takes)]() mutable {
            TakesReader* reader = *self;
            if (!reader || asked != reader->waiting_) return;  // gone, or asked again since
            reader->waiting_ = 0;
            if (reader->done_) reader->done_(std::move(takes));
        });
    }
}
#endif

std::string TakesReader::Duration(double seconds) {
    long whole = std::lround(std::max(0.0, seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

std::vector<Take> TakesReader::List(const std::filesystem::path& folder) {
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code statError;
        if (!it->is_regular_file(statError) || !IsMidiFileName(it->path())) continue;
        files.push_back({it->last_write_time(statError), it->path()});
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second > b.second; });
    if (files.size() > kMostTakesListed) files.resize(kMostTakesListed);
    std::vector<Take> takes;
    for (const auto& [when, path] : files) {
        Result<midi::FileContent> content = midi::ReadMidiFileAt(path);
        std::string caption = WhenFromName(path.stem().string());
        caption += content.Ok() ? "  \u00b7  " + Duration(content->length) : "  \u00b7  cannot be played";
        takes.push_back({path, caption});
    }
    return takes;
}

}  // namespace clavis::practice
