// The report a worker sends to its window (one copy-data record): the
// worker's encoder and the one decoder every window reads it with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

constexpr std::uint32_t UI_FLASH_MODEL = 0;
constexpr std::uint32_t UI_FLASH_INFO = 1;
constexpr std::uint32_t UI_STATUS = 2;
constexpr std::uint32_t UI_LOG = 3;
constexpr std::uint32_t UI_PROGRESS = 4;
constexpr std::uint32_t UI_PROGRESS_MAX = 5;

constexpr std::size_t UI_MESSAGE_SIZE = 1024;
// kind and length, before the payload.
constexpr std::size_t UI_HEADER_SIZE = 8;
constexpr std::size_t UI_PAYLOAD_SIZE = UI_MESSAGE_SIZE - UI_HEADER_SIZE;
constexpr std::size_t UI_TEXT_MAX = UI_PAYLOAD_SIZE - 1;  // 1015 characters

// A report as it lies in the worker's buffer (little-endian on every target).
struct ui_message {
    std::uint32_t kind;
    std::uint32_t length;  // text length + 1, or 4 for a value
    std::uint8_t payload[UI_PAYLOAD_SIZE];
};
static_assert(sizeof(ui_message) == UI_MESSAGE_SIZE, "ui_message is 1024 bytes");
static_assert(offsetof(ui_message, payload) == UI_HEADER_SIZE, "the header is kind and length");

// Build a report in record, zeroed first, and return the bytes to hand the
// window: the header and ui_message::length. A text takes its NUL; one over
// UI_TEXT_MAX bytes is cut to at most that many, never inside a UTF-8
// character (bytes that are no UTF-8 are cut at the limit).
std::uint32_t encode_ui_text(std::uint8_t (&record)[UI_MESSAGE_SIZE], std::uint32_t kind,
                             const std::string& text);
std::uint32_t encode_ui_value(std::uint8_t (&record)[UI_MESSAGE_SIZE], std::uint32_t kind,
                              std::int32_t value);

// One received report, copied out of the sender's buffer.
struct ui_report {
    std::uint32_t kind = 0;
    // The payload up to its first NUL, or all of the received payload.
    std::string text;
    // The payload's first 4 bytes; has_value is false when fewer arrived.
    bool has_value = false;
    std::int32_t value = 0;
};

// Reads a received record of size_bytes (header included). Nothing when the
// record is null or shorter than the header; at most UI_PAYLOAD_SIZE payload
// bytes are read, whatever size_bytes says.
std::optional<ui_report> decode_ui_message(const void* record, std::uint32_t size_bytes);

