#pragma once
// Reading the lines of the UCI protocol: which command a line holds, and
// the parameters of "go", "position", "setoption" and "debug". Nothing here
// touches the game; the handlers in uci.cpp act on what these return.
// Every text view returned points into the line that was read.
#include <array>
#include <cstdint>
#include <string_view>

#include "board/legal.h"

enum class UciCommandCode {
    None,  // an empty line
    Uci,
    Debug,
    IsReady,
    SetOption,
    Register,
    UciNewGame,
    Position,
    Go,
    Stop,
    PonderHit,
    Quit,
    Unknown,  // no command word anywhere in the line
};

struct UciCommand {
    UciCommandCode code;
    std::string_view rest;  // the text after the command word, blanks around it removed
};

// The command of a line. Unknown words before the command word are passed
// over, as the protocol asks ("joho debug on" switches debugging on).
UciCommand parse_uci_command(std::string_view line);

// The next blank-separated word of `text`, which is advanced past it;
// empty when none is left.
std::string_view next_word(std::string_view &text);

// Whether two texts are the same words, compared without regard to case
// and to how many blanks stand between them ("ztv  path" equals "ZTV Path").
bool same_words(std::string_view a, std::string_view b);

inline constexpr std::size_t kProblemTextSize = 160;

// The parameters of a "go" line. Times are in milliseconds.
struct GoRequest {
    std::array<std::int64_t, 2> time{};       // remaining clock by colour (WHITE, BLACK)
    std::array<std::int64_t, 2> increment{};  // by colour
    std::array<bool, 2> timeGiven{};
    std::int64_t movesToGo = 0;  // 0: all remaining moves
    std::int64_t depth = 0;
    std::int64_t mate = 0;  // moves
    std::uint64_t nodes = 0;
    std::int64_t moveTime = 0;
    std::int64_t perft = 0;  // "go perft N": count the move tree, play nothing
    bool depthGiven = false;
    bool perftGiven = false;
    bool mateGiven = false;
    bool nodesGiven = false;
    bool moveTimeGiven = false;
    bool infinite = false;
    bool ponder = false;
    std::array<std::string_view, MAX_ROOT_MOVES> searchMoves{};
    int searchMoveCount = 0;
    // The first parameter that could not be read ("" when all were read);
    // the others are used all the same.
    std::array<char, kProblemTextSize> problem{};
};

GoRequest parse_go(std::string_view rest);

// "position startpos|fen <fields> [moves <move>...]".
struct PositionRequest {
    bool startPosition = false;
    std::string_view fen;    // the FEN fields as written
    std::string_view moves;  // the text after "moves", "" when there is none
};

// False with a message in `problem` when the line names no position.
bool parse_position(std::string_view rest, PositionRequest &request,
                    std::array<char, kProblemTextSize> &problem);

// "setoption name <id> [value <x>]": the name may hold blanks, and the
// value is the rest of the line (a folder name may hold blanks too).
struct OptionRequest {
    std::string_view name;
    std::string_view value;
    bool hasValue = false;
};

// False when the line has no "name" or an empty one.
bool parse_setoption(std::string_view rest, OptionRequest &request);

// "debug on" / "debug off": 1, 0, or -1 when it is neither.
int parse_debug(std::string_view rest);
