#pragma once
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ClavisProcess.h"

namespace clavis::test {

// A fake xdg-open put first on PATH for the life of the object: it lists the
// descriptors it was started with, writes its argument count and each argument
// (NUL-terminated) to a record file, and ends with `exitCode` after `seconds`
// (xdg-open's 3: no browser found, 4: the browser failed). Programs started
// meanwhile (clavis, or the opener of this process) find it instead of the
// desktop's.
class FakeOpener {
public:
    explicit FakeOpener(const TempDir& dir, int exitCode = 0, double seconds = 0)
        : bin_(dir / "fake-bin"), record_(dir / "opener-record"), descriptors_(dir / "opener-descriptors") {
        fs::create_directories(bin_);
        std::ofstream script(bin_ / "xdg-open");
        // ls runs with what the shell got (the shell's own script descriptor is
        // close-on-exec); its own listing of the folder shows as a /proc link.
        script << "#!/bin/sh\n"
               << "ls -l /proc/self/fd > '" << descriptors_.string() << ".part' 2>/dev/null\n"
               << "mv '" << descriptors_.string() << ".part' '" << descriptors_.string() << "'\n"
               << "printf 'argc=%d\\0' \"$#\" >> '" << record_.string() << "'\n"
               << "for a in \"$@\"; do printf '%s\\0' \"$a\" >> '" << record_.string() << "'; done\n";
        if (seconds > 0) script << "sleep " << seconds << "\n";
        script << "exit " << exitCode << "\n";
        script.close();
        fs::permissions(bin_ / "xdg-open", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        setenv("PATH", (bin_.string() + ":" + oldPath_).c_str(), 1);
    }
    ~FakeOpener() { setenv("PATH", oldPath_.c_str(), 1); }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    const fs::path& RecordFile() const { return record_; }
    // "argc=N" and then the N arguments, for each run so far.
    std::vector<std::string> Recorded() const {
        std::string text = ReadFile(record_);
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\0') {
                fields.push_back(text.substr(start, i - start));
                start = i + 1;
            }
        return fields;
    }

    // The descriptor numbers the last run started with (the listing's own left out),
    // once it has written them; empty before.
    std::vector<int> Descriptors() const {
        std::vector<int> numbers;
        std::ifstream in(descriptors_);
        std::string line;
        while (std::getline(in, line)) {
            size_t arrow = line.find(" -> ");
            if (arrow == std::string::npos) continue;
            if (line.compare(arrow + 4, 6, "/proc/") == 0) continue;
            size_t start = line.rfind(' ', arrow - 1);
            numbers.push_back(std::stoi(line.substr(start + 1, arrow - start - 1)));
        }
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }
    const fs::path& DescriptorsFile() const { return descriptors_; }

private:
    fs::path bin_;
    fs::path record_;
    fs::path descriptors_;
    std::string oldPath_;
};

// One row of a table of openers: a fake opener that ends with `exitCode`, or, when
// not installed, no xdg-open on PATH at all until RestorePath() (or the end of the
// object). An installed opener stays for the object's life.
class OpenerOnPath {
public:
    OpenerOnPath(const TempDir& dir, bool installed, int exitCode) {
        if (installed) {
            opener_.emplace(dir, exitCode);
            return;
        }
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        hidden_ = true;
        setenv("PATH", (dir / "empty").c_str(), 1);
    }
    ~OpenerOnPath() { RestorePath(); }
    OpenerOnPath(const OpenerOnPath&) = delete;
    OpenerOnPath& operator=(const OpenerOnPath&) = delete;

    // Puts the PATH back once what had to miss the opener has started.
    void RestorePath() {
        if (!hidden_) return;
        setenv("PATH", oldPath_.c_str(), 1);
        hidden_ = false;
    }

private:
    std::optional<FakeOpener> opener_;
    std::string oldPath_;
    bool hidden_ = false;
};

}  // namespace clavis::test
