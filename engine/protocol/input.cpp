#include "protocol/input.h"

#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "board/setup.h"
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

char argumentBuffer[kInputLineSize];

// Until the interface says "protover", moves may come bare ("e2e4"), as
// the protocol's first version and a user at a console send them.
struct Negotiation {
    bool protoverSeen;
};
Negotiation negotiation = {};

// Bytes read from standard input and not yet handed out as lines. Lines
// are taken out before more is read, so at most one unfinished line (under
// kLongLineSize bytes) is ever held and a read always has room.
char pending[2 * kLongLineSize];
std::size_t pendingLength = 0;
bool inputEnded = false;
bool discardingLongLine = false;  // the rest of an over-long line is dropped
bool pollFailureReported = false;

volatile std::sig_atomic_t terminationRequested = 0;

void on_termination(int) { terminationRequested = 1; }

void drop_pending(std::size_t count) {
    std::memmove(pending, pending + count, pendingLength - count);
    pendingLength -= count;
}

// Takes the next whole line out of the buffer into `line` (capacity bytes,
// the terminating 0 included): the line feed and a carriage return before
// it are removed. A longer line is cut to fit, `cut` is set and the rest of
// it is discarded, so its tail is never read as a command of its own.
// After the end of input a last line without a line feed is handed out
// whole.
bool take_line(char *line, std::size_t capacity, std::size_t &lineLength, bool &cut) {
    const std::size_t longest = capacity - 1;
    for (;;) {
        auto *feed = static_cast<char *>(std::memchr(pending, '\n', pendingLength));
        if (discardingLongLine) {
            if (!feed) {
                pendingLength = 0;
                return false;
            }
            drop_pending(std::size_t(feed - pending) + 1);
            discardingLongLine = false;
            continue;
        }
        std::size_t length;
        std::size_t consumed;
        if (feed) {
            length = std::size_t(feed - pending);
            consumed = length + 1;
        } else if (pendingLength >= longest || (inputEnded && pendingLength > 0)) {
            length = pendingLength;
            consumed = pendingLength;
            discardingLongLine = !inputEnded;
        } else {
            return false;
        }
        cut = discardingLongLine;
        if (length > longest) {
            log_line("Input line of %zu characters cut at %zu", length, longest);
            length = longest;
            cut = true;
        }
        std::memcpy(line, pending, length);
        line[length] = '\0';
        if (length > 0 && line[length - 1] == '\r')
            line[--length] = '\0';
        lineLength = length;
        drop_pending(consumed);
        return true;
    }
}

bool take_line(char (&line)[kInputLineSize]) {
    std::size_t length = 0;
    bool cut = false;
    return take_line(line, sizeof line, length, cut);
}

// One read into the buffer. Returns after an interrupting signal too, so a
// termination request is seen at once.
void read_more() {
    std::size_t got = 0;
    switch (platform::read_standard_input(pending + pendingLength, sizeof pending - pendingLength,
                                          got)) {
    case platform::InputRead::Data: pendingLength += got; break;
    // Standard input handed over in non-blocking mode: wait for data.
    case platform::InputRead::NotReady: platform::wait_for_standard_input(); break;
    case platform::InputRead::Interrupted: break;
    case platform::InputRead::Ended: inputEnded = true; break;
    }
}

bool input_waiting() {
    for (;;) {
        switch (platform::poll_standard_input()) {
        case platform::InputPoll::Ready: return true;
        case platform::InputPoll::Empty: return false;
        case platform::InputPoll::Interrupted:
            // A termination request is answered before any read.
            if (terminationRequested)
                return false;
            continue;
        case platform::InputPoll::Failed:
            // A failing test counts as input waiting: the read that follows
            // finds the real state of the input, waiting for a line if need
            // be. The user hears of it once, the log every time.
            if (!pollFailureReported)
                tell_user_error("%s failed", platform::failed_poll_call());
            else
                log_line("%s failed", platform::failed_poll_call());
            pollFailureReported = true;
            return true;
        }
    }
}

Command quit_command() {
    argumentBuffer[0] = '\0';
    return Command{CMD_QUIT, 0, argumentBuffer};
}

constexpr bool on_board(char file, char rank) {
    return file >= 'a' && file <= 'h' && rank >= '1' && rank <= '8';
}

// The promotion type of a move that promotes nothing.
constexpr PieceType NO_PROMOTION = 0;

PieceType promotion_type(char letter) {
    switch (letter | 0x20) {
    case 'n': return KNIGHT;
    case 'b': return BISHOP;
    case 'r': return ROOK;
    case 'q': return QUEEN;
    case 'k': return KING;
    case 'p': return PAWN;
    default: return NO_PROMOTION;
    }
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
        const Square from = (text[0] - 'a') + 8 * (text[1] - '1');
        const Square to = (text[2] - 'a') + 8 * (text[3] - '1');
        // "e7e8q" as xboard writes it, or "e7e8=q"; a letter that names no
        // piece, or more text after it, leaves no move to match.
        const char *promotion = length >= 5 ? text + 4 : nullptr;
        if (promotion && *promotion == '=')
            ++promotion;
        const bool wellFormed = !promotion || (promotion == text + length - 1 &&
                                               promotion_type(*promotion) != NO_PROMOTION);
        for (int i = 0;
             wellFormed && i < int(gameRoot.legalMoves.size()) && gameRoot.legalMoves[i] != 0;
             ++i) {
            const Move m = gameRoot.legalMoves[i];
            if (move_from(m) != from || move_to(m) != to)
                continue;
            if (!promotion || move_promotion(m) == promotion_type(*promotion))
                return m;
        }
    }
    send_line("Illegal move: %s", text);
    return 0;
}

Command parse_command(const char *line) {
    Command command{CMD_NOTHING, 0, argumentBuffer};
    argumentBuffer[0] = '\0';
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
        argument.copy(argumentBuffer, sizeof argumentBuffer - 1);
        argumentBuffer[std::min(argument.size(), sizeof argumentBuffer - 1)] = '\0';
        command.code = entry.code;
        if (entry.name == "protover")
            negotiation.protoverSeen = true;
        if (command.code == CMD_USERMOVE) {
            command.move = parse_coordinate_move(argumentBuffer);
            if (command.move == 0)
                command.code = CMD_NOTHING;
        }
        return command;
    }
    text.copy(argumentBuffer, sizeof argumentBuffer - 1);
    argumentBuffer[std::min(text.size(), sizeof argumentBuffer - 1)] = '\0';
    command.code = CMD_UNKNOWN;
    if (!negotiation.protoverSeen && looks_like_move(text)) {
        command.move = parse_coordinate_move(argumentBuffer);
        command.code = command.move != 0 ? CMD_USERMOVE : CMD_NOTHING;
    }
    return command;
}

Command read_command() {
    static char line[kInputLineSize];
    for (;;) {
        if (terminationRequested)
            return quit_command();
        if (take_line(line))
            break;
        if (inputEnded) {
            tell_user_error("Error when reading input, fgets() returned NULL.");
            std::exit(1);
        }
        read_more();
    }
    const Command command = parse_command(line);
    if (command.code != CMD_STATUS)
        log_line("Input: %s\n", line);
    return command;
}

bool poll_command(Command &command) {
    static char line[kInputLineSize];
    if (terminationRequested) {
        command = quit_command();
        return true;
    }
    if (!take_line(line)) {
        if (!inputEnded && input_waiting())
            read_more();
        if (terminationRequested) {
            command = quit_command();
            return true;
        }
        if (!take_line(line)) {
            if (inputEnded) {
                // Nobody can send "quit" any more: end as if it had come.
                log_line("End of input while polling: quit");
                command = quit_command();
                return true;
            }
            command.code = CMD_NOTHING;
            return false;
        }
    }
    log_line("Input Length: %d String: %s\n", int(std::strlen(line)), line);
    command = parse_command(line);
    return true;
}

LineStatus read_long_line(InputLine &line) {
    static char text[kLongLineSize];
    line = InputLine{text, 0, false};
    for (;;) {
        if (terminationRequested)
            return LineStatus::Ended;
        if (take_line(text, sizeof text, line.length, line.cut))
            return LineStatus::Line;
        if (inputEnded)
            return LineStatus::Ended;
        read_more();
    }
}

LineStatus poll_long_line(InputLine &line) {
    static char text[kLongLineSize];
    line = InputLine{text, 0, false};
    if (terminationRequested)
        return LineStatus::Ended;
    if (take_line(text, sizeof text, line.length, line.cut))
        return LineStatus::Line;
    if (!inputEnded && input_waiting())
        read_more();
    if (terminationRequested)
        return LineStatus::Ended;
    if (take_line(text, sizeof text, line.length, line.cut))
        return LineStatus::Line;
    return inputEnded ? LineStatus::Ended : LineStatus::Nothing;
}

void install_termination_handler() { platform::on_termination_request(on_termination); }
