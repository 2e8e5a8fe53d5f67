#include "protocol/uci_options.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/text.h"
#include "book/book.h"
#include "core/output.h"
#include "core/paths.h"
#include "core/settings.h"
#include "protocol/commands.h"
#include "protocol/endgame_tables.h"
#include "search/search_threads.h"
#include "search/transposition_table.h"

UciOptions uciOptions;

namespace {

// How UCI writes an empty string value.
constexpr std::string_view kEmptyValue = "<empty>";

enum class OptionId {
    Hash,
    Ponder,
    OwnBook,
    BookFile,
    ZtvPath,
    ClaimDraws,
    MoveOverhead,
    AnalyseMode,
    Threads
};

struct OptionName {
    std::string_view name;
    OptionId id;
};

constexpr std::array<OptionName, 9> kOptions = {{
    {"Hash", OptionId::Hash},
    {"Ponder", OptionId::Ponder},
    {"OwnBook", OptionId::OwnBook},
    {"Book File", OptionId::BookFile},
    {"ZTV Path", OptionId::ZtvPath},
    {"Claim Draws", OptionId::ClaimDraws},
    {"Move Overhead", OptionId::MoveOverhead},
    {"UCI_AnalyseMode", OptionId::AnalyseMode},
    {"Threads", OptionId::Threads},
}};

// data() can serve as a C string here because the view covers a whole literal, which ends in a
// NUL.
const char *shown(const char *text) { return *text ? text : kEmptyValue.data(); }

// "true"/"false" in any case.
bool read_check(const OptionRequest &r, bool &value) {
    if (same_words(r.value, "true"))
        value = true;
    else if (same_words(r.value, "false"))
        value = false;
    else
        return false;
    return true;
}

// A string value ("<empty>" for none) copied into a buffer of `size` bytes;
// false when it does not fit.
bool read_string(const OptionRequest &r, char *buffer, std::size_t size) {
    // Only this exact spelling stands for no value; "<EMPTY>" would be taken as text.
    const std::string_view value = r.value == kEmptyValue ? std::string_view() : r.value;
    // Tested before anything is written, so a value that is too long leaves the buffer untouched.
    // set_ztv_path relies on this when it passes the setting itself.
    if (value.size() >= size)
        return false;
    value.copy(buffer, value.size());
    buffer[value.size()] = '\0';
    use_native_separators(buffer);
    return true;
}

void set_book_file(const OptionRequest &r) {
    // Read into a local buffer, so the name in use is still there for the message and for
    // use_book_file to fall back on.
    char name[kBookNameSize];
    if (!read_string(r, name, sizeof name) || name[0] == '\0') {
        tell_user_error("Book File: not a usable file name, keeping %s", settings.bookName);
        return;
    }
    use_book_file(name);
}

void set_ztv_path(const OptionRequest &r) {
    // Once the tables are open the path is fixed for this run. Interfaces may send the same path
    // again, and that passes without a message.
    if (endgame_tables_open()) {
        if (!same_words(r.value, settings.ztvDirectory))
            tell_user_error(
                "ZTV Path: the endgame tables of %s are open already; a new path applies "
                "from the next start (--uci opens them at the first isready)",
                shown(settings.ztvDirectory));
        return;
    }
    if (!read_string(r, settings.ztvDirectory, sizeof settings.ztvDirectory))
        tell_user_error("ZTV Path: too long, keeping %s", shown(settings.ztvDirectory));
}

void apply(OptionId id, const OptionRequest &r) {
    bool check = false;
    int spin = 0;
    switch (id) {
    case OptionId::Hash:
        if (read_spin_value(r.value, kMinHashMegabytes, kMaxHashMegabytes, spin))
            set_hash_megabytes(spin, "Hash");
        else
            tell_user_error("Hash: not a number of megabytes: %.*s", int(r.value.size()),
                            r.value.data());
        return;
    case OptionId::Ponder:
    case OptionId::OwnBook:
    case OptionId::AnalyseMode:
        if (!read_check(r, check)) {
            tell_user_error("%.*s: expected true or false", int(r.name.size()), r.name.data());
            return;
        }
        if (id == OptionId::Ponder)
            engine.ponderEnabled = check ? 1 : 0;
        else if (id == OptionId::OwnBook)
            uciOptions.ownBook = check;
        else
            uciOptions.analyseMode = check;
        return;
    case OptionId::BookFile: set_book_file(r); return;
    case OptionId::ZtvPath: set_ztv_path(r); return;
    case OptionId::ClaimDraws:
        if (read_spin_value(r.value, 0, kMaxClaimDraws, spin))
            settings.claimDraws = spin;
        else
            tell_user_error("Claim Draws: expected 0, 1 or 2");
        return;
    case OptionId::MoveOverhead:
        if (read_spin_value(r.value, 0, kMaxMoveOverheadMs, spin))
            settings.moveOverheadMs = spin;
        else
            tell_user_error("Move Overhead: not a number of milliseconds: %.*s",
                            int(r.value.size()), r.value.data());
        return;
    case OptionId::Threads:
        if (read_spin_value(r.value, 1, kMaxSearchThreads, spin))
            set_search_threads(spin);
        else
            tell_user_error("Threads: not a number of threads: %.*s", int(r.value.size()),
                            r.value.data());
        return;
    }
}

}  // namespace

// Takes up to 23 characters, leaving a byte for the NUL that strtol needs. `value` is written even
// when the result is false, so it may be used only after true.
bool read_whole_number(std::string_view text, long &value) {
    text = trim_blanks(text);
    char digits[24];
    if (text.empty() || text.size() >= sizeof digits)
        return false;
    text.copy(digits, text.size());
    digits[text.size()] = '\0';
    char *end = nullptr;
    value = std::strtol(digits, &end, 10);
    // The first test catches text without digits, the second a tail as in "64MB".
    return end != digits && *end == '\0';
}

bool read_spin_value(std::string_view text, int low, int high, int &value) {
    long parsed = 0;
    if (!read_whole_number(text, parsed))
        return false;
    // Pinned while still a long, so a number too large for int ends at `high` instead of being cut
    // to some other value.
    value = int(std::clamp<long>(parsed, low, high));
    return true;
}

void use_book_file(const char *name) {
    char previous[kBookNameSize];
    std::memcpy(previous, settings.bookName, sizeof previous);
    std::snprintf(settings.bookName, sizeof settings.bookName, "%s", name);
    std::string failure;
    if (!load_book(&failure)) {
        // One answer: why, and what the engine plays from now.
        std::memcpy(settings.bookName, previous, sizeof previous);
        if (bookEntries.empty())
            tell_user_error("Book File: %s; playing without a book", failure.c_str());
        else
            tell_user_error("Book File: %s; keeping %s", failure.c_str(), settings.bookName);
    }
}

int hash_megabytes() {
    // Measured from the table in use, not from the last request, and rounded down to whole
    // megabytes before the limits apply.
    const std::size_t bytes = std::size_t{transpositionTable.count} * sizeof(TTEntry);
    return std::clamp(int(bytes / kMegabyte), kMinHashMegabytes, kMaxHashMegabytes);
}

bool set_hash_megabytes(int megabytes, const char *label) {
    const int exponent = hash_exponent_for_megabytes(megabytes);
    // The settings follow only after the resize has succeeded, so they describe a table that
    // exists. On failure the message gives the size still in use.
    if (!resize_transposition_table(hash_entries_for(exponent))) {
        tell_user_error("%s: %d MB are not available, keeping %d MB", label, megabytes,
                        hash_megabytes());
        return false;
    }
    settings.hashSizeExponent = exponent;
    settings.hashEntries = hash_entries_for(exponent);
    return true;
}

int hash_exponent_for_megabytes(int megabytes) {
    const std::size_t bytes =
        std::size_t(std::clamp(megabytes, kMinHashMegabytes, kMaxHashMegabytes)) * kMegabyte;
    int exponent = 0;
    // Tests the next exponent before stepping, so the table never outgrows the request once the
    // first step fits. If an entry took 16 bytes and a megabyte were 2^20, 100 MB would stop at
    // exponent 22, a table of 64 MB, because 23 would need 128.
    while (exponent < kMaxHashSizeExponent &&
           (std::size_t{1} << (exponent + 1)) * sizeof(TTEntry) <= bytes)
        ++exponent;
    return exponent;
}

void send_uci_options() {
    send_line("option name Hash type spin default %d min %d max %d", hash_megabytes(),
              kMinHashMegabytes, kMaxHashMegabytes);
    send_line("option name Ponder type check default %s", engine.ponderEnabled ? "true" : "false");
    send_line("option name OwnBook type check default %s", uciOptions.ownBook ? "true" : "false");
    send_line("option name Book File type string default %s", shown(settings.bookName));
    send_line("option name ZTV Path type string default %s", shown(settings.ztvDirectory));
    send_line("option name Claim Draws type spin default %d min 0 max %d",
              std::clamp(settings.claimDraws, 0, kMaxClaimDraws), kMaxClaimDraws);
    send_line("option name Move Overhead type spin default %d min 0 max %d",
              settings.moveOverheadMs, kMaxMoveOverheadMs);
    send_line("option name UCI_AnalyseMode type check default %s",
              uciOptions.analyseMode ? "true" : "false");
    send_line("option name Threads type spin default %d min 1 max %d", search_thread_count(),
              kMaxSearchThreads);
}

// hasValue is not consulted: a missing value arrives as an empty view, which number and check
// options refuse and ZTV Path takes as no directory while the tables are closed.
void apply_uci_option(const OptionRequest &request) {
    for (const OptionName &option : kOptions) {
        if (same_words(request.name, option.name)) {
            apply(option.id, request);
            return;
        }
    }
    tell_user_error("No such option: %.*s", int(request.name.size()), request.name.data());
}
