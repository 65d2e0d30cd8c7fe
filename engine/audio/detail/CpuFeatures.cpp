#include "engine/audio/detail/CpuFeatures.h"

namespace clavis::audio::detail {

namespace {
bool Detect() {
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
