// The one case fold of port names, module names and config.ini's names.
#include <gtest/gtest.h>

#include <string>

#include "platform/ascii_case.h"

namespace {

TEST(ascii_case, letters_fold_every_other_byte_compares_as_it_is) {
    struct row {
        const char* name;
        std::string a, b;
        int sign;  // of compare_ascii_nocase(a, b)
    };
    // Digits compare as characters, so "COM10" comes before "com2" because '1' is less than '2'.
    // "Z" folds to 'z' (0x7A), which is above '[' (0x5B), while an unfolded 'Z' (0x5A) would be
    // below it. 0xC3 has to compare as an unsigned byte to come after 'a'.
    const row rows[] = {
        {"same letters in other cases", "File", "fILE", 0},
        {"character by character, not by number", "COM10", "com2", -1},
        {"a name before its extensions", "COM1", "com10", -1},
        {"a folded capital after punctuation between the cases", "Z", "[", 1},
        {"bytes above 0x7F after ASCII", "\xC3\xA9", "a", 1},
        {"UTF-8 letters keep their case", "\xC3\xA9", "\xC3\x89", 1},
        {"empty names", "", "", 0},
        {"an empty name first", "", "a", -1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const int forward = platform::compare_ascii_nocase(r.a, r.b);
        // Just the sign is compared, as the size of the result is not fixed.
        EXPECT_EQ((forward > 0) - (forward < 0), r.sign);
        // Swapping the names must flip the sign, which a sorted order relies on.
        const int backward = platform::compare_ascii_nocase(r.b, r.a);
        EXPECT_EQ((backward > 0) - (backward < 0), -r.sign);
    }
    EXPECT_EQ(platform::ascii_lower('Q'), 'q');
    // '@' is the character just before 'A', so this catches a range that starts one too early.
    EXPECT_EQ(platform::ascii_lower('@'), '@');
    EXPECT_EQ(platform::ascii_lower('\xC3'), '\xC3');
}

}  // namespace
