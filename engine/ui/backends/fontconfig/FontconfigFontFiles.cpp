/*
 * Looks up the regular and bold files of a font family through fontconfig. FindFontFiles loads a
 * configuration, runs one FindFontFile query per weight against it and destroys it again, so only
 * copied paths and a problem text leave.
 */
#include <fontconfig/fontconfig.h>

#include "engine/ui/FontFiles.h"

namespace clavis {

namespace {

std::string FindFontFile(FcConfig* config, const std::string& family, int weight) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must come before the match: they apply the configuration's rules and fill
    // in the properties left unset.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    std::string path;
    if (match) {
        FcChar8* file = nullptr;
        // The string belongs to the match, so it is copied before the match is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

}  // namespace

FontFiles FindFontFiles(const std::string& family) {
    FontFiles files;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) {
        files.problem = "fontconfig could not load its configuration";
        return files;
    }
    files.regular = FindFontFile(config, family, FC_WEIGHT_REGULAR);
    files.bold = FindFontFile(config, family, FC_WEIGHT_BOLD);
    FcConfigDestroy(config);
    // Only a missing regular file is reported; a missing bold one just leaves that path empty.
    if (files.regular.empty()) files.problem = "fontconfig found no font for \"" + family + "\" (install fonts-dejavu-core)";
    return files;
}

}  // namespace clavis
