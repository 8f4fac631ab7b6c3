// What the fuzz targets hold the engine to: a check that aborts with its
// reason, and plain models of the parsers and number readers to compare with.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#define FUZZ_CHECK(cond)                                                         \
    do {                                                                         \
        if (!(cond)) {                                                           \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, \
                         #cond);                                                 \
            std::abort();                                                        \
        }                                                                        \
    } while (0)

namespace fuzz_model {

// The tokens a line up to its first NUL gives when cut at its first max blanks.
inline std::vector<std::string> split(const std::string& line, int max) {
    const std::string text = line.substr(0, line.find('\0'));
    std::vector<std::string> tokens(1);
    for (const char c : text) {
        if (c == ' ' && static_cast<int>(tokens.size()) - 1 < max) {
            tokens.emplace_back();
        } else {
            tokens.back().push_back(c);
        }
    }
    return tokens;
}

// The token i of split(), or "" when the line has no such token.
inline std::string token(const std::string& line, int max, int i) {
    const std::vector<std::string> tokens = split(line, max);
    return i < static_cast<int>(tokens.size()) ? tokens[static_cast<std::size_t>(i)] : std::string();
}

inline bool all_of(const std::string& s, const char* allowed) {
    return s.find_first_not_of(allowed) == std::string::npos;
}

// The number reading of the reply checks, written from its rules alone.
inline std::int32_t str_to_int(const std::string& text, std::int32_t def) {
    static const char hex_digits[] = "0123456789abcdefABCDEF";
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return def;
    const std::string t = text.substr(first);
    std::string digits;
    if (t[0] == '$' || t[0] == 'x' || t[0] == 'X') {
        digits = t.substr(1);
    } else if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        digits = t.substr(2);
    } else {
        std::string d = t;
        bool negative = false;
        if (d[0] == '+' || d[0] == '-') {
            negative = d[0] == '-';
            d.erase(0, 1);
        }
        if (d.empty() || !all_of(d, "0123456789")) return def;
        const std::size_t nz = d.find_first_not_of('0');
        const std::string significant = nz == std::string::npos ? "0" : d.substr(nz);
        if (significant.size() > 10) return def;
        long long v = std::stoll(significant);
        if (negative) v = -v;
        if (v > std::numeric_limits<std::int32_t>::max() || v < std::numeric_limits<std::int32_t>::min())
            return def;
        return static_cast<std::int32_t>(v);
    }
    if (digits.empty() || !all_of(digits, hex_digits)) return def;
    const std::size_t nz = digits.find_first_not_of('0');
    if (nz == std::string::npos) return 0;
    const std::string significant = digits.substr(nz);
    if (significant.size() > 8) return def;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::stoul(significant, nullptr, 16)));
}

inline int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes the leading hex pairs of text give, at most count of them.
inline std::vector<std::uint8_t> hex_pairs(const std::string& text, int count) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < text.size() && static_cast<int>(out.size()) < count; i += 2) {
        const int high = hex_digit(text[i]);
        const int low = hex_digit(text[i + 1]);
        if (high < 0 || low < 0) break;
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return out;
}

}  // namespace fuzz_model
