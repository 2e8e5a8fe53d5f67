// Fuzz-style test of the UCI front end's reading: random UCI text (commands
// with good and bad parameters, legal and illegal move lists, FENs, over-long
// lines, CR, NUL and control bytes) goes through the command, "go",
// "position" and "setoption" readers and through the position handler on the
// real game state, and arrives in random pieces through a pipe on standard
// input for the long-line reader. What is read must lie inside the line; a
// rejected position must leave the game exactly as it was, an accepted one
// must be the position its moves lead to; moves and scores must be written
// as the protocol has them. Built with the sanitizers in CI.
// Argument: number of rounds.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "board/make_move.h"
#include "board/position.h"
#include "board/setup.h"
#include "positions.h"
#include "protocol/game_flow.h"
#include "protocol/input.h"
#include "protocol/uci_commands.h"
#include "protocol/uci_game.h"
#include "protocol/uci_options.h"
#include "protocol/uci_output.h"
#include "search/search_state.h"

namespace {

const char *const kPieces[] = {
    "uci",
    "isready",
    "ucinewgame",
    "quit",
    "stop",
    "ponderhit",
    "debug on",
    "debug",
    "joho debug off",
    "go",
    "go infinite",
    "go ponder wtime 1000 btime -5 winc 10 binc x",
    "go depth",
    "go nodes 99999999999999999999999",
    "go movetime -1 mate 0 movestogo 40",
    "go searchmoves e2e4 e7e5 zz depth 3",
    "go wtime",
    "go searchmoves",
    "position",
    "position startpos",
    "position startpos moves",
    "position startpos moves e2e4 e7e5",
    "position fen",
    "position fen 8/8/8/8/8/8/8/8 w - -",
    "position fen moves e2e4",
    "position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1 moves c7c5 g1f3",
    "position fen 7k/5P2/6K1/8/8/8/8/8 w - - 0 1 moves f7f8q",
    "position fen 7k/5P2/6K1/8/8/8/8/8 w - - 0 1 moves f7f8",
    "position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8",
    "position startpos e2e4",
    "setoption",
    "setoption name",
    "setoption name Hash value 2",
    "setoption name OwnBook value TRUE",
    "setoption name  ztv   path  value  /x y ; z ",
    "setoption name Claim Draws value 9",
    "setoption name UCI_AnalyseMode",
    "setoption name Ponder value false",
    "setoption name value",
    "register later",
    "",
    "\r",
    "  go  ",
    "\t",
    "moves",
    "fen",
};

int failures = 0;
int accepted = 0, refused = 0, longestGame = 0;

void fail(const char *what, std::string_view text) {
    if (++failures <= 10)
        std::fprintf(stderr, "FAIL: %s: [%.*s]\n", what,
                     int(std::min<std::size_t>(text.size(), 80)), text.data());
}

bool inside(std::string_view part, std::string_view line) {
    return part.empty() ||
           (part.data() >= line.data() && part.data() + part.size() <= line.data() + line.size());
}

// A line of legal moves from the current position, written out, and now
// and then spoilt (the line then ends with the spoilt move).
std::string move_list(std::mt19937 &rng, int count) {
    std::string text;
    int made = 0;
    for (int i = 0; i < count; ++i) {
        const std::vector<Move> moves = legal_moves();
        if (moves.empty())
            break;
        const Move m = moves[rng() % moves.size()];
        std::string word = coordinates(m);
        const bool spoilt = rng() % 30 == 0;
        if (spoilt)
            word[rng() % word.size()] = char('a' + rng() % 30);
        text += word + " ";
        if (spoilt)
            break;
        make_move(position, m);
        ++made;
    }
    while (made-- > 0)
        unmake_move(position);
    return text;
}

std::string random_line(std::mt19937 &rng) {
    switch (rng() % 6) {
    case 0: {
        std::string text;
        for (int n = int(rng() % 40); n > 0; --n)
            text += char(rng() & 255);
        return text;
    }
    case 1:
        return std::string(kPieces[rng() % std::size(kPieces)]) + " " +
               kPieces[rng() % std::size(kPieces)];
    default: return kPieces[rng() % std::size(kPieces)];
    }
}

struct GameState {
    HashKey key;
    int32_t length;
    std::vector<Move> moves;
    std::string start;
    bool operator==(const GameState &) const = default;
};

GameState game_state() {
    return {current_record(position).hashKey, gameHistory.gameLength, uciGame.moves,
            uciGame.startText};
}

// The position the game's moves lead to, set up again by another road.
HashKey replayed_key() {
    setup_position(uciGame.startText);
    gameHistory = GameHistory{};
    new_root();
    for (const Move m : uciGame.moves) {
        const Move found = find_move(coordinates(m));
        if (found == 0)
            return 0;
        global_make_move(found);
    }
    gameFlow.pliesPlayed = int32_t(uciGame.moves.size());
    return current_record(position).hashKey;
}

void check_position(std::string_view line, std::string_view rest) {
    PositionRequest request;
    std::array<char, kProblemTextSize> problem{};
    if (!parse_position(rest, request, problem)) {
        if (std::memchr(problem.data(), 0, problem.size()) == nullptr || problem[0] == '\0')
            fail("position refused without a message", line);
        return;
    }
    if (!inside(request.fen, line) || !inside(request.moves, line))
        fail("position fields outside the line", line);
    const GameState before = game_state();
    if (!set_uci_position(request)) {
        ++refused;
        if (!(game_state() == before))
            fail("refused position changed the game", line);
        return;
    }
    ++accepted;
    longestGame = std::max(longestGame, int(uciGame.moves.size()));
    std::size_t words = 0;
    std::string_view text = request.moves;
    while (!next_word(text).empty())
        ++words;
    if (uciGame.moves.size() != words)
        fail("accepted position lost moves", line);
    if (gameFlow.pliesPlayed != int32_t(uciGame.moves.size()) || position.ply != 0)
        fail("accepted position left the game flow inconsistent", line);
    const HashKey key = current_record(position).hashKey;
    if (replayed_key() != key)
        fail("accepted position differs from its moves", line);
}

void check_line(std::string_view line, std::mt19937 &rng) {
    const UciCommand command = parse_uci_command(line);
    if (!inside(command.rest, line))
        fail("rest outside the line", line);
    switch (command.code) {
    case UciCommandCode::Go: {
        const GoRequest go = parse_go(command.rest);
        if (go.searchMoveCount < 0 || go.searchMoveCount > int(go.searchMoves.size()))
            fail("searchmoves count", line);
        for (int i = 0; i < go.searchMoveCount; ++i)
            if (!inside(go.searchMoves[std::size_t(i)], line))
                fail("searchmove outside the line", line);
        if (std::memchr(go.problem.data(), 0, go.problem.size()) == nullptr)
            fail("go problem not terminated", line);
        break;
    }
    case UciCommandCode::Position:
        // Now and then the game is one the engine played, so that leaving it
        // runs the look for a result and book learning.
        if (rng() % 4 == 0) {
            uciGame.engineSearched = true;
            const std::vector<Move> moves = legal_moves();
            uciGame.lastEngineMove = moves.empty() ? 0 : moves[rng() % moves.size()];
        }
        check_position(line, command.rest);
        break;
    case UciCommandCode::SetOption: {
        OptionRequest request;
        if (parse_setoption(command.rest, request)) {
            if (!inside(request.name, line) || !inside(request.value, line) || request.name.empty())
                fail("option fields outside the line", line);
            // No book files from random names, no large tables.
            if (!same_words(request.name, "Book File") &&
                !(same_words(request.name, "Hash") && request.value.size() > 1))
                apply_uci_option(request);
        }
        break;
    }
    case UciCommandCode::Debug: {
        const int on = parse_debug(command.rest);
        if (on < -1 || on > 1)
            fail("debug value", line);
        break;
    }
    default: break;
    }
}

void check_moves_and_scores(std::mt19937 &rng) {
    for (const Move m : legal_moves()) {
        char text[kUciMoveTextSize];
        write_uci_move(text, m);
        if (coordinates(m) != text)
            fail("move text", text);
        if (parse_uci_move(text) != m)
            fail("move text does not read back", text);
    }
    const int score = int(rng() % 70000) - 35000;
    char text[64];
    write_uci_score(text, sizeof text, score, rng() % 2 != 0, false);
    int value = 0;
    if (std::sscanf(text, "mate %d", &value) == 1) {
        const bool winning = score > 0;
        if ((winning ? value < 1 : value > 0) || std::abs(score) < MATE_THRESHOLD ||
            (std::abs(score) <= MATE_SCORE &&
             std::abs(value) > (MATE_SCORE - std::abs(score) + 1) / 2))
            fail("mate score", text);
    } else if (std::sscanf(text, "cp %d", &value) != 1 || std::abs(score) >= MATE_THRESHOLD ||
               std::abs(value * kPointsPerPawn - score * kCentipawnsPerPawn) > kPointsPerPawn) {
        fail("centipawn score", text);
    }
}

void check_long_lines(std::mt19937 &rng, int writeEnd) {
    std::string text;
    for (int lines = int(rng() % 4); lines > 0; --lines) {
        text += rng() % 8 == 0 ? std::string(kLongLineSize + rng() % 3000, 'e') : random_line(rng);
        text += rng() % 5 == 0 ? "\r\n" : "\n";
    }
    // Lines reach the poll through the input reader thread, a moment after
    // they are written: all of them are waited for before the round ends.
    const long lines = std::count(text.begin(), text.end(), '\n');
    long taken = 0;
    auto take_waiting = [&] {
        InputLine line;
        while (poll_long_line(line) == LineStatus::Line) {
            ++taken;
            if (line.length >= kLongLineSize || line.text[line.length] != '\0')
                fail("long line not cut and terminated", std::string_view(line.text, 40));
            check_line(std::string_view(line.text, line.length), rng);
        }
    };
    std::size_t sent = 0;
    while (sent < text.size()) {
        const std::size_t piece = std::min<std::size_t>(text.size() - sent, 1 + rng() % 40000);
        if (write(writeEnd, text.data() + sent, piece) != ssize_t(piece))
            std::exit(2);
        sent += piece;
        take_waiting();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (taken < lines && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        take_waiting();
    }
    if (taken != lines)
        fail("lines lost or split", text);
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 1000;
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDOUT_FILENO);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return 2;
    dup2(pipeEnds[0], STDIN_FILENO);
    // The pipe holds the pieces a round writes before they are polled.
    fcntl(pipeEnds[1], F_SETPIPE_SZ, 1 << 20);
    init_board_once();
    setup_position(START_POSITION_EPD);
    new_root();
    start_uci_game();
    searchControl.engineMode = SearchMode::Play;

    std::mt19937 rng(2024);
    for (int round = 0; round < rounds; ++round) {
        // Every 500 rounds a long game is played on, beyond the game record.
        const bool longGame = round % 500 < 150;
        if (longGame || round % 3 == 0) {
            // Mostly the game held so far with new moves; else a new game
            // from here, or from the start; now and then a move is spoilt.
            const unsigned kind = longGame ? 0 : rng() % 10;
            std::string line;
            if (kind < 6) {
                const bool start = std::strcmp(uciGame.startText, START_POSITION_EPD) == 0;
                line = start ? "position startpos moves "
                             : "position fen " + std::string(uciGame.startText) + " moves ";
                for (const Move m : uciGame.moves)
                    line += coordinates(m) + " ";
            } else {
                line = kind < 8 ? "position fen " + current_fen() + " moves "
                                : "position startpos moves ";
            }
            line += move_list(rng, int(rng() % 12));
            check_line(line, rng);
        } else {
            check_line(random_line(rng), rng);
        }
        check_moves_and_scores(rng);
        if (round % 50 == 0)
            check_long_lines(rng, pipeEnds[1]);
    }
    std::fprintf(stderr,
                 "uci fuzz: %d rounds, %d positions accepted (longest game %d plies), %d refused, "
                 "%d failures\n",
                 rounds, accepted, longestGame, refused, failures);
    return failures == 0 ? 0 : 1;
}
