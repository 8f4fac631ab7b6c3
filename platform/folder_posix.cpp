// Folder listing on POSIX: lstat keeps links out, a leading dot marks hidden.
#include <dirent.h>
#include <sys/stat.h>

#include "platform/folder.h"

namespace platform {

std::vector<std::string> plain_sub_folders(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // The leading-dot test also drops "." and "..".
        if (name.empty() || name[0] == '.') continue;
        struct stat st {};
        // lstat describes a link itself, so a link to a folder fails S_ISDIR below. An entry that
        // can't be examined, such as one deleted since readdir, is skipped without ending the
        // listing.
        if (lstat((folder + "/" + name).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) names.push_back(name);
    }
    closedir(dir);
    return names;
}

bool is_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace platform
