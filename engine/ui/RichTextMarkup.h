#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace clavis {

// One link of a rich text: its identifier, its visible text, and where that text
// lies in the visible (tag-free) text, as a byte range [begin, end).
struct RichTextLink {
    std::string id;
    std::string text;
    size_t begin = 0;
    size_t end = 0;
    bool operator==(const RichTextLink&) const = default;
};

// A rich text taken apart: what is shown, and the links in the order they appear.
struct RichTextMarkup {
    std::string text;
    std::vector<RichTextLink> links;
};

// Reads the markup of a rich-text label:
//   <link="ID">visible text</link>   a link; also <link=ID> (up to the ">") and <link='ID'>
// The tags themselves are not shown. A "<" that does not begin a tag of this list
// is shown as it stands, and so is a <link> tag that is not closed by ">". A
// <link> inside a link ends the first one where the second begins; a link left
// open ends with the text; a </link> outside a link is dropped. Links are numbered
// by their place in the text, from 0; a link with no visible text keeps its number
// but covers nothing.
RichTextMarkup ParseRichText(std::string_view markup);

}  // namespace clavis
