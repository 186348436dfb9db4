// The entry point of the header reader module: exceptions stay inside it and
// come back as data, so nothing depends on unwinding across the dlopen line.
#include "cheader/HeaderReaderModule.h"

extern "C" __attribute__((visibility("default"))) void
tramselReadHeader(const cheader::HeaderOptions& options, cheader::ReadOutcome& outcome) noexcept {
    try {
        outcome.library = cheader::readHeader(options);
    } catch (const cheader::HeaderError& e) {
        outcome.error = e;
    } catch (const std::exception& e) {
        outcome.failure = e.what();
    } catch (...) {
        outcome.failure = "the header reader failed";
    }
}
