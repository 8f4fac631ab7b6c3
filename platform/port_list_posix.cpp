// Serial ports on Linux: ttys backed by a device, plus simulated ones named
// in ZAZUZAD_PORTS.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/port_list.h"
#include "platform/port_list_posix.h"

namespace platform {

std::vector<std::string> split_port_paths(const std::string& value) {
    std::vector<std::string> paths;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = value.find(':', start);
        const std::size_t end = colon == std::string::npos ? value.size() : colon;
        if (end > start) paths.push_back(value.substr(start, end - start));
        if (colon == std::string::npos) return paths;
        start = colon + 1;
    }
}

std::vector<std::string> serial_port_names() {
    std::vector<std::string> names;
    if (DIR* dir = opendir("/sys/class/tty")) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.empty() || name[0] == '.') continue;
            // Virtual consoles and ptys have no "device" link; the legacy
            // 8250 ports always have one, so keep only those whose driver
            // reports a real line.
            const std::string base = "/sys/class/tty/" + name;
            struct stat st {};
            if (stat((base + "/device").c_str(), &st) != 0) continue;
            if (name.rfind("ttyS", 0) == 0) {
                struct stat irq {};
                // ttyS entries without an I/O port or irq are placeholders.
                if (stat((base + "/irq").c_str(), &irq) != 0) continue;
                std::FILE* f = std::fopen((base + "/type").c_str(), "r");
                int type = 0;
                if (f) {
                    if (std::fscanf(f, "%d", &type) != 1) type = 0;
                    std::fclose(f);
                }
                if (type == 0) continue;
            }
            names.push_back("/dev/" + name);
        }
        closedir(dir);
    }
    if (const char* extra = std::getenv("ZAZUZAD_PORTS")) {
        for (std::string& path : split_port_paths(extra)) names.push_back(std::move(path));
    }
    return names;
}

}  // namespace platform
