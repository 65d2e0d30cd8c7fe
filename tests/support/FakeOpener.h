#pragma once
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ClavisProcess.h"

namespace clavis::test {

// A fake xdg-open put first on PATH for the life of the object: it writes its
// argument count and each argument (NUL-terminated) to a record file and does
// nothing else. Programs started meanwhile (clavis, or the opener of this process)
// find it instead of the desktop's.
class FakeOpener {
public:
    explicit FakeOpener(const TempDir& dir) : bin_(dir / "fake-bin"), record_(dir / "opener-record") {
        fs::create_directories(bin_);
        std::ofstream script(bin_ / "xdg-open");
        script << "#!/bin/sh\n"
               << "printf 'argc=%d\\0' \"$#\" >> '" << record_.string() << "'\n"
               << "for a in \"$@\"; do printf '%s\\0' \"$a\" >> '" << record_.string() << "'; done\n";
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

private:
    fs::path bin_;
    fs::path record_;
    std::string oldPath_;
};

}  // namespace clavis::test
