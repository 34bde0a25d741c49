#pragma once
// Which shared objects the test process has loaded.

#include <link.h>

#include <string>
#include <vector>

// The files of every loaded object whose file name holds `part` (its folders do not count: a
// checkout may lie anywhere).
inline std::vector<std::string> LoadedFiles(const std::string& part)
{
    struct Search {
        const std::string& part;
        std::vector<std::string> files;
    } search{part, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto& found = *static_cast<Search*>(data);
            const std::string file = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (file.substr(file.rfind('/') + 1).find(found.part) != std::string::npos) {
                found.files.push_back(file);
            }
            return 0;
        },
        &search);
    return search.files;
}
