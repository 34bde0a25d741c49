// Writes the program's icon resource into an icon theme's layout, in the sizes a desktop asks for:
//   export_icons FOLDER   ->   FOLDER/16x16/apps/kvm4410sfp.png, ... FOLDER/256x256/apps/kvm4410sfp.png

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "framework/IconImage.h"
#include "resources/Resource.h"
#include "resources/SfpResources.h"

namespace {

// Finds one icon in the program's resources and writes it once per side length listed here,
// stopping at the first size that fails; folders and files made for earlier sizes are left in
// place.
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

}  // namespace

int main(int argc, char** argv)
{
    // Exit status 2 means wrong usage; 1 means a missing icon or a failed write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const auto& icons = SfpResources().icons;
    const auto icon = std::find_if(icons.begin(), icons.end(),
                                   [](const IconResource& each) { return each.id == IDR_MAINFRAME; });
    if (icon == icons.end()) {
        std::fprintf(stderr, "%s: the program has no icon %u\n", argv[0], IDR_MAINFRAME);
        return 1;
    }
    for (const int size : kSizes) {
        const std::string side = std::to_string(size);
        const std::filesystem::path folder = std::filesystem::path(argv[1]) / (side + "x" + side) / "apps";
        // With an error code passed in, a failure here does not throw, and a folder that already
        // exists is no error, so a second run over the same tree gets past this step.
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        const std::string file = (folder / "kvm4410sfp.png").string();
        // The folder's error is tested first, so no write is tried after it; both failures give
        // the same message.
        if (error || !AfxWriteIconImage(*icon, size, file)) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], file.c_str());
            return 1;
        }
    }
    return 0;
}
