// Text files from Korean Windows PCs read as UTF-8 lines, on every host.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/code_page_text.h"

namespace {

using lines = std::vector<std::string>;

struct text_case {
    const char* name;
    std::string bytes;
    lines expected;
};

// "모듈 설명", "버전 2" in code page 949.
const std::string korean_949 = "\xB8\xF0\xB5\xE2 \xBC\xB3\xB8\xED\r\n\xB9\xF6\xC0\xFC 2\r\n";
// U+FFFD in UTF-8, expected in place of bytes that have no character.
const std::string replacement = "\xEF\xBF\xBD";

// One sequence that is not valid UTF-8 turns the whole text to code page 949. A lead byte without
// a valid second byte becomes one replacement and leaves a following line break or space in place.
// The user-defined rows 0xC9 and 0xFE have 94 cells each and map in order, so C9A1 is U+E000 and
// FEFE is U+E0BB. CR, LF and CRLF each end one line, and a break at the end adds no empty line
// after it: "c\r\r\n\n" is "c" and two empty lines.
const text_case text_cases[] = {
    {"empty", "", {}},
    {"ascii_crlf", "first\r\nsecond\r\n", {"first", "second"}},
    {"utf8_without_bom", "모듈 설명\n버전 2", {"모듈 설명", "버전 2"}},
    {"utf8_with_bom", "\xEF\xBB\xBF모듈 설명\r\n", {"모듈 설명"}},
    {"bom_only", "\xEF\xBB\xBF", {}},
    {"bom_inside_stays", "a\xEF\xBB\xBF", {"a\xEF\xBB\xBF"}},
    {"utf8_nul_stays", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    {"cp949_hangul", korean_949, {"모듈 설명", "버전 2"}},
    {"cp949_hanja_and_symbols", "\xF9\xD3\xED\xAE\xA1\xA1\xA2\xE6", {"漢字\xE3\x80\x80€"}},
    {"cp949_extended_hangul", "\x81\x41\x8C\x63", {"갂똠"}},
    {"overlong_utf8_is_cp949", "\xC0\xAF", {"유"}},
    {"surrogate_utf8_is_cp949", "\xED\xA1\x80", {"\xEF\xA7\xB7" + replacement}},
    {"cut_utf8_is_cp949", "\xB8\xF0 \xE3", {"모 " + replacement}},
    {"undefined_single_bytes", "\x80" "a\xFF", {replacement + "a" + replacement}},
    {"lead_keeps_its_line_break", "\xB8\r\n\xB8\xF0", {replacement, "모"}},
    {"lead_before_space_and_at_end", "\xB8 a\xB8", {replacement + " a" + replacement}},
    {"unmapped_pair", "\xC8\x41\xB8\xF0", {replacement + "모"}},
    {"user_rows_are_private_use", "\xC9\xA1\xFE\xFE", {"\xEE\x80\x80\xEE\x82\xBB"}},
    {"lone_cr_and_lf_breaks", "a\rb\nc\r\r\n\n", {"a", "b", "c", "", ""}},
    {"single_break", "\n", {""}},
};

// GoogleTest finds this by argument lookup and prints the row's name in a failure instead of its
// raw bytes.
void PrintTo(const text_case& row, std::ostream* out) { *out << row.name; }

class code_page_text : public ::testing::TestWithParam<text_case> {};

TEST_P(code_page_text, reads_the_lines) {
    EXPECT_EQ(platform::text_file_lines(GetParam().bytes), GetParam().expected);
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(table, code_page_text, ::testing::ValuesIn(text_cases),
                         [](const ::testing::TestParamInfo<text_case>& row) { return std::string(row.param.name); });

// The first bytes of a longer file: a character the cut split is left out.
const text_case head_cases[] = {
    {"whole_ascii", "line\nnext", {"line", "next"}},
    {"utf8_cut_after_a_lead_byte", "모듈\n설\xEB", {"모듈", "설"}},
    {"utf8_cut_inside_a_three_byte_character", "모듈 \xEC\x84", {"모듈 "}},
    {"utf8_cut_inside_a_four_byte_character", "a\xF0\x9F\x98", {"a"}},
    {"utf8_whole_character_at_the_end", "설명", {"설명"}},
    {"no_utf8_start_in_the_last_bytes_is_cp949", "ab\xE3 ", {"ab" + replacement + " "}},
    {"cp949_cut_after_a_lead_byte", "\xB8\xF0\xB5\xE2 \xBC", {"모듈 "}},
    {"cp949_whole_pair_at_the_end", "\xB8\xF0 \xB5\xE2", {"모 듈"}},
};

class code_page_text_head : public ::testing::TestWithParam<text_case> {};

// The bytes may stop inside a character. "설" followed by a lone 0xEB is still UTF-8 with its last
// character cut off, whereas 0xE3 followed by a space is no cut character and sends the text to
// code page 949.
TEST_P(code_page_text_head, reads_the_lines_without_the_cut_character) {
    EXPECT_EQ(platform::text_file_head_lines(GetParam().bytes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(table, code_page_text_head, ::testing::ValuesIn(head_cases),
                         [](const ::testing::TestParamInfo<text_case>& row) { return std::string(row.param.name); });

}  // namespace
