// A small INI file in the platform's INI form: sections of key=value lines;
// other content is kept. The file is read by what it is (UTF-16 with its
// byte order mark, UTF-8 with or without one, else the system code page)
// and written in the system code page when every character fits it, else
// in UTF-16 with its byte order mark: both forms the system's own profile
// functions read back.
#pragma once

#include <string>

namespace platform {

class ini_file {
public:
    explicit ini_file(std::string path) : path_(std::move(path)) {}

    // The value, or def when the file, the section or the key is missing,
    // or the path holds no regular file. One pair of quotes around the
    // value is taken off, as the profile functions do.
    std::string read_string(const std::string& section, const std::string& key,
                            const std::string& def) const;
    // Writes the value, creating the file or section as needed; the old
    // file is replaced whole only once the new one is on the disk. false
    // when the file cannot be read or written, the path holds anything but a
    // regular file, or the value is one the form cannot hold.
    bool write_string(const std::string& section, const std::string& key,
                      const std::string& value);

    // false for a value that no INI line keeps: one with a line break or a
    // NUL in it. Blanks at either end are kept by quoting the value.
    static bool holds_value(const std::string& value);

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace platform
