/*
 * Rewrites foreign separators in place, one character for one, so the length stays.
 */
#include "core/paths.h"

void use_native_separators(char *path) {
#if defined(_WIN32)
    constexpr char kForeign = '/', kNative = '\\';
#else
    constexpr char kForeign = '\\', kNative = '/';
#endif
    for (; *path; ++path)
        if (*path == kForeign)
            *path = kNative;
}
