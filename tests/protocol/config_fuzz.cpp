// Fuzz-style test of the configuration reader: random and mutated VMZ.cfg
// texts (valid lines, broken numbers, over-long lines, control bytes, NULs)
// must always leave settings in range and every text field terminated.
// Built with the sanitizers in CI. Argument: number of rounds.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/settings.h"
#include "protocol/config.h"

namespace {

const char *const kLines[] = {
    "HASH_SIZE_EXPONENT 20",
    "HASH_SIZE_EXPONENT 99999999999999999999",
    "HASH_SIZE_EXPONENT -2147483649",
    "PAWN_HASH_EXPONENT 31",
    "PAWN_HASH_EXPONENT -1",
    "BOOK_NAME a\\b\\c.bin",
    "BOOK_NAME ",
    "ZTV_DIR /x/y;z w",
    "ZTV_DIR ",
    "CLAIM_DRAWS 2",
    "ZTV_VERBOSE 1",
    "ZTV_RAMUSAGE 2147483647",
    "ZTV_LOAD_ALL 1",
    "USE_LOGFILE 2",
    "USE_LOGFILE -7",
    "# comment",
    "/ comment",
    "",
    "   ",
    "\r",
    "HASH_SIZE_EXPONENT",
    "BOOK_NAME",
    "ZTV_DIR",
    "garbage",
};

std::string random_config(std::mt19937 &rng) {
    std::string text;
    const int lines = static_cast<int>(rng() % 12);
    for (int i = 0; i < lines; ++i) {
        switch (rng() % 5) {
        case 0:  // random bytes
            for (int n = static_cast<int>(rng() % 40); n > 0; --n)
                text += static_cast<char>(rng() & 255);
            break;
        case 1:  // an over-long line, possibly with a key in its tail
            text += std::string(200 + rng() % 200, static_cast<char>('a' + rng() % 26));
            text += kLines[rng() % std::size(kLines)];
            break;
        default: {  // a known line, perhaps mutated
            std::string line = kLines[rng() % std::size(kLines)];
            if (!line.empty() && rng() % 3 == 0)
                line[rng() % line.size()] = static_cast<char>(rng() & 255);
            text += line;
        }
        }
        text += rng() % 4 == 0 ? "\r\n" : "\n";
    }
    if (rng() % 3 == 0 && !text.empty())
        text.pop_back();  // no final line end
    return text;
}

bool terminated(const char *field, std::size_t size) {
    return std::memchr(field, '\0', size) != nullptr;
}

}  // namespace

int main(int argc, char **argv) {
    const long rounds = argc > 1 ? std::atol(argv[1]) : 3000;
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/vmz-config-fuzz-XXXXXX";
    if (!mkdtemp(pattern))
        return 2;
    const fs::path directory = pattern;
    fs::current_path(directory);
    // Messages about bad lines go to the interface; nobody reads them here.
    if (!std::freopen("/dev/null", "w", stdout))
        return 2;

    std::mt19937 rng(20261213);
    int failures = 0;
    for (long round = 0; round < rounds && failures < 10; ++round) {
        const std::string text = random_config(rng);
        std::ofstream(directory / "VMZ.cfg", std::ios::binary) << text;
        reset_settings();
        read_config();
        const bool ok =
            settings.hashSizeExponent >= 0 && settings.hashSizeExponent <= kMaxHashSizeExponent &&
            settings.hashEntries == (1u << settings.hashSizeExponent) + 3 &&
            settings.pawnHashExponent >= 0 && settings.pawnHashExponent <= kMaxPawnHashExponent &&
            settings.pawnHashEntries == 1u << settings.pawnHashExponent &&
            terminated(settings.bookName, sizeof settings.bookName) &&
            settings.bookName[0] != '\0' &&
            terminated(settings.ztvDirectory, sizeof settings.ztvDirectory);
        if (!ok) {
            ++failures;
            std::fprintf(stderr, "round %ld: settings out of range after reading:\n%s\n", round,
                         text.c_str());
        }
    }
    fs::current_path("/");
    fs::remove_all(directory);
    std::fprintf(stderr, "%ld rounds, %d failures\n", rounds, failures);
    return failures == 0 ? 0 : 1;
}
