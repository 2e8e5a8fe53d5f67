/*
 * Defines the shared settings and their defaults, which are written out twice: initializer and
 * reset must agree.
 */
#include "protocol/settings.h"

#include <cstring>

// Positional: values follow the member order of Settings.
Settings settings = {
    19, (1u << 19) + 3, 17, 1u << 17, "VMZ_book.bin", "", 2, 0, 5, 0, 2,
};

void reset_settings() {
    settings.hashSizeExponent = 19;
    // 2^19 + 3 = 524291; change it together with the exponent.
    settings.hashEntries = (1u << 19) + 3;
    settings.pawnHashExponent = 17;
    settings.pawnHashEntries = 1u << 17;
    std::strcpy(settings.bookName, "VMZ_book.bin");
    settings.ztvDirectory[0] = '\0';
    settings.claimDraws = 2;
    settings.ztvVerbose = 0;
    settings.ztvRamUsage = 5;
    settings.ztvLoadAll = 0;
    settings.logLevel = 2;
}
