// Whole-file loading for the image stream.
#include "platform/memory_stream.h"

#include "platform/file_system.h"

namespace platform {

bool memory_stream::load_from_file(const std::string& path) {
    bytes_.clear();
    std::vector<std::uint8_t> bytes;
    if (read_file(path, bytes) != file_read::ok) return false;
    bytes_ = std::move(bytes);
    return true;
}

void memory_stream::assign(const std::uint8_t* bytes, std::size_t count) {
    bytes_.assign(bytes, bytes + count);
}

}  // namespace platform
