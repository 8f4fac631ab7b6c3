// A whole file (or given bytes) held in memory, read in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class memory_stream {
public:
    memory_stream() = default;

    // Replaces the content with the whole file (platform::read_file). false
    // when it is no regular file or cannot be read; the stream is then empty.
    bool load_from_file(const std::string& path);
    void assign(const std::uint8_t* bytes, std::size_t count);
    void assign(std::vector<std::uint8_t> bytes) { bytes_ = std::move(bytes); }

    std::int64_t size() const { return static_cast<std::int64_t>(bytes_.size()); }
    const std::uint8_t* memory() const { return bytes_.data(); }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace platform
