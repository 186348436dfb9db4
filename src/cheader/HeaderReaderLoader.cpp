// The program's side of the header reader: finds the module beside the
// program (its program folder), where an install puts it, or on the run path
// (the build tree's benchmarks), loads it on the first read and keeps it.
#include "cheader/HeaderReaderModule.h"

#include <climits>
#include <dlfcn.h>
#include <glob.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace cheader {

namespace {

bool isDirectory(const std::string& path) {
    struct stat s {};
    return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

std::string programFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    const std::string path(buffer, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

std::string& firstFolder() {
    static std::string folder;
    return folder;
}

struct LoadedReader {
    ReadHeaderFunction read = nullptr;
    std::string error; // why it could not be loaded
};

LoadedReader loadReader() {
    LoadedReader loaded;
    std::vector<std::string> places;
    if (!firstFolder().empty())
        places.push_back(firstFolder() + '/' + kReaderModuleName);
    if (const std::string folder = programFolder(); !folder.empty()) {
        places.push_back(folder + '/' + kReaderModuleName);
        places.push_back(folder + "/" TRAMSEL_MODULES_FROM_PROGRAM "/" + kReaderModuleName);
    }
    places.emplace_back(kReaderModuleName);
    void* module = nullptr;
    for (const std::string& place : places)
        if ((module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL)))
            break;
    if (!module) {
        const char* why = dlerror();
        loaded.error = why ? why : kReaderModuleName;
        return loaded;
    }
    loaded.read = reinterpret_cast<ReadHeaderFunction>(dlsym(module, kReadHeaderSymbol));
    if (!loaded.read)
        loaded.error = std::string(kReaderModuleName) + " has no " + kReadHeaderSymbol;
    return loaded; // kept loaded for the program's life
}

const LoadedReader& reader() {
    static std::once_flag once;
    static LoadedReader loaded;
    std::call_once(once, [] { loaded = loadReader(); });
    return loaded;
}

} // namespace

void setReaderFolder(const std::string& folder) {
    firstFolder() = folder;
}

std::string readerUnavailable() {
    return reader().read ? std::string() : reader().error;
}

HeaderLibrary readHeader(const HeaderOptions& options) {
    const LoadedReader& loaded = reader();
    if (!loaded.read)
        throw HeaderError(HeaderError::Kind::Setup,
                          "the C header reader could not be loaded: " + loaded.error);
    ReadOutcome outcome;
    loaded.read(options, outcome);
    if (outcome.error)
        throw *outcome.error;
    if (!outcome.failure.empty())
        throw std::runtime_error(outcome.failure);
    return std::move(outcome.library);
}

std::string systemHeadersDir() {
    const std::string dir = "/usr/share/mingw-w64/include";
    struct stat s {};
    return stat((dir + "/windows.h").c_str(), &s) == 0 ? dir : std::string();
}

std::string clangIncludeDir() {
#ifdef TRAMSEL_CLANG_INCLUDE
    if (isDirectory(TRAMSEL_CLANG_INCLUDE))
        return TRAMSEL_CLANG_INCLUDE;
#endif
    glob_t found{};
    std::string newest;
    if (glob("/usr/lib/llvm-*/lib/clang/*/include", 0, nullptr, &found) == 0)
        for (size_t i = 0; i < found.gl_pathc; ++i)
            newest = found.gl_pathv[i]; // sorted: the last is the newest of one digit count
    globfree(&found);
    return newest;
}

} // namespace cheader
