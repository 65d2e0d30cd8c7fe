/*
 * Splits markup into visible text and a list of links in one pass from left to right. Text up to
 * the next "<" is copied, then that "<" either opens a link, closes one or is copied as an
 * ordinary character. Link ranges are byte offsets into the visible text built so far, so
 * "a<link=x>b</link>" gives the text "ab" and a link over [1, 2).
 */
#include "engine/ui/RichTextMarkup.h"

namespace clavis {

namespace {

// A <link ...> opening tag at the start of `rest`: its identifier and length.
bool ReadLinkOpen(std::string_view rest, std::string& id, size_t& length) {
    constexpr std::string_view kOpen = "<link=";
    if (!rest.starts_with(kOpen)) return false;
    size_t pos = kOpen.size();
    if (pos < rest.size() && (rest[pos] == '"' || rest[pos] == '\'')) {
        char quote = rest[pos];
        size_t close = rest.find(quote, pos + 1);
        if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != '>') return false;
        id.assign(rest.substr(pos + 1, close - pos - 1));
        length = close + 2;
        return true;
    }
    size_t close = rest.find('>', pos);
    if (close == std::string_view::npos) return false;
    std::string_view bare = rest.substr(pos, close - pos);
    // A "<" before the ">" means that the ">" belongs to a later tag. In "<link=a <link=b>" the
    // first part is shown as text and only b becomes a link.
    if (bare.find('<') != std::string_view::npos) return false;
    id.assign(bare);
    length = close + 1;
    return true;
}

}  // namespace

RichTextMarkup ParseRichText(std::string_view markup) {
    constexpr std::string_view kClose = "</link>";
    RichTextMarkup result;
    result.text.reserve(markup.size());
    bool inLink = false;
    auto closeLink = [&] {
        RichTextLink& link = result.links.back();
        link.end = result.text.size();
        link.text = result.text.substr(link.begin, link.end - link.begin);
        inLink = false;
    };
    size_t i = 0;
    while (i < markup.size()) {
        size_t next = markup.find('<', i);
        if (next == std::string_view::npos) next = markup.size();
        result.text.append(markup.substr(i, next - i));
        i = next;
        if (i >= markup.size()) break;
        std::string_view rest = markup.substr(i);
        std::string id;
        size_t length = 0;
        if (ReadLinkOpen(rest, id, length)) {
            // Links do not nest: the open one must get its end and text before push_back makes
            // another link the last.
            if (inLink) closeLink();
            result.links.push_back(RichTextLink{std::move(id), {}, result.text.size(), result.text.size()});
            inLink = true;
            i += length;
        } else if (rest.starts_with(kClose)) {
            if (inLink) closeLink();
            i += kClose.size();
        } else {
            result.text.push_back('<');
            ++i;
        }
    }
    if (inLink) closeLink();
    return result;
}

}  // namespace clavis
