/*
 * Decides once, during static initialisation, whether vector code may run: CLAVIS_AUDIO_SCALAR set
 * to 1 before the start forces the scalar loops, otherwise the processor must report both AVX2 and
 * FMA.
 */
#include "engine/audio/detail/CpuFeatures.h"

#include <cstdlib>
#include <string_view>

namespace clavis::audio::detail {

namespace {
bool Detect() {
    if (const char* scalar = std::getenv("CLAVIS_AUDIO_SCALAR"); scalar && std::string_view(scalar) == "1") {
        return false;
    }
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}
const bool kAvx2Fma = Detect();
}  // namespace

bool HasAvx2Fma() { return kAvx2Fma; }

}  // namespace clavis::audio::detail
