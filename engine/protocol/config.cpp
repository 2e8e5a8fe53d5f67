#include "protocol/config.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/output.h"
#include "core/paths.h"
#include "core/platform.h"
#include "core/settings.h"
#include "core/text.h"

namespace {

constexpr int kMaxLineLength = 254;
// The endgame library ignores directory names longer than this.
constexpr std::size_t kZtvPathLimit = 256;

// Reads one line without its line end, keeping its first kMaxLineLength
// characters. The rest of a longer line is dropped here, so that it can
// never be read as a line of its own (and smuggle in a key).
// Returns false at the end of the file.
bool read_line(std::FILE *file, char (&line)[kMaxLineLength + 1], bool &overLong) {
    int length = 0;
    int c = 0;
    bool gotAny = false;
    overLong = false;
    while ((c = std::getc(file)) != EOF) {
        gotAny = true;
        if (c == '\n')
            break;
        if (length < kMaxLineLength)
            line[length++] = static_cast<char>(c);
        else
            overLong = true;
    }
    line[length] = '\0';
    while (length > 0 && (line[length - 1] == '\r'))
        line[--length] = '\0';
    return gotAny;
}

bool starts_with(const char *text, const char *prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// "KEY <integer>": the key starts the line, white space may follow, then a
// signed integer; anything after the number is ignored. Values beyond the
// int range are pinned to its ends.
bool match_number(const char *line, const char *key, int &value) {
    if (!starts_with(line, key))
        return false;
    const char *p = line + std::strlen(key);
    while (is_white_space(*p))
        ++p;
    const char *number = p;
    if (*p == '+' || *p == '-')
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    long parsed = std::strtol(number, nullptr, 10);
    if (parsed > INT_MAX)
        parsed = INT_MAX;
    if (parsed < INT_MIN)
        parsed = INT_MIN;
    value = static_cast<int>(parsed);
    return true;
}

void set_hash_size_exponent(int value) {
    int exponent = value;
    if (exponent > kMaxHashSizeExponent) {
        tell_user_error("HASH_SIZE_EXPONENT is greater than 26, that's to much ram!");
        exponent = kMaxHashSizeExponent;
    } else if (exponent < 0) {
        tell_user_error("HASH_SIZE_EXPONENT %d is negative, using 0", value);
        exponent = 0;
    }
    settings.hashSizeExponent = exponent;
    settings.hashEntries = hash_entries_for(exponent);
}

void set_pawn_hash_exponent(int value) {
    int exponent = value;
    if (exponent > kMaxPawnHashExponent) {
        tell_user_error("PAWN_HASH_EXPONENT is greater than %d, using %d", kMaxPawnHashExponent,
                        kMaxPawnHashExponent);
        exponent = kMaxPawnHashExponent;
    } else if (exponent < 0) {
        tell_user_error("PAWN_HASH_EXPONENT %d is negative, using 0", value);
        exponent = 0;
    }
    settings.pawnHashExponent = exponent;
    settings.pawnHashEntries = 1u << exponent;
}

void set_book_name(const char *text) {
    std::size_t length = 0;
    while (text[length] && !is_white_space(text[length]))
        ++length;
    if (length == 0) {
        tell_user_error("BOOK_NAME without a file name, using %s", settings.bookName);
        return;
    }
    if (length >= sizeof settings.bookName)
        length = sizeof settings.bookName - 1;
    std::memcpy(settings.bookName, text, length);
    settings.bookName[length] = '\0';
    use_native_separators(settings.bookName);
}

void set_ztv_directory(const char *text) {
    std::snprintf(settings.ztvDirectory, sizeof settings.ztvDirectory, "%s", text);
    use_native_separators(settings.ztvDirectory);
}

// Interprets one line; the first key that matches wins.
void interpret_line(const char *line) {
    if (line[0] == '/' || line[0] == '#')
        return;
    int value = 0;
    if (match_number(line, "HASH_SIZE_EXPONENT", value))
        set_hash_size_exponent(value);
    else if (match_number(line, "PAWN_HASH_EXPONENT", value))
        set_pawn_hash_exponent(value);
    else if (starts_with(line, "BOOK_NAME "))
        set_book_name(line + std::strlen("BOOK_NAME "));
    else if (starts_with(line, "ZTV_DIR "))
        set_ztv_directory(line + std::strlen("ZTV_DIR "));
    else if (match_number(line, "CLAIM_DRAWS", value))
        settings.claimDraws = value;
    else if (match_number(line, "ZTV_VERBOSE", value))
        settings.ztvVerbose = value;
    else if (match_number(line, "ZTV_RAMUSAGE", value))
        settings.ztvRamUsage = value;
    else if (match_number(line, "ZTV_LOAD_ALL", value))
        settings.ztvLoadAll = value;
    else if (match_number(line, "USE_LOGFILE", value))
        settings.logLevel = value;
    else if (match_number(line, "CLASSIC_MATE_SCORES", value))
        settings.classicMateScores = value;
    else {
        for (const char *p = line; *p; ++p)
            if (!is_white_space(*p)) {
                log_line("Unknown entry in VMZ.cfg: %s", line);
                break;
            }
    }
}

// Without a ZTV_DIR line the tables are looked for in ZTV/ below the
// working directory. The library takes blanks and ';' as separators and
// skips over-long names, so such a directory could never be searched:
// the user is told instead of silently playing without tables.
void set_default_ztv_directory() {
    char cwd[kZtvDirectorySize - 8];
    if (!platform::working_directory(cwd, sizeof cwd)) {
        tell_user_error("cannot read the working directory, looking for endgame tables in ./ZTV/");
        std::strcpy(cwd, ".");
    }
    std::size_t length = std::strlen(cwd);
    // A drive's root ("C:\") already ends in a separator.
    const char *separator =
        length > 0 && (cwd[length - 1] == '/' || cwd[length - 1] == '\\') ? "" : "/";
    std::snprintf(settings.ztvDirectory, sizeof settings.ztvDirectory, "%s%sZTV/", cwd, separator);

    const char *directory = settings.ztvDirectory;
    if (std::strlen(directory) > kZtvPathLimit)
        tell_user_error(
            "endgame directory %s is longer than %zu characters and will not be searched; "
            "set ZTV_DIR in VMZ.cfg",
            directory, kZtvPathLimit);
    else if (std::strpbrk(directory, " \t;"))
        tell_user_error(
            "endgame directory %s contains a blank or ';' and will not be searched; "
            "set ZTV_DIR in VMZ.cfg",
            directory);
}

}  // namespace

void read_config() {
    bool haveDirectory = false;
    std::FILE *file = std::fopen("VMZ.cfg", "r");
    if (!file) {
        tell_user_error("failed to open VMZ.cfg, using default");
    } else {
        char line[kMaxLineLength + 1];
        bool overLong = false;
        int lineNumber = 0;
        while (read_line(file, line, overLong)) {
            ++lineNumber;
            if (overLong)
                tell_user_error(
                    "VMZ.cfg line %d is longer than %d characters, the rest of it is ignored",
                    lineNumber, kMaxLineLength);
            if (starts_with(line, "ZTV_DIR "))
                haveDirectory = true;
            interpret_line(line);
        }
        if (std::ferror(file))
            tell_user_error("failed to read VMZ.cfg, the rest of it is ignored");
        std::fclose(file);
    }
    if (!haveDirectory)
        set_default_ztv_directory();
    log_line("ZTV dir: [%s]", settings.ztvDirectory);
}
