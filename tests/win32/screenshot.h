// A screenshot of the test display, when the runner was given --shots: the
// request is a file the runner's watcher answers with NAME.png.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ui/win32/message_loop.h"
#include "ui/win32/utf16.h"

namespace test_support {

// Lets the windows paint, then waits (handling messages) for the shot.
// Without --shots it does nothing and returns false.
inline bool take_screenshot(const std::string& name) {
    const char* dir = std::getenv("ZAZUZAD_SHOT_DIR");
    if (dir == nullptr || *dir == '\0') return false;
    win32ui::pump_messages_until([] { return false; }, std::chrono::milliseconds(300));
    const std::string base = std::string(dir) + "\\" + name;
    const std::wstring png = win32ui::to_utf16(base + ".png");
    DeleteFileW(png.c_str());
    std::ofstream(base + ".request") << name << '\n';
    return win32ui::pump_messages_until(
        [&] { return GetFileAttributesW(png.c_str()) != INVALID_FILE_ATTRIBUTES; },
        std::chrono::seconds(10));
}

}  // namespace test_support
