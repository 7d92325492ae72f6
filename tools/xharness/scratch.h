// Temporary files and folders of the harness: captured consoles, browser profiles, a
// desktop's runtime folder. Each is new and empty, in $TMPDIR (or /tmp), named after a stem
// and six random characters; the caller removes it.
#pragma once

#include <string>

namespace scratch {

// A new empty folder or file whose name starts with `stem`; "" on failure.
std::string folder(const std::string& stem);
std::string file(const std::string& stem);

}  // namespace scratch
