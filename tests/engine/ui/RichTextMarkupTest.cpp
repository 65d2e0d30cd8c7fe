/*
 * Feeds markup strings to ParseRichText and compares the visible text and the list of links with a
 * table. The rows cover quoting styles, unclosed and nested links, malformed tags that stay
 * visible, and multi-byte text.
 */
#include <gtest/gtest.h>

#include "engine/ui/RichTextMarkup.h"

namespace clavis {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// RichTextLink. It prints a link in the form the table below uses.
void PrintTo(const RichTextLink& link, std::ostream* out) {
    *out << "{\"" << link.id << "\", \"" << link.text << "\", " << link.begin << ", " << link.end << "}";
}
}  // namespace clavis

namespace clavis::test {
namespace {

using Links = std::vector<RichTextLink>;

TEST(RichTextMarkup, LinksAreTakenOutOfTheVisibleText) {
    const struct {
        const char* markup;
        const char* text;
        // Each link is id, text, begin and end, with end exclusive, counted in bytes of the
        // visible text: "See " takes 4 bytes and "the site" 8, which gives 4 and 12.
        Links links;
    } cases[] = {
        {"plain text", "plain text", {}},
        {"See <link=\"https://example.org\">the site</link>.", "See the site.", {{"https://example.org", "the site", 4, 12}}},
        {"<link=\"a\">one</link> and <link=\"b\">two</link>", "one and two", {{"a", "one", 0, 3}, {"b", "two", 8, 11}}},
        {"<link=bare>x</link>", "x", {{"bare", "x", 0, 1}}},
        {"<link='single'>x</link>", "x", {{"single", "x", 0, 1}}},
        {"<link=\"has > inside\">x</link>", "x", {{"has > inside", "x", 0, 1}}},
        {"<link=\"open\">to the end", "to the end", {{"open", "to the end", 0, 10}}},
        {"<link=\"a\">one<link=\"b\">two</link>", "onetwo", {{"a", "one", 0, 3}, {"b", "two", 3, 6}}},  // a link inside a link ends the first
        {"stray </link>close", "stray close", {}},
        {"<link=\"\"></link>after", "after", {{"", "", 0, 0}}},  // empty: keeps its number
        {"a < b and <b>bold</b>", "a < b and <b>bold</b>", {}},  // not tags of this list: shown
        {"<link=\"unterminated>x", "<link=\"unterminated>x", {}},
        {"<link=nogt", "<link=nogt", {}},
        {"<link=a<link=\"b\">x</link>", "<link=ax", {{"b", "x", 7, 8}}},
        {"Zürich <link=\"z\">Grüße</link>", "Zürich Grüße", {{"z", "Grüße", 8, 15}}},  // byte offsets
        {"two\n<link=\"l\">lines</link>", "two\nlines", {{"l", "lines", 4, 9}}},
    };
    for (const auto& c : cases) {
        RichTextMarkup parsed = ParseRichText(c.markup);
        EXPECT_EQ(parsed.text, c.text) << c.markup;
        EXPECT_EQ(parsed.links, c.links) << c.markup;
    }
}

}  // namespace
}  // namespace clavis::test
