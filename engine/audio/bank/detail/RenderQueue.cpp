/*
 * Hands out notes to render from a line of per-instrument groups, all guarded by one mutex.
 * Enqueue, Prioritize and Cancel rearrange the line, while Pop and TryPop both take the first note
 * of the first group through TakeLocked. An instrument has at most one group, and a group in the
 * line is never empty.
 */
#include "engine/audio/bank/detail/RenderQueue.h"

#include <algorithm>

namespace clavis::audio::detail {

std::deque<RenderQueue::Group>::iterator RenderQueue::FindLocked(int instrument) {
    return std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) { return g.instrument == instrument; });
}

void RenderQueue::Enqueue(int instrument, uint32_t generation, const std::vector<int>& notes, bool front) {
    // An empty group would make TakeLocked read the front of an empty deque.
    if (notes.empty()) return;
    {
        std::lock_guard lock(mutex_);
        auto it = FindLocked(instrument);
        if (it == groups_.end()) {
            Group group{instrument, generation, std::deque<int>(notes.begin(), notes.end())};
            if (front) groups_.push_front(std::move(group));
            else groups_.push_back(std::move(group));
        } else {
            // Notes already waiting take the new generation too. Duplicates are kept, so a note
            // queued twice is handed out twice.
            it->generation = generation;
            it->notes.insert(it->notes.end(), notes.begin(), notes.end());
            if (front && it != groups_.begin()) {
                Group group = std::move(*it);
                groups_.erase(it);
                groups_.push_front(std::move(group));
            }
        }
    }
    wake_.notify_all();
}

void RenderQueue::Prioritize(int instrument, int note) {
    std::lock_guard lock(mutex_);
    auto it = FindLocked(instrument);
    if (it == groups_.end()) return;
    // Moved out before the erase, which invalidates the iterator. The group goes to the front even
    // if the note is no longer in it; with notes 60, 62, 64, asking for 64 gives 64, 60, 62.
    Group group = std::move(*it);
    groups_.erase(it);
    auto pos = std::find(group.notes.begin(), group.notes.end(), note);
    if (pos != group.notes.end()) {
        group.notes.erase(pos);
        group.notes.push_front(note);
    }
    groups_.push_front(std::move(group));
}

void RenderQueue::Cancel(int instrument) {
    std::lock_guard lock(mutex_);
    auto it = FindLocked(instrument);
    if (it != groups_.end()) groups_.erase(it);
}

bool RenderQueue::Pop(RenderJob& job) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stopped_ || !groups_.empty(); });
    return TakeLocked(job);
}

bool RenderQueue::TryPop(RenderJob& job) {
    std::lock_guard lock(mutex_);
    return TakeLocked(job);
}

bool RenderQueue::TakeLocked(RenderJob& job) {
    if (stopped_ || groups_.empty()) return false;
    Group& group = groups_.front();
    job = RenderJob{group.instrument, group.notes.front(), group.generation};
    group.notes.pop_front();
    // Ends the life of `group`, so the job has to be filled in before this.
    if (group.notes.empty()) groups_.pop_front();
    return true;
}

void RenderQueue::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    wake_.notify_all();
}

}  // namespace clavis::audio::detail
