#include "protocol/config.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/file_system.h"
#include "base/text.h"
#include "core/output.h"
#include "core/paths.h"
#include "core/settings.h"
#include "eval/pawn_hash.h"
#include "search/transposition_table.h"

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

// Lines the user hears about one by one; a file of junk gets a count of
// the rest (they are all in the log).
constexpr int kMostReportedLines = 10;
// How much of a line a report shows.
constexpr int kShownLineLength = 60;

// What the reading of one file has reported.
struct ConfigReport {
    int problems;
};

// The line being read, for the reports about it.
struct ConfigLine {
    int number;
    const char *text;
    ConfigReport &report;
};

// Tells the user what is wrong with a line and what is used instead. The
// line is shown as far as it is printable: the interface gets no control
// characters from a damaged file.
void report_line(const ConfigLine &line, const char *format, ...) VMZ_PRINTF(2);
void report_line(const ConfigLine &line, const char *format, ...) {
    char shown[kShownLineLength + 4];
    int n = 0;
    for (const char *p = line.text; *p && n < kShownLineLength; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        shown[n++] = c < ' ' || c == 0x7f ? '?' : char(c);
    }
    if (std::strlen(line.text) > std::size_t(kShownLineLength)) {
        std::memcpy(shown + n, "...", 3);
        n += 3;
    }
    shown[n] = '\0';
    char problem[400];
    va_list args;
    va_start(args, format);
    std::vsnprintf(problem, sizeof problem, format, args);
    va_end(args);
    if (++line.report.problems <= kMostReportedLines)
        tell_user_error("VMZ.cfg line %d, \"%s\": %s", line.number, shown, problem);
    else
        log_sent("VMZ.cfg line %d, \"%s\": %s", line.number, shown, problem);
}

bool is_sign(char c) { return c == '+' || c == '-'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A line belongs to a numeric key when it starts with the key and a value,
// white space or the line's end follows ("CLAIM_DRAWS1" is CLAIM_DRAWS 1;
// "CLAIM_DRAWSX 1" is no key of this file).
bool has_key(const char *line, const char *key) {
    if (!starts_with(line, key))
        return false;
    const char next = line[std::strlen(key)];
    return next == '\0' || is_white_space(next) || is_digit(next) || is_sign(next);
}

enum class NumberRead { Read, Missing, Malformed };

// The value after the key: optional white space, then a signed integer that
// ends at white space or the end of the line; anything after that white
// space is ignored. "2O" is no number (the user meant 20 and must hear so),
// and neither is "1.5". Values beyond the int range are pinned to its ends.
// `word` receives the value as written, for the report.
NumberRead read_number(const char *line, const char *key, int &value, std::string_view &word) {
    const char *p = line + std::strlen(key);
    while (is_white_space(*p))
        ++p;
    const char *start = p;
    while (*p && !is_white_space(*p))
        ++p;
    word = std::string_view(start, std::size_t(p - start));
    if (word.empty())
        return NumberRead::Missing;
    const char *digits = start + (is_sign(*start) ? 1 : 0);
    if (digits == p || !std::all_of(digits, p, is_digit))
        return NumberRead::Malformed;
    errno = 0;
    long parsed = std::strtol(start, nullptr, 10);
    if (parsed > INT_MAX || (errno == ERANGE && parsed > 0))
        parsed = INT_MAX;
    if (parsed < INT_MIN || (errno == ERANGE && parsed < 0))
        parsed = INT_MIN;
    value = static_cast<int>(parsed);
    return NumberRead::Read;
}

// Size of a table of `entries` entries of `entrySize` bytes, in megabytes
// (at least 1 for the report).
long megabytes_of(std::uint64_t entries, std::size_t entrySize) {
    return std::max<long>(1, long((entries * entrySize) >> 20));
}

void set_hash_size_exponent(int exponent) {
    settings.hashSizeExponent = exponent;
    settings.hashEntries = hash_entries_for(exponent);
}

void set_pawn_hash_exponent(int exponent) {
    settings.pawnHashExponent = exponent;
    settings.pawnHashEntries = 1u << exponent;
}

// The numeric keys, tried in this order. A value outside [low, high] is
// rejected like a malformed one: the setting keeps the value in force
// (its default, unless an earlier line set it), which the report names.
enum class NumericKey {
    HashSizeExponent,
    PawnHashExponent,
    ClaimDraws,
    ZtvVerbose,
    ZtvRamUsage,
    ZtvLoadAll,
    UseLogfile,
    ClassicMateScores,
    SearchThreads,
};

struct NumericKeyRule {
    const char *key;
    NumericKey id;
    int low, high;
};

// The endgame library's block cache takes 1 MB to 64 GB.
constexpr int kLargestCacheMegabytes = 1 << 16;

constexpr std::array<NumericKeyRule, 9> kNumericKeys = {{
    {"HASH_SIZE_EXPONENT", NumericKey::HashSizeExponent, 0, kMaxHashSizeExponent},
    {"PAWN_HASH_EXPONENT", NumericKey::PawnHashExponent, 0, kMaxPawnHashExponent},
    {"CLAIM_DRAWS", NumericKey::ClaimDraws, 0, INT_MAX},
    {"ZTV_VERBOSE", NumericKey::ZtvVerbose, INT_MIN, INT_MAX},
    {"ZTV_RAMUSAGE", NumericKey::ZtvRamUsage, 1, kLargestCacheMegabytes},
    {"ZTV_LOAD_ALL", NumericKey::ZtvLoadAll, INT_MIN, INT_MAX},
    {"USE_LOGFILE", NumericKey::UseLogfile, 0, INT_MAX},
    {"CLASSIC_MATE_SCORES", NumericKey::ClassicMateScores, 0, 1},
    {"SEARCH_THREADS", NumericKey::SearchThreads, 1, kMaxSearchThreads},
}};

int &numeric_setting(NumericKey id) {
    switch (id) {
    case NumericKey::HashSizeExponent: return settings.hashSizeExponent;
    case NumericKey::PawnHashExponent: return settings.pawnHashExponent;
    case NumericKey::ClaimDraws: return settings.claimDraws;
    case NumericKey::ZtvVerbose: return settings.ztvVerbose;
    case NumericKey::ZtvRamUsage: return settings.ztvRamUsage;
    case NumericKey::ZtvLoadAll: return settings.ztvLoadAll;
    case NumericKey::UseLogfile: return settings.logLevel;
    case NumericKey::ClassicMateScores: return settings.classicMateScores;
    case NumericKey::SearchThreads: return settings.searchThreads;
    }
    return settings.claimDraws;
}

// "using 19", with the table's size for the hash tables.
void describe_value_in_force(NumericKey id, char *text, std::size_t size) {
    const int value = numeric_setting(id);
    if (id == NumericKey::HashSizeExponent)
        std::snprintf(text, size, "using %d (%ld MB)", value,
                      megabytes_of(settings.hashEntries, sizeof(TTEntry)));
    else if (id == NumericKey::PawnHashExponent)
        std::snprintf(text, size, "using %d (%ld MB)", value,
                      megabytes_of(settings.pawnHashEntries + 3u, sizeof(PawnEntry)));
    else
        std::snprintf(text, size, "using %d", value);
}

void range_text(const NumericKeyRule &rule, char *text, std::size_t size) {
    if (rule.high == INT_MAX)
        std::snprintf(text, size, "%d or more", rule.low);
    else
        std::snprintf(text, size, "from %d to %d", rule.low, rule.high);
}

void set_numeric_key(const ConfigLine &line, const NumericKeyRule &rule) {
    int value = 0;
    std::string_view word;
    const NumberRead read = read_number(line.text, rule.key, value, word);
    char inForce[80];
    describe_value_in_force(rule.id, inForce, sizeof inForce);
    if (read == NumberRead::Missing) {
        report_line(line, "%s without a value; %s", rule.key, inForce);
        return;
    }
    const int shownLength = int(std::min<std::size_t>(word.size(), 20));
    if (read == NumberRead::Malformed) {
        report_line(line, "%.*s is not a whole number; %s", shownLength, word.data(), inForce);
        return;
    }
    if (value < rule.low || value > rule.high) {
        if (rule.id == NumericKey::HashSizeExponent && value > rule.high) {
            inForce[0] = char(std::toupper(static_cast<unsigned char>(inForce[0])));
            report_line(line, "HASH_SIZE_EXPONENT is greater than 26, that's to much ram! %s",
                        inForce);
        } else {
            char range[40];
            range_text(rule, range, sizeof range);
            report_line(line, "%s must be %s; %s", rule.key, range, inForce);
        }
        return;
    }
    if (rule.id == NumericKey::HashSizeExponent)
        set_hash_size_exponent(value);
    else if (rule.id == NumericKey::PawnHashExponent)
        set_pawn_hash_exponent(value);
    else
        numeric_setting(rule.id) = value;
}

void set_book_name(const ConfigLine &line, const char *text) {
    std::size_t length = 0;
    while (text[length] && !is_white_space(text[length]))
        ++length;
    if (length == 0) {
        report_line(line, "BOOK_NAME without a file name; using %s", settings.bookName);
        return;
    }
    if (length >= sizeof settings.bookName) {
        report_line(line, "the file name is longer than %zu characters; using %s",
                    sizeof settings.bookName - 1, settings.bookName);
        return;
    }
    std::memcpy(settings.bookName, text, length);
    settings.bookName[length] = '\0';
    use_native_separators(settings.bookName);
}

// The library reads no table from a folder that is not there; the user
// hears of each one named (a typing mistake would otherwise leave the
// engine without its tables and nothing said).
void report_missing_folders(const ConfigLine &line, const char *directories) {
    std::string_view rest(directories);
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(" \t\r\n\v\f;");
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix(start);
        const std::size_t end = std::min(rest.find_first_of(" \t\r\n\v\f;"), rest.size());
        const std::string folder(rest.substr(0, end));
        rest.remove_prefix(end);
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error))
            report_line(line, "the folder %s does not exist; no endgame tables from it",
                        folder.c_str());
    }
}

void set_ztv_directory(const ConfigLine &line, const char *text) {
    std::snprintf(settings.ztvDirectory, sizeof settings.ztvDirectory, "%s", text);
    use_native_separators(settings.ztvDirectory);
    report_missing_folders(line, settings.ztvDirectory);
}

// Interprets one line; the first key that matches wins.
void interpret_line(const ConfigLine &line) {
    const char *text = line.text;
    if (text[0] == '/' || text[0] == '#')
        return;
    for (const NumericKeyRule &rule : kNumericKeys) {
        if (has_key(text, rule.key)) {
            set_numeric_key(line, rule);
            return;
        }
    }
    if (starts_with(text, "BOOK_NAME ")) {
        set_book_name(line, text + std::strlen("BOOK_NAME "));
        return;
    }
    if (starts_with(text, "ZTV_DIR ")) {
        set_ztv_directory(line, text + std::strlen("ZTV_DIR "));
        return;
    }
    const char *start = text;
    while (is_white_space(*start))
        ++start;
    if (*start == '\0')
        return;  // a blank line
    log_line("Unknown entry in VMZ.cfg: %s", text);
    // A key the user indented, or one written without its value.
    const bool knownKey =
        std::any_of(kNumericKeys.begin(), kNumericKeys.end(),
                    [&](const NumericKeyRule &r) { return has_key(start, r.key); }) ||
        starts_with(start, "BOOK_NAME") || starts_with(start, "ZTV_DIR");
    if (start != text && knownKey)
        report_line(line, "a setting must start its line; the line is ignored");
    else if (knownKey)
        report_line(line, "the setting has no value; the line is ignored");
    else
        report_line(line, "unknown setting; the line is ignored");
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
    ConfigReport report = {};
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
            interpret_line(ConfigLine{lineNumber, line, report});
        }
        if (report.problems > kMostReportedLines)
            tell_user_error("VMZ.cfg: %d more lines with problems like these%s",
                            report.problems - kMostReportedLines,
                            settings.logLevel != 0 ? " (all of them are in VMZ.log)" : "");
        if (std::ferror(file))
            tell_user_error("failed to read VMZ.cfg, the rest of it is ignored");
        std::fclose(file);
    }
    if (!haveDirectory)
        set_default_ztv_directory();
    log_line("ZTV dir: [%s]", settings.ztvDirectory);
}
