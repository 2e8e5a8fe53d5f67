#include "protocol/xboard_options.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/text.h"
#include "book/book.h"
#include "core/output.h"
#include "core/paths.h"
#include "core/settings.h"
#include "eval/pawn_hash.h"
#include "protocol/commands.h"
#include "protocol/endgame_tables.h"
#include "protocol/uci_commands.h"
#include "protocol/uci_options.h"
#include "search/search_threads.h"

namespace {

constexpr int kMaxLogLevel = 2;
// The one egtpath type the engine reads.
constexpr std::string_view kZtvType = "ztv";
// Feature lines go through a 1024-byte line buffer: longer values are not
// shown in the dialog (they still apply).
constexpr std::size_t kLongestShownValue = 900;

enum class OptionId { Hash, BookFile, ZtvPath, ClaimDraws, LogLevel };

struct OptionName {
    std::string_view name;
    OptionId id;
};

// These names must stay the same as those announced in send_xboard_options, since an incoming
// option is recognised by them alone.
constexpr std::array<OptionName, 5> kOptions = {{
    {"Hash", OptionId::Hash},
    {"Book File", OptionId::BookFile},
    {"ZTV Path", OptionId::ZtvPath},
    {"Claim Draws", OptionId::ClaimDraws},
    {"Log Level", OptionId::LogLevel},
}};

// A count of at least one.
bool read_count(std::string_view text, int &value) {
    // Zero and negative numbers are refused, not raised to 1, and `value` is then left untouched.
    // Parsing into a long first lets a number too big for int be pinned to INT_MAX.
    long parsed = 0;
    if (!read_whole_number(text, parsed) || parsed < 1)
        return false;
    value = int(std::min<long>(parsed, INT_MAX));
    return true;
}

// An over-long value is announced as empty rather than cut, since a shortened path would name
// something else.
const char *shown(const char *value) {
    return std::strlen(value) <= kLongestShownValue ? value : "";
}

void set_book_file(std::string_view value) {
    char name[kBookNameSize];
    value = trim_blanks(value);
    if (value.empty() || value.size() >= sizeof name) {
        tell_user_error("Book File: not a usable file name, keeping %s", settings.bookName);
        return;
    }
    // copy() adds no terminator. The size test above refuses a value that fills the whole buffer,
    // which leaves room for the one written next.
    value.copy(name, value.size());
    name[value.size()] = '\0';
    // Done before the comparison and the trial open, so that both work on the name that is finally
    // handed to use_book_file.
    use_native_separators(name);
    // Only the default name may be missing: the compact book expands to it.
    if (std::strcmp(name, kDefaultBookName) != 0) {
        std::FILE *file = std::fopen(name, "rb");
        if (!file) {
            tell_user_error("Book File: cannot open %s, keeping %s", name, settings.bookName);
            return;
        }
        std::fclose(file);
    }
    use_book_file(name);
}

void set_ztv_directories(std::string_view value, const char *label) {
    char wanted[kZtvDirectorySize];
    value = trim_blanks(value);
    if (value.size() >= sizeof wanted) {
        tell_user_error("%s: too long, keeping %s", label, settings.ztvDirectory);
        return;
    }
    value.copy(wanted, value.size());
    wanted[value.size()] = '\0';
    switch (change_endgame_directories(wanted)) {
    case TablePathChange::Unchanged: return;
    case TablePathChange::Taken: log_line("%s: endgame tables from %s", label, wanted); return;
    case TablePathChange::TooLong:
        tell_user_error("%s: too long, keeping %s", label, settings.ztvDirectory);
        return;
    case TablePathChange::Refused:
        tell_user_error(
            "%s: the endgame tables of %s are in use; %s can only take their place at the "
            "next start (ZTV_DIR in VMZ.cfg)",
            label, settings.ztvDirectory, wanted);
        return;
    case TablePathChange::RefusedAgain: log_line("%s: %s refused again", label, wanted); return;
    }
}

void apply(OptionId id, std::string_view value) {
    int number = 0;
    // Numbers outside an option's range are clamped, not refused: "Claim Draws=7" sets 2. The
    // error branches are reached only by text that is no whole number, and the setting then keeps
    // its value.
    switch (id) {
    case OptionId::Hash:
        if (read_spin_value(value, kMinHashMegabytes, kMaxHashMegabytes, number))
            set_hash_megabytes(number, "Hash");
        else
            tell_user_error("Hash: not a number of megabytes: %.*s", int(value.size()),
                            value.data());
        return;
    case OptionId::BookFile: set_book_file(value); return;
    case OptionId::ZtvPath: set_ztv_directories(value, "ZTV Path"); return;
    case OptionId::ClaimDraws:
        if (read_spin_value(value, 0, kMaxClaimDraws, number))
            settings.claimDraws = number;
        else
            tell_user_error("Claim Draws: expected 0, 1 or 2");
        return;
    case OptionId::LogLevel:
        if (read_spin_value(value, 0, kMaxLogLevel, number))
            settings.logLevel = number;
        else
            tell_user_error("Log Level: expected 0, 1 or 2");
        return;
    }
}

}  // namespace

void send_xboard_options() {
    send_line("feature option=\"Hash -spin %d %d %d\"", hash_megabytes(), kMinHashMegabytes,
              kMaxHashMegabytes);
    send_line("feature option=\"Book File -file %s\"", shown(settings.bookName));
    send_line("feature option=\"ZTV Path -path %s\"", shown(settings.ztvDirectory));
    // The clamp keeps the announced default inside the announced range; the setting itself is not
    // changed.
    send_line("feature option=\"Claim Draws -spin %d 0 %d\"",
              std::clamp(settings.claimDraws, 0, kMaxClaimDraws), kMaxClaimDraws);
    send_line("feature option=\"Log Level -spin %d 0 %d\"",
              std::clamp(settings.logLevel, 0, kMaxLogLevel), kMaxLogLevel);
}

void apply_xboard_option(const char *argument) {
    const std::string_view text(argument);
    // The first '=' splits name from value, so a path may contain one itself: "Book File=a=b.bin"
    // gives the value "a=b.bin". With '=' as the last character the value is empty, and the
    // option's own setter decides about it.
    const std::size_t equals = text.find('=');
    const std::string_view name = trim_blanks(text.substr(0, equals));
    if (equals == std::string_view::npos) {
        send_line("Error (option without a value): option %s", argument);
        return;
    }
    for (const OptionName &option : kOptions) {
        if (same_words(name, option.name)) {
            apply(option.id, text.substr(equals + 1));
            return;
        }
    }
    send_line("Error (no such option): option %s", argument);
}

int hash_share_of_memory(int megabytes, unsigned long long pawnHashBytes, int cacheMegabytes) {
    // Rounded up, so that the pawn hash is never counted too small: 5,000,000 bytes count as 5 MB.
    // With 256 MB in all and a 32 MB cache, 256 - 5 - 32 = 219 MB remain. The signed type matters
    // when the fixed parts exceed the total: 16 - 5 - 32 = -21 is then clamped to the minimum of 1
    // instead of wrapping round.
    const long long pawnMegabytes = (long long)((pawnHashBytes + kMegabyte - 1) / kMegabyte);
    const long long rest = (long long)megabytes - pawnMegabytes - std::max(cacheMegabytes, 0);
    return int(std::clamp<long long>(rest, kMinHashMegabytes, kMaxHashMegabytes));
}

namespace {

// The last "memory" of the interface, 0 before any: every search thread has
// a pawn hash of its own, so "cores" changes what is left for the table.
struct MemoryRequest {
    int megabytes = 0;
};
MemoryRequest memoryRequest;

void share_memory(int megabytes) {
    const unsigned long long pawnHashBytes = (unsigned long long)(settings.pawnHashEntries + 3) *
                                             sizeof(PawnEntry) *
                                             (unsigned long long)search_thread_count();
    const int share = hash_share_of_memory(megabytes, pawnHashBytes, settings.ztvRamUsage);
    // xboard sends its memory before every game: an unchanged size keeps
    // the table as it is.
    if (hash_exponent_for_megabytes(share) != settings.hashSizeExponent)
        set_hash_megabytes(share, "memory");
    log_line("memory %d MB: transposition table %d MB", megabytes, hash_megabytes());
}

}  // namespace

void apply_memory(const char *argument) {
    int megabytes = 0;
    if (!read_count(argument, megabytes)) {
        send_line("Error (bad memory size): memory %s", argument);
        return;
    }
    memoryRequest.megabytes = megabytes;
    share_memory(megabytes);
}

void apply_egtpath(const char *argument) {
    std::string_view text(argument);
    // Takes the type off the front of `text`; all that remains is the path, blanks inside it
    // included.
    const std::string_view type = next_word(text);
    if (!same_words(type, kZtvType)) {
        log_line("egtpath: tables of type %.*s are not read", int(type.size()), type.data());
        return;
    }
    set_ztv_directories(text, "egtpath");
}

void apply_cores(const char *argument) {
    int cores = 0;
    if (!read_count(argument, cores)) {
        send_line("Error (bad number of cores): cores %s", argument);
        return;
    }
    const int before = search_thread_count();
    const int threads = set_search_threads(cores);
    log_line("cores %d: the engine searches with %d thread%s", cores, threads,
             threads == 1 ? "" : "s");
    // During a search the table keeps its size; the next "memory" (xboard
    // sends one before every game) shares it out anew.
    if (threads != before && memoryRequest.megabytes > 0 && !engine.thinking)
        share_memory(memoryRequest.megabytes);
}
