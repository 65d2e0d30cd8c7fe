/*
 * Finds the MIDI files of a folder, newest first, and turns each into a caption, without holding
 * up the main thread where there is a worker. Read leaves a numbered request under the mutex and
 * wakes the worker; Step takes it up, lists the folder, reads one file a step and posts the
 * finished list to the main-thread queue. The posted task hands the list to the caller only if its
 * number is still the one waited for. The worker alone touches job_, and the main thread alone
 * touches waiting_ and done_, so only request_ needs the lock.
 */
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
    // tolower is undefined for negative values, which a plain char can hold, hence the unsigned
    // char.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".mid" || ext == ".midi";
}

// "Clavis 2027-01-02 17-04-12" (as the record switch names takes) → "2027-01-02 17:04:12".
std::string WhenFromName(const std::string& stem) {
    const std::string prefix = "Clavis ";
    // The prefix must be followed by exactly 19 characters, the length of "2027-01-02 17-04-12";
    // any other name is shown as it is.
    if (stem.size() != prefix.size() + 19 || stem.compare(0, prefix.size(), prefix) != 0) return stem;
    std::string when = stem.substr(prefix.size());
    if (when[13] == '-' && when[16] == '-') when[13] = when[16] = ':';
    return when;
}
}  // namespace

namespace {
// The folder's MIDI files, newest first, at most kMostTakesListed.
std::vector<std::filesystem::path> TakeFiles(const std::filesystem::path& folder) {
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> files;
    std::error_code error;
    // A missing or unreadable folder sets the error and gives an empty list; an error on the way
    // keeps the files found so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // Kept apart from the walk's own error, so that one unreadable entry does not end the
        // listing.
        std::error_code statError;
        if (!it->is_regular_file(statError) || !IsMidiFileName(it->path())) continue;
        files.push_back({it->last_write_time(statError), it->path()});
    }
    // Files written at the same time go by path, the greater first, so the order is the same at
    // each reading.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second > b.second; });
    // Cut only after sorting, so that the oldest go, and before any file is opened.
    if (files.size() > kMostTakesListed) files.resize(kMostTakesListed);
    std::vector<std::filesystem::path> paths;
    for (auto& file : files) paths.push_back(std::move(file.second));
    return paths;
}

// A file that cannot be read still gets its row, with a caption that says so.
Take ReadTake(const std::filesystem::path& path) {
    Result<midi::FileContent> content = midi::ReadMidiFileAt(path);
    std::string caption = WhenFromName(path.stem().string());
    caption += content.Ok() ? "  \u00b7  " + TakesReader::Duration(content->length) : "  \u00b7  cannot be played";
    return {path, caption};
}
}  // namespace

TakesReader::TakesReader(TaskRunner* runner, MainThreadQueue* queue) : queue_(queue), self_(std::make_shared<TakesReader*>(this)) {
    // Started in the body, when all members are built, since Step may run at once on another
    // thread.
    if (runner && queue_) worker_ = runner->Start([this] { return Step(); }, {"takes"});
}

TakesReader::~TakesReader() {
    *self_ = nullptr;  // a list posted and not run yet finds no reader
    worker_.reset();   // a step running finishes first
}

void TakesReader::Read(std::filesystem::path folder, Done done) {
    // Counted from 1, so that 0 in waiting_ can mean that no list is awaited.
    const uint64_t asked = ++asked_;
    done_ = std::move(done);
    if (!worker_) {
        waiting_ = 0;
        if (done_) done_(List(folder));
        return;
    }
    waiting_ = asked;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Replaces a request the worker has not taken up yet; that folder is then never read.
        request_ = Request{asked, std::move(folder)};
    }
    worker_->Wake();
}

TaskRunner::StepResult TakesReader::Step() {
    std::optional<Request> request;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the swap is done under the lock, so Read never waits for the disk.
        request.swap(request_);
    }
    if (request) {
        // A newer Read: what was being read for an older one is of no use any more.
        job_ = Job{request->asked, TakeFiles(request->folder), {}};
        return TaskRunner::StepResult::Worked;
    }
    if (!job_) return TaskRunner::StepResult::Idle;
    if (job_->takes.size() < job_->files.size()) {
        // The number of takes done is also the index of the next file.
        job_->takes.push_back(ReadTake(job_->files[job_->takes.size()]));
        return TaskRunner::StepResult::Worked;
    }
    queue_->Post([self = self_, asked = job_->asked, takes = std::move(job_->takes)]() mutable {
        TakesReader* reader = *self;
        if (!reader || asked != reader->waiting_) return;  // gone, or asked again since
        // Cleared before the call, so that Reading() is already false inside `done`.
        reader->waiting_ = 0;
        if (reader->done_) reader->done_(std::move(takes));
    });
    job_.reset();
    return TaskRunner::StepResult::Worked;
}

std::string TakesReader::Duration(double seconds) {
    // Rounded to whole seconds before the split: 59.6 gives 60 and so "1:00", never "0:60".
    // Minutes run on past an hour: 3725 gives "62:05".
    long whole = std::lround(std::max(0.0, seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

std::vector<Take> TakesReader::List(const std::filesystem::path& folder) {
    std::vector<Take> takes;
    for (const auto& path : TakeFiles(folder)) takes.push_back(ReadTake(path));
    return takes;
}

}  // namespace clavis::practice
