#pragma once

// What a test needs and Windows does not have: the test says so and skips
// there, and runs unchanged elsewhere.

#include <gtest/gtest.h>

#ifdef _WIN32
#define SKIP_ON_WINDOWS(why) GTEST_SKIP() << (why)
#else
#define SKIP_ON_WINDOWS(why) static_cast<void>(0)
#endif
