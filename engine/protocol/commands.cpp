#include "protocol/commands.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/text.h"
#include "board/legal.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/setup.h"
#include "book/book.h"
#include "core/clock.h"
#include "core/output.h"
#include "protocol/game_flow.h"
#include "protocol/game_result.h"
#include "protocol/new_game.h"
#include "protocol/xboard_options.h"
#include "search/root_search.h"
#include "search/search_limits.h"
#include "search/search_state.h"
#include "search/search_thread.h"
#include "search/search_threads.h"

TimeControl timeControl = {};
EngineState engine = {};

namespace {

// Clock values in centiseconds: finite, and within a range where every
// later computation stays finite. A clock at zero or below still leaves a
// hundredth of a second, so the hard limit stays in force.
constexpr double kMaxCentiseconds = 1e9;

bool read_clock(const char *argument, double &seconds) {
    char *end = nullptr;
    errno = 0;
    const double value = std::strtod(argument, &end);
    if (end == argument || !std::isfinite(value))
        return false;
    seconds = std::clamp(value, 1.0, kMaxCentiseconds) * 0.01;
    return true;
}

// A whole number at *p (blanks before it skipped), clamped to [0, limit].
bool read_count(const char *&p, long limit, long &value) {
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(p, &end, 10);
    if (end == p)
        return false;
    value = errno == ERANGE ? (v < 0 ? 0 : limit) : std::clamp(v, 0L, limit);
    p = end;
    return true;
}

// A non-negative decimal number at *p (blanks before it skipped), clamped
// to [0, limit]. Interfaces send fractions for short controls ("0.3"
// seconds of increment, "0.5" minutes).
bool read_decimal(const char *&p, double limit, double &value) {
    const char *start = skip_blanks(p);
    if (!((*start >= '0' && *start <= '9') || *start == '.'))
        return false;
    char *end = nullptr;
    const double v = std::strtod(start, &end);
    if (end == start || !std::isfinite(v))
        return false;
    for (const char *c = start; c != end; ++c)
        if (!((*c >= '0' && *c <= '9') || *c == '.'))
            return false;  // no exponents, hexadecimal or other spellings
    value = std::clamp(v, 0.0, limit);
    p = end;
    return true;
}

// Replies that depend on the engine's own search. A "ping" must not be
// answered before the move it was sent behind (xboard may send "?" and
// "ping" together), so while the engine owes a move its pongs wait. A "bk"
// during a search is answered from the position the search started in,
// noted before it starts: the board itself is somewhere in the search tree.
struct SearchReplies {
    static constexpr int kMaxPings = 8;
    static constexpr std::size_t kPingTextSize = 24;
    std::array<std::array<char, kPingTextSize>, kMaxPings> pings;
    int pingCount;
    char bookText[1024];
};
SearchReplies searchReplies = {};

// What "bk" shows when the position has no book moves.
constexpr const char *kNoBookMoves = "no book moves";

// A hint when no search has said what the opponent should play: a short
// search of the position, on a node budget so that it costs the same on
// any machine, with a time cap for slow ones.
constexpr std::uint64_t kHintNodes = 200'000;
constexpr double kHintSeconds = 1.0;

void send_book_text(const char *text) { send_line(" %s\n\n", *text ? text : kNoBookMoves); }

void send_hint(Move move) {
    char text[MOVE_TEXT_SIZE];
    sprint_move_string(text, move);
    send_line("Hint: %s", text);
}

void send_status_line() {
    const SearchState &s = searchState;
    const SearchThread &t = searchThread;
    const double elapsed = std::max(0.0, wall_seconds() - s.searchStart);
    send_no_log("stat01: %d %llu %d %d %d", int(elapsed * 100.0),
                static_cast<unsigned long long>(searched_nodes()), t.iteration,
                std::max(0, rootMoves.count - s.rootMoveIndex), rootMoves.count);
}

bool engine_on_move() { return gameRoot.rootSide == engine.engineSide; }

// The engine owes the interface a move: its search runs, or is about to.
bool own_move_due() {
    return searchControl.engineMode == SearchMode::Play && engine_on_move() && !engine.gameOver;
}

void answer_ping(const char *argument) {
    SearchReplies &r = searchReplies;
    if (!own_move_due()) {
        send_line("pong %s", argument);
        return;
    }
    // xboard waits for the last pong only, so the last one is never lost.
    const int slot = std::min(r.pingCount, SearchReplies::kMaxPings - 1);
    std::snprintf(r.pings[slot].data(), r.pings[slot].size(), "%s", argument);
    r.pingCount = slot + 1;
}

void send_waiting_pongs() {
    SearchReplies &r = searchReplies;
    for (int i = 0; i < r.pingCount; ++i)
        send_line("pong %s", r.pings[i].data());
    r.pingCount = 0;
}

// The best move of a short search of the current position, without
// thinking lines, input polls or any trace in the game's search state.
Move short_search_move() {
    if (gameRoot.legalMoves[0] == 0)
        return 0;
    const SearchLimits limits = searchLimits;
    const SearchControl control = searchControl;
    const Move savedBest = gameFlow.bestMove, savedReply = gameFlow.predictedReply;
    bool (*const poll)() = searchHooks.inputPoll;
    searchLimits = SearchLimits{};
    searchLimits.maxNodes = kHintNodes;
    searchLimits.hardTime = kHintSeconds;
    searchControl.engineMode = SearchMode::Play;
    searchControl.postThinking = false;
    searchHooks.inputPoll = nullptr;
    int score = 0, nodes = 0, depth = 0;
    search_root(score, nodes, depth);
    const Move found = legal_root_move(gameFlow.bestMove);
    searchHooks.inputPoll = poll;
    searchControl = control;
    searchLimits = limits;
    gameFlow.bestMove = savedBest;
    gameFlow.predictedReply = savedReply;
    return found;
}

// Commands after which an analysis that ended by itself has something new
// to look at.
bool changes_what_to_analyze(int32_t code) {
    switch (code) {
    case CMD_USERMOVE:
    case CMD_NEW:
    case CMD_REMOVE:
    case CMD_UNDO:
    case CMD_ANALYZE:
    case CMD_SETBOARD:
    case CMD_EXIT:
    case CMD_FORCE:
    case CMD_GO: return true;
    default: return false;
    }
}

// The limits of the next search: from the clock, or a fixed time per move
// and an iteration limit when the interface asked for them.
void prepare_time_budget() {
    const TimeControl &tc = timeControl;
    const SearchMode mode = searchControl.engineMode;
    if (tc.fixedMoveTime > 0.0 && mode != SearchMode::Analyze) {
        searchLimits.maxNodes = 0;
        searchLimits.softTime = searchLimits.hardTime = tc.fixedMoveTime;
    } else {
        allocate_time(tc, mode, engine.ponderEnabled != 0, gameHistory.gameLength);
    }
    searchLimits.maxIteration = tc.fixedDepth;
}

}  // namespace

bool search_input_poll() {
    Command command;
    while (poll_command(command))
        if (!handle_search_input(command))
            return false;
    return true;
}

bool engine_pondering() { return searchControl.engineMode == SearchMode::Ponder; }

bool parse_level(const char *argument, TimeControl &control) {
    constexpr double kMaxMinutes = 1e6;
    long moves = 0;
    double minutes = 0.0, seconds = 0.0, increment = 0.0;
    const char *p = argument;
    bool ok = read_count(p, 10000, moves) && read_decimal(p, kMaxMinutes, minutes);
    if (ok && *p == ':') {
        ++p;
        ok = read_decimal(p, kMaxMinutes * 60.0, seconds);
    }
    ok = ok && read_decimal(p, kMaxMinutes, increment);
    // Whatever follows the three numbers makes the line malformed (an
    // increment of "0,3" must not pass for none).
    ok = ok && *skip_blanks(p) == '\0';
    control.movesPerSession = int32_t(moves * 2);
    control.baseTime = minutes * 60.0 + seconds;
    control.increment = increment;
    return ok;
}

bool handle_immediate_command(const Command &command) {
    switch (command.code) {
    case CMD_REJECTED:
        tell_user_error("A feature command was rejected (%s). Things might not work correctly.",
                        command.argument);
        return true;
    case CMD_UNKNOWN: send_line("Illegal command(%s)", command.argument); return true;
    case CMD_COMPUTER: engine.opponentIsComputer = 1; return true;
    case CMD_DRAW:
        if (gameFlow.drawAcceptable)
            send_line("offer draw");
        gameFlow.drawOffered = 0;
        return true;
    case CMD_HARD: engine.ponderEnabled = 1; return true;
    case CMD_HELP:
        tell_user(
            "This program requires winboard to operate. At a console: new, then moves as "
            "usermove e2e4 (or just e2e4 before any protover), go to make it move, quit to end.");
        return true;
    case CMD_HINT: {
        Move hint = engine.ponderMove != 0 ? engine.ponderMove : engine.expectedReply;
        if (hint == 0 && engine.thinking && searchControl.engineMode == SearchMode::Analyze &&
            rootMoves.count > 0)
            hint = rootMoves.list[0].move;  // the analysis' best move so far
        if (hint != 0) {
            send_hint(hint);
            return true;
        }
        // Idle, the game handler searches for one; a running search of the
        // engine's own move is never stopped for it.
        return engine.thinking != 0;
    }
    case CMD_BK:
        if (!engine.thinking)
            return false;
        send_book_text(searchReplies.bookText);
        return true;
    case CMD_PING: answer_ping(command.argument); return true;
    case CMD_CORES: apply_cores(command.argument); return true;
    case CMD_NOPOST: searchControl.postThinking = false; return true;
    case CMD_POST: searchControl.postThinking = true; return true;
    case CMD_OTIM:
        if (!read_clock(command.argument, timeControl.opponentTime))
            send_line("Error (bad clock value): otim %s", command.argument);
        return true;
    case CMD_TIME:
        if (read_clock(command.argument, timeControl.myTime))
            timeControl.timeReceived = 1;
        else
            send_line("Error (bad clock value): time %s", command.argument);
        return true;
    case CMD_STATUS: send_status_line(); return true;
    case CMD_MOVE_NOW:
        if (searchControl.engineMode == SearchMode::Play)
            searchLimits.maxNodes = 1;
        return true;
    case CMD_SEARCH_TIME: {
        char *end = nullptr;
        const double seconds = std::strtod(command.argument, &end);
        if (end == command.argument || !std::isfinite(seconds) || seconds < 0.0)
            send_line("Error (bad time per move): st %s", command.argument);
        else
            timeControl.fixedMoveTime = seconds == 0.0 ? 0.0 : std::clamp(seconds, 0.01, 1e7);
        return true;
    }
    case CMD_NODE_RATE: {
        const char *p = command.argument;
        double rate = 0.0;
        if (!read_decimal(p, 1e12, rate) || *skip_blanks(p) != '\0')
            send_line("Error (bad node rate): nps %s", command.argument);
        else
            searchLimits.nodeRate = rate;
        return true;
    }
    case CMD_SEARCH_DEPTH: {
        const char *p = command.argument;
        long depth = 0;
        if (!read_count(p, 100, depth))
            send_line("Error (bad depth): sd %s", command.argument);
        else
            timeControl.fixedDepth = int32_t(depth);
        return true;
    }
    default: return false;
    }
}

bool handle_search_input(const Command &command) {
    // Lines with nothing to do (an empty line, "xboard", "accepted", an
    // illegal move already answered) never stop a search.
    if (command.code == CMD_NOTHING || handle_immediate_command(command))
        return true;
    if (engine.ponderMove != 0 && command.code == CMD_USERMOVE &&
        (command.move & MOVE_COMPARE) == (engine.ponderMove & MOVE_COMPARE)) {
        ++engine.ponderHits;
        engine.ponderMove = 0;
        searchControl.engineMode = SearchMode::Play;
        return true;
    }
    engine.pendingCommand = command;
    ++engine.ponderMisses;
    return false;
}

void handle_game_command(const Command &command) {
    SearchControl &control = searchControl;
    if (changes_what_to_analyze(command.code))
        engine.analysisDone = 0;
    switch (command.code) {
    case CMD_USERMOVE:
        global_make_move(command.move);
        engine.ponderMove = 0;
        engine.gameOver = 0;
        break;
    case CMD_BK: {
        char text[sizeof searchReplies.bookText];
        book_moves_text(text, sizeof text);
        send_book_text(text);
        break;
    }
    case CMD_HINT:
        if (!engine.gameOver)
            if (const Move hint = short_search_move())
                send_hint(hint);
        break;
    case CMD_MEMORY: apply_memory(command.argument); break;
    case CMD_EGTPATH: apply_egtpath(command.argument); break;
    case CMD_OPTION: apply_xboard_option(command.argument); break;
    case CMD_EASY: engine.ponderEnabled = 0; break;
    case CMD_EXIT:
        if (control.engineMode == SearchMode::Analyze)
            control.engineMode = SearchMode::Force;
        break;
    case CMD_FORCE: control.engineMode = SearchMode::Force; break;
    case CMD_GO:
        engine.engineSide = gameRoot.rootSide;
        engine.ponderMove = 0;
        engine.gameOver = 0;
        control.engineMode = SearchMode::Play;
        break;
    case CMD_NEW:
        ++engine.newGameCount;
        log_line("New game commands= %d", engine.newGameCount);
        new_game();
        break;
    case CMD_REMOVE:
        if (global_unmake_move())
            global_unmake_move();
        engine.ponderMove = 0;
        engine.gameOver = 0;
        break;
    case CMD_RESULT: handle_result(command.argument); break;
    case CMD_UNDO:
        global_unmake_move();
        engine.ponderMove = 0;
        if (control.engineMode != SearchMode::Analyze)
            control.engineMode = SearchMode::Force;
        engine.gameOver = 0;
        break;
    case CMD_ANALYZE:
        engine.ponderMove = 0;
        engine.gameOver = 0;
        control.engineMode = SearchMode::Analyze;
        break;
    case CMD_SETBOARD: set_board(command.argument); break;
    case CMD_LEVEL:
        if (!parse_level(command.argument, timeControl))
            send_line("error parsing level command");
        log_line("Level mps(%d) base(%g) inc(%g)", timeControl.movesPerSession,
                 timeControl.baseTime, timeControl.increment);
        break;
    default: break;
    }
}

void command_loop(const char *firstLine) {
    Command &pending = engine.pendingCommand;
    for (;;) {
        pending.code = CMD_NOTHING;
        if (!engine.gameOver) {
            if (const char *result = gameResult()) {
                send_line("%s", result);
                engine.gameOver = 1;
            }
        }
        // Pongs held back while the engine owed a move go out once it has
        // moved (or no longer has to).
        if (searchReplies.pingCount > 0 && !own_move_due())
            send_waiting_pongs();
        const SearchMode mode = searchControl.engineMode;
        const bool ponderNow = engine.ponderEnabled && engine.ponderMove != 0;
        const bool analyzeNow = !engine.gameOver && !engine.analysisDone;
        bool poll;
        if (mode == SearchMode::Analyze)
            poll = analyzeNow;
        else if (mode != SearchMode::Play || engine.gameOver)
            poll = false;
        else
            poll = engine_on_move() || ponderNow;

        if (firstLine) {
            log_line("Input: %s\n", firstLine);
            pending = parse_command(firstLine);
            firstLine = nullptr;
        } else if (poll) {
            if (!poll_command(pending))
                pending.code = CMD_NOTHING;
        } else {
            pending = read_command();
        }

        if (pending.code == CMD_NOTHING) {
            // Nothing from the interface: think when there is something to
            // think about (analysis, the engine's move, or a reply to ponder).
            const bool thinkNow = mode == SearchMode::Analyze
                                      ? analyzeNow
                                      : !engine.gameOver && (mode == SearchMode::Play &&
                                                             (engine_on_move() || ponderNow));
            if (thinkNow) {
                prepare_time_budget();
                // The position the user sees, before a ponder move is made.
                book_moves_text(searchReplies.bookText, sizeof searchReplies.bookText);
                engine.thinking = 1;
                think();
                engine.thinking = 0;
                if (pending.code == CMD_NOTHING) {
                    if (searchControl.engineMode == SearchMode::Play && engine_on_move()) {
                        if (move_from(gameFlow.bestMove) == 0 && move_to(gameFlow.bestMove) == 0)
                            log_line("Perform search did not select any move.");
                        else
                            play_engine_move();
                    } else if (searchControl.engineMode == SearchMode::Analyze) {
                        // Nothing more to find here (a mate, or the deepest
                        // iteration): no new search until the position changes.
                        engine.analysisDone = 1;
                        pending = read_command();
                    }
                }
            }
        }
        if (pending.code != CMD_NOTHING && !handle_immediate_command(pending))
            handle_game_command(pending);
        if (pending.code == CMD_QUIT)
            break;
    }
    log_line("Ponder work %d\nPonder fail %d", engine.ponderHits, engine.ponderMisses);
}
