#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace clavis::test {

// CI sets CLAVIS_REQUIRE_ALL=1: there a test that lacks its environment (jackd, a
// SoundFont, Xvfb, a window) fails, so a green run means every layer really ran.
inline bool EnvironmentRequired() {
    const char* value = std::getenv("CLAVIS_REQUIRE_ALL");
    return value && *value && std::strcmp(value, "0") != 0;
}

}  // namespace clavis::test

// Skips the current test for want of its environment, or fails it where the
// environment is required. `why` is streamed: CLAVIS_SKIP_OR_FAIL("no jackd: " << problem).
#define CLAVIS_SKIP_OR_FAIL(why)                                                      \
    do {                                                                              \
        if (::clavis::test::EnvironmentRequired()) {                                  \
            GTEST_FAIL() << "cannot run, and CLAVIS_REQUIRE_ALL is set: " << why;     \
        } else {                                                                      \
            GTEST_SKIP() << why;                                                      \
        }                                                                             \
    } while (0)

// Skips the current test in a build configured without a backend it needs (a
// CLAVIS_WITH_* option off, as in the minimal build). That is the build's choice, not
// a missing environment, so it skips also where CLAVIS_REQUIRE_ALL is set:
// CLAVIS_SKIP_UNLESS_BUILT_WITH(CLAVIS_WITH_FLUIDSYNTH, "FluidSynth").
#define CLAVIS_SKIP_UNLESS_BUILT_WITH(option, name)                                   \
    do {                                                                              \
        if (!(option)) GTEST_SKIP() << "this build has no " name;                     \
    } while (0)
