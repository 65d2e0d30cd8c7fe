/*
 * Turns the bytes of a Standard MIDI File into notes and bar lines in seconds. ReadMidiFileAt
 * loads the file and ParseMidiFile does the rest: ReadFileHeader checks the header, ReadFileEvents
 * walks the track chunks and hands each event to a callback, and a NoteCollector gathers notes,
 * tempos, metres and names in ticks. Only once the whole file is read does a TempoMap turn ticks
 * into seconds, since a tempo change may stand in a later track than the notes it governs. Faults
 * come back as messages that name the file.
 */
#include "engine/midi/MidiFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <functional>
#include <optional>

namespace clavis::midi {

namespace {

struct TickNote {
    // In ticks from the start of the track; off equals on until the note is ended.
    uint64_t on = 0, off = 0;
    int note = 0, velocity = 0, channel = 0, track = 0;
};

struct TempoChange {
    uint64_t tick;
    uint32_t microsPerQuarter;
};

struct MeterChange {
    uint64_t tick;
    int numerator;
    // The note value as a power of two: 3 means eighths.
    int denominatorPower;
};

// A cursor over bytes that reports running out instead of reading past the end.
class Cursor {
public:
    Cursor(std::span<const unsigned char> bytes) : bytes_(bytes) {}
    size_t Left() const { return bytes_.size() - at_; }
    size_t At() const { return at_; }
    bool Byte(unsigned& out) {
        if (at_ >= bytes_.size()) return false;
        out = bytes_[at_++];
        return true;
    }
    bool Peek(unsigned& out) const {
        if (at_ >= bytes_.size()) return false;
        out = bytes_[at_];
        return true;
    }
    bool Skip(size_t n) {
        if (n > Left()) return false;
        at_ += n;
        return true;
    }
    // Big-endian, as the format stores its numbers. n is at most 4, or the high bytes would be
    // shifted out.
    bool Be(size_t n, uint32_t& out) {
        if (n > Left()) return false;
        out = 0;
        for (size_t i = 0; i < n; ++i) out = (out << 8) | bytes_[at_++];
        return true;
    }
    // A variable-length quantity: at most four bytes, as the format allows.
    bool Vlq(uint32_t& out) {
        out = 0;
        for (int i = 0; i < 4; ++i) {
            unsigned b;
            if (!Byte(b)) return false;
            // Seven bits a byte, high part first, with the top bit set on all but the last: 81 48
            // gives (1 << 7) | 0x48 = 200.
            out = (out << 7) | (b & 0x7f);
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    // Does not check: the caller must have compared n with Left() first. The span points into the
    // file's bytes and copies nothing, so it lives only as long as they do.
    std::span<const unsigned char> Take(size_t n) {
        auto part = bytes_.subspan(at_, n);
        at_ += n;
        return part;
    }

private:
    std::span<const unsigned char> bytes_;
    size_t at_ = 0;
};

std::string Damaged(const std::string& name, const std::string& what) {
    return name + " is damaged (" + what + ") and cannot be opened.";
}

// Walks one track chunk's events; nullopt when fine, else what is wrong.
std::optional<std::string> WalkTrack(std::span<const unsigned char> data, int track, const std::function<bool(const FileEvent&)>& onEvent,
                                     bool& stopped) {
    Cursor c(data);
    uint64_t tick = 0;
    unsigned status = 0;
    while (c.Left() > 0) {
        uint32_t delta;
        if (!c.Vlq(delta)) return "an event's time is cut short";
        // Times in the file are deltas from the event before; the sum is kept in 64 bits so that
        // many large deltas do not wrap it.
        tick += delta;
        unsigned first;
        if (!c.Peek(first)) return "an event is missing after its time";
        if (first & 0x80) {
            (void)c.Byte(first);  // peeked above
            // Only channel statuses are kept for running status; a meta or system exclusive event
            // leaves the kept one as it was.
            if (first < 0xf0) status = first;
        } else if (status == 0) {
            return "data without a status byte";
        } else {
            // The peeked byte is not consumed, so it is still there to be taken as data below.
            // After 90 3C 40, the bytes 3C 00 following the next delta are read as another 90
            // event.
            first = status;  // running status: the byte is the first data byte
        }
        FileEvent event{track, tick, first, 0, {}};
        if (first == 0xff) {
            uint32_t length;
            if (!c.Byte(event.metaType) || !c.Vlq(length) || length > c.Left()) return "a meta event is cut short";
            event.data = c.Take(length);
        } else if (first == 0xf0 || first == 0xf7) {
            uint32_t length;
            if (!c.Vlq(length) || length > c.Left()) return "a system exclusive event is cut short";
            event.data = c.Take(length);
        } else if (first >= 0xf0) {
            return "a system message inside a track";
        } else {
            const unsigned kind = first & 0xf0;
            // Program change (C0) and channel aftertouch (D0) carry one data byte, the other
            // channel messages two. NoteCollector reads data[1] of note events relying on this.
            const size_t dataBytes = (kind == 0xc0 || kind == 0xd0) ? 1 : 2;
            if (c.Left() < dataBytes) return "a channel event is cut short";
            event.data = c.Take(dataBytes);
            for (unsigned char d : event.data)
                if (d & 0x80) return "a channel event's data out of range";
        }
        if (!onEvent(event)) {
            // The callback asked to stop, which is no fault: the flag ends the caller's loop over
            // the chunks too.
            stopped = true;
            return std::nullopt;
        }
        if (event.status == 0xff && event.metaType == 0x2f) break;  // end of track: what follows is not read
    }
    return std::nullopt;
}

// The notes, tempo changes, metre changes and names of a file's events.
class NoteCollector {
public:
    explicit NoteCollector(size_t noteLimit) : noteLimit_(noteLimit) {}

    // False once there are too many notes.
    bool Take(const FileEvent& e) {
        // Events must come track by track. The call stands before lastTick_ is updated, so the old
        // track's hanging notes end at that track's own last event and not at a tick of the new
        // one.
        if (e.track != track_) EndTrack();
        track_ = e.track;
        lastTick_ = e.tick;
        if (e.status == 0xff) {
            const auto& body = e.data;
            if (e.metaType == 0x51 && body.size() == 3) {
                // Microseconds per quarter note, high byte first: 07 A1 20 is 500000, or 120 bpm.
                // A zero tempo is passed over, as it would make time stand still.
                uint32_t micros = (uint32_t(body[0]) << 16) | (uint32_t(body[1]) << 8) | body[2];
                if (micros > 0) tempos.push_back({e.tick, micros});
            } else if (e.metaType == 0x58 && body.size() >= 2 && body[0] > 0 && body[1] <= 6) {
                // The second byte is the power of two of the denominator: 6 and 3 mean 6/8. Metres
                // with no beats or a denominator above 64 are passed over, which also bounds the
                // shift in ParseMidiFile.
                meters.push_back({e.tick, body[0], body[1]});
            } else if (e.metaType == 0x03 && names[e.track].empty()) {
                names[e.track].assign(body.begin(), body.end());
            }
            return true;
        }
        if (e.status >= 0xf0) return true;
        const unsigned kind = e.status & 0xf0;
        const int channel = int(e.status & 0x0f);
        // A note-on with velocity 0 is a note-off, and falls to the branch below.
        if (kind == 0x90 && e.data[1] > 0) {
            EndNote(channel, int(e.data[0]), e.tick);
            // Sounding notes count towards the limit because each of them ends up in notes.
            if (notes.size() + sounding_.size() >= noteLimit_) return false;
            sounding_[channel * 128 + int(e.data[0])] = TickNote{e.tick, e.tick, int(e.data[0]), int(e.data[1]), channel, e.track};
        } else if (kind == 0x80 || kind == 0x90) {
            EndNote(channel, int(e.data[0]), e.tick);
        }
        return true;
    }
    // Notes still sounding end with their track, at its last event.
    void EndTrack() {
        while (!sounding_.empty()) EndNote(sounding_.begin()->second.channel, sounding_.begin()->second.note, lastTick_);
    }

    // In the order the notes end, not the order they start; ParseMidiFile sorts them after the
    // conversion to seconds.
    std::vector<TickNote> notes;
    std::vector<TempoChange> tempos;
    std::vector<MeterChange> meters;
    std::map<int, std::string> names;  // by track: the first name each has

private:
    // A note struck again before its note-off ends the one before.
    void EndNote(int channel, int note, uint64_t at) {
        auto it = sounding_.find(channel * 128 + note);
        // A note-off with no note sounding is ignored.
        if (it == sounding_.end()) return;
        it->second.off = at;
        notes.push_back(it->second);
        sounding_.erase(it);
    }

    size_t noteLimit_;
    int track_ = -1;
    uint64_t lastTick_ = 0;
    std::map<int, TickNote> sounding_;  // by channel * 128 + note
};

// Ticks to seconds through the tempo map (120 bpm until the first change).
class TempoMap {
public:
    // ticksPerQuarter must not be 0, as Span divides by it. A smpteTicksPerSecond above 0 makes
    // Seconds ignore the tempo changes.
    TempoMap(std::vector<TempoChange> changes, uint32_t ticksPerQuarter, double smpteTicksPerSecond)
        : changes_(std::move(changes)), ticksPerQuarter_(ticksPerQuarter), smpte_(smpteTicksPerSecond) {
        // Changes may come from several tracks, so they are not yet in order. The sort is stable
        // so that, of two changes at one tick, the later in the file stays last and is the one
        // Seconds finds.
        std::stable_sort(changes_.begin(), changes_.end(), [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
        double seconds = 0;
        uint64_t tick = 0;
        uint32_t micros = 500000;
        for (const TempoChange& change : changes_) {
            // Each change starts where the stretch before it ends, timed at the tempo that held
            // until then. With 480 ticks a quarter and a change at tick 960, that is 960 * 500000
            // / 1e6 / 480 = 1 second.
            seconds += Span(change.tick - tick, micros);
            tick = change.tick;
            micros = change.microsPerQuarter;
            starts_.push_back(seconds);
        }
    }
    double Seconds(uint64_t tick) const {
        if (smpte_ > 0) return double(tick) / smpte_;
        // Finds the first change after the tick; the one before it is in force. If tick 960 falls
        // at 1 second and sets 250000 microseconds, tick 1440 is 1 + 480 * 250000 / 1e6 / 480 =
        // 1.25 seconds.
        auto it = std::upper_bound(changes_.begin(), changes_.end(), tick, [](uint64_t t, const TempoChange& c) { return t < c.tick; });
        if (it == changes_.begin()) return Span(tick, 500000);
        size_t i = size_t(it - changes_.begin()) - 1;
        return starts_[i] + Span(tick - changes_[i].tick, changes_[i].microsPerQuarter);
    }

private:
    double Span(uint64_t ticks, uint32_t micros) const { return double(ticks) * micros / 1e6 / ticksPerQuarter_; }
    std::vector<TempoChange> changes_;
    // Parallel to changes_: the second at which each change takes effect.
    std::vector<double> starts_;
    uint32_t ticksPerQuarter_;
    double smpte_;
};

}  // namespace

Result<FileHeader> ReadFileHeader(std::span<const unsigned char> bytes, const std::string& name) {
    using R = Result<FileHeader>;
    if (bytes.empty()) return R::Error(name + " is empty: there is nothing to open.");
    if (bytes.size() > kMaxMidiFileBytes)
        return R::Error(name + " is too large to open (" + std::to_string(bytes.size() >> 20) + " MB; at most " +
                        std::to_string(kMaxMidiFileBytes >> 20) + " MB).");
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "MThd", 4) != 0)
        return R::Error(name + " is not a MIDI file (it does not begin as a Standard MIDI File does).");
    Cursor c(bytes);
    (void)c.Skip(4);
    uint32_t headerLength, format, trackCount, division;
    // The checks run in order: once the length is known to be at least 6 and within the file, the
    // three 16-bit fields are there to read.
    if (!c.Be(4, headerLength) || headerLength < 6 || headerLength > c.Left() || !c.Be(2, format) || !c.Be(2, trackCount) ||
        !c.Be(2, division))
        return R::Error(Damaged(name, "its header is cut short"));
    (void)c.Skip(headerLength - 6);
    if (format > 2) return R::Error(Damaged(name, "unknown format " + std::to_string(format)));
    // tracksAt is where the first chunk begins: 14 for the usual header of 6 bytes, more when a
    // longer header was skipped over.
    return FileHeader{int(format), int(trackCount), uint16_t(division), c.At()};
}

Result<int> ReadFileEvents(std::span<const unsigned char> bytes, const FileHeader& header, const std::string& name,
                           const std::function<bool(const FileEvent&)>& onEvent) {
    // A header offset past the end gives an empty cursor, since subspan must not start beyond its
    // span.
    Cursor c(bytes.subspan(std::min(header.tracksAt, bytes.size())));
    int track = 0;
    bool stopped = false;
    // The header's track count is an upper limit: chunks beyond it are not read, and a file with
    // fewer tracks is accepted. The number returned is of tracks walked, including one the
    // callback stopped in.
    while (c.Left() > 0 && track < header.trackCount && !stopped) {
        if (c.Left() < 8) return Result<int>::Error(Damaged(name, "a chunk header is cut short"));
        auto tag = c.Take(4);
        uint32_t length = 0;
        (void)c.Be(4, length);  // eight bytes are there
        if (length > c.Left()) return Result<int>::Error(Damaged(name, "track " + std::to_string(track + 1) + " is cut short"));
        auto body = c.Take(length);
        if (std::memcmp(tag.data(), "MTrk", 4) != 0) continue;  // chunks of other kinds are skipped, as the format says
        if (auto fault = WalkTrack(body, track, onEvent, stopped))
            return Result<int>::Error(Damaged(name, *fault + " in track " + std::to_string(track + 1)));
        ++track;
    }
    return track;
}

Result<FileContent> ParseMidiFile(std::span<const unsigned char> bytes, const std::string& name) {
    Result<FileHeader> header = ReadFileHeader(bytes, name);
    if (!header) {
        // ReadFileHeader has refused the size already; the test is repeated only to word the
        // message for opening a piece.
        if (bytes.size() > kMaxMidiFileBytes)
            return Result<FileContent>::Error(name + " is too large to open as a piece (" + std::to_string(bytes.size() >> 20) +
                                              " MB; at most " + std::to_string(kMaxMidiFileBytes >> 20) + " MB).");
        return header.AsStatus();
    }
    if (header->format == 2)
        return Result<FileContent>::Error(name + " is a type 2 MIDI file (separate patterns), which cannot be played as a piece.");
    const uint32_t division = header->division;
    uint32_t ticksPerQuarter = 0;
    double smpte = 0;
    if (division & 0x8000) {
        // With the top bit set, the high byte is the negated frame rate and the low byte the ticks
        // per frame: E7 28 is -25 and 40, so 25 * 40 = 1000 ticks a second.
        int fps = -int(int8_t(division >> 8));
        int perFrame = int(division & 0xff);
        if (fps <= 0 || perFrame <= 0) return Result<FileContent>::Error(Damaged(name, "its time division is invalid"));
        // 29 stands for the 29.97 frames a second of drop-frame time code.
        smpte = (fps == 29 ? 29.97 : fps) * perFrame;
        ticksPerQuarter = 960;  // only for bars, which SMPTE files do not have
    } else {
        ticksPerQuarter = division;
        if (ticksPerQuarter == 0) return Result<FileContent>::Error(Damaged(name, "its time division is 0"));
    }

    FileContent content;
    content.format = header->format;
    NoteCollector collected(kMaxMidiFileNotes);
    bool tooMany = false;
    // The comma expression records why the walk stopped and yields false. ReadFileEvents returns a
    // normal count after a stop, so tooMany has to be looked at before the result.
    Result<int> tracks = ReadFileEvents(bytes, *header, name, [&](const FileEvent& e) { return collected.Take(e) || (tooMany = true, false); });
    if (tooMany)
        return Result<FileContent>::Error(name + " has too many notes to open as a piece (over " + std::to_string(kMaxMidiFileNotes) + ").");
    if (!tracks) return tracks.AsStatus();
    // No event of a following track comes to close the last track's sounding notes, so it is done
    // here.
    collected.EndTrack();
    const int track = *tracks;
    if (track == 0) return Result<FileContent>::Error(Damaged(name, "it has no tracks"));
    content.trackCount = track;
    for (int t = 0; t < track; ++t) content.trackNames.push_back(collected.names.count(t) ? collected.names[t] : std::string());
    std::vector<TickNote>& notes = collected.notes;
    if (notes.empty()) return Result<FileContent>::Error(name + " has no notes to play.");

    TempoMap map(collected.tempos, ticksPerQuarter, smpte);
    std::vector<MeterChange>& meters = collected.meters;
    uint64_t lastTick = 0;
    content.notes.reserve(notes.size());
    for (const TickNote& n : notes) {
        double start = map.Seconds(n.on);
        // The duration is the difference of two converted times, so a tempo change in the middle
        // of a note is counted in.
        content.notes.push_back({start, map.Seconds(n.off) - start, n.note, n.velocity, n.channel, n.track});
        lastTick = std::max(lastTick, n.off);
    }
    // Pitch and then track settle equal starts, so that chords come out in a steady order.
    std::sort(content.notes.begin(), content.notes.end(), [](const FileNote& a, const FileNote& b) {
        return a.start != b.start ? a.start < b.start : (a.note != b.note ? a.note < b.note : a.track < b.track);
    });
    // The note that starts last need not end last, so all the ends are compared.
    for (const FileNote& n : content.notes) content.length = std::max(content.length, n.start + n.duration);

    // Bars from the time signatures, each taking effect at the bar line at or after it.
    std::stable_sort(meters.begin(), meters.end(), [](const MeterChange& a, const MeterChange& b) { return a.tick < b.tick; });
    uint64_t barTicks = uint64_t(ticksPerQuarter) * 4;
    int beats = 4;
    size_t nextMeter = 0;
    // Bars run through the last note's end; one that ends exactly on a bar line gets that bar too.
    // The cap bounds the lists when bars are tiny or a tick lies very far out.
    for (uint64_t tick = 0; tick <= lastTick && content.barStarts.size() < 100000;) {
        // Takes in all changes up to this bar line, the last one winning; a change inside a bar
        // waits for the next line.
        while (nextMeter < meters.size() && meters[nextMeter].tick <= tick) {
            // A quarter's ticks times 4 is a whole note: at 480 ticks, 6/8 gives 480 * 4 * 6 >> 3
            // = 1440. At least 1, because a coarse division can shift down to 0 (1 * 4 * 1 >> 3)
            // and the loop would then never advance.
            barTicks = std::max<uint64_t>(1, uint64_t(ticksPerQuarter) * 4 * uint64_t(meters[nextMeter].numerator) >>
                                                 meters[nextMeter].denominatorPower);
            beats = meters[nextMeter].numerator;
            ++nextMeter;
        }
        content.barStarts.push_back(map.Seconds(tick));
        content.barBeats.push_back(beats);
        tick += barTicks;
    }
    return content;
}

Result<FileContent> ReadMidiFileAt(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    // Non-blocking, so a named pipe cannot hold the main thread; only regular files are read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Result<FileContent>::Error("Cannot open " + name + ": " + std::strerror(errno) + ".");
    struct stat info {};
    // Asks about the open descriptor and not the path, so the file checked is the one that is
    // read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Result<FileContent>::Error("Cannot open " + name + ": it is not a regular file.");
    }
    // Checked before the buffer is made, so an oversized file costs no memory.
    if (size_t(info.st_size) > kMaxMidiFileBytes) {
        ::close(fd);
        return Result<FileContent>::Error(name + " is too large to open as a piece (" + std::to_string(info.st_size >> 20) +
                                          " MB; at most " + std::to_string(kMaxMidiFileBytes >> 20) + " MB).");
    }
    std::vector<unsigned char> bytes(size_t(info.st_size));
    size_t got = 0;
    // A read may return less than asked, so it repeats until the buffer is full, trying again
    // after a signal. An error or an early end leaves the loop with what has arrived.
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    // Drops the unfilled tail, such as when the file shrank after its size was taken, so the
    // parser does not see zeros as content.
    bytes.resize(got);
    return ParseMidiFile(bytes, name);
}

}  // namespace clavis::midi
