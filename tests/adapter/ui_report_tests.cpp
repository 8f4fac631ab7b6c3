// The report encoder a worker uses and the decoder every window uses, and
// the block count of an image.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/qz_jtag_api.h"
#include "tests/support/report_records.h"

namespace {

using test_support::text_record;
using test_support::value_record;

TEST(ui_report, decodes_what_a_worker_sends) {
    const ui_message text = text_record(UI_STATUS, "flash write end");
    // The size passed on is the cbData of the copy-data built for this record, so the decoder gets
    // the byte count that goes with the record and not sizeof(ui_message).
    const auto decoded = decode_ui_message(&text, test_support::copy_data_of(text).cbData);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->kind, UI_STATUS);
    EXPECT_EQ(decoded->text, "flash write end");

    // A negative number shows that the sign survives the trip through the payload bytes.
    const ui_message value = value_record(UI_PROGRESS_MAX, -7);
    const auto v = decode_ui_message(&value, test_support::copy_data_of(value).cbData);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->kind, UI_PROGRESS_MAX);
    EXPECT_TRUE(v->has_value);
    EXPECT_EQ(v->value, -7);
}

TEST(ui_report, sizes_at_and_around_the_header) {
    // The payload is "abcdef" and its NUL, 7 bytes. The rows below decode this same record with
    // smaller sizes, so the size passed in has to bound the result even though m.length still
    // tells of the whole text.
    ui_message m = text_record(UI_LOG, "abcdef");
    struct row {
        const char* name;
        std::uint32_t size_bytes;
        bool decoded;
        const char* text;
        bool has_value;
    };
    // A text cut before its NUL ends where the size ends: header + 3 gives "abc". has_value
    // depends on the payload size and not on the kind: 4 bytes hold a 32-bit value, so even this
    // log text reports one, while 3 bytes do not.
    const row rows[] = {
        {"null_size", 0, false, "", false},
        {"one_short_of_the_header", static_cast<std::uint32_t>(UI_HEADER_SIZE - 1), false, "", false},
        {"header_only", static_cast<std::uint32_t>(UI_HEADER_SIZE), true, "", false},
        {"three_payload_bytes_without_nul", static_cast<std::uint32_t>(UI_HEADER_SIZE + 3), true, "abc", false},
        {"four_payload_bytes", static_cast<std::uint32_t>(UI_HEADER_SIZE + 4), true, "abcd", true},
        {"whole_text", static_cast<std::uint32_t>(UI_HEADER_SIZE + 7), true, "abcdef", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto got = decode_ui_message(&m, r.size_bytes);
        ASSERT_EQ(got.has_value(), r.decoded);
        // A refused row has no result to look at, and reading an empty optional is undefined.
        if (!got) continue;
        EXPECT_EQ(got->kind, UI_LOG);
        EXPECT_EQ(got->text, r.text);
        EXPECT_EQ(got->has_value, r.has_value);
    }
    // A null record is refused even when the size given with it is that of a whole record.
    EXPECT_FALSE(decode_ui_message(nullptr, UI_MESSAGE_SIZE));
}

TEST(ui_report, never_reads_past_the_record) {
    // A size beyond the record, and a payload without any NUL: the text ends
    // with the payload. (ASan catches a read past the record.)
    auto* m = new ui_message;
    m->kind = UI_STATUS;
    // The record's own length is wrong too, so neither it nor the size argument below may be used
    // without a bound of UI_PAYLOAD_SIZE.
    m->length = 5000;
    std::memset(m->payload, 'q', sizeof m->payload);
    const auto got = decode_ui_message(m, 0xFFFFFFFFu);
    ASSERT_TRUE(got);
    // All payload bytes come back as text; the decoder does not give up the last one for a missing
    // NUL.
    EXPECT_EQ(got->text, std::string(UI_PAYLOAD_SIZE, 'q'));
    delete m;
}

// What the encoder builds, the decoder reads back: no worker, no window.
TEST(ui_report, text_round_trip) {
    // The longest text that still leaves room for its NUL in the payload.
    const std::string full(UI_TEXT_MAX, 'a');
    struct row {
        const char* name;
        std::uint32_t kind;
        std::string text;
        std::string decoded;
    };
    // The cut falls between characters. "한" is 3 bytes in UTF-8: after 1013 letters it would end
    // at byte 1016, one over the limit, so all of it goes and 1013 letters stay. After 1012
    // letters it ends at 1015 and stays, and the "b" behind it is dropped. A run of 0x80 bytes has
    // no character start to go back to, so it is cut at 1015 bytes instead of shrinking to
    // nothing.
    const row rows[] = {
        {"empty status", UI_STATUS, "", ""},
        {"log line", UI_LOG, "serial ack time over", "serial ack time over"},
        {"Korean text", UI_FLASH_INFO, "탐색 포트 : COM3", "탐색 포트 : COM3"},
        {"kind beyond the six", 6, "six", "six"},
        {"1015 characters fill the record", UI_STATUS, full, full},
        {"1016 characters are cut to 1015", UI_LOG, full + "b", full},
        {"Korean character across the limit", UI_FLASH_MODEL, std::string(UI_TEXT_MAX - 2, 'a') + "한",
         std::string(UI_TEXT_MAX - 2, 'a')},
        {"Korean character ending at the limit", UI_STATUS, std::string(UI_TEXT_MAX - 3, 'a') + "한b",
         std::string(UI_TEXT_MAX - 3, 'a') + "한"},
        {"bytes that are no UTF-8 are cut at the limit", UI_LOG, std::string(UI_TEXT_MAX + 5, '\x80'),
         std::string(UI_TEXT_MAX, '\x80')},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        alignas(4) std::uint8_t record[UI_MESSAGE_SIZE];
        // The filler is not zero, so each byte the encoder fails to write shows up in the checks
        // below.
        std::memset(record, 0xEE, sizeof record);
        const std::uint32_t size_bytes = encode_ui_text(record, r.kind, r.text);
        // The size covers the header, the text after the cut and its NUL; an empty text still
        // takes header + 1 bytes.
        EXPECT_EQ(size_bytes, UI_HEADER_SIZE + r.decoded.size() + 1);
        ui_message m;
        // Copying the bytes into a ui_message lets the length field be read without treating the
        // byte array as another type.
        std::memcpy(&m, record, sizeof m);
        EXPECT_EQ(m.length, r.decoded.size() + 1);
        // Nothing of an earlier report is left behind the NUL.
        for (std::size_t i = UI_HEADER_SIZE + r.decoded.size(); i < UI_MESSAGE_SIZE; ++i)
            ASSERT_EQ(record[i], 0) << "byte " << i;
        const auto got = decode_ui_message(record, size_bytes);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->kind, r.kind);
        EXPECT_EQ(got->text, r.decoded);
    }
}

TEST(ui_report, value_round_trip) {
    struct row {
        std::uint32_t kind;
        std::int32_t value;
    };
    // Both ends of the 32-bit range and a negative progress have to come back unchanged, with no
    // clamping on either side.
    const row rows[] = {{UI_PROGRESS, 0}, {UI_PROGRESS, -5}, {UI_PROGRESS, INT_MIN}, {UI_PROGRESS_MAX, INT_MAX}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.value);
        alignas(4) std::uint8_t record[UI_MESSAGE_SIZE];
        std::memset(record, 0xEE, sizeof record);
        const std::uint32_t size_bytes = encode_ui_value(record, r.kind, r.value);
        // A value takes exactly 4 payload bytes, the least with which the decoder reports
        // has_value.
        EXPECT_EQ(size_bytes, UI_HEADER_SIZE + 4);
        // The rest of the record is zeroed here too, so the 0xEE filler must be gone up to the
        // last byte.
        for (std::size_t i = UI_HEADER_SIZE + 4; i < UI_MESSAGE_SIZE; ++i) ASSERT_EQ(record[i], 0) << "byte " << i;
        const auto got = decode_ui_message(record, size_bytes);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->kind, r.kind);
        EXPECT_TRUE(got->has_value);
        EXPECT_EQ(got->value, r.value);
    }
}

TEST(block_count, image_sizes) {
    struct row {
        std::int64_t size_bytes;
        std::int32_t blocks;
    };
    // A started block counts as a whole one: 32 bytes are 1 block, 33 are 2, 257 are 9. The last
    // row is 2^31 - 1 bytes, which rounds up to 2^26 blocks; adding 31 to that size in 32-bit
    // arithmetic would overflow before the division.
    const row rows[] = {{0, 0}, {1, 1}, {31, 1}, {32, 1}, {33, 2}, {256, 8}, {257, 9},
                        {(std::int64_t(1) << 31) - 1, std::int32_t(1) << 26}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.size_bytes);
        EXPECT_EQ(block_count_of(r.size_bytes, 32), r.blocks);
    }
}

}  // namespace
