// Encoding and decoding a worker report.
#include "adapter/ui_report.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int UTF8_MAX_TAIL = 3;  // continuation bytes after a lead byte

bool utf8_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u; }

// The bytes of at most max_bytes that end on a character boundary, so that a
// cut never leaves half a UTF-8 character; bytes that are no UTF-8 are cut at
// max_bytes.
std::size_t text_head_bytes(const std::string& text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text.size();
    std::size_t cut = max_bytes;
    for (int back = 0; back < UTF8_MAX_TAIL && cut > 0 && utf8_continuation(text[cut]); ++back) --cut;
    return utf8_continuation(text[cut]) ? max_bytes : cut;
}

std::uint32_t encode(std::uint8_t (&record)[UI_MESSAGE_SIZE], std::uint32_t kind, const void* payload,
                     std::size_t payload_bytes, std::uint32_t length) {
    std::memset(record, 0, sizeof record);
    std::memcpy(record + offsetof(ui_message, kind), &kind, sizeof kind);
    std::memcpy(record + offsetof(ui_message, length), &length, sizeof length);
    if (payload_bytes > 0) std::memcpy(record + offsetof(ui_message, payload), payload, payload_bytes);
    return static_cast<std::uint32_t>(UI_HEADER_SIZE) + length;
}

}  // namespace

std::uint32_t encode_ui_text(std::uint8_t (&record)[UI_MESSAGE_SIZE], std::uint32_t kind,
                             const std::string& text) {
    // A longer text would not fit the payload with its NUL: its head is sent.
    const std::size_t chars = text_head_bytes(text, UI_TEXT_MAX);
    return encode(record, kind, text.data(), chars, static_cast<std::uint32_t>(chars + 1));
}

std::uint32_t encode_ui_value(std::uint8_t (&record)[UI_MESSAGE_SIZE], std::uint32_t kind,
                              std::int32_t value) {
    return encode(record, kind, &value, sizeof value, sizeof value);
}

// Copies a raw record into a report that owns its data, reading the same payload both as text and
// as a number whatever the kind. The header's length field is not consulted; the received size
// alone bounds the reads.
std::optional<ui_report> decode_ui_message(const void* record, std::uint32_t size_bytes) {
    if (record == nullptr || size_bytes < UI_HEADER_SIZE) return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(record);
    // The size check above keeps this subtraction from wrapping. A bare 8-byte header gives empty
    // text and no value.
    const std::size_t payload_bytes = std::min<std::size_t>(size_bytes - UI_HEADER_SIZE, UI_PAYLOAD_SIZE);
    const std::uint8_t* payload = bytes + UI_HEADER_SIZE;
    ui_report report;
    std::memcpy(&report.kind, bytes + offsetof(ui_message, kind), sizeof report.kind);
    const void* nul = std::memchr(payload, 0, payload_bytes);
    const std::size_t chars =
        nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - payload) : payload_bytes;
    report.text.assign(reinterpret_cast<const char*>(payload), chars);
    if (payload_bytes >= sizeof report.value) {
        report.has_value = true;
        std::memcpy(&report.value, payload, sizeof report.value);
    }
    return report;
}

