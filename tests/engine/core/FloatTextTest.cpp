/*
 * Checks the round trip between floats and text: parsing takes the whole string or refuses it, and
 * written text parses back to the same float.
 */
#include "engine/core/FloatText.h"

#include <clocale>
#include <gtest/gtest.h>

namespace clavis {
namespace {

TEST(FloatText, ReadsWholeDecimalNumbersOnly) {
    struct Case {
        const char* text;
        bool ok;
        float value;
    };
    const Case cases[] = {
        {"2.5", true, 2.5f},     {"-1e3", true, -1000.0f}, {"0", true, 0.0f},  {".5", true, 0.5f},
        {"", false, 0},          {" 1", false, 0},         {"1 ", false, 0},   {"1,5", false, 0},
        {"0x10", false, 0},      {"inf", false, 0},        {"nan", false, 0},  {"+1", false, 0},
        {"abc", false, 0},
    };
    for (const Case& c : cases) {
        float value = -7;
        // Quotes in the failure message make an empty string or a stray space visible.
        EXPECT_EQ(ParseFloatText(c.text, value), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(FloatText, WritesTheShortestTextThatReadsBackExactly) {
    for (float value : {0.0f, 1.0f, -0.25f, 0.1f, 1.0f / 3.0f, 123456.78f, 1e-20f, 3.4e38f}) {
        std::string text = FloatText(value);
        float back = 0;
        ASSERT_TRUE(ParseFloatText(text, back)) << text;
        // Exact equality, not nearness: the text for 1.0f / 3.0f needs enough digits to single out
        // that one float.
        EXPECT_EQ(back, value) << text;
    }
    // The round trip alone would also accept 0.100000001, so the short form is pinned here.
    EXPECT_EQ(FloatText(0.1f), "0.1");
    EXPECT_EQ(FloatText(2.5f), "2.5");
}

}  // namespace
}  // namespace clavis
