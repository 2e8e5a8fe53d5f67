// Feeds random and mutated EPD/FEN text to setup and random and mutated SAN
// text to parse_san. Every input must end in a result and a message, never
// a crash, a sanitizer report or a position that no longer holds together.
// Deterministic: the case count comes from the command line, the seed is fixed.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/init.h"
#include "board/legal.h"
#include "board/make_move.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/setup.h"

namespace {

// Each case runs text through two stages that share the global position. main builds the text from
// a seed, a mutation or random characters and hands it to setup_position. Accepted text goes to
// check_position, and exercise_san then parses move text on whatever position is left, whether or
// not the setup was accepted. The random choices all come from one generator, so adding or
// removing a draw changes the inputs that follow. A broken rule prints the text to stderr and
// aborts.
const std::vector<std::string> SEEDS = {
    START_POSITION_EPD,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - bm Qxf6; am Nxd7;",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1",
    "4k3/8/8/3pP3/8/8/8/4K3 w - d6 bm exd6; id \"ep\";",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - bm Bb5 Nc3 d4; c0 \"x\";",
};

const std::vector<std::string> SAN_WORDS = {"e4",    "Nf3",  "O-O",  "O-O-O", "exd5",    "e8=Q",
                                            "Qxf7#", "Rad1", "R1e2", "Nbd7",  "bxa8=N+", "Kg1",
                                            "null",  "none", "e5!?", "Bb5",   "xe4",     "=",
                                            "O-",    "h9",   "Zz",   ";",     " ",       "a1a2"};

const char ALPHABET[] = "pnbrqkPNBRQK12345678/ -wbKQkqabcdefgh;xX=+#O0!?\"\r\t\n";

std::mt19937 rng(0x5EED);

// n must be positive, because the remainder by zero is undefined; callers check for empty strings
// first.
int uniform(int n) { return int(rng() % uint32_t(n)); }

std::string random_text() {
    std::string s;
    const int length = uniform(120);
    for (int i = 0; i < length; ++i) {
        // About one character in ten is any byte from 1 to 255. Zero is left out so that c_str()
        // still shows the parser the whole string.
        if (uniform(10) == 0)
            s += char(1 + uniform(255));
        else
            s += ALPHABET[uniform(int(sizeof ALPHABET) - 1)];
    }
    return s;
}

std::string mutate(std::string s) {
    const int edits = 1 + uniform(4);
    for (int e = 0; e < edits; ++e) {
        // An empty string gives position 0, which avoids uniform(0) and is still valid for the
        // inserting cases.
        const int pos = s.empty() ? 0 : uniform(int(s.size()));
        switch (uniform(6)) {
        case 0:
            if (!s.empty())
                s[pos] = ALPHABET[uniform(int(sizeof ALPHABET) - 1)];
            break;
        case 1: s.insert(s.begin() + pos, ALPHABET[uniform(int(sizeof ALPHABET) - 1)]); break;
        case 2:
            if (!s.empty())
                s.erase(s.begin() + pos);
            break;
        // pos is below the size, so a non-empty string loses at least its last character.
        case 3: s = s.substr(0, pos); break;  // truncated
        case 4: s.insert(pos, SAN_WORDS[uniform(int(SAN_WORDS.size()))] + " "); break;
        // Inserts one to three copies of a digit from 1 to 8, which can make a rank describe more
        // than eight squares.
        default: s.insert(pos, std::string(uniform(3) + 1, char('1' + uniform(8)))); break;
        }
    }
    return s;
}

std::string move_list_text() {
    std::string s = SEEDS[uniform(int(SEEDS.size()))];
    s += uniform(2) ? " bm" : " am";
    // Up to 99 words follow the opcode, and half of the lists lack the closing semicolon.
    const int words = uniform(100);
    for (int i = 0; i < words; ++i)
        s += " " + SAN_WORDS[uniform(int(SAN_WORDS.size()))];
    if (uniform(2))
        s += ";";
    return s;
}

// The invariants every accepted position must satisfy.
void check_position(const char *text) {
    const Position &p = position;
    bool ok = p.ply == 0 && p.pieceCount[0] >= 1 && p.pieceCount[0] <= 16 && p.pieceCount[1] >= 1 &&
              p.pieceCount[1] <= 16 && p.pieceSquare[0] < 64 && p.pieceSquare[16] < 64;
    for (int i = 0; i < 32 && ok; ++i) {
        const uint32_t sq = p.pieceSquare[i];
        if (sq < 64)
            ok = index_of(p.board[sq]) == uint32_t(i);
    }
    for (Move m : epdText.bestMoves)
        ok = ok && (m == 0 || m == NULL_MOVE || m == NONE_MOVE || move_from(m) != move_to(m));
    if (!ok) {
        std::fprintf(stderr, "inconsistent position after: %s\n", text);
        std::abort();
    }
}

void exercise_san(const std::string &text) {
    const char *t = text.c_str();
    const char *end = t + text.size();
    for (int guard = 0; guard < 64 && *t; ++guard) {
        const char *before = t;
        const Move m = parse_san(&t);
        if (t < before || t > end) {
            std::fprintf(stderr, "parse_san moved outside its text: %s\n", text.c_str());
            std::abort();
        }
        if (m && m != NULL_MOVE && m != NONE_MOVE) {
            if (find_legal_move(position, m) == 0) {
                std::fprintf(stderr, "parse_san returned an illegal move for: %s\n", text.c_str());
                std::abort();
            }
            make_move(position, m);
            unmake_move(position);
        }
        if (t == before)
            ++t;  // skip what the parser refuses to consume
    }
}

}  // namespace

int main(int argc, char **argv) {
    const long cases = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 300000;
    init_keys_and_tables();
    // The messages go to standard output; keep the run quiet.
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;

    long accepted = 0;
    for (long n = 0; n < cases; ++n) {
        std::string text;
        switch (uniform(4)) {
        case 0: text = random_text(); break;
        case 1: text = mutate(SEEDS[uniform(int(SEEDS.size()))]); break;
        case 2: text = move_list_text(); break;
        default: text = mutate(move_list_text()); break;
        }
        if (uniform(200) == 0)
            text += std::string(1100, 'p');  // longer than the buffer
        if (setup_position(text.c_str()) == 0) {
            ++accepted;
            check_position(text.c_str());
        }
        // Gives parse_san a populated board when the position has no pieces for side 0.
        if (position.pieceCount[0] == 0)
            setup_position(SEEDS[uniform(int(SEEDS.size()))].c_str());
        exercise_san(uniform(2) ? mutate(SAN_WORDS[uniform(int(SAN_WORDS.size()))])
                                : random_text());
    }
    // Goes to stderr because stdout now leads to /dev/null.
    std::fprintf(stderr, "%ld cases, %ld accepted\n", cases, accepted);
    return 0;
}
