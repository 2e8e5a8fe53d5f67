#include "protocol/game_flow.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <span>

#include "board/legal.h"
#include "board/make_move.h"
#include "board/notation.h"
#include "board/setup.h"
#include "book/book.h"
#include "book/book_learn.h"
#include "core/output.h"
#include "eval/pawn_hash.h"
#include "morvexil.h"
#include "protocol/commands.h"
#include "protocol/game_result.h"
#include "search/move_ordering.h"
#include "search/root_search.h"
#include "search/search_state.h"
#include "search/search_threads.h"
#include "search/transposition_table.h"

GameFlow gameFlow = {};

namespace {

// What a search must leave as it found it: the board, the piece list and
// the root record's derived state.
struct RootSnapshot {
    std::array<SquareWord, 64> board;
    std::array<uint32_t, 32> pieceSquare;
    std::array<uint32_t, 64> attacks;
    HashKey hashKey;
    uint32_t castleRights, epSquare, sideToMove, checkers;
    int32_t ply;

    static RootSnapshot take() {
        const PlyRecord &r = position.plyStack[0];
        return {position.board, position.pieceSquare, r.attacks,  r.hashKey,   r.castleRights,
                r.epSquare,     r.sideToMove,         r.checkers, position.ply};
    }
    bool operator==(const RootSnapshot &) const = default;
};

// Sets the game's start position up again and replays the first `plies`
// moves of the game record.
void replay_game(int plies) {
    GameHistory &h = gameHistory;
    const std::array<Move, GAME_HISTORY_SIZE> moves = h.gameMoves;
    setup_from_epd();
    h.gameLength = 0;
    h.lastIrreversible = NO_IRREVERSIBLE_MOVE;
    for (int i = 0; i < plies; ++i) {
        make_move(position, moves[i]);
        new_root();
    }
    new_root();
}

}  // namespace

void search_root(int &score, int &nodes, int &depth) {
    Move line[kMaxLineLength] = {};
    int s = 0;
    std::uint64_t n = 0;
    int d = 0;
    const RootSnapshot before = RootSnapshot::take();
    iterative_search(line, &s, &n, &d);
    // A search must give the position back untouched; should it ever not,
    // the game goes on from its record rather than from a damaged board.
    if (!(RootSnapshot::take() == before) && gameFlow.pliesPlayed == gameHistory.gameLength) {
        send_debug("Search left the root position changed; rebuilding it from the game record");
        replay_game(gameHistory.gameLength);
    }
    gameFlow.bestMove = line[0];
    gameFlow.predictedReply = line[0] != 0 ? line[1] : 0;
    score = s;
    nodes = int(std::min<std::uint64_t>(n, INT_MAX));
    depth = d;
}

Move legal_root_move(Move move) {
    for (int i = 0; i < int(gameRoot.legalMoves.size()) && gameRoot.legalMoves[i] != 0; ++i)
        if ((gameRoot.legalMoves[i] & MOVE_COMPARE) == (move & MOVE_COMPARE))
            return gameRoot.legalMoves[i];
    return 0;
}

namespace {

// A ponder search that ended on its own (a mate found, a single reply)
// still waits for the opponent: the next line decides hit or miss.
void wait_for_opponent() {
    while (engine.ponderMove != 0) {
        const Command command = read_command();
        if (!handle_search_input(command))
            return;
    }
}

bool room_to_ponder() { return gameFlow.pliesPlayed < GAME_HISTORY_SIZE - 1; }

}  // namespace

void reset_game_flow() {
    GameFlow &g = gameFlow;
    const Move bestMove = g.bestMove, predictedReply = g.predictedReply;
    const ResultStatistics results = g.results;
    g = GameFlow{};
    g.bestMove = bestMove;
    g.predictedReply = predictedReply;
    g.results = results;
    g.firstMover = gameRoot.rootSide;
    g.firstMoveNumber = 1;
    engine.ponderMove = 0;
    engine.expectedReply = 0;
    engine.gameOver = 0;
}

int move_number() {
    return gameFlow.firstMoveNumber + (gameFlow.pliesPlayed + gameFlow.firstMover) / 2;
}

void global_make_move(Move move, MoveMaker maker) {
    char text[MOVE_TEXT_SIZE];
    sprint_move_string(text, move);
    log_line("global_make_move(%s)", text);
    const int index = gameHistory.gameLength;
    make_move(position, move);
    new_root();
    if (index >= 0 && index < GAME_HISTORY_SIZE)
        gameFlow.engineMoved[index] = maker == MoveMaker::Engine ? 1 : 0;
    ++gameFlow.pliesPlayed;
    engine.expectedReply = 0;
}

bool global_unmake_move() {
    log_line("global_unmake_move()");
    GameHistory &h = gameHistory;
    if (gameFlow.pliesPlayed != h.gameLength) {
        // The game record keeps 512 plies; later moves cannot be replayed.
        tell_user_error("Cannot take back moves of a game longer than %d plies", GAME_HISTORY_SIZE);
        return false;
    }
    replay_game(std::max(0, h.gameLength - 1));
    gameFlow.pliesPlayed = h.gameLength;
    std::fill(gameFlow.engineMoved.begin() + h.gameLength, gameFlow.engineMoved.end(), 0);
    engine.expectedReply = 0;
    return true;
}

void record_search_result(int score, int nodes, int depth) {
    GameFlow &g = gameFlow;
    const GameHistory &h = gameHistory;
    const int index = h.gameLength;
    if (index >= 0 && index < GAME_HISTORY_SIZE) {
        g.scoreHistory[index] = score;
        g.nodeHistory[index] = nodes;
        g.depthHistory[index] = depth;
    }
    g.minScore = std::min(g.minScore, score);
    g.maxScore = std::max(g.maxScore, score);
    if (searchControl.resignAllowed && score < -650)
        ++g.resignCounter;
    else
        g.resignCounter = 0;

    g.drawAcceptable = 0;
    const int sinceIrreversible = h.gameLength - h.lastIrreversible;
    if (gameRoot.rootProbe == ZTV_DRAW && sinceIrreversible > 4 && score < 20) {
        g.drawAcceptable = 1;
        return;
    }
    if (h.gameLength < 80 || h.gameLength < g.bookPly + 60 || index >= GAME_HISTORY_SIZE)
        return;
    const TimeControl &tc = timeControl;
    if (tc.myTime > tc.opponentTime) {
        const double needed =
            std::max({tc.baseTime * 0.025, 20.0, engine.opponentIsComputer ? 0.0 : 60.0});
        if (tc.opponentTime < needed)
            return;
    }
    if (sinceIrreversible < 10 || score > 75 || (sinceIrreversible < 20 && score > 15))
        return;
    for (int back = 2; back <= 8; back += 2)
        if (std::abs(g.scoreHistory[index - back] - score) > 10)
            return;
    g.drawAcceptable = 1;
}

void think() {
    int score = 0, nodes = 0, depth = 0;
    searchControl.resignAllowed = true;
    if (engine.ponderMove != 0) {
        char text[MOVE_TEXT_SIZE];
        sprint_move_string(text, engine.ponderMove);
        send_debug("ponder_move: %s", text);
        searchControl.engineMode = SearchMode::Ponder;
        global_make_move(engine.ponderMove);
        search_root(score, nodes, depth);
        log_text(makeProbeSummary());
        if (engine.ponderMove != 0 && engine.pendingCommand.code == CMD_NOTHING)
            wait_for_opponent();
        searchControl.engineMode = SearchMode::Play;
        if (engine.ponderMove != 0) {
            engine.ponderMove = 0;
            global_unmake_move();
            gameFlow.bestMove = 0;
            send_debug("Ponder failed.");
            new_root();
        } else {
            record_search_result(score, nodes, depth);
            send_debug("Ponder worked!");
            new_root();
        }
        return;
    }

    // Analysis always searches: the book's move says nothing about the position.
    if (searchControl.engineMode != SearchMode::Analyze &&
        gameHistory.gameLength < gameFlow.bookPly + 5) {
        char text[1024];
        if (const Move move = book_move(text, sizeof text)) {
            gameFlow.bestMove = move;
            gameFlow.predictedReply = 0;
            gameFlow.bookPly = gameHistory.gameLength;
            send_line(" 0 0 0 0 ( %s)", text);
            gameFlow.resignCounter = 0;
            return;
        }
    }
    search_root(score, nodes, depth);
    log_text(makeProbeSummary());
    record_search_result(score, nodes, depth);
}

namespace {

// Whether a line's entry is a real move (not empty, not a null move).
bool names_a_move(Move move) {
    return (move_from(move) != 0 || move_to(move) != 0) && move != NULL_MOVE;
}

}  // namespace

void play_engine_move() {
    GameFlow &g = gameFlow;
    char text[MOVE_TEXT_SIZE];
    // The interface forfeits a game for an illegal move: whatever the search
    // left, only a move of the root's legal list is played.
    if (const Move legal = legal_root_move(g.bestMove)) {
        g.bestMove = legal;
    } else {
        sprint_move_string(text, g.bestMove);
        log_line("Chosen move %s is not legal here; playing the first legal move", text);
        g.bestMove = gameRoot.legalMoves[0];
        g.predictedReply = 0;
        if (g.bestMove == 0)
            return;
    }
    sprint_move_string(text, g.bestMove);
    // Both lines reach the interface before either reaches the log: on a
    // busy disk a log write can stall for a tenth of a second, which on an
    // increment of 0.1 s loses the game on time.
    send_no_log("%i. ... %s", move_number(), text);
    send_no_log("My move is: %s", text);
    log_sent("%i. ... %s", move_number(), text);
    log_sent("My move is: %s", text);
    engine.ponderMove = 0;
    global_make_move(g.bestMove, MoveMaker::Engine);
    // A search stopped in the middle of a re-search leaves a line of one
    // move; the move stored for the new position still names a reply.
    if (!names_a_move(g.predictedReply))
        g.predictedReply = tt_probe(searchThread).move;

    // Ponder only on a reply that is legal here: the line's second move may
    // come from a table entry of another position. "hint" names it too,
    // pondering or not.
    if (names_a_move(g.predictedReply))
        engine.expectedReply = legal_root_move(g.predictedReply) & MOVE_COMPARE;
    if (engine.ponderEnabled && room_to_ponder())
        engine.ponderMove = engine.expectedReply;

    const GameHistory &h = gameHistory;
    const TimeControl &tc = timeControl;
    if (h.gameLength >= 20 && h.gameLength >= g.bookPly + 10 &&
        tc.opponentTime > tc.baseTime * 0.05 && g.resignCounter >= 3 && tc.opponentTime >= 20.0 &&
        (engine.opponentIsComputer ? g.resignCounter >= 4 : tc.opponentTime >= 60.0)) {
        send_line("resign");
        g.resigned = 1;
        engine.gameOver = 1;
        engine.ponderMove = 0;
    }

    const int searched = h.gameLength - 1;
    if (!g.drawOffered && g.drawAcceptable && searched >= 0 && searched < GAME_HISTORY_SIZE &&
        g.scoreHistory[searched] > -50) {
        send_line("offer draw");
        g.drawOffered = 1;
    }
}

void handle_result(const char *argument) {
    engine.gameOver = 1;
    engine.ponderMove = 0;
    ++gameFlow.results.received;
    send_line("Results recieved %d", gameFlow.results.received);
    int result;
    if (std::strncmp(argument, "1-0", 3) == 0)
        result = engine.engineSide == WHITE ? 1 : -1;
    else if (std::strncmp(argument, "0-1", 3) == 0)
        result = engine.engineSide == WHITE ? -1 : 1;
    else if (std::strncmp(argument, "1/2-1/2", 7) == 0)
        result = 0;
    else {
        log_line("Invalid result - no learning");
        return;
    }
    learn_game_result(
        result, [](const char *line) { send_line("%s", line); }, true);
}

void learn_game_result(int result, void (*send)(const char *line), bool ownMovesOnly) {
    book_learn_result(
        engine.engineSide, result, std::span<const int32_t>(gameFlow.nodeHistory),
        ownMovesOnly ? std::span<const uint8_t>(gameFlow.engineMoved) : std::span<const uint8_t>());
    if (gameFlow.resigned)
        send("Game was resigned");
    const GameFlow &g = gameFlow;
    ResultStatistics &r = gameFlow.results;
    char line[160];
    if (result < 0) {
        r.lostMaxSum += g.maxScore;
        ++r.lost;
        std::snprintf(line, sizeof line, "Lost game with max score %d {%d}", g.maxScore,
                      int(r.lostMaxSum / r.lost));
    } else if (result > 0) {
        r.wonMinSum += g.minScore;
        ++r.won;
        std::snprintf(line, sizeof line, "Won game with min score %d {%d}", g.minScore,
                      int(r.wonMinSum / r.won));
    } else {
        r.drawnMinSum += g.minScore;
        r.drawnMaxSum += g.maxScore;
        ++r.drawn;
        std::snprintf(line, sizeof line, "Drawn game with min/max score [%d, %d] {%d, %d}",
                      g.minScore, g.maxScore, int(r.drawnMinSum / r.drawn),
                      int(r.drawnMaxSum / r.drawn));
    }
    send(line);
    log_text(makeProbeSummary());
    log_text(makeZtvSummary());
}

void set_board(const char *text) {
    if (setup_position(text) != 0) {
        // The position and the game stay as they were.
        send_line("Error (illegal position): setboard %s", text);
        return;
    }
    gameHistory = GameHistory{};
    clear_transposition_table();
    clear_thread_memories();
    new_root();
    reset_game_flow();
    gameFlow.firstMoveNumber = fen_move_number(text);
}
