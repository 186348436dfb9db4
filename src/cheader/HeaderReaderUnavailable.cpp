// The header reader of a build without libclang (Debian has none for
// MinGW-w64): no headers to read with, so the import says it is missing.
#include "cheader/HeaderReader.h"

namespace cheader {

HeaderLibrary readHeader(const HeaderOptions&) {
    throw HeaderError(HeaderError::Kind::Setup,
                      "this build reads no C headers: it has no libclang");
}

void setReaderFolder(const std::string&) {}

std::string readerUnavailable() {
    return "this build has no libclang";
}

std::string systemHeadersDir() {
    return {};
}

std::string clangIncludeDir() {
    return {};
}

} // namespace cheader
