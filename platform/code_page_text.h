// Text files written on Korean Windows PCs: UTF-8, or the Korean Windows
// code page 949, read as UTF-8 lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// true when `bytes` are well-formed UTF-8: no overlong form, no surrogate,
// nothing above U+10FFFF, no sequence cut off at the end.
bool is_utf8(std::string_view bytes);

// Appends one code point (at most U+10FFFF) to out in UTF-8.
void append_utf8(std::string& out, char32_t code_point);

// `bytes` as UTF-8 text. Valid UTF-8 stays as it is, without one leading
// byte order mark. Anything else is read as code page 949: each byte the code
// page leaves undefined, a lead byte without a trail byte after it and each
// byte pair it does not map become U+FFFD; the byte after such a lead byte is
// read again, so a lead byte never takes a line break with it.
std::string text_to_utf8(std::string_view bytes);

// The lines of `text`, split at CR, LF or CR LF. A break at the end closes
// the last line and opens no empty one; empty text has no lines.
std::vector<std::string> split_lines(std::string_view text);

// The lines of a text file's bytes: text_to_utf8, then split_lines.
std::vector<std::string> text_file_lines(std::string_view bytes);

// The lines of the first bytes of a longer text file: as text_file_lines,
// but a character that the cut split at the end is left out, so that a
// UTF-8 file cut inside a character is still read as UTF-8.
std::vector<std::string> text_file_head_lines(std::string_view head);

}  // namespace platform
