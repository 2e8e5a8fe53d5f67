#include "protocol/uci.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "board/endgame_probe.h"
#include "board/legal.h"
#include "board/make_move.h"
#include "board/perft.h"
#include "board/position.h"
#include "board/setup.h"
#include "book/book.h"
#include "core/clock.h"
#include "core/output.h"
#include "core/settings.h"
#include "core/version.h"
#include "protocol/commands.h"
#include "protocol/endgame_tables.h"
#include "protocol/game_flow.h"
#include "protocol/input.h"
#include "protocol/new_game.h"
#include "protocol/uci_commands.h"
#include "protocol/uci_game.h"
#include "protocol/uci_options.h"
#include "protocol/uci_output.h"
#include "search/root_search.h"
#include "search/search_limits.h"
#include "search/search_state.h"
#include "search/search_thread.h"
#include "search/search_threads.h"
#include "search/transposition_table.h"

namespace {

// Clock values the time allocation can work with: a clock at zero or below
// still leaves a hundredth of a second, so the hard limit stays in force.
constexpr double kShortestClock = 0.01;
constexpr double kLongestClock = 1e7;
constexpr std::int64_t kMostMovesToGo = 10000;
constexpr std::int64_t kDeepestIteration = 1000;
constexpr double kMillisecond = 0.001;

// The running "go", from its start to its "bestmove".
struct UciSearch {
    bool infinite;       // "go infinite": bestmove only after "stop"
    bool ponder;         // "go ponder": bestmove only after "stop" or "ponderhit"
    bool ponderHit;      // the ponder search became the search for the engine's move
    bool stopRequested;  // "stop", or a command that has to wait for the bestmove
    bool quitRequested;  // "quit" or the end of input
    bool reported;       // the search has sent a thinking line
    ThinkingReport lastReport;
    std::uint64_t tbHitsAtStart;
};

// The front end's state. A line that arrives during a search and needs the
// search over (a new "position", "go", ...) waits here for the bestmove.
struct UciSession {
    UciSearch search;
    std::array<char, kLongLineSize> deferredLine;
    bool lineDeferred;
    // The deferred line while it is handled: a search that this very line
    // starts may defer the next one into deferredLine.
    std::array<char, kLongLineSize> handledLine;
};

UciSession session = {};

// The messages of the start-up (the configuration, the book) wait for the
// first "uciok": before it an interface reads only the identification.
void send_identity() {
    send_line("id name %s", kEngineName);
    send_line("id author %s", kEngineAuthor);
    send_uci_options();
    send_line("uciok");
    release_user_messages();
}

// The endgame tables are opened by the first command that needs the game;
// a new catalogue may change the root's known result.
void make_ready() {
    if (endgame_tables_open())
        return;
    open_endgame_tables();
    new_root();
}

double clock_seconds(std::int64_t milliseconds) {
    return std::clamp(double(milliseconds) * kMillisecond, kShortestClock, kLongestClock);
}

SearchInfo search_info(int score, int depth, bool lowerBound, bool upperBound) {
    const SearchState &s = searchState;
    const SearchThread &t = searchThread;
    return SearchInfo{depth,
                      t.selDepth,
                      score,
                      lowerBound,
                      upperBound,
                      searched_nodes(),
                      wall_seconds() - s.searchStart,
                      tt_hashfull(),
                      exact_probe_results() - session.search.tbHitsAtStart};
}

void report_thinking(const ThinkingReport &report) {
    session.search.reported = true;
    session.search.lastReport = report;
    send_search_info(search_info(report.score, report.depth, report.failHigh, report.failLow),
                     searchThread.pv[0].data(), 1);
}

void defer_line(const InputLine &line) {
    const std::size_t length = std::min(line.length, session.deferredLine.size() - 1);
    std::memcpy(session.deferredLine.data(), line.text, length);
    session.deferredLine[length] = '\0';
    session.lineDeferred = true;
}

// A line read while a search runs or waits for its "stop": true when the
// search goes on.
bool handle_search_line(const InputLine &line) {
    UciSearch &search = session.search;
    log_line("Input: %s", line.text);
    if (line.cut) {
        send_line("info string Input line longer than %zu characters ignored", kLongLineSize - 1);
        return true;
    }
    const UciCommand command = parse_uci_command(std::string_view(line.text, line.length));
    switch (command.code) {
    case UciCommandCode::None:
    case UciCommandCode::Register: return true;
    case UciCommandCode::IsReady: send_line("readyok"); return true;
    case UciCommandCode::Uci: send_identity(); return true;
    case UciCommandCode::Debug:
        if (const int on = parse_debug(command.rest); on >= 0)
            outputChannel.debugLines = on != 0;
        return true;
    case UciCommandCode::PonderHit:
        if (search.ponder && !search.ponderHit) {
            // The opponent played the expected move: this search now stands
            // for the engine's move, under the time the "go" gave.
            search.ponderHit = true;
            searchControl.engineMode = SearchMode::Play;
        }
        return true;
    case UciCommandCode::Stop: search.stopRequested = true; return false;
    case UciCommandCode::Quit: search.quitRequested = true; return false;
    case UciCommandCode::Unknown:
        send_line("info string Unknown command: %.200s", line.text);
        return true;
    default:
        // Commands that change the game or start a search end this one; they
        // are served once its bestmove is out.
        defer_line(line);
        search.stopRequested = true;
        return false;
    }
}

// The search's input poll under UCI.
bool uci_search_poll() {
    InputLine line;
    for (;;) {
        switch (poll_long_line(line)) {
        case LineStatus::Nothing: return true;
        case LineStatus::Ended:
            log_line("End of input during a search: quit");
            session.search.quitRequested = true;
            return false;
        case LineStatus::Line:
            if (!handle_search_line(line))
                return false;
            break;
        }
    }
}

// "go infinite" and "go ponder" answer only after "stop" (or "ponderhit"),
// even when the search has ended on its own.
void wait_for_stop() {
    UciSearch &search = session.search;
    InputLine line;
    while (!search.stopRequested && !search.quitRequested &&
           (search.infinite || (search.ponder && !search.ponderHit))) {
        if (read_long_line(line) == LineStatus::Ended) {
            log_line("End of input during a search: quit");
            search.quitRequested = true;
            break;
        }
        handle_search_line(line);
    }
}

void send_bestmove(Move best, Move reply) {
    char text[kUciMoveTextSize];
    write_uci_move(text, best);
    Move ponder = 0;
    if (best != 0 && reply != 0) {
        make_move(position, best);
        ponder = find_legal_move(position, reply);
        unmake_move(position);
    }
    if (ponder == 0) {
        send_line("bestmove %s", text);
        return;
    }
    char ponderText[kUciMoveTextSize];
    write_uci_move(ponderText, ponder);
    send_line("bestmove %s ponder %s", text, ponderText);
}

// Sets the search limits of a "go" from its parameters.
void set_limits(const GoRequest &go) {
    searchLimits = SearchLimits{};
    const int side = gameRoot.rootSide;
    if (go.timeGiven[side]) {
        TimeControl &tc = timeControl;
        tc.myTime = clock_seconds(go.time[side]);
        tc.opponentTime = go.timeGiven[side ^ 1] ? clock_seconds(go.time[side ^ 1]) : tc.myTime;
        tc.increment = std::clamp(double(go.increment[side]) * kMillisecond, 0.0, kLongestClock);
        // The allocation counts plies of both sides up to the time control.
        tc.movesPerSession =
            go.movesToGo > 0 ? int32_t(2 * std::min(go.movesToGo, kMostMovesToGo)) : 0;
        tc.baseTime = 0.0;
        tc.timeReceived = 1;
        allocate_time(tc, SearchMode::Play, engine.ponderEnabled != 0, 0);
    }
    if (go.moveTimeGiven) {
        // The time given is the interface's: the move must be there by then.
        const double t = move_time_limit(clock_seconds(std::max<std::int64_t>(go.moveTime, 1)),
                                         settings.moveOverheadMs);
        SearchLimits &l = searchLimits;
        l.softTime = l.softTime != 0.0 ? std::min(l.softTime, t) : t;
        l.hardTime = l.hardTime != 0.0 ? std::min(l.hardTime, t) : t;
    }
    // A limit of 0 would mean none: "depth 0" and "nodes 0" still search the
    // first iteration.
    if (go.depthGiven)
        searchLimits.maxIteration =
            int32_t(std::clamp<std::int64_t>(go.depth, 1, kDeepestIteration));
    if (go.mateGiven) {
        const auto plies = int32_t(std::clamp<std::int64_t>(
            2 * std::min<std::int64_t>(go.mate, kDeepestIteration) - 1, 1, kDeepestIteration));
        searchLimits.maxIteration =
            searchLimits.maxIteration != 0 ? std::min(searchLimits.maxIteration, plies) : plies;
    }
    if (go.nodesGiven)
        searchLimits.maxNodes = std::max<std::uint64_t>(go.nodes, 1);
}

// The root moves of "searchmoves"; words that name no legal move are
// reported and passed over.
void restrict_to_search_moves(const GoRequest &go) {
    if (go.searchMoveCount == 0)
        return;
    std::array<Move, MAX_ROOT_MOVES> moves{};
    std::size_t count = 0;
    for (int i = 0; i < go.searchMoveCount; ++i) {
        const std::string_view word = go.searchMoves[std::size_t(i)];
        if (const Move move = parse_uci_move(word))
            moves[count++] = move;
        else
            send_line("info string searchmoves: %.*s is not a legal move here",
                      int(std::min<std::size_t>(word.size(), 40)), word.data());
    }
    if (count != 0)
        restrict_root_moves(std::span<const Move>(moves.data(), count));
}

// The book's move for "go", or 0.
Move book_choice(const GoRequest &go) {
    if (!uciOptions.ownBook || uciOptions.analyseMode || go.infinite || go.ponder ||
        go.searchMoveCount != 0 || gameHistory.gameLength >= gameFlow.bookPly + 5)
        return 0;
    char text[1024];
    const Move move = book_move(text, sizeof text);
    if (move != 0) {
        gameFlow.bookPly = gameHistory.gameLength;
        send_line("info string book %s", text);
    }
    return move;
}

void go(const GoRequest &go) {
    UciSearch &search = session.search;
    search = UciSearch{};
    search.infinite = go.infinite;
    search.ponder = go.ponder && !go.infinite;
    search.tbHitsAtStart = exact_probe_results();
    if (go.problem[0] != '\0')
        send_line("info string Ignored: %s", go.problem.data());

    // A fresh root list: an earlier "searchmoves" must not linger.
    new_root();
    const bool ownMove = !search.infinite;
    if (ownMove) {
        engine.engineSide = gameRoot.rootSide;
        if (!uciOptions.analyseMode)
            uciGame.engineSearched = true;
    }

    Move best = 0;
    Move reply = 0;
    int score = 0, nodes = 0, depth = 0;
    bool searched = false;
    if (gameRoot.legalMoves[0] == 0) {
        // Mate or stalemate: nothing to search, and "0000" for the move.
        send_line("info depth 0 score %s", in_check(position) ? "mate 0" : "cp 0");
    } else if (const Move bookMove = book_choice(go)) {
        best = bookMove;
    } else {
        set_limits(go);
        restrict_to_search_moves(go);
        searchControl.engineMode = search.infinite ? SearchMode::Analyze
                                   : search.ponder ? SearchMode::Ponder
                                                   : SearchMode::Play;
        searchControl.resignAllowed = true;
        search_root(score, nodes, depth);
        searched = true;
        if (search.reported) {
            const ThinkingReport &last = search.lastReport;
            const bool sameScore = last.score == score;
            send_search_info(search_info(score, last.depth, sameScore && last.failHigh,
                                         sameScore && last.failLow),
                             searchThread.pv[0].data(), 0);
        }
        best = gameFlow.bestMove;
        reply = gameFlow.predictedReply;
    }
    wait_for_stop();
    searchControl.engineMode = SearchMode::Play;
    // Only a search for the engine's own move belongs to the game's record.
    const bool forTheGame = !search.infinite && (!search.ponder || search.ponderHit);
    if (searched && forTheGame)
        record_search_result(score, nodes, depth);

    // Whatever the search left, only a legal move is named.
    if (gameRoot.legalMoves[0] != 0) {
        const Move legal = legal_root_move(best);
        if (legal == 0) {
            best = gameRoot.legalMoves[0];
            reply = 0;
        } else {
            best = legal;
        }
    }
    send_bestmove(best, reply);
    if (forTheGame)
        uciGame.lastEngineMove = best;
}

// "go perft N": the leaf count below each legal move and their sum, as
// users compare them with other programs; no move is played.
void send_perft(std::int64_t requested) {
    const int depth = int(std::clamp<std::int64_t>(requested, 1, kMostPerftDepth));
    if (depth != requested)
        send_line("info string perft depth must be from 1 to %d; using %d", kMostPerftDepth, depth);
    PerftDivisions divisions;
    const int count = perft_divide(position, depth, divisions);
    std::uint64_t total = 0;
    for (int i = 0; i < count; ++i) {
        const PerftDivision &d = divisions[std::size_t(i)];
        char text[kUciMoveTextSize];
        write_uci_move(text, d.move);
        send_line("%s: %llu", text, static_cast<unsigned long long>(d.nodes));
        total += d.nodes;
    }
    send_line("%s", "");  // a blank line before the sum, as other engines print it
    send_line("Nodes searched: %llu", static_cast<unsigned long long>(total));
}

void set_position(std::string_view rest) {
    PositionRequest request;
    std::array<char, kProblemTextSize> problem{};
    if (!parse_position(rest, request, problem)) {
        send_line("info string %s; position unchanged", problem.data());
        return;
    }
    set_uci_position(request);
}

void new_uci_game() {
    conclude_uci_game();
    new_game();
    start_uci_game();
}

// Serves one line outside a search; false after "quit".
bool handle_line(const char *text, std::size_t length, bool cut) {
    if (cut) {
        send_line("info string Input line longer than %zu characters ignored", kLongLineSize - 1);
        return true;
    }
    const UciCommand command = parse_uci_command(std::string_view(text, length));
    // An interface that skips "uci" hears the start-up's messages before
    // the answer to its first command.
    if (command.code != UciCommandCode::Uci)
        release_user_messages();
    switch (command.code) {
    case UciCommandCode::None:
    case UciCommandCode::Register:
    case UciCommandCode::Stop:  // no search is running
    case UciCommandCode::PonderHit: return true;
    case UciCommandCode::Uci: send_identity(); return true;
    case UciCommandCode::Debug:
        if (const int on = parse_debug(command.rest); on >= 0)
            outputChannel.debugLines = on != 0;
        else
            send_line("info string debug takes on or off");
        return true;
    case UciCommandCode::IsReady:
        make_ready();
        send_line("readyok");
        return true;
    case UciCommandCode::SetOption: {
        OptionRequest request;
        if (parse_setoption(command.rest, request))
            apply_uci_option(request);
        else
            send_line("info string setoption needs a name");
        return true;
    }
    case UciCommandCode::UciNewGame:
        make_ready();
        new_uci_game();
        return true;
    case UciCommandCode::Position:
        make_ready();
        set_position(command.rest);
        return true;
    case UciCommandCode::Go: {
        make_ready();
        const GoRequest request = parse_go(command.rest);
        if (request.perftGiven) {
            send_perft(request.perft);
            return true;
        }
        go(request);
        return !session.search.quitRequested;
    }
    case UciCommandCode::Quit: return false;
    case UciCommandCode::Unknown:
        send_line("info string Unknown command: %.200s", text);
        return true;
    }
    return true;
}

}  // namespace

int uci_loop(bool greeted) {
    outputChannel.protocol = InterfaceProtocol::Uci;
    searchHooks.inputPoll = uci_search_poll;
    searchHooks.thinking = report_thinking;
    start_uci_game();
    if (greeted)
        send_identity();
    InputLine line;
    for (;;) {
        if (session.lineDeferred) {
            session.lineDeferred = false;
            const std::size_t length = std::strlen(session.deferredLine.data());
            std::memcpy(session.handledLine.data(), session.deferredLine.data(), length + 1);
            if (!handle_line(session.handledLine.data(), length, false))
                break;
            continue;
        }
        if (read_long_line(line) == LineStatus::Ended) {
            log_line("End of input: quit");
            break;
        }
        log_line("Input: %s", line.text);
        if (!handle_line(line.text, line.length, line.cut))
            break;
    }
    return 0;
}
