#pragma once

// The header reader lives in a module of its own (with libclang and LLVM
// behind it), loaded on the first header read: programs that read none never
// map them. This is the one function it exports.

#include "cheader/HeaderReader.h"

#include <optional>

namespace cheader {

struct ReadOutcome {
    HeaderLibrary library;
    std::optional<HeaderError> error;
    std::string failure; // any other exception's text
};

using ReadHeaderFunction = void (*)(const HeaderOptions&, ReadOutcome&);

inline constexpr const char* kReadHeaderSymbol = "tramselReadHeader";
inline constexpr const char* kReaderModuleName = "libtramsel-cheader.so";

} // namespace cheader
