/*
 * Keeps two flat lists, one of notes with the key each pressed and one of pedals that are down,
 * and searches them linearly. Adding an entry first removes its match, so no duplicates build up.
 * The release methods only return keys; letting those keys go is the caller's part.
 */
#include "midi/HeldNotes.h"

#include <algorithm>
#include <iterator>

namespace clavis {

void HeldNotes::Press(const std::string& source, int channel, int note, size_t key) {
    // A repeated note also moves to the end of the list, so the order is that of the latest
    // presses.
    Release(source, channel, note);
    held_.push_back({source, channel, note, key});
}

std::optional<size_t> HeldNotes::Release(const std::string& source, int channel, int note) {
    auto it = std::find_if(held_.begin(), held_.end(),
                           [&](const Held& h) { return h.source == source && h.channel == channel && h.note == note; });
    if (it == held_.end()) return std::nullopt;
    size_t key = it->key;
    held_.erase(it);
    return key;
}

void HeldNotes::ForgetKey(size_t key) {
    std::erase_if(held_, [&](const Held& h) { return h.key == key; });
}

std::vector<size_t> HeldNotes::Keys(std::vector<Held>& taken) {
    std::vector<size_t> keys;
    // Two sources can hold the same key; it is listed once, at its first place.
    for (const Held& h : taken)
        if (std::find(keys.begin(), keys.end(), h.key) == keys.end()) keys.push_back(h.key);
    return keys;
}

std::vector<size_t> HeldNotes::ReleaseSource(const std::string& source, int channel) {
    std::vector<Held> taken;
    auto matches = [&](const Held& h) { return h.source == source && (channel == kAllChannels || h.channel == channel); };
    // Copied before the erase, as the keys are still needed once the entries are gone.
    std::copy_if(held_.begin(), held_.end(), std::back_inserter(taken), matches);
    std::erase_if(held_, matches);
    std::vector<size_t> keys = Keys(taken);
    // Another source's note on one of these keys no longer holds it either.
    for (size_t key : keys) ForgetKey(key);
    return keys;
}

std::vector<size_t> HeldNotes::ReleaseAll() {
    std::vector<Held> taken;
    taken.swap(held_);
    return Keys(taken);
}

void HeldNotes::SetPedal(const std::string& source, int channel, bool down) {
    LiftPedals(source, channel);
    if (down) pedals_.push_back({source, channel});
}

void HeldNotes::LiftPedals(const std::string& source, int channel) {
    std::erase_if(pedals_, [&](const Pedal& p) { return p.source == source && (channel == kAllChannels || p.channel == channel); });
}

}  // namespace clavis
