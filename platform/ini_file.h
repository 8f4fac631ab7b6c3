// A small INI file: sections of key=value lines; other content is kept.
#pragma once

#include <string>

namespace platform {

class ini_file {
public:
    explicit ini_file(std::string path) : path_(std::move(path)) {}

    // The value, or def when the file, the section or the key is missing.
    std::string read_string(const std::string& section, const std::string& key,
                            const std::string& def) const;
    // Writes the value, creating the file or section as needed. false when
    // the file cannot be written.
    bool write_string(const std::string& section, const std::string& key,
                      const std::string& value);

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace platform
