// Serial ports on Linux: ttys backed by a device, plus simulated ones named
// in ZAZUZAD_PORTS.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/port_list.h"

namespace platform {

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
        std::string list = extra;
        std::size_t start = 0;
        while (start <= list.size()) {
            const std::size_t colon = list.find(':', start);
            const std::string item =
                list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (!item.empty()) names.push_back(item);
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    return names;
}

}  // namespace platform
