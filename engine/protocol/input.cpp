#include "protocol/input.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "board/notation.h"
#include "board/setup.h"
#include "core/input_lines.h"
#include "core/output.h"
#include "core/platform.h"

namespace {

struct CommandName {
    std::string_view name;
    int32_t code;
};

// Searched in this order; a line matches the first name it begins with.
constexpr std::array<CommandName, 41> kCommandTable = {{
    {"time", CMD_TIME},
    {"otim", CMD_OTIM},
    {"usermove", CMD_USERMOVE},
    {"accepted", CMD_NOTHING},
    {"rejected", CMD_REJECTED},
    {"null", CMD_NOTHING},
    {"bk", CMD_BK},
    {"computer", CMD_COMPUTER},
    {"draw", CMD_DRAW},
    {"easy", CMD_EASY},
    {"exit", CMD_EXIT},
    {"force", CMD_FORCE},
    {"go", CMD_GO},
    {"hard", CMD_HARD},
    {"help", CMD_HELP},
    {"hint", CMD_HINT},
    {"new", CMD_NEW},
    {"nopost", CMD_NOPOST},
    {"post", CMD_POST},
    {"random", CMD_RANDOM},
    {"remove", CMD_REMOVE},
    {"result", CMD_RESULT},
    {"setboard", CMD_SETBOARD},
    {"undo", CMD_UNDO},
    {"quit", CMD_QUIT},
    {"analyze", CMD_ANALYZE},
    {".", CMD_STATUS},
    {"?", CMD_MOVE_NOW},
    {"level", CMD_LEVEL},
    {"name", CMD_NAME},
    {"rating", CMD_RATING},
    {"xboard", CMD_NOTHING},
    {"protover", CMD_NOTHING},
    // xboard sends these for games at a fixed time per move or depth.
    {"st ", CMD_SEARCH_TIME},
    {"sd ", CMD_SEARCH_DEPTH},
    {"nps ", CMD_NODE_RATE},
    // Announced in the feature line.
    {"ping", CMD_PING},
    {"memory", CMD_MEMORY},
    {"cores", CMD_CORES},
    {"egtpath", CMD_EGTPATH},
    {"option", CMD_OPTION},
}};

static_assert(kLongLineSize == kLongestInputLine + 1);

// The input channel: its buffers, what the interface has said of itself,
// and the termination request. A Command's argument points into
// `argument` until the next parse; a long line read while no search runs
// stays valid while the search polls, so the two long lines are apart.
struct InputChannel {
    char argument[kInputLineSize];
    char line[kInputLineSize];       // the line behind the last command
    char longLine[kLongLineSize];    // the last line of read_long_line
    char polledLine[kLongLineSize];  // the last line of poll_long_line
    // Until the interface says "protover", moves may come bare ("e2e4"),
    // as the protocol's first version and a user at a console send them.
    bool protoverSeen;
    // Set by the termination signal's handler.
    std::atomic<bool> terminationRequested;
};

InputChannel channel = {};

// How often a blocking read looks at termination requests when no line
// comes: a signal may be taken by the engine's thread, whose wait it does
// not end.
constexpr std::chrono::milliseconds kTerminationCheck{100};
constexpr std::chrono::milliseconds kNoWait{0};

static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void on_termination(int) { channel.terminationRequested = true; }

// The next line into buffer, waiting for it when `blocking` (as long as no
// termination is requested).
LineTake take_line(char *buffer, std::size_t capacity, TakenLine &line, bool blocking) {
    for (;;) {
        const LineTake taken = standard_input_lines().take(buffer, capacity, line,
                                                           blocking ? kTerminationCheck : kNoWait);
        if (taken != LineTake::Nothing || !blocking || channel.terminationRequested)
            return taken;
    }
}

Command quit_command() {
    channel.argument[0] = '\0';
    return Command{CMD_QUIT, 0, channel.argument};
}

// One word of four squares' characters, perhaps a promotion after them.
bool looks_like_move(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text.size() >= 4 && text.size() <= 6 &&
           text.find_first_of(" \t") == std::string_view::npos && on_board(text[0], text[1]) &&
           on_board(text[2], text[3]);
}

}  // namespace

Move parse_coordinate_move(const char *text) {
    std::size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t'))
        --length;
    if (length >= 4 && on_board(text[0], text[1]) && on_board(text[2], text[3])) {
        // "e7e8q" as xboard writes it, or "e7e8=q"; a letter that names no
        // piece, or more text after it, leaves no move to match. Without a
        // letter the first move between the squares is meant.
        const char *promotion = length >= 5 ? text + 4 : nullptr;
        if (promotion && *promotion == '=')
            ++promotion;
        const bool wellFormed = !promotion || (promotion == text + length - 1 &&
                                               promotion_type(*promotion) != NO_PROMOTION);
        if (wellFormed) {
            if (const Move m =
                    find_root_move(square_at(text[0], text[1]), square_at(text[2], text[3]),
                                   promotion ? promotion_type(*promotion) : ANY_PROMOTION))
                return m;
        }
    }
    send_line("Illegal move: %s", text);
    return 0;
}

Command parse_command(const char *line) {
    Command command{CMD_NOTHING, 0, channel.argument};
    channel.argument[0] = '\0';
    // Blanks before the command word are tolerated (typed input).
    while (*line == ' ' || *line == '\t')
        ++line;
    const std::string_view text(line);
    if (text.empty() || text == "\n")
        return command;
    for (const CommandName &entry : kCommandTable) {
        if (!text.starts_with(entry.name))
            continue;
        // The argument begins after the name and the one blank after it.
        std::size_t start = entry.name.size();
        if (start < text.size() && entry.name.back() != ' ')
            ++start;
        const std::string_view argument =
            start < text.size() ? text.substr(start) : std::string_view();
        argument.copy(channel.argument, sizeof channel.argument - 1);
        channel.argument[std::min(argument.size(), sizeof channel.argument - 1)] = '\0';
        command.code = entry.code;
        if (entry.name == "protover")
            channel.protoverSeen = true;
        if (command.code == CMD_USERMOVE) {
            command.move = parse_coordinate_move(channel.argument);
            if (command.move == 0)
                command.code = CMD_NOTHING;
        }
        return command;
    }
    text.copy(channel.argument, sizeof channel.argument - 1);
    channel.argument[std::min(text.size(), sizeof channel.argument - 1)] = '\0';
    command.code = CMD_UNKNOWN;
    if (!channel.protoverSeen && looks_like_move(text)) {
        command.move = parse_coordinate_move(channel.argument);
        command.code = command.move != 0 ? CMD_USERMOVE : CMD_NOTHING;
    }
    return command;
}

Command read_command() {
    TakenLine taken{};
    const LineTake status = channel.terminationRequested
                                ? LineTake::Nothing
                                : take_line(channel.line, sizeof channel.line, taken, true);
    if (channel.terminationRequested)
        return quit_command();
    if (status == LineTake::Ended) {
        tell_user_error("Error when reading input, fgets() returned NULL.");
        std::exit(1);
    }
    const Command command = parse_command(channel.line);
    if (command.code != CMD_STATUS)
        log_line("Input: %s\n", channel.line);
    return command;
}

bool poll_command(Command &command) {
    TakenLine taken{};
    const LineTake status = channel.terminationRequested
                                ? LineTake::Nothing
                                : take_line(channel.line, sizeof channel.line, taken, false);
    if (channel.terminationRequested) {
        command = quit_command();
        return true;
    }
    switch (status) {
    case LineTake::Line: break;
    case LineTake::Nothing: command.code = CMD_NOTHING; return false;
    case LineTake::Ended:
        // Nobody can send "quit" any more: end as if it had come.
        log_line("End of input while polling: quit");
        command = quit_command();
        return true;
    }
    log_line("Input Length: %d String: %s\n", int(std::strlen(channel.line)), channel.line);
    command = parse_command(channel.line);
    return true;
}

namespace {

LineStatus long_line(char (&text)[kLongLineSize], InputLine &line, bool blocking) {
    line = InputLine{text, 0, false};
    if (channel.terminationRequested)
        return LineStatus::Ended;
    TakenLine taken{};
    const LineTake status = take_line(text, sizeof text, taken, blocking);
    if (channel.terminationRequested)
        return LineStatus::Ended;
    switch (status) {
    case LineTake::Line:
        line.length = taken.length;
        line.cut = taken.cut;
        return LineStatus::Line;
    case LineTake::Nothing: return LineStatus::Nothing;
    case LineTake::Ended: break;
    }
    return LineStatus::Ended;
}

}  // namespace

LineStatus read_long_line(InputLine &line) { return long_line(channel.longLine, line, true); }

LineStatus poll_long_line(InputLine &line) { return long_line(channel.polledLine, line, false); }

void install_termination_handler() { platform::on_termination_request(on_termination); }
