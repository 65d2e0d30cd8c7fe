/*
 * Searches the standard font folders by file name for a family's regular and bold files, in builds
 * without fontconfig.
 */
#include "engine/ui/FontFiles.h"

#if !CLAVIS_WITH_FONTCONFIG
#include <cstdlib>
#include <filesystem>
#include <vector>
#endif

namespace clavis {

#if !CLAVIS_WITH_FONTCONFIG
// fontconfig's own answer is in ui/backends/fontconfig.
FontFiles FindFontFiles(const std::string& family) {
    namespace fs = std::filesystem;
    // Only spaces are dropped and case is kept: "DejaVu Sans" looks for DejaVuSans.ttf and
    // DejaVuSans-Bold.ttf.
    std::string stem;
    for (char c : family)
        if (c != ' ') stem += c;
    std::vector<fs::path> folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
    if (const char* home = std::getenv("HOME"); home && *home) folders.push_back(fs::path(home) / ".local/share/fonts");
    FontFiles files;
    for (const fs::path& folder : folders) {
        std::error_code error;
        // With an error_code a missing folder does not throw; an error ends the walk of this
        // folder only.
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (files.regular.empty() && name == stem + ".ttf") files.regular = it->path().string();
            if (files.bold.empty() && name == stem + "-Bold.ttf") files.bold = it->path().string();
        }
        // Tested after the whole folder is walked, so a bold file listed after the regular one is
        // still found.
        if (!files.regular.empty()) break;
    }
    if (files.regular.empty())
        files.problem = "no " + stem + ".ttf for \"" + family + "\" in the font folders (this build has no fontconfig)";
    return files;
}
#endif

}  // namespace clavis
