// INI reading and writing that keeps every line it does not change.
#include "platform/ini_file.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace platform {

namespace {

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// Folds only ASCII letters; other bytes, such as those of UTF-8 names, must match exactly.
bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool section_line(const std::string& line, std::string* name) {
    const std::string t = trim(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    *name = trim(t.substr(1, t.size() - 2));
    return true;
}

// Splits at the first '=', so "a=b=c" gives key "a" and value "b=c". A line with nothing before
// the '=' is no key line, though both outputs have been overwritten by then.
bool key_line(const std::string& line, std::string* key, std::string* value) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) return false;
    *key = trim(line.substr(0, eq));
    *value = trim(line.substr(eq + 1));
    return !key->empty();
}

// A file that can't be opened gives no lines, which callers treat like an empty file. The CR is
// dropped because write_string adds its own CR LF to each line.
std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

std::string ini_file::read_string(const std::string& section, const std::string& key,
                                  const std::string& def) const {
    bool in_section = false;
    for (const std::string& line : read_lines(path_)) {
        std::string name, k, v;
        if (section_line(line, &name)) {
            // A later section of the same name is searched too; the first matching key wins.
            in_section = same_name(name, section);
        } else if (in_section && key_line(line, &k, &v) && same_name(k, key)) {
            return v;
        }
    }
    return def;
}

bool ini_file::write_string(const std::string& section, const std::string& key,
                            const std::string& value) {
    std::vector<std::string> lines = read_lines(path_);
    bool in_section = false;
    std::ptrdiff_t section_end = -1;  // index after the section's last key line
    bool written = false;
    for (std::size_t i = 0; i < lines.size() && !written; ++i) {
        std::string name, k, v;
        if (section_line(lines[i], &name)) {
            // The search ends with the first matching section, so a missing key is added there
            // even if a later section of that name exists.
            if (in_section) break;
            in_section = same_name(name, section);
            if (in_section) section_end = static_cast<std::ptrdiff_t>(i) + 1;
        } else if (in_section) {
            if (key_line(lines[i], &k, &v)) {
                if (same_name(k, key)) {
                    lines[i] = key + "=" + value;
                    written = true;
                }
                // Moves on only past key lines, so a new key lands before trailing blanks. With
                // the header at index 0, a=1 at 1 and a blank at 2, the insert position is 2.
                section_end = static_cast<std::ptrdiff_t>(i) + 1;
            }
        }
    }
    if (!written) {
        if (section_end < 0) {
            // Separates the new section from earlier content, unless the file already ends in a
            // blank line.
            if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
            lines.push_back("[" + section + "]");
            lines.push_back(key + "=" + value);
        } else {
            lines.insert(lines.begin() + section_end, key + "=" + value);
        }
    }
    std::ostringstream text;
    for (const std::string& line : lines) text << line << "\r\n";
    // Truncation discards the old content, so the lines must have been read in full before this.
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text.str();
    // Pushes buffered output to the file so that a failed write shows in the stream state returned
    // below.
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace platform
