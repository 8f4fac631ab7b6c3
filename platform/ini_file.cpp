// INI reading and writing that keeps every line it does not change, in the
// text forms the platform's profile functions read.
#include "platform/ini_file.h"

#include <cstdint>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/code_page_text.h"
#include "platform/file_system.h"
#include "platform/system_code_page.h"

namespace platform {

namespace {

// A settings file of a few lines; anything bigger is no settings file.
constexpr std::uint64_t max_ini_bytes = 1 << 20;
constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";
constexpr std::string_view utf16le_bom = "\xFF\xFE";
constexpr std::string_view utf16be_bom = "\xFE\xFF";
constexpr const char* blanks = " \t\r\v\f";

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

bool same_name(const std::string& a, const std::string& b) { return compare_ascii_nocase(a, b) == 0; }

bool section_line(const std::string& line, std::string* name) {
    const std::string t = trim(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    *name = trim(t.substr(1, t.size() - 2));
    return true;
}

bool is_quote(char c) { return c == '"' || c == '\''; }

bool key_line(const std::string& line, std::string* key, std::string* value) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) return false;
    *key = trim(line.substr(0, eq));
    *value = trim(line.substr(eq + 1));
    if (value->size() >= 2 && is_quote(value->front()) && value->back() == value->front())
        *value = value->substr(1, value->size() - 2);
    return !key->empty();
}

// Quoted when a blank at either end would be trimmed, or a quote taken
// off, on reading; the reader takes off exactly the one pair.
std::string value_text(const std::string& value) {
    auto plain = [](char c) { return c > ' ' && c < 0x7F && !is_quote(c); };
    if (value.empty() || (plain(value.front()) && plain(value.back()))) return value;
    return '"' + value + '"';
}

// UTF-16 after its byte order mark; a lone surrogate becomes U+FFFD and an
// odd last byte is dropped.
std::string utf16_to_utf8(std::string_view bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return big_endian ? (a << 8 | b) : (b << 8 | a);
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
    }
    return out;
}

// UTF-16 LE of well-formed UTF-8; anything else becomes U+FFFD byte by byte.
std::string utf8_to_utf16le(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    auto put = [&](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (length > text.size() - i || !is_utf8(text.substr(i, length))) {
            put(0xFFFD);
            ++i;
            continue;
        }
        char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
        i += length;
    }
    return out;
}

std::string text_of(std::string_view bytes) {
    if (bytes.substr(0, 2) == utf16le_bom) return utf16_to_utf8(bytes.substr(2), false);
    if (bytes.substr(0, 2) == utf16be_bom) return utf16_to_utf8(bytes.substr(2), true);
    if (bytes.substr(0, 3) == utf8_bom) return std::string(bytes.substr(3));
    if (is_utf8(bytes)) return std::string(bytes);
    return system_code_page_to_utf8(bytes);
}

std::string bytes_of(const std::string& text) {
    if (std::optional<std::string> narrow = utf8_to_system_code_page(text)) return *narrow;
    return std::string(utf16le_bom) + utf8_to_utf16le(text);
}

// Lines end at LF, a CR before it belongs to the break.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// The file's lines; false when it exists and cannot be read whole.
bool read_lines(const std::string& path, std::vector<std::string>* lines) {
    std::vector<std::uint8_t> bytes;
    switch (read_file(path, bytes, max_ini_bytes)) {
    case file_read::ok: break;
    case file_read::absent: lines->clear(); return true;
    default: return false;
    }
    *lines = lines_of(text_of(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    return true;
}

}  // namespace

bool ini_file::holds_value(const std::string& value) {
    return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

std::string ini_file::read_string(const std::string& section, const std::string& key,
                                  const std::string& def) const {
    std::vector<std::string> lines;
    if (!read_lines(path_, &lines)) return def;
    bool in_section = false;
    for (const std::string& line : lines) {
        std::string name, k, v;
        if (section_line(line, &name)) {
            in_section = same_name(name, section);
        } else if (in_section && key_line(line, &k, &v) && same_name(k, key)) {
            return v;
        }
    }
    return def;
}

bool ini_file::write_string(const std::string& section, const std::string& key,
                            const std::string& value) {
    if (!holds_value(value)) return false;
    std::vector<std::string> lines;
    // A file that is there and cannot be read is not overwritten: its
    // other lines would be lost.
    if (!read_lines(path_, &lines)) return false;
    const std::string entry = key + "=" + value_text(value);
    bool in_section = false;
    std::ptrdiff_t section_end = -1;  // index after the section's last key line
    bool written = false;
    for (std::size_t i = 0; i < lines.size() && !written; ++i) {
        std::string name, k, v;
        if (section_line(lines[i], &name)) {
            if (in_section) break;
            in_section = same_name(name, section);
            if (in_section) section_end = static_cast<std::ptrdiff_t>(i) + 1;
        } else if (in_section) {
            if (key_line(lines[i], &k, &v)) {
                if (same_name(k, key)) {
                    lines[i] = entry;
                    written = true;
                }
                section_end = static_cast<std::ptrdiff_t>(i) + 1;
            }
        }
    }
    if (!written) {
        if (section_end < 0) {
            if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
            lines.push_back("[" + section + "]");
            lines.push_back(entry);
        } else {
            lines.insert(lines.begin() + section_end, entry);
        }
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return replace_file(path_, bytes_of(text));
}

}  // namespace platform
