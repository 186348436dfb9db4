#pragma once

// The sanitizers' settings for the test programs, built in: CTest's
// environment list cannot carry them through the tests' discovery. Included
// by each test program's main, once.

#if defined(__SANITIZE_ADDRESS__)
#define TRAMSEL_TESTS_SANITIZED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRAMSEL_TESTS_SANITIZED
#endif
#endif

#ifdef TRAMSEL_TESTS_SANITIZED
// The names are the sanitizers' own.
// NOLINTBEGIN(readability-identifier-naming,bugprone-reserved-identifier)
extern "C" {
const char* __asan_default_options();
const char* __lsan_default_suppressions();
const char* __ubsan_default_options();

const char* __asan_default_options() {
    return "detect_leaks=1:abort_on_error=1";
}

// Leaks inside the libraries below, never in our code: fontconfig's caches,
// GLib's and D-Bus's one-time set-up.
const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libglib\nleak:libdbus\n";
}

const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
}
// NOLINTEND(readability-identifier-naming,bugprone-reserved-identifier)
#endif
