#include "protocol/uci_game.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

#include "board/legal.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/setup.h"
#include "core/output.h"
#include "protocol/commands.h"
#include "protocol/game_flow.h"
#include "protocol/game_result.h"
#include "protocol/uci_options.h"
#include "protocol/uci_output.h"

UciGame uciGame;

namespace {

// Sets the game up again from a start text the engine accepted before and
// plays its moves, which were legal then.
void rebuild(const char *startText, std::span<const Move> moves) {
    // The history and the root are renewed before the moves are played, in the same order as in
    // set_uci_position. Apart from pliesPlayed, gameFlow is left as it was, since the game is the
    // same one.
    setup_position(startText);
    gameHistory = GameHistory{};
    new_root();
    for (const Move move : moves)
        global_make_move(move);
    gameFlow.pliesPlayed = int32_t(moves.size());
}

void send_info_string(const char *text) { send_line("info string %s", text); }

// Plays the moves written in `text`; false (after the message) at the
// first one that is not legal.
bool play_moves(std::string_view text, std::vector<Move> &played) {
    // Each word is looked up among the legal moves of the position reached so far, so a move must
    // be made before the next word is read. On failure the earlier moves remain on the board and
    // in `played`; the caller has to undo both.
    for (std::string_view word = next_word(text); !word.empty(); word = next_word(text)) {
        const Move move = parse_uci_move(word);
        if (move == 0) {
            // Counted from the start of the game: with four moves already in the record, a bad
            // second new move is reported as move 6.
            char number[16];
            std::snprintf(number, sizeof number, "%zu", played.size() + 1);
            send_line("info string Illegal move %.*s (move %s of the position); position unchanged",
                      int(std::min<std::size_t>(word.size(), 40)), word.data(), number);
            return false;
        }
        global_make_move(move);
        played.push_back(move);
    }
    return true;
}

// Whether the first moves written in `text` are `moves` (then `text` is
// advanced past them).
bool continues(std::string_view &text, const std::vector<Move> &moves) {
    // Works on a copy, so a mismatch leaves `text` whole for the new game. A list shorter than the
    // record, as after a takeback, fails too, because its next word is empty.
    std::string_view rest = text;
    for (const Move move : moves) {
        char written[kUciMoveTextSize];
        write_uci_move(written, move);
        if (!same_words(next_word(rest), written))
            return false;
    }
    text = rest;
    return true;
}

// The result text of gameResult() from the engine's side: 1, 0, -1; 2
// when the text is none of them.
constexpr int kNoResult = 2;
int engine_result(const char *text) {
    // Only the beginning is compared, so text following the result does no harm.
    const int white = std::strncmp(text, "1-0", 3) == 0       ? 1
                      : std::strncmp(text, "0-1", 3) == 0     ? -1
                      : std::strncmp(text, "1/2-1/2", 7) == 0 ? 0
                                                              : kNoResult;
    if (white == kNoResult)
        return kNoResult;
    // The score is White's until here: "0-1" is -1, which becomes 1 when the engine has Black.
    return engine.engineSide == WHITE ? white : -white;
}

}  // namespace

Move parse_uci_move(std::string_view word) {
    if ((word.size() != 4 && word.size() != 5) || !on_board(word[0], word[1]) ||
        !on_board(word[2], word[3]))
        return 0;
    // A promotion names its piece: "e7e8q", never "e7e8".
    const PieceType promotion = word.size() == 5 ? promotion_type(word[4]) : NO_PROMOTION;
    if (word.size() == 5 && promotion == NO_PROMOTION)
        return 0;
    return find_root_move(square_at(word[0], word[1]), square_at(word[2], word[3]), promotion);
}

void start_uci_game() {
    // The same text that set_uci_position uses for startpos, so the first such line continues this
    // record instead of opening another game.
    std::snprintf(uciGame.startText, sizeof uciGame.startText, "%s", START_POSITION_EPD);
    uciGame.moves.clear();
    uciGame.engineSearched = false;
    uciGame.concluded = false;
    uciGame.lastEngineMove = 0;
}

bool set_uci_position(const PositionRequest &request) {
    char startText[EPD_BUFFER_SIZE];
    if (request.startPosition) {
        std::snprintf(startText, sizeof startText, "%s", START_POSITION_EPD);
    } else if (request.fen.size() < sizeof startText) {
        request.fen.copy(startText, request.fen.size());
        startText[request.fen.size()] = '\0';
    } else {
        send_line("info string FEN of %zu characters is too long; position unchanged",
                  request.fen.size());
        return false;
    }

    std::string_view moveText = request.moves;
    if (std::strcmp(startText, uciGame.startText) == 0 && continues(moveText, uciGame.moves)) {
        // The same game, perhaps with new moves: only those are played.
        const std::size_t known = uciGame.moves.size();
        if (!play_moves(moveText, uciGame.moves)) {
            uciGame.moves.resize(known);
            rebuild(uciGame.startText, uciGame.moves);
            return false;
        }
        if (uciGame.moves.size() != known)
            uciGame.lastEngineMove = 0;
        return true;
    }

    // Another game: the one held so far is over for the interface.
    conclude_uci_game();
    if (setup_position(startText) != 0) {
        send_line("info string Bad FEN; position unchanged");
        return false;
    }
    gameHistory = GameHistory{};
    new_root();
    const int32_t firstMover = gameRoot.rootSide;
    std::vector<Move> moves;
    moves.reserve(request.moves.size() / 5 + 1);
    if (!play_moves(request.moves, moves)) {
        rebuild(uciGame.startText, uciGame.moves);
        return false;
    }
    std::memcpy(uciGame.startText, startText, sizeof startText);
    uciGame.moves = std::move(moves);
    uciGame.engineSearched = false;
    uciGame.concluded = false;
    uciGame.lastEngineMove = 0;
    reset_game_flow();
    gameFlow.firstMover = firstMover;
    gameFlow.pliesPlayed = int32_t(uciGame.moves.size());
    return true;
}

void conclude_uci_game() {
    if (uciGame.concluded)
        return;
    // Set before the remaining tests, so a game skipped here is not looked at again either.
    uciGame.concluded = true;
    if (!uciGame.engineSearched || uciOptions.analyseMode)
        return;
    // The interface has sent no position containing this move, so a mate or draw it brings about
    // would not be on the board yet.
    if (const Move last = legal_root_move(uciGame.lastEngineMove))
        global_make_move(last);
    const char *text = gameResult();
    const int result = text ? engine_result(text) : kNoResult;
    if (result == kNoResult) {
        log_line("Game left without a result on the board - no learning");
    } else {
        send_line("info string Game over: %s", text);
        learn_game_result(result, send_info_string);
    }
    // Learning replays the game and the engine's last move was played here:
    // the position goes back to the one the interface gave.
    rebuild(uciGame.startText, uciGame.moves);
}
