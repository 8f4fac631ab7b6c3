// Number reading and writing, command texts, reply reading and mismatch lines.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "adapter/qz_jtag_api.h"
#include "adapter/qz_protocol_text.h"
#include "adapter/qz_text.h"

namespace {

// Passed as the default in the number readings, so a row expecting DEF says the text must be
// refused. No row may use -99 as a real value, or success and refusal would look alike.
constexpr std::int32_t DEF = -99;  // tells a failed reading from a read 0

// One text for str_to_int_def and the value it must give, with DEF standing for a refusal.
struct number_case {
    const char* name;
    const char* text;
    std::int32_t expected;
};

// Blanks are skipped in front but refused behind, and a sign is accepted before decimal digits but
// not before hex. Hex is limited by significant digits and read as a 32-bit pattern: 0x0000000100
// has ten digits but only three count, giving 256, while 0xFFFFFFFF fills all 32 bits and gives
// -1. Decimal has no such wrap, so 2147483648 is refused.
const number_case number_cases[] = {
    {"empty", "", DEF},
    {"blanks only", "   ", DEF},
    {"decimal", "256", 256},
    {"leading blanks skipped", "  4096", 4096},
    {"plus sign", "+12", 12},
    {"minus sign", "-12", -12},
    {"zero", "0", 0},
    {"leading zeros", "007", 7},
    {"largest decimal", "2147483647", 2147483647},
    {"decimal above int max", "2147483648", DEF},
    {"smallest decimal", "-2147483648", INT32_MIN},
    {"decimal below int min", "-2147483649", DEF},
    {"long decimal", "99999999999", DEF},
    {"dollar hex", "$100", 256},
    {"x hex", "x1F", 31},
    {"X hex lower digits", "X1f", 31},
    {"0x hex", "0x100", 256},
    {"0X hex", "0X1000", 4096},
    {"mixed case digits", "0xaBcDeF", 0xABCDEF},
    {"largest positive hex", "0x7FFFFFFF", INT32_MAX},
    {"0x80000000 is negative", "0x80000000", INT32_MIN},
    {"all ones is -1", "0xFFFFFFFF", -1},
    {"nine significant hex digits", "0x123456789", DEF},
    {"leading hex zeros are not significant", "0x0000000100", 256},
    {"0x without digits", "0x", DEF},
    {"dollar without digits", "$", DEF},
    {"trailing blank", "256 ", DEF},
    {"unit after number", "256K", DEF},
    {"letter after decimal", "12a", DEF},
    {"tab is not a blank", "\t5", DEF},
    {"sign alone", "+", DEF},
    {"minus alone", "-", DEF},
    {"two signs", "+-1", DEF},
    {"sign before hex", "-$10", DEF},
    {"sign inside hex", "0x-1", DEF},
    {"inner blank", "1 2", DEF},
    {"not a number", "abc", DEF},
};

TEST(str_to_int_def, reads_numbers_as_the_platform_does) {
    for (const number_case& c : number_cases) {
        SCOPED_TRACE(c.name);
        // The text is printed in quotes on failure, so that blanks at its ends can be seen.
        EXPECT_EQ(str_to_int_def(c.text, DEF), c.expected) << '"' << c.text << '"';
    }
}

// One call of hex_to_bin: count is the room offered in bytes, written the number of bytes it must
// report.
struct hex_case {
    const char* name;
    const char* text;
    int count;
    std::vector<std::uint8_t> expected;  // whole 4-byte buffer, 0xAA untouched
    int written;
};

// Conversion goes pair by pair and ends at the count, at the end of the text or at the first
// character that is no hex digit. "ABC" with room for 4 gives 0xAB, drops the lone C and returns
// 1, so three bytes stay 0xAA. A bad character is no error: the pairs before it are kept and
// counted.
const hex_case hex_cases[] = {
    {"upper and lower case", "0A1b", 2, {0x0A, 0x1B, 0xAA, 0xAA}, 2},
    {"at most count bytes", "00FF10", 2, {0x00, 0xFF, 0xAA, 0xAA}, 2},
    {"odd last digit ignored", "ABC", 4, {0xAB, 0xAA, 0xAA, 0xAA}, 1},
    {"empty token", "", 4, {0xAA, 0xAA, 0xAA, 0xAA}, 0},
    {"colon ends it", "12:4", 4, {0x12, 0xAA, 0xAA, 0xAA}, 1},
    {"G ends it", "12G4", 4, {0x12, 0xAA, 0xAA, 0xAA}, 1},
    {"blank ends it", "1234 5678", 4, {0x12, 0x34, 0xAA, 0xAA}, 2},
    {"non-digit first", "gg12", 4, {0xAA, 0xAA, 0xAA, 0xAA}, 0},
    {"full buffer", "DEADBEEF00", 4, {0xDE, 0xAD, 0xBE, 0xEF}, 4},
    {"zero count", "1234", 0, {0xAA, 0xAA, 0xAA, 0xAA}, 0},
};

TEST(hex_to_bin, converts_pairs_and_keeps_the_rest) {
    for (const hex_case& c : hex_cases) {
        SCOPED_TRACE(c.name);
        // Refilled for each row. 0xAA is not among the converted bytes of the table, so a byte
        // written past the reported count shows up in the comparison of the whole buffer.
        std::vector<std::uint8_t> buffer(4, 0xAA);
        EXPECT_EQ(hex_to_bin(c.text, buffer.data(), c.count), c.written);
        EXPECT_EQ(buffer, c.expected);
    }
    // A null text counts as no digits: the result is 0 and the target byte keeps its value.
    std::uint8_t b = 0xAA;
    EXPECT_EQ(hex_to_bin(nullptr, &b, 1), 0);
    EXPECT_EQ(b, 0xAA);
}

TEST(number_texts, hex_and_decimal) {
    EXPECT_EQ(int_to_hex(0, 8), "00000000");
    EXPECT_EQ(int_to_hex(65536, 8), "00010000");
    // With the top bit set the value must still come out as eight plain digits, not as a negative
    // number.
    EXPECT_EQ(int_to_hex(0xDEADBEEF, 8), "DEADBEEF");
    EXPECT_EQ(int_to_hex(0x0A, 2), "0A");
    EXPECT_EQ(int_to_hex(0xFF, 2), "FF");
    EXPECT_EQ(dec_text(0), "0");
    EXPECT_EQ(dec_text(32), "32");
    EXPECT_EQ(dec_text(-5), "-5");
    // The smallest value has no positive counterpart in 32 bits, so a writer that negates first
    // and then prints digits would overflow here.
    EXPECT_EQ(dec_text(INT32_MIN), "-2147483648");
}

// Addresses are written as 0x and eight hex digits, lengths in decimal. The same number 32
// therefore appears as 0x00000020 and as 32 within one BR command.
TEST(command_texts, addresses_lengths_and_data) {
    EXPECT_EQ(qz::address_text("ERASE", 65536), "ERASE 0x00010000");
    EXPECT_EQ(qz::address_text("READ", 0), "READ 0x00000000");
    EXPECT_EQ(qz::address_text("PROGRAM", 0x200), "PROGRAM 0x00000200");
    EXPECT_EQ(qz::br_text(32, 32), "BR 0x00000020 32");
    EXPECT_EQ(qz::br_text(0xE0, 32), "BR 0x000000E0 32");

    const std::uint8_t two[] = {0x0A, 0xFF};
    // The data bytes follow the length as two hex digits each with no separator; 0x0A keeps its
    // leading zero, otherwise the digit pairs would shift.
    EXPECT_EQ(qz::bw_text(two, 0xE0, 2), "BW 0x000000E0 2 0AFF");

    std::array<std::uint8_t, 32> block{};
    // Bytes run from 0xA0 to 0xBF, all different, so the first and last digits of the text prove
    // the order and that no byte was lost.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(0xA0 + i);
    const std::string bw = qz::bw_text(block.data(), 32, 32);
    // The head "BW 0x00000020 32 " takes 17 characters and 32 bytes take 64 digits, 81 in all. The
    // last pair therefore starts at 79 and shows byte 31, 0xA0 + 31 = 0xBF.
    EXPECT_EQ(bw.size(), 81u);
    EXPECT_EQ(bw.substr(0, 17), "BW 0x00000020 32 ");
    EXPECT_EQ(bw.substr(17, 6), "A0A1A2");
    EXPECT_EQ(bw.substr(79), "BF");
}

// The whole token is compared, with no trimming and no case folding, and a null token counts as a
// failed reply.
TEST(reply_ok, only_exactly_ok_passes) {
    const struct {
        const char* name;
        const char* token;
        bool ok;
    } cases[] = {
        {"OK", "OK", true},          {"trailing blank", "OK ", false}, {"full stop", "OK.", false},
        {"lower case", "ok", false}, {"leading blank", " OK", false},  {"empty", "", false},
        {"missing", nullptr, false}, {"FAIL", "FAIL", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qz::reply_ok(c.token), c.ok);
    }
}

TEST(read_detect, labels_line_up_and_missing_tokens_are_empty) {
    // Token 0 is the command word and the answers start at 1. The elements not listed here are
    // null pointers by aggregate initialization.
    const char* tokens[16] = {"DETECT", "SPI", "0xEF", "0x4016", "SIM25Q32 4MB"};
    const qz::detect_reports d = qz::read_detect(tokens);
    EXPECT_EQ(d.log_lines[0], "flash type       : SPI");
    EXPECT_EQ(d.log_lines[1], "flash product id : 0xEF");
    EXPECT_EQ(d.log_lines[2], "flash device  id : 0x4016");
    EXPECT_EQ(d.log_lines[3], "flash model name : SIM25Q32 4MB");
    EXPECT_EQ(d.model, "SIM25Q32 4MB");
    EXPECT_EQ(d.info, "product : 0xEF / device : 0x4016");
    // Each label is padded to 17 characters, which puts its colon at index 17; the search finds
    // the first colon, so one inside a value would not matter.
    for (const std::string& line : d.log_lines) EXPECT_EQ(line.find(':'), 17u) << line;

    // Tokens 1 to 4 are null here and must turn into empty strings; building a std::string
    // straight from them would be undefined.
    const char* none[16] = {"DETECT"};
    const qz::detect_reports e = qz::read_detect(none);
    EXPECT_EQ(e.log_lines[0], "flash type       : ");
    EXPECT_EQ(e.log_lines[3], "flash model name : ");
    EXPECT_EQ(e.model, "");
    EXPECT_EQ(e.info, "product :  / device : ");
}

TEST(read_flash_ctrl_info, checks_the_three_numbers) {
    // Total, page and erase size must all read as numbers above zero, or the whole reply is
    // refused with both sizes 0. 0xFFFFFF00 is refused because it reads as -256. A page of 100
    // passes although it is no multiple of 32, since only the sign is judged here.
    const struct {
        const char* name;
        const char* total;
        const char* page;
        const char* erase;
        bool ok;
        std::int32_t page_size;
        std::int32_t erase_size;
    } cases[] = {
        {"decimal", "4096", "256", "4096", true, 256, 4096},
        {"hex forms", "0x1000", "$100", "0x1000", true, 256, 4096},
        {"page of one block", "4096", "32", "32", true, 32, 32},
        {"leading blank of erase size", "4096", "256", " 4096", true, 256, 4096},
        {"zero page", "4096", "0", "4096", false, 0, 0},
        {"negative page", "4096", "-256", "4096", false, 0, 0},
        {"unit after page", "4096", "256K", "4096", false, 0, 0},
        {"empty page", "4096", "", "256 4096", false, 0, 0},
        {"zero total", "0", "256", "4096", false, 0, 0},
        {"zero erase", "4096", "256", "0", false, 0, 0},
        {"page of no whole block is left to the jobs", "4096", "100", "4096", true, 100, 4096},
        {"hex negative page", "4096", "0xFFFFFF00", "4096", false, 0, 0},
        {"missing tokens", nullptr, nullptr, nullptr, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* tokens[16] = {"FLASH_CTRL_INFO", c.total, c.page, c.erase};
        const qz::flash_ctrl_info info = qz::read_flash_ctrl_info(tokens);
        EXPECT_EQ(info.ok, c.ok);
        EXPECT_EQ(info.page_size, c.page_size);
        EXPECT_EQ(info.erase_size, c.erase_size);
    }
    const char* tokens[16] = {"FLASH_CTRL_INFO", "4096", "100", "4096"};
    const qz::flash_ctrl_info info = qz::read_flash_ctrl_info(tokens);
    EXPECT_EQ(info.log_lines[0], "flash total size : 4096 K byte");
    EXPECT_EQ(info.log_lines[1], "flash page  size : 100 byte");
    EXPECT_EQ(info.log_lines[2], "flash erase size : 4096 byte");

    // The total is reported in K byte and follows the same number forms: 0x1000 gives 4096.
    const char* hex_total[16] = {"FLASH_CTRL_INFO", "0x1000", "256", "4096"};
    EXPECT_EQ(qz::read_flash_ctrl_info(hex_total).total_kb, 4096);
    // A bad page clears the total as well, even though the total itself was readable, so a refused
    // reply leaves no half-filled result.
    const char* no_page[16] = {"FLASH_CTRL_INFO", "4096", "0", "4096"};
    EXPECT_EQ(qz::read_flash_ctrl_info(no_page).total_kb, 0);
}

TEST(image_fits_flash, the_image_ends_inside_the_flash_and_below_2_gib) {
    // Shifted as a 64-bit value because 2 to the power 31 does not fit a 32-bit int.
    constexpr std::int64_t two_gib = std::int64_t{1} << 31;
    // Image sizes are in bytes and flash sizes in KiB, so 1024 bytes just fit 1 KiB. Both sides
    // need 64-bit arithmetic: 2147483647 KiB times 1024 overflows 32 bits, and an image of 2^32 +
    // 1 bytes cut to 32 bits would pass as 1 byte. The 2 GiB limit holds however large the flash
    // is.
    const struct {
        const char* name;
        std::int64_t image_bytes;
        std::int32_t flash_kb;
        bool fits;
    } cases[] = {
        {"empty image", 0, 1, true},
        {"image as large as the flash", 1024, 1, true},
        {"one byte more", 1025, 1, false},
        {"4 MiB flash", 4 * 1024 * 1024, 4096, true},
        {"largest image of a 4 GiB flash", two_gib - 1, 4 * 1024 * 1024, true},
        {"2 GiB image on a 4 GiB flash", two_gib, 4 * 1024 * 1024, false},
        {"2 GiB image on the largest flash", two_gib, 2147483647, false},
        {"image beyond 4 GiB", (std::int64_t{1} << 32) + 1, 2147483647, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qz::image_fits_flash(c.image_bytes, c.flash_kb), c.fits);
    }
}

TEST(verify_line_text, fields_stand_in_fixed_columns) {
    // Twenty bytes, 0x41 to 0x54, four more than a line shows, so the calls with length 20 have
    // real data behind them.
    std::uint8_t bytes[20];
    for (int i = 0; i < 20; ++i) bytes[i] = static_cast<std::uint8_t>(0x41 + i);

    const std::string full = qz::verify_line_text('F', 0x130, 16, bytes);
    EXPECT_EQ(full,
              "F:0000-0130 : 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 |ABCDEFGHIJKLMNOP");
    // The head takes 14 characters and 16 bytes take 3 each, so the bar stands at 14 + 48 = 62;
    // with the bar and 16 text characters the line is 79 long.
    EXPECT_EQ(full.size(), 79u);
    EXPECT_EQ(full[62], '|');

    // The address is split into its upper and lower 16 bits, so 0x10250 reads 0001-0250. Bytes
    // that are not there are filled with blanks in both parts, which keeps the bar in its column.
    const std::string part = qz::verify_line_text('I', 0x10250, 8, bytes);
    EXPECT_EQ(part, "I:0001-0250 : 41 42 43 44 45 46 47 48                         |ABCDEFGH        ");
    EXPECT_EQ(part.size(), 79u);
    EXPECT_EQ(part[62], '|');

    EXPECT_EQ(qz::verify_line_text('F', 0xFFFFFFF0u, 20, bytes).substr(0, 14), "F:FFFF-FFF0 : ");
    // A length above 16 is cut to one line: the text ends at P although Q to T follow in the
    // buffer.
    EXPECT_EQ(qz::verify_line_text('F', 0, 20, bytes).substr(63), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(qz::verify_line_text('F', 0, 0, bytes), "");
    EXPECT_EQ(qz::verify_line_text('F', 0, -1, bytes), "");

    // Characters from blank to z appear as themselves, others as a dot. The rows sit on the edges:
    // 0x1F and 0x7B are dots, 0x20 and 0x7A are not, and even the printable 0x7E becomes a dot.
    const std::uint8_t shown[] = {0x20, 0x41, 0x7A, 0x1F, 0x7B, 0x7E, 0x7F, 0xFF};
    EXPECT_EQ(qz::verify_line_text('F', 0, 8, shown).substr(63), " Az.....        ");
}

}  // namespace
