// libFuzzer target for the rich-text markup reader. Run:
//   fuzz_rich_text fuzz/richtext/corpus -max_total_time=60
// Checked for every input:
//  - every link's range lies in the visible text, in order and without overlap,
//    and its visible text is exactly that range;
//  - the visible text is never longer than the markup, and is the markup itself
//    when the markup holds no link tag;
//  - the links written back as markup (where identifier and text allow it) read
//    back to the same visible text and links.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/ui/RichTextMarkup.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view markup(reinterpret_cast<const char*>(data), size);
    clavis::RichTextMarkup parsed = clavis::ParseRichText(markup);

    Check(parsed.text.size() <= markup.size());
    if (markup.find("<link=") == std::string_view::npos && markup.find("</link>") == std::string_view::npos) Check(parsed.text == markup);
    size_t previousEnd = 0;
    for (const auto& link : parsed.links) {
        Check(link.begin <= link.end && link.end <= parsed.text.size());
        Check(link.begin >= previousEnd);
        Check(link.text == parsed.text.substr(link.begin, link.end - link.begin));
        previousEnd = link.end;
    }

    // Written back: plain runs and links, when no run could read as a tag.
    bool writable = true;
    std::string rebuilt;
    size_t at = 0;
    auto plain = [&](std::string_view run) {
        if (run.find('<') != std::string_view::npos) writable = false;
        rebuilt.append(run);
    };
    for (const auto& link : parsed.links) {
        plain(std::string_view(parsed.text).substr(at, link.begin - at));
        if (link.id.find('"') != std::string::npos) writable = false;
        rebuilt += "<link=\"" + link.id + "\">";
        plain(link.text);
        rebuilt += "</link>";
        at = link.end;
    }
    plain(std::string_view(parsed.text).substr(at));
    if (writable) {
        clavis::RichTextMarkup again = clavis::ParseRichText(rebuilt);
        Check(again.text == parsed.text);
        Check(again.links == parsed.links);
    }
    return 0;
}
