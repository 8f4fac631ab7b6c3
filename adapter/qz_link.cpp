// The adapter link: wake-up, framed command exchange, prompt and reply
// parsers, the reply tokeniser and the receive dump.
#include <algorithm>
#include <cstring>

#include "adapter/qz_jtag_api.h"
#include "adapter/qz_text.h"
#include "platform/clock.h"

namespace {

constexpr char PROMPT_WORD_LOADER[] = "DOVIVA";
constexpr char PROMPT_WORD_MODULE[] = "VOZUZIZE";
constexpr int WAKE_TRIES = 3;
constexpr std::uint32_t WAKE_PAUSE_MS = 100;
constexpr int WAKE_BUF_SIZE = 1024;
constexpr int EXCHANGE_BUF_SIZE = 8192;
constexpr int COMMAND_TEXT_MAX = EXCHANGE_BUF_SIZE - 2;
constexpr int MAX_SPLIT = c_qz_jtag_api::TOKEN_SLOTS - 1;

bool word_is(const char* word, int length, const char* expected) {
    return static_cast<std::size_t>(length) == std::strlen(expected) &&
           std::memcmp(word, expected, static_cast<std::size_t>(length)) == 0;
}

}  // namespace

int c_qz_jtag_api::parse_prompt(std::uint8_t byte) {
    if (byte == '!') {
        prompt_len = 0;
        prompt_on = 1;
        return 0;
    }
    if (prompt_on == 0) return 0;
    if (byte == '>') {
        prompt_on = 0;
        prompt_buf[prompt_len] = '\0';
        // By length, not strcmp: a NUL inside the word must not shorten it.
        if (word_is(prompt_buf, prompt_len, PROMPT_WORD_LOADER)) return PROMPT_LOADER;
        if (word_is(prompt_buf, prompt_len, PROMPT_WORD_MODULE)) return PROMPT_MODULE;
        prompt_len = 0;
        return 0;
    }
    if (prompt_len >= PROMPT_BUF_SIZE - 1) prompt_len = 0;
    prompt_buf[prompt_len++] = static_cast<char>(byte);
    return 0;
}

int c_qz_jtag_api::parse_reply(std::uint8_t byte) {
    if (byte == '\n') return 0;
    if (byte == '\r') {
        if (reply_on == 0) return 0;
        reply_buf[reply_len] = '\0';
        reply_on = 0;
        return 1;
    }
    if (byte == '%') {
        reply_len = 0;
        reply_on = 1;
        return 0;
    }
    if (reply_on == 0) return 0;
    if (reply_len >= REPLY_BUF_SIZE - 1) reply_len = 0;
    reply_buf[reply_len++] = static_cast<char>(byte);
    return 0;
}

void c_qz_jtag_api::split_reply(int max) {
    token_count = 0;
    std::fill(std::begin(tokens), std::end(tokens), nullptr);
    tokens[0] = reply_buf;
    max = std::min(max, MAX_SPLIT);
    if (max < 1) return;
    // The last byte of reply_buf is never stored into, so the walk always
    // meets a NUL; the bound only guards a buffer written from outside.
    for (int i = 0; i < REPLY_BUF_SIZE - 1 && reply_buf[i] != '\0'; ++i) {
        if (reply_buf[i] != ' ') continue;
        reply_buf[i] = '\0';
        ++token_count;
        tokens[token_count] = reply_buf + i + 1;
        if (token_count >= max) return;
    }
}

int c_qz_jtag_api::wake_adapter() {
    prompt_on = 0;
    std::uint8_t rx[WAKE_BUF_SIZE];
    static const std::uint8_t cr = '\r';
    for (int attempt = 0; attempt < WAKE_TRIES; ++attempt) {
        (void)serial_purge(port);
        // 0 means the write's wait ran out; the CR still counts as sent.
        if (serial_write(port, &cr, 1) < 0) return LINK_FAILED;
        platform::sleep_ms(WAKE_PAUSE_MS);
        const int waiting = serial_rx_count(port);
        if (waiting < 0) return LINK_FAILED;
        if (waiting == 0) continue;
        // Bytes beyond the buffer stay queued and the next purge drops them.
        const int got = serial_read(port, rx, std::min(waiting, WAKE_BUF_SIZE));
        dump_rx(rx, got);
        for (int i = 0; i < got; ++i) {
            const int code = parse_prompt(rx[i]);
            if (code != 0) return code;
        }
    }
    return PROMPT_NONE;
}

int c_qz_jtag_api::send_command(const char* text, int length, std::uint32_t timeout_ms,
                                int prompt_only) {
    // The frame must fit the exchange buffer with its ':' and CR; a cut or
    // empty frame would be a different command.
    if (length < 0 || length > COMMAND_TEXT_MAX || (text == nullptr && length > 0)) return LINK_FAILED;
    if (retry_count <= 0) return LINK_NO_ANSWER;
    std::uint8_t buf[EXCHANGE_BUF_SIZE];
    for (int attempt = 0; attempt < retry_count; ++attempt) {
        buf[0] = ':';
        if (length > 0) std::memcpy(buf + 1, text, static_cast<std::size_t>(length));
        buf[length + 1] = '\r';

        // Each serial call is followed by the stop test before its result
        // is looked at, so a stop wins over whatever the call returned.
        const int purged = serial_purge(port);
        if (Terminated() || purged < 0) return LINK_FAILED;
        const int written = serial_write(port, buf, length + 2);
        if (Terminated() || written < 0) return LINK_FAILED;

        // Only a prompt or a line that begins after this frame can answer it.
        bool prompt_seen = false;
        bool reply_seen = false;
        prompt_on = 0;
        reply_on = 0;
        const std::uint32_t start_ms = platform::time_get_time();
        for (;;) {
            if (platform::time_get_time() - start_ms >= timeout_ms) {
                send_log("serial ack time over");
                break;
            }
            const int waiting = serial_rx_count(port);
            if (Terminated() || waiting < 0) return LINK_FAILED;
            // No sleep: an answer is taken the moment the driver holds it. A
            // pause would be paid on every one of an image's exchanges.
            if (waiting == 0) continue;
            const int got = serial_read(port, buf, std::min(waiting, EXCHANGE_BUF_SIZE));
            if (Terminated() || got < 0) return LINK_FAILED;
            dump_rx(buf, got);
            for (int i = 0; i < got; ++i) {
                if (parse_reply(buf[i]) == 1) reply_seen = true;
                const int code = parse_prompt(buf[i]);
                if (code != 0) prompt_seen = true;
                if (prompt_seen && (prompt_only != 0 || reply_seen)) return code;
            }
        }
    }
    return LINK_NO_ANSWER;
}

void c_qz_jtag_api::dump_rx(const std::uint8_t* bytes, int count) {
    if (debug == 0) return;
    send_status("read size = " + dec_text(count));
    if (count <= 0 || bytes == nullptr) return;
    for (int line_start = 0; line_start < count; line_start += DUMP_LINE_BYTES) {
        const dump_fields f = dump_line_fields(bytes + line_start, count - line_start);
        std::string line = "RX : ";
        line.append(f.hex, sizeof f.hex);
        line += ':';
        line.append(f.text, sizeof f.text);
        send_status(line);
    }
}
