// Fuzzes the command set's reply handling: arbitrary reply lines into the
// commands over the in-memory line, and the number readers they rest on.
// Input: a selector byte, a parameter byte, then the reply line's text.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adapter/qz_jtag_api.h"
#include "adapter/qz_text.h"
#include "fuzz/fake_serial.h"
#include "fuzz/fuzz_check.h"
#include "platform/window.h"

namespace {

// Turns each fuzz input into one command or number-reader call and aborts when the outcome breaks
// a rule. For a command, LLVMFuzzerTestOneInput loads the reply into fake_serial, builds a new
// c_qz_jtag_api and checks the frame, result and reports. Reports arrive through receive, which
// collects them in g_reports. Exact values are compared with fuzz_model only if whole_line accepts
// the reply; other replies get the structural checks alone. g_reports and the serial line outlive
// an input, so both are reset before each command.
enum selector : int {
    SEL_DETECT,
    SEL_FLASH_CTRL_INFO,
    SEL_BR,
    SEL_BYPASS,
    SEL_ERASE,
    SEL_PROGRAM,
    SEL_READ,
    SEL_STR_TO_INT,
    SEL_HEX_TO_BIN,
    SEL_COUNT
};
// The flags sit above the four selector bits and combine freely with them: 0x32 is SEL_BR with
// debug on and the module prompt.
constexpr std::uint8_t FLAG_DEBUG = 0x10;
constexpr std::uint8_t FLAG_MODULE_PROMPT = 0x20;
// Full length of a dump line, its "RX : " prefix included.
constexpr std::size_t RX_DUMP_LINE_CHARS = 70;

struct report {
    std::uint32_t kind;
    std::string text;
};

std::vector<report> g_reports;

// Every report must be a well-formed record whatever the reply held.
void receive(const platform::copy_data_struct& d) {
    FUZZ_CHECK(d.lpData != nullptr);
    // Checked before the copy: the upper bound keeps memcpy inside m, the lower one ensures the
    // header fields read below were sent.
    FUZZ_CHECK(d.cbData >= UI_HEADER_SIZE && d.cbData <= UI_MESSAGE_SIZE);
    ui_message m{};
    std::memcpy(&m, d.lpData, d.cbData);
    FUZZ_CHECK(d.cbData == m.length + UI_HEADER_SIZE);
    FUZZ_CHECK(m.kind <= UI_PROGRESS_MAX);
    if (m.kind == UI_PROGRESS || m.kind == UI_PROGRESS_MAX) {
        FUZZ_CHECK(m.length == 4);
        g_reports.push_back({m.kind, std::string()});
        return;
    }
    // The length counts the closing NUL, so "OK" has length 3; an empty text still has length 1.
    FUZZ_CHECK(m.length >= 1 && m.length - 1 <= UI_TEXT_MAX);
    FUZZ_CHECK(m.payload[m.length - 1] == '\0');
    const char* text = reinterpret_cast<const char*>(m.payload);
    // Equal lengths mean no NUL inside the text. The check above has already shown that strlen
    // stops within the payload.
    FUZZ_CHECK(std::strlen(text) == m.length - 1);
    g_reports.push_back({m.kind, text});
}

platform::window_handle checking_window() {
    // Registered once per process; later inputs reuse the same handle.
    static const platform::window_handle handle = platform::register_window(receive);
    return handle;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A long text keeps its head of at most UI_TEXT_MAX bytes, without the
// character the limit falls into; a run of more than three continuation
// bytes is no UTF-8 and is cut at the limit.
std::string cut(const std::string& text) {
    if (text.size() <= UI_TEXT_MAX) return text;
    auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0u) == 0x80u; };
    // text[lead] is the first byte dropped. If a two-byte character straddles the limit, lead
    // starts on its second byte and steps back once, so the head ends before that character, at
    // UI_TEXT_MAX - 1 bytes.
    std::size_t lead = UI_TEXT_MAX;
    while (lead > 0 && continuation(lead) && UI_TEXT_MAX - lead < 3) --lead;
    // Still on a continuation byte after three steps back means no lead byte was found, so the
    // plain limit applies.
    return text.substr(0, continuation(lead) ? UI_TEXT_MAX : lead);
}

// Takes the receive dump out of the reports, checking its lines; what is
// left is what the command itself reported.
std::vector<report> command_reports(bool debug) {
    std::vector<report> left;
    for (const report& r : g_reports) {
        if (r.kind == UI_STATUS) {
            // Status records may appear only with debug on, and each must be a dump line.
            FUZZ_CHECK(debug);
            FUZZ_CHECK(starts_with(r.text, "read size = ") ||
                       (starts_with(r.text, "RX : ") && r.text.size() == RX_DUMP_LINE_CHARS));
            continue;
        }
        // The in-memory line always answers: no attempt may time out.
        FUZZ_CHECK(r.kind != UI_LOG || r.text != "serial ack time over");
        left.push_back(r);
    }
    return left;
}

// A line the parsers take whole: no CR, LF or '%' to end, thin or restart it.
bool whole_line(const std::string& line) {
    // A NUL is allowed here, since the model also ends the line at its first NUL.
    return line.size() < c_qz_jtag_api::REPLY_BUF_SIZE && line.find_first_of("\r\n%") == std::string::npos;
}

void check_frame(const std::string& text) { FUZZ_CHECK(fake_serial::last_frame() == ":" + text + "\r"); }

void check_ok_command(std::int32_t result, const std::string& line, bool whole, const std::vector<report>& reports) {
    FUZZ_CHECK(result == 0 || result == -1);
    FUZZ_CHECK(reports.empty());
    if (!whole) return;
    const std::vector<std::string> t = fuzz_model::split(line, 1);
    // One cut gives at most two tokens, and the second must be exactly "OK": "ERASE OK" succeeds,
    // while "OK" alone or "ERASE OK " with a trailing blank gives -1.
    FUZZ_CHECK(result == ((t.size() == 2 && t[1] == "OK") ? 0 : -1));
}

void run_detect(c_qz_jtag_api& api, const std::string& line, bool whole, bool debug) {
    // The result is 0 whatever the reply holds, so a bad reply shows only in the report texts.
    FUZZ_CHECK(api.cmd_detect() == 0);
    check_frame("DETECT 0x0");
    const std::vector<report> r = command_reports(debug);
    // The count is checked first because the loop below indexes kinds by it.
    FUZZ_CHECK(r.size() == 6);
    const std::uint32_t kinds[] = {UI_LOG, UI_LOG, UI_LOG, UI_LOG, UI_FLASH_MODEL, UI_FLASH_INFO};
    for (std::size_t i = 0; i < r.size(); ++i) FUZZ_CHECK(r[i].kind == kinds[i]);
    FUZZ_CHECK(starts_with(r[0].text, "flash type       : "));
    FUZZ_CHECK(starts_with(r[1].text, "flash product id : "));
    FUZZ_CHECK(starts_with(r[2].text, "flash device  id : "));
    FUZZ_CHECK(starts_with(r[3].text, "flash model name : "));
    FUZZ_CHECK(starts_with(r[5].text, "product : "));
    if (!whole) return;
    // Four cuts leave later blanks in token 4, so "D 1 2 3 AB CD" gives the model name "AB CD". A
    // missing token reads as empty and leaves just the prefix.
    auto tok = [&](int i) { return fuzz_model::token(line, 4, i); };
    FUZZ_CHECK(r[0].text == cut("flash type       : " + tok(1)));
    FUZZ_CHECK(r[1].text == cut("flash product id : " + tok(2)));
    FUZZ_CHECK(r[2].text == cut("flash device  id : " + tok(3)));
    FUZZ_CHECK(r[3].text == cut("flash model name : " + tok(4)));
    FUZZ_CHECK(r[4].text == cut(tok(4)));
    FUZZ_CHECK(r[5].text == cut("product : " + tok(2) + " / device : " + tok(3)));
}

void run_flash_ctrl_info(c_qz_jtag_api& api, const std::string& line, bool whole, bool debug) {
    // Success demands positive sizes, so these negative markers can survive only a failed command,
    // which must leave both fields untouched.
    constexpr std::int32_t page_before = -7;
    constexpr std::int32_t erase_before = -9;
    api.page_size = page_before;
    api.erase_size = erase_before;
    const std::int32_t result = api.cmd_flash_ctrl_info();
    check_frame("FLASH_CTRL_INFO");
    FUZZ_CHECK(result == 0 || result == -1);
    if (result == 0) {
        FUZZ_CHECK(api.page_size > 0 && api.erase_size > 0);
    } else {
        FUZZ_CHECK(api.page_size == page_before && api.erase_size == erase_before);
    }
    const std::vector<report> r = command_reports(debug);
    FUZZ_CHECK(r.size() == 3);
    for (const report& each : r) FUZZ_CHECK(each.kind == UI_LOG);
    FUZZ_CHECK(starts_with(r[0].text, "flash total size : "));
    FUZZ_CHECK(starts_with(r[1].text, "flash page  size : "));
    FUZZ_CHECK(starts_with(r[2].text, "flash erase size : "));
    if (!whole) return;
    auto tok = [&](int i) { return fuzz_model::token(line, 3, i); };
    FUZZ_CHECK(r[0].text == cut("flash total size : " + tok(1) + " K byte"));
    FUZZ_CHECK(r[1].text == cut("flash page  size : " + tok(2) + " byte"));
    FUZZ_CHECK(r[2].text == cut("flash erase size : " + tok(3) + " byte"));
    // With 0 as default, a missing or unreadable number fails the test for positive sizes just as
    // a real 0 does.
    const std::int32_t total = fuzz_model::str_to_int(tok(1), 0);
    const std::int32_t page = fuzz_model::str_to_int(tok(2), 0);
    const std::int32_t erase = fuzz_model::str_to_int(tok(3), 0);
    // Whole blocks per page is the jobs' check, not the command's.
    const bool ok = total > 0 && page > 0 && erase > 0;
    FUZZ_CHECK(result == (ok ? 0 : -1));
    if (ok) FUZZ_CHECK(api.page_size == page && api.erase_size == erase);
}

void run_br(c_qz_jtag_api& api, std::uint8_t param, const std::string& line, bool whole, bool debug) {
    // One byte gives both values: 100 makes length 4 and offset 64, sent as "BR 0x00000040 4".
    // Length spans 0 to 47 and offset 0 to 160.
    const std::int32_t length = param % 48;
    const std::int32_t buffer_offset = (param / 48) * 32;
    auto fill = [](std::size_t i) { return static_cast<std::uint8_t>(i * 7 + 3); };
    // Exactly length bytes on the heap, so a write past them reaches ASan.
    auto buffer = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(length));
    for (std::int32_t i = 0; i < length; ++i) buffer[static_cast<std::size_t>(i)] = fill(static_cast<std::size_t>(i));
    const std::int32_t result = api.cmd_br(buffer.get(), buffer_offset, length);
    check_frame("BR 0x" + int_to_hex(static_cast<std::uint32_t>(buffer_offset), 8) + " " + dec_text(length));
    FUZZ_CHECK(result >= 0);
    FUZZ_CHECK(command_reports(debug).empty());
    if (!whole) return;
    const std::vector<std::string> t = fuzz_model::split(line, 2);
    // Without a third token no byte is expected. For length 4, data "0A1G" gives one byte: the
    // pair "1G" stops the reading and the result is 1.
    const std::vector<std::uint8_t> given =
        t.size() == 3 ? fuzz_model::hex_pairs(t[2], length) : std::vector<std::uint8_t>();
    FUZZ_CHECK(result == static_cast<std::int32_t>(given.size()));
    for (std::size_t i = 0; i < static_cast<std::size_t>(length); ++i) {
        // Bytes past the decoded ones must still hold the fill pattern, so a partial reply may not
        // disturb the rest of the buffer.
        FUZZ_CHECK(buffer[i] == (i < given.size() ? given[i] : fill(i)));
    }
}

void check_str_to_int(std::uint8_t param, const std::string& text) {
    // Spans -128 to 127, so a fallback to the default is tested with many values and not just 0.
    const std::int32_t def = static_cast<std::int32_t>(param) - 128;
    FUZZ_CHECK(str_to_int_def(text, def) == fuzz_model::str_to_int(text, def));
    // The round trips below need four input bytes to form a 32-bit value.
    if (text.size() < 4) return;
    std::uint32_t bits = 0;
    std::memcpy(&bits, text.data(), sizeof bits);
    const auto value = static_cast<std::int32_t>(bits);
    FUZZ_CHECK(str_to_int_def(dec_text(value), def) == value);
    FUZZ_CHECK(str_to_int_def("  " + dec_text(value), def) == value);
    // Hex covers all 32 bits, so "0xFFFFFFFF" must read back as -1.
    FUZZ_CHECK(str_to_int_def("0x" + int_to_hex(bits, 8), def) == value);
    FUZZ_CHECK(str_to_int_def("$" + int_to_hex(bits, 1), def) == value);
}

void check_hex_to_bin(std::uint8_t param, const std::string& raw) {
    // hex_to_bin receives a C string, so the model must see the same text, cut at the first NUL.
    const std::string text = raw.substr(0, raw.find('\0'));
    // Runs from -2 to 39, so zero and negative counts are tried too; for those the model expects
    // nothing written and the buffer has size 0.
    const int count = static_cast<int>(param % 42) - 2;
    const std::size_t size = static_cast<std::size_t>(std::max(count, 0));
    auto fill = [](std::size_t i) { return static_cast<std::uint8_t>(0xA5 ^ i); };
    auto buffer = std::make_unique<std::uint8_t[]>(size);
    for (std::size_t i = 0; i < size; ++i) buffer[i] = fill(i);
    const int written = hex_to_bin(text.c_str(), buffer.get(), count);
    const std::vector<std::uint8_t> want = fuzz_model::hex_pairs(text, count);
    FUZZ_CHECK(written == static_cast<int>(want.size()));
    for (std::size_t i = 0; i < size; ++i) FUZZ_CHECK(buffer[i] == (i < want.size() ? want[i] : fill(i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The low four bits give 0 to 15 and wrap at the nine selectors: 9 is SEL_DETECT again and 15
    // is SEL_READ.
    const int sel = (data[0] & 0x0F) % SEL_COUNT;
    const bool debug = (data[0] & FLAG_DEBUG) != 0;
    const std::uint8_t param = data[1];
    const std::string line(reinterpret_cast<const char*>(data + 2), size - 2);

    if (sel == SEL_STR_TO_INT) {
        check_str_to_int(param, line);
        return 0;
    }
    if (sel == SEL_HEX_TO_BIN) {
        check_hex_to_bin(param, line);
        return 0;
    }

    // Also clears the frame count and the receive queue, which the frame check at the end depends
    // on.
    fake_serial::set_reply(data + 2, size - 2, (data[0] & FLAG_MODULE_PROMPT) ? "VOZUZIZE" : "DOVIVA");
    auto api = std::make_unique<c_qz_jtag_api>(true);
    api->set_window(checking_window());
    // A single attempt, to match the one frame expected at the end.
    api->set_retry_count(1);
    api->set_debug(debug ? 1 : 0);
    FUZZ_CHECK(serial_open(api->port, "fuzz") > 0);
    // Cleared after the setup calls, so the checks see the reports of the command alone.
    g_reports.clear();
    const bool whole = whole_line(line);

    switch (sel) {
    case SEL_DETECT: run_detect(*api, line, whole, debug); break;
    case SEL_FLASH_CTRL_INFO: run_flash_ctrl_info(*api, line, whole, debug); break;
    case SEL_BR: run_br(*api, param, line, whole, debug); break;
    case SEL_BYPASS: {
        const std::int32_t result = api->cmd_bypass();
        check_frame("BYPASS");
        check_ok_command(result, line, whole, command_reports(debug));
        break;
    }
    case SEL_ERASE:
    case SEL_PROGRAM:
    case SEL_READ: {
        // Parameter 3 gives 0x3000 for an erase and 0x300 for a program or read, so addresses fall
        // on multiples of 4096 or 256.
        const auto address = static_cast<std::int32_t>(param) << (sel == SEL_ERASE ? 12 : 8);
        const char* name = sel == SEL_ERASE ? "ERASE" : sel == SEL_PROGRAM ? "PROGRAM" : "READ";
        const std::int32_t result = sel == SEL_ERASE     ? api->cmd_erase(address)
                                    : sel == SEL_PROGRAM ? api->cmd_program(address)
                                                         : api->cmd_read(address);
        check_frame(std::string(name) + " 0x" + int_to_hex(static_cast<std::uint32_t>(address), 8));
        check_ok_command(result, line, whole, command_reports(debug));
        break;
    }
    // The two number-reader selectors have already returned above.
    default: break;
    }
    // Each command must send exactly one frame however odd the reply is; a resend would make it
    // two.
    FUZZ_CHECK(fake_serial::frame_count() == 1);
    return 0;
}
