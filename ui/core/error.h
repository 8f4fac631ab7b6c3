// The error a window's rule raises; the event entry points show it in the
// error box and the event loop goes on.
#pragma once

#include <stdexcept>
#include <string>

namespace ui_core {

class ui_error : public std::runtime_error {
public:
    explicit ui_error(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace ui_core
