// Code page 949 on Linux: glibc's iconv table (CP949, the Windows one).
#include <iconv.h>

#include <cerrno>
#include <cwchar>

#include "platform/code_page_949.h"

namespace platform::code_page_949 {

namespace {

// One descriptor per thread: an iconv descriptor keeps state and must not be
// shared between threads.
class converter {
public:
    converter() : handle_(iconv_open("WCHAR_T", "CP949")) {}
    ~converter() {
        if (valid()) iconv_close(handle_);
    }
    converter(const converter&) = delete;
    converter& operator=(const converter&) = delete;

    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return handle_; }

private:
    iconv_t handle_;
};

}  // namespace

std::int32_t pair_code_point(unsigned char lead, unsigned char trail) {
    thread_local converter table;
    if (!table.valid()) return -1;
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    wchar_t out[2] = {};
    char* in_ptr = in;
    std::size_t in_left = sizeof in;
    char* out_ptr = reinterpret_cast<char*>(out);
    std::size_t out_left = sizeof out;
    const std::size_t result = iconv(table.handle(), &in_ptr, &in_left, &out_ptr, &out_left);
    // Back to the initial state, whatever the call left behind.
    iconv(table.handle(), nullptr, nullptr, nullptr, nullptr);
    if (result == static_cast<std::size_t>(-1) || in_left != 0 || out_left != sizeof out - sizeof(wchar_t))
        return -1;
    return static_cast<std::int32_t>(out[0]);
}

}  // namespace platform::code_page_949
