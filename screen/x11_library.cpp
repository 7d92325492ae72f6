/*
 * Finds Xlib functions by name in a libX11 already loaded into the process, without loading it.
 */
#include "screen/x11_library.h"

#include <dlfcn.h>

namespace x11library {

void* function(const char* name) {
    static void* library = nullptr;
    if (library == nullptr) {
        // RTLD_NOLOAD never loads the library; a miss stays uncached, so later calls try again.
        library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (library == nullptr) {
            return nullptr;
        }
    }
    return dlsym(library, name);
}

}  // namespace x11library
