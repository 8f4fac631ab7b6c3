// Report records as a worker sends them, for tests and benchmarks that
// play the worker's part towards a window.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "adapter/ui_report.h"
#include "platform/window.h"

namespace test_support {

// A text report; the text is cut to what a worker sends.
inline ui_message text_record(std::uint32_t kind, const std::string& text) {
    ui_message m{};
    const std::size_t chars = text.size() < UI_TEXT_MAX ? text.size() : UI_TEXT_MAX;
    m.kind = kind;
    m.length = static_cast<std::uint32_t>(chars + 1);
    std::memcpy(m.payload, text.data(), chars);
    return m;
}

inline ui_message value_record(std::uint32_t kind, std::int32_t value) {
    ui_message m{};
    m.kind = kind;
    m.length = sizeof value;
    std::memcpy(m.payload, &value, sizeof value);
    return m;
}

// The copy-data a worker sends for the record: header plus length bytes.
inline platform::copy_data_struct copy_data_of(const ui_message& m) {
    platform::copy_data_struct data;
    data.cbData = static_cast<std::uint32_t>(UI_HEADER_SIZE) + m.length;
    data.lpData = &m;
    return data;
}

// The line a report adds to the main window's log: the text of a status or
// of a log line; nothing for the other kinds.
inline std::optional<std::string> log_line_of(const void* record, std::uint32_t size_bytes) {
    const std::optional<ui_report> report = decode_ui_message(record, size_bytes);
    if (!report || (report->kind != UI_STATUS && report->kind != UI_LOG)) return std::nullopt;
    return report->text;
}

}  // namespace test_support
