#include "protocol/uci_commands.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "base/text.h"
#include "board/types.h"

namespace {

struct CommandWord {
    std::string_view word;
    UciCommandCode code;
};

// Matched exactly, case included, unlike option names, which go through same_words.
constexpr std::array<CommandWord, 11> kCommandWords = {{
    {"uci", UciCommandCode::Uci},
    {"debug", UciCommandCode::Debug},
    {"isready", UciCommandCode::IsReady},
    {"setoption", UciCommandCode::SetOption},
    {"register", UciCommandCode::Register},
    {"ucinewgame", UciCommandCode::UciNewGame},
    {"position", UciCommandCode::Position},
    {"go", UciCommandCode::Go},
    {"stop", UciCommandCode::Stop},
    {"ponderhit", UciCommandCode::PonderHit},
    {"quit", UciCommandCode::Quit},
}};

// Counts without consuming, so that a field of several words can be cut out of the text by offset.
std::size_t leading_separators(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && is_blank(text[n]))
        ++n;
    return n;
}

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool same_word(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// Keeps the first problem of a line: `format` takes the word as "%.*s".
void note_problem(std::array<char, kProblemTextSize> &problem, const char *format,
                  std::string_view word) {
    // An empty buffer means no problem so far, so the caller must pass it in zeroed.
    if (problem[0] != '\0')
        return;
    // The word is a view without a terminating NUL, so the precision bounds the read; 60
    // characters also leave room for the message text around it.
    const int shown = int(std::min<std::size_t>(word.size(), 60));
    std::snprintf(problem.data(), problem.size(), format, shown, word.data());
}

// A whole word that is a decimal integer, optionally signed; values beyond
// the range of int64 are pinned to its ends.
bool read_integer(std::string_view word, std::int64_t &value) {
    // strtoll needs a terminated string; the limit of 64 lets the word, its sign and the NUL fit
    // into the buffer.
    if (word.empty() || word.size() > 64)
        return false;
    char text[72];
    word.copy(text, word.size());
    text[word.size()] = '\0';
    // A lone sign or a word such as "x5" is turned away before the conversion.
    const char *digits = text + (text[0] == '+' || text[0] == '-' ? 1 : 0);
    if (*digits < '0' || *digits > '9')
        return false;
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise pin a good value.
    errno = 0;
    const long long parsed = std::strtoll(text, &end, 10);
    // Anything left over refuses the word: "12ms" is not read as 12.
    if (*end != '\0')
        return false;
    value = errno == ERANGE ? (text[0] == '-' ? LLONG_MIN : LLONG_MAX) : parsed;
    return true;
}

// The go parameters that take a number, and where the number goes.
enum class GoNumber { WTime, BTime, WInc, BInc, MovesToGo, Depth, Mate, Nodes, MoveTime, Perft };

struct GoWord {
    std::string_view word;
    GoNumber number;
};

constexpr std::array<GoWord, 10> kGoNumbers = {{
    {"wtime", GoNumber::WTime},
    {"btime", GoNumber::BTime},
    {"winc", GoNumber::WInc},
    {"binc", GoNumber::BInc},
    {"movestogo", GoNumber::MovesToGo},
    {"depth", GoNumber::Depth},
    {"mate", GoNumber::Mate},
    {"nodes", GoNumber::Nodes},
    {"movetime", GoNumber::MoveTime},
    {"perft", GoNumber::Perft},
}};

// Marks where a searchmoves list ends. A new go parameter must be known here too, or it would be
// swallowed as a move.
bool is_go_keyword(std::string_view word) {
    for (const GoWord &g : kGoNumbers)
        if (word == g.word)
            return true;
    return word == "infinite" || word == "ponder" || word == "searchmoves";
}

void store_go_number(GoRequest &go, GoNumber kind, std::int64_t value) {
    switch (kind) {
    case GoNumber::WTime:
        go.time[WHITE] = value;
        go.timeGiven[WHITE] = true;
        break;
    case GoNumber::BTime:
        go.time[BLACK] = value;
        go.timeGiven[BLACK] = true;
        break;
    case GoNumber::WInc: go.increment[WHITE] = value; break;
    case GoNumber::BInc: go.increment[BLACK] = value; break;
    case GoNumber::MovesToGo: go.movesToGo = value; break;
    case GoNumber::Depth:
        go.depth = value;
        go.depthGiven = true;
        break;
    case GoNumber::Mate:
        go.mate = value;
        go.mateGiven = true;
        break;
    case GoNumber::Nodes:
        go.nodes = value < 0 ? 0 : std::uint64_t(value);
        go.nodesGiven = true;
        break;
    case GoNumber::MoveTime:
        go.moveTime = value;
        go.moveTimeGiven = true;
        break;
    case GoNumber::Perft:
        go.perft = value;
        go.perftGiven = true;
        break;
    }
}

}  // namespace

// An empty result means that only blanks were left, which is what ends the loops built on this.
// The word still points into the original line, and the parsers below rely on that to compute
// offsets.
std::string_view next_word(std::string_view &text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    std::size_t length = 0;
    while (length < text.size() && !is_blank(text[length]))
        ++length;
    const std::string_view word = text.substr(0, length);
    text.remove_prefix(length);
    return word;
}

// Both views are copies, so the caller's texts do not move. The texts are equal only if they run
// out together: "Book" against "Book File" fails in the second round.
bool same_words(std::string_view a, std::string_view b) {
    for (;;) {
        const std::string_view x = next_word(a), y = next_word(b);
        if (x.empty() || y.empty())
            return x.empty() && y.empty();
        if (!same_word(x, y))
            return false;
    }
}

UciCommand parse_uci_command(std::string_view line) {
    // A NUL byte ends the line: nothing after it can be meant.
    line = line.substr(0, line.find('\0'));
    std::string_view text = line;
    bool anyWord = false;
    // The first word found in the table decides: "go stop" is Go with the rest "stop".
    for (std::string_view word = next_word(text); !word.empty(); word = next_word(text)) {
        anyWord = true;
        for (const CommandWord &c : kCommandWords)
            if (word == c.word)
                return UciCommand{c.code, trim_blanks(text)};
    }
    // With no command word found, the whole trimmed line is handed back as the rest.
    return UciCommand{anyWord ? UciCommandCode::Unknown : UciCommandCode::None, trim_blanks(line)};
}

GoRequest parse_go(std::string_view rest) {
    GoRequest go;
    std::string_view text = rest;
    for (std::string_view word = next_word(text); !word.empty(); word = next_word(text)) {
        if (word == "infinite") {
            go.infinite = true;
            continue;
        }
        if (word == "ponder") {
            go.ponder = true;
            continue;
        }
        if (word == "searchmoves") {
            // The moves run up to the next keyword of "go".
            for (;;) {
                // Only a copy looks ahead, so the keyword that ends the list stays in the text for
                // the outer loop. "searchmoves e2e4 d2d4 depth 6" stores two moves and then reads
                // depth as usual.
                std::string_view ahead = text;
                const std::string_view move = next_word(ahead);
                if (move.empty() || is_go_keyword(move))
                    break;
                text = ahead;
                // Moves beyond the array are still consumed; left in the text, they would be
                // reported as unknown parameters.
                if (go.searchMoveCount < int(go.searchMoves.size()))
                    go.searchMoves[std::size_t(go.searchMoveCount++)] = move;
            }
            continue;
        }
        const GoWord *kind = nullptr;
        for (const GoWord &g : kGoNumbers)
            if (word == g.word)
                kind = &g;
        if (!kind) {
            note_problem(go.problem, "unknown go parameter %.*s", word);
            continue;
        }
        // Moved on only if the number can be read: in "depth infinite" the depth is noted as a
        // problem and infinite still takes effect.
        std::string_view ahead = text;
        const std::string_view number = next_word(ahead);
        std::int64_t value = 0;
        if (!read_integer(number, value)) {
            note_problem(go.problem, "go %.*s without a number", word);
            continue;  // the word that follows is read as a parameter of its own
        }
        text = ahead;
        store_go_number(go, kind->number, value);
    }
    return go;
}

// The request is reset here but the problem text is not. After a false return the request may be
// partly filled, as with "startpos e2e4", where startPosition is already true.
bool parse_position(std::string_view rest, PositionRequest &request,
                    std::array<char, kProblemTextSize> &problem) {
    request = PositionRequest{};
    std::string_view text = rest;
    const std::string_view kind = next_word(text);
    if (kind == "startpos") {
        request.startPosition = true;
    } else if (kind == "fen") {
        // The FEN fields run up to "moves".
        const std::size_t start = leading_separators(text);
        // Each field stretches the length to its own end, so inner blanks are kept. For " 8/8 w
        // moves e2e4" start is 1 and length grows from 3 to 5, giving "8/8 w" and leaving " moves
        // e2e4".
        std::size_t length = 0;
        std::string_view scan = text;
        for (std::string_view word = next_word(scan); !word.empty() && word != "moves";
             word = next_word(scan))
            length = std::size_t(word.data() + word.size() - text.data()) - start;
        request.fen = text.substr(start, length);
        text.remove_prefix(start + length);
        if (request.fen.empty()) {
            note_problem(problem, "position fen without a FEN%.*s", std::string_view(""));
            return false;
        }
    } else {
        note_problem(problem,
                     kind.empty() ? "position without startpos or fen%.*s"
                                  : "position with %.*s instead of startpos or fen",
                     kind);
        return false;
    }
    // After a FEN this can only be "moves" or nothing, so the check below matters for startpos.
    const std::string_view word = next_word(text);
    if (word.empty())
        return true;
    if (word != "moves") {
        note_problem(problem, "position with %.*s where moves was expected", word);
        return false;
    }
    // Left as text, because whether a move is legal depends on the board after the moves before
    // it. A bare "moves" gives the same result as none.
    request.moves = trim_blanks(text);
    return true;
}

bool parse_setoption(std::string_view rest, OptionRequest &request) {
    request = OptionRequest{};
    std::string_view text = rest;
    if (next_word(text) != "name")
        return false;
    // The name runs up to the word "value".
    std::string_view scan = text;
    const std::size_t start = leading_separators(text);
    std::size_t length = 0;
    for (std::string_view word = next_word(scan); !word.empty(); word = next_word(scan)) {
        // The first "value" ends the name, so a later one belongs to the value: "name Book File
        // value my value.bin" gives "Book File" and "my value.bin".
        if (word == "value") {
            request.hasValue = true;
            request.value = trim_blanks(scan);
            break;
        }
        length = std::size_t(word.data() + word.size() - text.data()) - start;
    }
    // Blanks inside the name stay as written; apply_uci_option evens them out when it compares.
    request.name = text.substr(start, length);
    return !request.name.empty();
}

// Only the first word counts, and its case matters.
int parse_debug(std::string_view rest) {
    std::string_view text = rest;
    const std::string_view word = next_word(text);
    if (word == "on")
        return 1;
    if (word == "off")
        return 0;
    return -1;
}
