#pragma once
// The input channel: lines from the interface become commands. Standard
// input is read by a thread of its own into a queue of whole lines
// (core/input_lines.h); the blocking read and the poll both take from it,
// so a line that has arrived is seen by either, whatever standard input is.
#include <cstddef>
#include <cstdint>

#include "board/types.h"

// Command codes. Several names share a code: 1 means nothing to do.
enum CommandCode : int32_t {
    CMD_REJECTED = 0,
    CMD_NOTHING = 1,
    CMD_UNKNOWN = 2,
    CMD_USERMOVE = 3,
    CMD_BK = 4,
    CMD_COMPUTER = 5,
    CMD_DRAW = 6,
    CMD_EASY = 7,
    CMD_EXIT = 8,
    CMD_FORCE = 9,
    CMD_GO = 10,
    CMD_HARD = 11,
    CMD_HELP = 12,
    CMD_HINT = 13,
    CMD_NEW = 14,
    CMD_NOPOST = 15,
    CMD_OTIM = 16,
    CMD_POST = 17,
    CMD_RANDOM = 18,
    CMD_REMOVE = 19,
    CMD_RESULT = 20,
    CMD_TIME = 21,
    CMD_UNDO = 22,
    CMD_QUIT = 23,
    CMD_ANALYZE = 24,
    CMD_STATUS = 25,
    CMD_SETBOARD = 26,
    CMD_MOVE_NOW = 27,
    CMD_LEVEL = 28,
    CMD_NAME = 29,
    CMD_RATING = 30,
    CMD_SEARCH_TIME = 31,   // "st": fixed seconds per move
    CMD_SEARCH_DEPTH = 32,  // "sd": iteration limit
    CMD_NODE_RATE = 33,     // "nps": the clock counts nodes, not seconds
    CMD_PING = 34,          // "ping N", answered "pong N" once the commands before it are done
    CMD_MEMORY = 35,        // "memory N": megabytes for the hash tables
    CMD_CORES = 36,         // "cores N": threads the engine may use
    CMD_EGTPATH = 37,       // "egtpath TYPE PATH": where endgame tables are
    CMD_OPTION = 38,        // "option NAME=VALUE": an announced setting changed
};
inline constexpr int32_t kLastCommandCode = CMD_OPTION;

inline constexpr int kInputLineSize = 1024;  // 1023 characters and the 0

struct Command {
    int32_t code;
    Move move;             // the legal move of a "usermove", else 0
    const char *argument;  // points into the argument buffer
};

// Blocks until a line arrives. At the end of input the user is told and
// the process ends with status 1.
Command read_command();

// True when a line was waiting (command filled); false otherwise, with the
// code set to CMD_NOTHING. The end of input reads as "quit".
bool poll_command(Command &command);

// The command of one line (without its line feed). Before the interface's
// "protover" a bare move ("e2e4") is a usermove too.
Command parse_command(const char *line);

// The legal root move written as "e2e4", "e7e8q" or "e7e8=q" (blanks after
// it allowed), else 0 after an "Illegal move: %s" reply: anything else
// after the squares makes the move illegal, so "g1f3junk" is not g1f3.
Move parse_coordinate_move(const char *text);

// Lines for the UCI front end, which carries a whole game in one
// "position" line: up to kLongLineSize - 1 characters. Both front ends read
// through the same buffer, so switching from one to the other loses nothing
// that has already arrived.
inline constexpr std::size_t kLongLineSize = std::size_t{1} << 17;

struct InputLine {
    const char *text;    // without its line end; valid until the next read
    std::size_t length;  // characters in text
    bool cut;            // the line was longer: this is its beginning, the rest is dropped
};

enum class LineStatus {
    Line,     // a line was read
    Nothing,  // nothing is waiting (polls only)
    Ended,    // the end of input, or the process was asked to end
};

// Blocks until a line arrives or input ends.
LineStatus read_long_line(InputLine &line);

// Takes a line when one is waiting, without blocking.
LineStatus poll_long_line(InputLine &line);

// SIGTERM (sent by xboard when it closes an engine) makes the next read or
// poll return "quit", so the engine leaves through its normal end.
void install_termination_handler();
