// Placeholder exports: this build of the library holds no table reader
// yet, so it reports "no tables" for everything. The real catalogue,
// cache and probe resolution replace this file.
#include "morvexil.h"

#include <cstdio>

extern "C" {

int32_t initializeZtv(const char *, int32_t, int32_t, int32_t) {
    std::printf("Morvexil 2.1 (no table reader in this build)\n");
    std::fflush(stdout);
    return 0;
}

int32_t probeZTV(const int32_t *, const int32_t *, int32_t, int32_t, int32_t) {
    return ZTV_NO_TABLE;
}

const char *makeProbeSummary(void) { return ""; }
const char *makeZtvSummary(void) { return ""; }

int32_t sprintEPD(char *buf, const int32_t *, const int32_t *, int32_t, int32_t) {
    if (buf) buf[0] = '\0';
    return 0;
}

}  // extern "C"
