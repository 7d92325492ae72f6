/*
 * Makes uniquely named temporary folders and files under $TMPDIR, or /tmp when it is unset,
 * returning "" on failure.
 */
#include "tools/xharness/scratch.h"

#include <unistd.h>

#include <cstdlib>

namespace scratch {
namespace {

// The pattern mkdtemp and mkstemp fill in.
std::string pattern(const std::string& stem) {
    const char* directory = std::getenv("TMPDIR");
    return std::string(directory != nullptr ? directory : "/tmp") + "/" + stem + "-XXXXXX";
}

}  // namespace

std::string folder(const std::string& stem) {
    std::string path = pattern(stem);
    return mkdtemp(path.data()) != nullptr ? path : "";
}

// mkstemp creates and opens the file; its descriptor is closed at once and only the path is
// returned.
std::string file(const std::string& stem) {
    std::string path = pattern(stem);
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        return "";
    }
    close(fd);
    return path;
}

}  // namespace scratch
