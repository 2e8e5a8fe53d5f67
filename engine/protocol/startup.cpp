#include "protocol/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "board/init.h"
#include "book/book.h"
#include "book/book_generate.h"
#include "core/output.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/version.h"
#include "eval/evaluate.h"
#include "eval/pawn_hash.h"
#include "protocol/commands.h"
#include "protocol/config.h"
#include "protocol/endgame_tables.h"
#include "protocol/input.h"
#include "protocol/new_game.h"
#include "protocol/uci.h"
#include "protocol/xboard_options.h"
#include "search/epd_suite.h"
#include "search/search_limits.h"
#include "search/search_state.h"
#include "search/search_threads.h"
#include "search/transposition_table.h"

namespace {

// Exit status of a command line the program cannot run.
constexpr int kUsageError = 2;

constexpr const char *kUsage =
    "usage: vellamordaine                      xboard protocol on standard input and output\n"
    "                                          (UCI when the first line is \"uci\")\n"
    "       vellamordaine --uci                UCI protocol\n"
    "       vellamordaine book <file.pgn>      build the opening book from a PGN file\n"
    "       vellamordaine epd <file.epd> [n<kilonodes>|t<seconds>|d<iterations>]\n"
    "                                          run an EPD test suite\n"
    "       vellamordaine --help | --version\n"
    "Settings are read from VMZ.cfg in the working directory; the log is VMZ.log.\n";

enum class RunMode { Protocol, Uci, Book, Epd };

struct CommandLine {
    RunMode mode = RunMode::Protocol;
    char *file = nullptr;         // book: the PGN file; epd: the suite
    const char *limit = nullptr;  // epd: the limit word, if any
};

int usage_error(const char *problem, const char *word) {
    std::fprintf(stdout, "%s%s\n%s", problem, word, kUsage);
    return kUsageError;
}

// Reads the command line into `line`; returns -1 when it names a mode to
// run, else the exit status after the answer to --help or --version, or
// after the usage for a command line the program cannot run (an unknown
// word must not start the protocol on an interface that meant something
// else).
int read_command_line(int argc, char **argv, CommandLine &line) {
    if (argc < 2)
        return -1;
    const char *word = argv[1];
    if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (std::strcmp(word, "--version") == 0) {
        std::printf("%s\n", kEngineName);
        return 0;
    }
    // The most arguments each mode takes, its own word included.
    int most = 0;
    if (std::strcmp(word, "--uci") == 0) {
        line.mode = RunMode::Uci;
        most = 2;
    } else if (std::strcmp(word, "book") == 0) {
        if (argc == 2)
            return usage_error("book: no PGN file given", "");
        line.mode = RunMode::Book;
        most = 3;
    } else if (std::strcmp(word, "epd") == 0) {
        if (argc == 2)
            return usage_error("epd: no EPD file given", "");
        line.mode = RunMode::Epd;
        line.limit = argc >= 4 ? argv[3] : nullptr;
        most = 4;
    } else {
        return usage_error("unknown argument: ", word);
    }
    if (argc > most)
        return usage_error("unexpected argument: ", argv[most]);
    line.file = argc >= 3 ? argv[2] : nullptr;
    return -1;
}

void send_opening_features() {
    send_line("Chess");
    send_line(
        "feature setboard=1 colors=0 analyze=1 sigint=0 usermove=1 ping=1 memory=1 smp=1 "
        "egt=\"ztv\" done=0");
    send_line("feature myname=\"%s\"", kEngineName);
}

void allocate_hash_tables() {
    if (!allocate_transposition_table(settings.hashEntries) ||
        !allocate_pawn_hash(evalMemory.pawnHash, settings.pawnHashEntries)) {
        release_user_messages();
        tell_user_error("calloc failed");
        std::exit(1);
    }
}

// Keys, tables and the game; under UCI the interface may still choose the
// tables' folders, so its front end opens them at the first "isready" (or
// game command).
void start_engine(bool openTables) {
    init_keys_and_tables();
    allocate_hash_tables();
    // Helpers take pawn hashes of the main thread's size, so after it.
    set_search_threads(settings.searchThreads);
    if (openTables)
        open_endgame_tables();
    new_game();
    searchLimits.maxNodes = kStartupNodeLimit;
}

// "uci", blanks after it allowed.
bool is_uci_greeting(const InputLine &line) {
    constexpr std::string_view kGreeting = "uci";
    std::string_view text(line.text, line.length);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return !line.cut && text == kGreeting;
}

// Nothing of the xboard protocol is sent; a missing book is no reason to
// stop (a UCI interface may well play from its own). The messages of the
// start-up follow the interface's "uciok".
int run_uci_mode(bool greeted) {
    outputChannel.protocol = InterfaceProtocol::Uci;
    start_engine(false);
    load_book();
    return uci_loop(greeted);
}

// The interface's first line says which protocol it speaks: "uci", or
// anything else for xboard, whose start-up lines answer it (xboard sends
// "xboard" and "protover" at once and waits for the features). Nothing is
// sent before it, so that a UCI interface hears nothing of xboard. The
// feature lines go out before the slow part of the start-up: "done=0" buys
// the time it takes.
int run_protocol_mode() {
    install_termination_handler();
    InputLine first;
    const bool haveFirst = read_long_line(first) == LineStatus::Line;
    if (haveFirst && is_uci_greeting(first)) {
        log_line("Input: %s", first.text);
        return run_uci_mode(true);
    }
    send_opening_features();
    start_engine(true);
    // Without a usable book the engine still plays; load_book said why.
    load_book();
    send_xboard_options();
    send_line("feature done=1");
    release_user_messages();
    // Only protocol mode reads input during a search: a batch run's
    // standard input may end at any time and must not stop it.
    searchHooks.inputPoll = search_input_poll;
    searchControl.interfaceLines = true;
    command_loop(haveFirst ? first.text : nullptr);
    return 0;
}

// A batch mode has no interface: its output is its own report alone.
int run_batch_mode(const CommandLine &line) {
    outputChannel.protocol = InterfaceProtocol::None;
    start_engine(true);
    release_user_messages();
    // File names on the command line may use either directory separator.
    use_native_separators(line.file);
    if (line.mode == RunMode::Book)
        return generate_book(line.file);
    // The start-up node limit counts as a limit in force, so the default
    // word only applies when the argument removes every limit.
    parse_search_limit(line.limit, "t1.0");
    run_epd_suite(line.file);
    return 0;
}

}  // namespace

int run_engine(int argc, char **argv) {
    // Answered before anything is read or written, VMZ.log included.
    CommandLine line;
    if (const int status = read_command_line(argc, argv, line); status >= 0)
        return status;
    // The interface must see every reply at once, and the input poll must
    // find waiting lines in the pipe rather than in a stdio buffer. The
    // streams are switched before their first use; every line is flushed
    // anyway, so nothing the interface sees changes.
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // What the configuration and the start-up have to tell the user waits
    // until the interface can read it.
    hold_user_messages();
    read_config();
    switch (line.mode) {
    case RunMode::Book:
    case RunMode::Epd: return run_batch_mode(line);
    case RunMode::Uci: install_termination_handler(); return run_uci_mode(false);
    case RunMode::Protocol: break;
    }
    return run_protocol_mode();
}
