// Decoding a worker report.
#include "adapter/ui_report.h"

#include <algorithm>
#include <cstring>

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

