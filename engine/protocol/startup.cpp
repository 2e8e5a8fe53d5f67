#include "protocol/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/init.h"
#include "book/book.h"
#include "book/book_generate.h"
#include "core/output.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/version.h"
#include "eval/pawn_hash.h"
#include "protocol/commands.h"
#include "protocol/config.h"
#include "protocol/endgame_tables.h"
#include "protocol/input.h"
#include "protocol/new_game.h"
#include "protocol/uci.h"
#include "search/epd_suite.h"
#include "search/search_limits.h"
#include "search/search_state.h"
#include "search/transposition_table.h"

namespace {

constexpr const char *kUciFlag = "--uci";

void send_opening_features() {
    send_line("Chess");
    send_line("feature setboard=1 colors=0 analyze=1 sigint=0 usermove=1 done=0");
    send_line("feature myname=\"%s\"", kEngineName);
}

void allocate_hash_tables() {
    if (!allocate_transposition_table(settings.hashEntries) ||
        !allocate_pawn_hash(settings.pawnHashEntries)) {
        tell_user_error("calloc failed");
        std::exit(1);
    }
}

int run_protocol_mode() {
    // Without a usable book the engine still plays; load_book said why.
    load_book();
    send_line("feature done=1");
    // Only protocol mode reads input during a search: a batch run's
    // standard input may end at any time and must not stop it.
    searchInputPoll = search_input_poll;
    install_termination_handler();
    if (command_loop() == LoopEnd::Uci)
        return uci_loop(true);
    return 0;
}

// With --uci nothing of the xboard protocol is sent; a missing book is no
// reason to stop (a UCI interface may well play from its own).
int run_uci_mode() {
    load_book();
    install_termination_handler();
    return uci_loop(false);
}

// File names on the command line may use either directory separator.
const char *native_file_name(char *argument) {
    use_native_separators(argument);
    return argument;
}

int run_book_generation(const char *pgnFile) { return generate_book(pgnFile); }

int run_test_suite(const char *epdFile) {
    run_epd_suite(epdFile);
    return 0;
}

}  // namespace

int run_engine(int argc, char **argv) {
    const bool uci = argc >= 2 && std::strcmp(argv[1], kUciFlag) == 0;
    if (uci)
        outputChannel.protocol = InterfaceProtocol::Uci;
    // The interface must see every reply at once, and the input poll must
    // find waiting lines in the pipe rather than in a stdio buffer. The
    // streams are switched before their first use (the configuration
    // reader may already write); every line is flushed anyway, so nothing
    // the interface sees changes.
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    read_config();

    if (!uci)
        send_opening_features();

    init_keys_and_tables();
    allocate_hash_tables();

    // Under --uci the interface may still choose the tables' folders.
    if (!uci)
        open_endgame_tables();

    new_game();
    searchLimits.maxNodes = kStartupNodeLimit;

    if (uci)
        return run_uci_mode();
    if (argc >= 3 && std::strcmp(argv[1], "book") == 0)
        return run_book_generation(native_file_name(argv[2]));
    if (argc >= 3 && std::strcmp(argv[1], "epd") == 0) {
        // The start-up node limit counts as a limit in force, so the default
        // word only applies when the argument removes every limit.
        parse_search_limit(argc >= 4 ? argv[3] : nullptr, "t1.0");
        return run_test_suite(native_file_name(argv[2]));
    }
    return run_protocol_mode();
}
