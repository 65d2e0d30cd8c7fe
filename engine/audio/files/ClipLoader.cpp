#include "engine/audio/files/ClipLoader.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace clavis::audio {

ClipLoader::ClipLoader(int workers, MainThreadQueue* wake, std::function<void()> onIdle)
    : workerCount_(std::max(0, workers)), wake_(wake), onIdle_(std::move(onIdle)), self_(std::make_shared<ClipLoader*>(this)) {}

ClipLoader::~ClipLoader() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    workReady_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void ClipLoader::Add(std::shared_ptr<Clip> clip, Job job) {
    ++outstanding_;
    failures_.erase(clip.get());  // a clip gone since may have left its address behind
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::move(clip), std::move(job)});
    }
    workReady_.notify_one();
}

void ClipLoader::Start() {
    if (Started()) return;
    started_ = true;
    for (int i = 0; i < workerCount_; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

void ClipLoader::Prioritize(const Clip& clip) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Task& task) { return task.clip.get() == &clip; });
    if (it == queue_.end() || it == queue_.begin()) return;
    Task task = std::move(*it);
    queue_.erase(it);
    queue_.push_front(std::move(task));
}

void ClipLoader::RunIdleAgain() {
    {
        std::lock_guard lock(mutex_);
        ++idleRound_;
    }
    workReady_.notify_all();
}

void ClipLoader::WorkerLoop() {
    bool worked = false;  // since this worker last ran out of work
    uint64_t idleRound = 0;
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            auto askedAgain = [&] { return onIdle_ && idleRound != idleRound_; };
            for (;;) {
                if ((worked || askedAgain()) && queue_.empty() && onIdle_) {
                    idleRound = idleRound_;
                    lock.unlock();
                    onIdle_();
                    lock.lock();
                }
                worked = false;
                workReady_.wait(lock, [&] { return stopping_ || !queue_.empty() || askedAgain(); });
                if (stopping_) return;
                if (!queue_.empty()) break;
            }
            task = std::move(queue_.front());
            queue_.pop_front();
            worked = true;
        }
        Result<std::shared_ptr<ClipData>> result = task.job();
        bool post = false;
        {
            std::lock_guard lock(mutex_);
            finished_.push_back({std::move(task.clip), std::move(result)});
            post = wake_ && !pollPosted_;
            pollPosted_ = pollPosted_ || post;
        }
        finishedReady_.notify_all();
        if (post) {
            std::weak_ptr<ClipLoader*> weak = self_;
            wake_->Post([weak] {
                if (auto self = weak.lock()) (*self)->Poll();
            });
        }
    }
}

void ClipLoader::RunOneHere() {
    Task task;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return;
        task = std::move(queue_.front());
        queue_.pop_front();
    }
    Result<std::shared_ptr<ClipData>> result = task.job();
    std::lock_guard lock(mutex_);
    finished_.push_back({std::move(task.clip), std::move(result)});
}

int ClipLoader::Poll() {
    if (workerCount_ == 0 && started_) RunOneHere();
    std::vector<Finished> finished;
    {
        std::lock_guard lock(mutex_);
        finished.swap(finished_);
        pollPosted_ = false;
    }
    int filled = 0;
    for (Finished& item : finished) {
        --outstanding_;
        if (item.result) {
            item.clip->SetData(std::move(*item.result));
            ++filled;
        } else {
            Log::Error(item.result.Message() + " (the sample stays silent)");
            failures_[item.clip.get()] = item.result.Message();
            item.clip->SetOnNeeded(nullptr);  // nothing more will come
        }
    }
    return filled;
}

Status ClipLoader::WaitFor(const Clip& clip, std::chrono::milliseconds timeout) {
    Start();
    Prioritize(clip);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Poll();
        if (clip.IsReady()) return {};
        if (auto it = failures_.find(&clip); it != failures_.end()) return Status::Error(it->second);
        if (workerCount_ == 0) {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return Status::Error("nothing renders " + clip.Name());
            continue;  // the next Poll runs the next job
        }
        std::unique_lock lock(mutex_);
        if (!finishedReady_.wait_until(lock, deadline, [&] { return !finished_.empty(); }))
            return Status::Error("timed out waiting for " + clip.Name());
    }
}

bool ClipLoader::Idle() const { return outstanding_ == 0; }

}  // namespace clavis::audio
