// config.ini files and values for the INI tests on Linux and under Wine.
#pragma once

#include <string>
#include <vector>

namespace ini_cases {

// "C:\한글 폴더\펌웨어.bin" in code page 949, and as code page 1252 reads it.
const std::string path_949 = "C:\\\xC7\xD1\xB1\xDB \xC6\xFA\xB4\xF5\\\xC6\xDF\xBF\xFE\xBE\xEE.bin";
const std::string path_949_as_1252 = "C:\\ÇÑ±Û Æú´õ\\Æß¿þ¾î.bin";
const std::string path_korean = "C:\\한글 폴더\\펌웨어.bin";

// UTF-16 of ASCII and Hangul text, with the byte order mark.
inline std::string utf16(const std::u16string& text, bool big_endian) {
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t u : text) {
        const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        out += big_endian ? high : low;
        out += big_endian ? low : high;
    }
    return out;
}

struct read_case {
    const char* name;
    std::string bytes;
    std::string value;       // as read on Linux and with code page 949
    std::string value_1252;  // as read with code page 1252
    // A form that the system's profile functions read as we do: the
    // system code page or UTF-16 with its mark (not UTF-8 beyond ASCII).
    bool platform_form;
};

inline std::vector<read_case> read_cases() {
    const std::string korean_lines = "[File]\r\nImageName=" + path_korean + "\r\n";
    return {
        {"cp949_crlf", "[File]\r\nImageName=" + path_949 + "\r\n", path_korean, path_949_as_1252, true},
        {"cp949_lf", "[File]\nImageName=" + path_949 + "\n", path_korean, path_949_as_1252, true},
        {"utf8_crlf", korean_lines, path_korean, path_korean, false},
        {"utf8_bom_lf", "\xEF\xBB\xBF[File]\nImageName=" + path_korean + "\n", path_korean, path_korean, false},
        {"utf16le_bom_crlf", utf16(u"[File]\r\nImageName=C:\\한글 폴더\\펌웨어.bin\r\n", false), path_korean,
         path_korean, true},
        {"utf16be_bom_lf", utf16(u"[File]\nImageName=C:\\한글 폴더\\펌웨어.bin\n", true), path_korean,
         path_korean, true},
        {"other_sections_and_keys_around",
         "; note\r\n[Other]\r\nImageName=C:\\other.bin\r\n[file]\r\nA=1\r\nimagename=C:\\x.bin\r\nB=2\r\n",
         "C:\\x.bin", "C:\\x.bin", true},
        {"quoted_blanks_kept", "[File]\r\nImageName=\"  C:\\a b.bin  \"\r\n", "  C:\\a b.bin  ",
         "  C:\\a b.bin  ", true},
        {"single_quotes_taken_off", "[File]\r\nImageName='C:\\q.bin'\r\n", "C:\\q.bin", "C:\\q.bin", true},
        {"lone_quote_stays", "[File]\r\nImageName=\"C:\\q.bin\r\n", "\"C:\\q.bin", "\"C:\\q.bin", true},
        {"blanks_around_trimmed", "[File]\r\n  ImageName =  C:\\t.bin \t\r\n", "C:\\t.bin", "C:\\t.bin", true},
        {"key_in_another_section_only", "[Other]\r\nImageName=C:\\o.bin\r\n", "dflt", "dflt", true},
        {"no_final_line_break", "[File]\r\nImageName=C:\\e.bin", "C:\\e.bin", "C:\\e.bin", true},
        {"empty_file", "", "dflt", "dflt", true},
    };
}

inline std::string repeated(const std::string& part, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += part;
    return out;
}

struct value_case {
    const char* name;
    std::string value;
    // Every character has a place in code page 949, in code page 1252.
    bool fits_949, fits_1252;
};

inline std::vector<value_case> value_cases() {
    return {
        {"hangul", path_korean, true, false},
        {"hanja", "C:\\漢字 資料\\畵像.bin", true, false},
        {"mixed_latin_and_blanks", "C:\\Firmware 펌웨어 v2\\image 이미지 (1).bin", true, false},
        {"over_300_characters", "C:\\" + std::string(150, 'a') + "\\" + repeated("한", 160) + ".bin", true, false},
        {"ascii", "C:\\images\\fw.bin", true, true},
        {"latin_1", "C:\\Bilder\\Größe.bin", false, true},
        {"outside_the_basic_plane", "C:\\그림\\\xF0\x9F\x98\x80.bin", false, false},
        {"leading_blanks", "  C:\\lead.bin", true, true},
        {"trailing_blank", "C:\\trail.bin ", true, true},
        {"trailing_tab", "C:\\tab.bin\t", true, true},
        {"quotes_at_both_ends", "\"C:\\q.bin\"", true, true},
        {"single_quotes_at_both_ends", "'x.bin'", true, true},
        {"one_quote", "\"", true, true},
        {"equals_semicolon_and_brackets", "C:\\a=b;c\\[d].bin", true, true},
        {"empty", "", true, true},
    };
}

// Values no INI line keeps.
inline std::vector<value_case> refused_values() {
    return {
        {"newline", "C:\\a\nb.bin", true, true},
        {"carriage_return", "C:\\a\rb.bin", true, true},
        {"line_break_at_the_end", "C:\\a.bin\r\n", true, true},
        {"nul", std::string("C:\\a\0b.bin", 10), true, true},
    };
}

}  // namespace ini_cases
