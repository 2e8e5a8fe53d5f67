#include "book/pgn_reader.h"

#include <cstdlib>
#include <cstring>

#include "base/text.h"
#include "board/notation.h"
#include "core/output.h"

namespace {

constexpr bool is_letter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

bool starts_with(const std::string &text, std::size_t at, const char *prefix) {
    return text.compare(at, std::strlen(prefix), prefix) == 0;
}

// Reads the next line. Files written on other systems end lines in CR LF;
// every CR becomes a blank. Over-long lines are skipped and counted.
// False at the end of the file.
bool read_line(PgnReader &r) {
    for (;;) {
        r.line.clear();
        r.at = 0;
        bool any = false, tooLong = false;
        int c;
        while ((c = std::getc(r.file)) != EOF) {
            any = true;
            if (c == '\n')
                break;
            if (r.line.size() < kMaxPgnLine)
                r.line.push_back(c == '\r' ? ' ' : char(c));
            else
                tooLong = true;
        }
        if (c == EOF && std::ferror(r.file))
            r.readFailed = true;
        if (!any)
            return false;
        if (!tooLong)
            return true;
        ++r.counters.longLines;
    }
}

// The number after the tag's opening quote, when there is one.
bool tag_number(const std::string &line, int &value) {
    std::size_t quote = line.find('"');
    if (quote == std::string::npos)
        return false;
    const char *p = line.c_str() + quote + 1;
    char *end = nullptr;
    long v = std::strtol(p, &end, 10);
    if (end == p || !is_digit(static_cast<unsigned char>(*p)))
        return false;
    value = v > 100000 ? 100000 : int(v);
    return true;
}

void clear_game(PgnReader &r) {
    r.result = 0;
    r.whiteElo = r.blackElo = 0;
    r.year = 0;
}

void read_tag(PgnReader &r) {
    const std::string &line = r.line;
    if (starts_with(line, 1, "Date ")) {
        if (!tag_number(line, r.year)) {
            r.year = 1900;
            ++r.counters.pgnYear;
        }
    } else if (starts_with(line, 1, "Result ")) {
        if (starts_with(line, 1, "Result \"0-1"))
            r.result = 1;
        else if (starts_with(line, 1, "Result \"1/2-1/2"))
            r.result = 2;
        else if (starts_with(line, 1, "Result \"1-0"))
            r.result = 3;
        else {
            r.result = 0;
            ++r.counters.result;
        }
    } else if (starts_with(line, 1, "WhiteElo \"")) {
        tag_number(line, r.whiteElo);
    } else if (starts_with(line, 1, "BlackElo \"")) {
        tag_number(line, r.blackElo);
    }
}

bool is_blank_line(const std::string &line) {
    for (const char c : line)
        if (!is_white_space(c))
            return false;
    return true;
}

bool is_setup_tag(const std::string &line) {
    for (std::size_t at = 1; at <= 3; ++at)
        if (starts_with(line, at, "FEN") || starts_with(line, at, "SetUp"))
            return true;
    return false;
}

// Skips a comment or a variation that starts at r.at. Variations may nest
// and may hold comments; a comment ends at its first '}'. Returns false
// when the next game's tags (or the end of the file) come first.
bool skip_annotation(PgnReader &r, bool &reachedTags) {
    int depth = 0;
    bool inComment = false;
    reachedTags = false;
    for (;;) {
        while (r.at < r.line.size()) {
            const char c = r.line[r.at++];
            if (inComment) {
                inComment = c != '}';
            } else if (c == '{') {
                inComment = true;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                --depth;
            }
            if (!inComment && depth == 0)
                return true;
        }
        if (!read_line(r))
            return false;
        if (!r.line.empty() && r.line[0] == '[') {
            r.lineWaiting = true;
            reachedTags = true;
            return false;
        }
    }
}

}  // namespace

bool pgn_open(PgnReader &reader, const char *name) {
    reader = PgnReader{};
    send_line("Opening PGN \"%s\"", name);
    reader.file = std::fopen(name, "rb");
    if (!reader.file) {
        tell_user_error("Failed to open pgnfile: %s", name);
        return false;
    }
    return true;
}

bool pgn_next_game(PgnReader &r) {
    if (!r.file)
        return false;
    clear_game(r);
    int tags = 0;
    // The tag line that ended the previous game's moves is this game's first.
    if (!r.lineWaiting && !read_line(r))
        return false;
    r.lineWaiting = false;
    for (;;) {
        if (r.line.empty() || r.line[0] != '[') {
            if (tags > 2) {
                ++r.counters.totalGames;
                if (r.counters.totalGames % 1024 == 0) {
                    std::fputc('.', stdout);
                    std::fflush(stdout);
                }
                r.at = 0;
                r.inMovetext = true;
                return true;
            }
            // Moves after fewer than three tag lines (or none) are not read
            // as a game; they are counted once, so the user learns why a
            // collection gave fewer games than it holds.
            if (!r.inMovetext && !is_blank_line(r.line)) {
                ++r.counters.fewTags;
                r.inMovetext = true;
            }
            tags = 0;
            clear_game(r);
        } else if (is_setup_tag(r.line)) {
            // A game from a set-up position cannot feed a book of games from
            // the start: skip its tags and the line after them.
            ++r.counters.setboard;
            r.inMovetext = true;
            bool more;
            while ((more = read_line(r)) && !r.line.empty() && r.line[0] == '[') {
            }
            if (!more)
                return false;
            tags = 1;
        } else {
            read_tag(r);
            ++tags;
            r.inMovetext = false;
        }
        if (!read_line(r))
            return false;
    }
}

Move pgn_next_move(PgnReader &r) {
    if (!r.file)
        return 0;
    for (;;) {
        if (r.at >= r.line.size()) {
            if (!read_line(r))
                return 0;
            if (!r.line.empty() && r.line[0] == '[') {
                r.lineWaiting = true;
                return 0;
            }
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(r.line[r.at]);
        if (is_letter(c)) {
            const char *text = r.line.c_str() + r.at;
            const Move move = parse_san(&text);
            r.at = std::size_t(text - r.line.c_str());
            // parse_san returns only legal moves of the position, but
            // "null" and "none" parse to markers that are no moves.
            if (move == 0 || move == NULL_MOVE || move == NONE_MOVE) {
                ++r.counters.illegal;
                return 0;
            }
            return move;
        }
        if (is_digit(c)) {
            // Move numbers and results. Stop at a comment or a variation too,
            // so their words are never read as moves.
            while (r.at < r.line.size()) {
                const unsigned char d = static_cast<unsigned char>(r.line[r.at]);
                if (is_letter(d) || d == '{' || d == '(')
                    break;
                ++r.at;
            }
        } else if (is_white_space(c)) {
            ++r.at;
        } else if (c == '{' || c == '(') {
            bool reachedTags;
            if (!skip_annotation(r, reachedTags)) {
                if (reachedTags)
                    ++(c == '{' ? r.counters.comment : r.counters.variant);
                return 0;
            }
        } else {
            tell_user_error("Garbage (%s)", r.line.c_str() + r.at);
            ++r.counters.garbage;
            return 0;
        }
    }
}

void pgn_close(PgnReader &r) {
    const PgnCounters &n = r.counters;
    send_line(
        "error_comment %d, error_variant %d, error_setboard %d, error_garbage %d, "
        "error_illegal %d",
        n.comment, n.variant, n.setboard, n.garbage, n.illegal);
    send_line("error_pgn_year %d, error_result %d, pgn_total_games %d", n.pgnYear, n.result,
              n.totalGames);
    if (n.longLines > 0)
        send_line("error_long_line %d", n.longLines);
    if (n.fewTags > 0)
        send_line("error_few_tags %d", n.fewTags);
    if (r.file)
        std::fclose(r.file);
    r.file = nullptr;
}
