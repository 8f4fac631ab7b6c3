// Whole-file loading for the image stream.
#include "platform/memory_stream.h"

#include <fstream>

namespace platform {

bool memory_stream::load_from_file(const std::string& path) {
    // Cleared first, so each failure return leaves the stream empty.
    bytes_.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    // tellg gives -1 on failure, which must not become a vector size.
    if (end < 0) return false;
    in.seekg(0, std::ios::beg);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end));
    // An empty file skips the read and succeeds; a short read fails before bytes_ is touched.
    if (end > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), end)) return false;
    bytes_ = std::move(bytes);
    return true;
}

void memory_stream::assign(const std::uint8_t* bytes, std::size_t count) {
    bytes_.assign(bytes, bytes + count);
}

}  // namespace platform
