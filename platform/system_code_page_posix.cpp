// The system code page on Linux is UTF-8; other bytes are taken for what
// Korean Windows PCs write.
#include "platform/code_page_text.h"
#include "platform/system_code_page.h"

namespace platform {

std::string system_code_page_to_utf8(std::string_view bytes) { return text_to_utf8(bytes); }

std::optional<std::string> utf8_to_system_code_page(std::string_view utf8) { return std::string(utf8); }

}  // namespace platform
