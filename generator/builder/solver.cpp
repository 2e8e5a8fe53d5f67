#include "builder/solver.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <utility>

namespace morvexil::builder {
namespace {

constexpr int kKing = 0, kPawn = 1, kKnight = 2, kBishop = 3, kRook = 4, kQueen = 5;
constexpr int typeOf(int code) { return code % 6; }
constexpr int colourOf(int code) { return code >= 6 ? 1 : 0; }
constexpr int rankOf(int s) { return s >> 3; }
constexpr int fileOf(int s) { return s & 7; }
constexpr uint64_t bit(int s) { return uint64_t(1) << s; }

struct Geometry {
    uint64_t king[64], knight[64], pawnAttacks[2][64];
    uint64_t between[64][64];  // squares strictly between two squares on a line
    uint8_t line[64][64];      // 1 rook line, 2 bishop line, 0 none

    Geometry() {
        for (int s = 0; s < 64; ++s) {
            king[s] = knight[s] = pawnAttacks[0][s] = pawnAttacks[1][s] = 0;
            for (int t = 0; t < 64; ++t) {
                const int df = fileOf(t) - fileOf(s), dr = rankOf(t) - rankOf(s);
                const int adf = std::abs(df), adr = std::abs(dr);
                if (t != s && adf <= 1 && adr <= 1)
                    king[s] |= bit(t);
                if ((adf == 1 && adr == 2) || (adf == 2 && adr == 1))
                    knight[s] |= bit(t);
                if (adf == 1 && dr == 1)
                    pawnAttacks[0][s] |= bit(t);
                if (adf == 1 && dr == -1)
                    pawnAttacks[1][s] |= bit(t);
                line[s][t] = 0;
                between[s][t] = 0;
                if (t == s)
                    continue;
                if (df == 0 || dr == 0)
                    line[s][t] = 1;
                else if (adf == adr)
                    line[s][t] = 2;
                if (!line[s][t])
                    continue;
                const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
                for (int f = fileOf(s) + sf, r = rankOf(s) + sr; f != fileOf(t) || r != rankOf(t);
                     f += sf, r += sr)
                    between[s][t] |= bit(8 * r + f);
            }
        }
    }
};
const Geometry geometry;

constexpr int kDirections[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                   {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

// A position with up to five men (a four-man position plus nothing; five
// only transiently never happens, but the bound keeps arrays simple).
struct Position {
    int n = 0;
    int code[kMostSolvedMen + 1] = {};
    int square[kMostSolvedMen + 1] = {};
    int blackToMove = 0;

    uint64_t occupied() const {
        uint64_t o = 0;
        for (int i = 0; i < n; ++i)
            o |= bit(square[i]);
        return o;
    }
    uint64_t occupiedBy(int colour) const {
        uint64_t o = 0;
        for (int i = 0; i < n; ++i)
            if (colourOf(code[i]) == colour)
                o |= bit(square[i]);
        return o;
    }
    int manOn(int s) const {
        for (int i = 0; i < n; ++i)
            if (square[i] == s)
                return i;
        return -1;
    }
    int kingSquare(int colour) const {
        for (int i = 0; i < n; ++i)
            if (code[i] == 6 * colour + kKing)
                return square[i];
        return -1;
    }
    void remove(int i) {
        for (int j = i; j + 1 < n; ++j) {
            code[j] = code[j + 1];
            square[j] = square[j + 1];
        }
        --n;
    }
};

bool attacks(int code, int from, int target, uint64_t occupied) {
    switch (typeOf(code)) {
    case kKing: return geometry.king[from] & bit(target);
    case kKnight: return geometry.knight[from] & bit(target);
    case kPawn: return geometry.pawnAttacks[colourOf(code)][from] & bit(target);
    default: {
        const int line = geometry.line[from][target];
        if (!line)
            return false;
        const int t = typeOf(code);
        if (t == kRook && line != 1)
            return false;
        if (t == kBishop && line != 2)
            return false;
        return (geometry.between[from][target] & occupied) == 0;
    }
    }
}

bool isAttacked(const Position &p, int target, int byColour) {
    const uint64_t occupied = p.occupied();
    for (int i = 0; i < p.n; ++i)
        if (colourOf(p.code[i]) == byColour && attacks(p.code[i], p.square[i], target, occupied))
            return true;
    return false;
}

bool inCheck(const Position &p, int colour) {
    const int k = p.kingSquare(colour);
    return k >= 0 && isAttacked(p, k, 1 - colour);
}

struct Move {
    int man, to, promotion;  // promotion: piece code, or -1
    bool doubleStep;
};

// Pseudo-legal moves of the side to move (captures included; kings are
// never captured in legal positions).
int generateMoves(const Position &p, Move *moves) {
    int count = 0;
    const int us = p.blackToMove;
    const uint64_t own = p.occupiedBy(us), occupied = p.occupied();
    for (int i = 0; i < p.n; ++i) {
        const int code = p.code[i];
        if (colourOf(code) != us)
            continue;
        const int from = p.square[i], type = typeOf(code);
        auto add = [&](int to) { moves[count++] = Move{i, to, -1, false}; };
        if (type == kKing || type == kKnight) {
            uint64_t targets = (type == kKing ? geometry.king[from] : geometry.knight[from]) & ~own;
            for (; targets; targets &= targets - 1)
                add(__builtin_ctzll(targets));
        } else if (type == kPawn) {
            const int step = us ? -8 : 8;
            const int lastRank = us ? 0 : 7, startRank = us ? 6 : 1;
            auto addPawn = [&](int to) {
                if (rankOf(to) == lastRank) {
                    for (int t : {kQueen, kRook, kBishop, kKnight})
                        moves[count++] = Move{i, to, 6 * us + t, false};
                } else {
                    add(to);
                }
            };
            const int one = from + step;
            if (!(occupied & bit(one))) {
                addPawn(one);
                if (rankOf(from) == startRank && !(occupied & bit(one + step)))
                    moves[count++] = Move{i, one + step, -1, true};
            }
            uint64_t captures = geometry.pawnAttacks[us][from] & p.occupiedBy(1 - us);
            for (; captures; captures &= captures - 1)
                addPawn(__builtin_ctzll(captures));
        } else {
            const int first = type == kBishop ? 4 : 0, last = type == kRook ? 4 : 8;
            for (int d = first; d < last; ++d) {
                int f = fileOf(from), r = rankOf(from);
                for (;;) {
                    f += kDirections[d][0];
                    r += kDirections[d][1];
                    if (f < 0 || f > 7 || r < 0 || r > 7)
                        break;
                    const int to = 8 * r + f;
                    if (own & bit(to))
                        break;
                    add(to);
                    if (occupied & bit(to))
                        break;
                }
            }
        }
    }
    return count;
}

// Plays a move; false when it leaves the mover's king attacked. A man
// other than the king that leaves no line to its own king cannot expose
// it, so the test is skipped there when the mover is not in check.
bool playMove(const Position &p, const Move &m, Position &next, bool moverInCheck, int moverKing) {
    next = p;
    const int victim = next.manOn(m.to);
    const int from = p.square[m.man];
    next.square[m.man] = m.to;
    if (m.promotion >= 0)
        next.code[m.man] = m.promotion;
    if (victim >= 0)
        next.remove(victim);
    next.blackToMove = 1 - p.blackToMove;
    if (!moverInCheck && typeOf(p.code[m.man]) != kKing && !geometry.line[moverKing][from])
        return true;
    return !inCheck(next, p.blackToMove);
}

bool isTableMove(const Position &p, const Move &m) { return m.promotion < 0 && p.manOn(m.to) < 0; }

uint8_t invert(uint8_t v) { return v == kWin ? uint8_t(kLoss) : v == kLoss ? uint8_t(kWin) : v; }

// Better of two values for the side they are counted for.
uint8_t better(uint8_t a, uint8_t b) {
    auto rank = [](uint8_t v) { return v == kWin ? 2 : v == kDraw ? 1 : 0; };
    return rank(a) >= rank(b) ? a : b;
}

int compareMaterial(const int *codes, int n) {
    int count[12] = {};
    for (int i = 0; i < n; ++i)
        ++count[codes[i]];
    auto side = [&](int colour, int type) { return count[6 * colour + type]; };
    int total[2] = {};
    for (int colour = 0; colour < 2; ++colour)
        for (int t = 1; t < 6; ++t)
            total[colour] += side(colour, t);
    if (int d = total[1] - total[0])
        return d;
    for (int t : {kQueen, kRook, kBishop, kKnight, kPawn})
        if (int d = side(1, t) - side(0, t))
            return d;
    return 0;
}

// Puts the men in man order (by code), keeping each man's square with it.
void sortMen(int *codes, int *squares, int n) {
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && (codes[j] < codes[j - 1] ||
                                  (codes[j] == codes[j - 1] && squares[j] < squares[j - 1]));
             --j) {
            std::swap(codes[j], codes[j - 1]);
            std::swap(squares[j], squares[j - 1]);
        }
}

}  // namespace

// ---------------------------------------------------------------------------
// Material

Material Material::parse(std::string_view text, std::string *error) {
    auto fail = [&](const std::string &why) {
        if (error)
            *error = "material '" + std::string(text) + "': " + why;
        return Material{};
    };
    if (text.size() < 2 || (text[0] != 'K' && text[0] != 'k'))
        return fail("must start with K");
    Material m;
    int colour = -1, kings = 0;
    for (char c : text) {
        int type;
        switch (c) {
        case 'K':
        case 'k': type = kKing; break;
        case 'P':
        case 'p': type = kPawn; break;
        case 'N':
        case 'n': type = kKnight; break;
        case 'B':
        case 'b': type = kBishop; break;
        case 'R':
        case 'r': type = kRook; break;
        case 'Q':
        case 'q': type = kQueen; break;
        default: return fail(std::string("unknown man '") + c + "' (use K Q R B N P)");
        }
        if (type == kKing) {
            if (++kings > 2)
                return fail("more than two kings");
            ++colour;
        }
        m.codes.push_back(6 * colour + type);
    }
    if (kings != 2)
        return fail("needs a king for each side, like KRKP");
    if (m.codes.size() > 6)
        return fail("more than six men");
    std::sort(m.codes.begin(), m.codes.end());
    return m;
}

std::string Material::name() const {
    static constexpr char letters[] = "KPNBRQ";
    std::string s;
    for (int colour = 0; colour < 2; ++colour) {
        s += 'K';
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            if (colourOf(*it) == colour && typeOf(*it) != kKing)
                s += letters[typeOf(*it)];
    }
    return s;
}

bool Material::hasPawns() const {
    return std::any_of(codes.begin(), codes.end(), [](int c) { return typeOf(c) == kPawn; });
}

Material Material::flipped() const {
    Material m;
    for (int c : codes)
        m.codes.push_back(c >= 6 ? c - 6 : c + 6);
    std::sort(m.codes.begin(), m.codes.end());
    return m;
}

bool Material::isCanonical() const { return compareMaterial(codes.data(), men()) <= 0; }

// ---------------------------------------------------------------------------
// SolvedMaterial

uint64_t SolvedMaterial::stateIndex(const State &s) const {
    uint64_t index = uint64_t(s.blackToMove);
    for (int i = 0; i < material.men(); ++i)
        index |= uint64_t(s.squares[i]) << (1 + 6 * i);
    return index;
}

State SolvedMaterial::stateAt(uint64_t index) const {
    State s;
    s.blackToMove = int(index & 1);
    for (int i = 0; i < material.men(); ++i)
        s.squares[i] = int((index >> (1 + 6 * i)) & 63);
    return s;
}

// ---------------------------------------------------------------------------
// Solver

namespace {

// How a double step that allows an en-passant capture counts for the mover.
enum class DoubleStep { plain, losing, neverWins };

}  // namespace

const SolvedMaterial *Solver::solve(const Material &material, std::string *error) {
    if (auto it = solved_.find(material); it != solved_.end())
        return it->second.get();
    const int n = material.men();
    if (n < 2 || n > kMostSolvedMen ||
        std::count(material.codes.begin(), material.codes.end(), 0) != 1 ||
        std::count(material.codes.begin(), material.codes.end(), 6) != 1) {
        if (error)
            *error =
                "cannot solve " + material.name() + ": tables of 2 to 4 men with both kings only";
        return nullptr;
    }
    const auto started = std::chrono::steady_clock::now();
    auto table = std::make_unique<SolvedMaterial>();
    SolvedMaterial &solved = *table;
    solved.material = material;
    const uint64_t states = uint64_t(2) << (6 * n);
    std::vector<uint8_t> &values = solved.values;
    values.assign(states, kIllegal);
    std::vector<uint8_t> counter(states, 0);
    std::vector<uint32_t> queue;

    auto positionOf = [&](uint64_t index, Position &p) {
        const State s = solved.stateAt(index);
        p.n = n;
        p.blackToMove = s.blackToMove;
        uint64_t occupied = 0;
        for (int i = 0; i < n; ++i) {
            p.code[i] = material.codes[size_t(i)];
            p.square[i] = s.squares[i];
            if (occupied & bit(p.square[i]))
                return false;
            occupied |= bit(p.square[i]);
            if (typeOf(p.code[i]) == kPawn &&
                (rankOf(p.square[i]) == 0 || rankOf(p.square[i]) == 7))
                return false;
        }
        return !inCheck(p, 1 - p.blackToMove);
    };
    auto indexOf = [&](const Position &p) {
        uint64_t index = uint64_t(p.blackToMove);
        for (int i = 0; i < n; ++i)
            index |= uint64_t(p.square[i]) << (1 + 6 * i);
        return index;
    };
    // After a double step of the pawn now on `pawnSquare` in `after`: can
    // the side to move take it en passant, and what does the best capture
    // give that side?
    auto doubleStepKind = [&](const Position &after, int pawnSquare) {
        const int capturerColour = after.blackToMove;
        const int epSquare = pawnSquare + (capturerColour ? -8 : 8);
        uint8_t best = kIllegal;
        for (int i = 0; i < after.n; ++i) {
            if (after.code[i] != 6 * capturerColour + kPawn)
                continue;
            const int s = after.square[i];
            if (rankOf(s) != rankOf(pawnSquare) || std::abs(fileOf(s) - fileOf(pawnSquare)) != 1)
                continue;
            Position next = after;
            next.square[i] = epSquare;
            next.remove(next.manOn(pawnSquare));
            next.blackToMove = 1 - capturerColour;
            if (inCheck(next, capturerColour))
                continue;
            int codes[kMostSolvedMen + 1], squares[kMostSolvedMen + 1];
            std::copy(next.code, next.code + next.n, codes);
            std::copy(next.square, next.square + next.n, squares);
            const uint8_t v = invert(value(codes, squares, next.n, next.blackToMove));
            best = best == kIllegal ? v : better(best, v);
        }
        if (best == kWin)
            return DoubleStep::losing;
        if (best == kDraw)
            return DoubleStep::neverWins;
        return DoubleStep::plain;
    };

    // Every state: its moves out of the material decide at once where they
    // can; the moves inside it are counted.
    Move moves[256];
    for (uint64_t index = 0; index < states; ++index) {
        Position p;
        if (!positionOf(index, p))
            continue;
        const int moveCount = generateMoves(p, moves);
        const int ownKing = p.kingSquare(p.blackToMove);
        const bool checked = inCheck(p, p.blackToMove);
        int legal = 0, inside = 0;
        bool won = false, drawnExit = false;
        for (int k = 0; k < moveCount && !won; ++k) {
            Position next;
            if (!playMove(p, moves[k], next, checked, ownKing))
                continue;
            ++legal;
            if (isTableMove(p, moves[k])) {
                if (moves[k].doubleStep) {
                    const DoubleStep kind = doubleStepKind(next, moves[k].to);
                    if (kind == DoubleStep::losing)
                        continue;
                }
                ++inside;
                continue;
            }
            int codes[kMostSolvedMen + 1], squares[kMostSolvedMen + 1];
            std::copy(next.code, next.code + next.n, codes);
            std::copy(next.square, next.square + next.n, squares);
            const uint8_t v = value(codes, squares, next.n, next.blackToMove);
            if (v == kLoss)
                won = true;
            else if (v == kDraw)
                drawnExit = true;
        }
        if (won) {
            values[index] = kWin;
            queue.push_back(uint32_t(index));
        } else if (legal == 0) {
            values[index] = checked ? kLoss : kDraw;
            if (values[index] == kLoss)
                queue.push_back(uint32_t(index));
        } else {
            counter[index] = uint8_t(inside + (drawnExit ? 1 : 0));
            values[index] = counter[index] == 0 ? kLoss : kDraw;
            if (counter[index] == 0)
                queue.push_back(uint32_t(index));
        }
    }

    // Backwards from every decided state through the moves that reach it.
    for (size_t head = 0; head < queue.size(); ++head) {
        const uint64_t index = queue[head];
        const uint8_t v = values[index];
        Position s;
        positionOf(index, s);
        const int mover = 1 - s.blackToMove;
        const uint64_t occupied = s.occupied();
        auto reach = [&](int man, int from, bool doubleStep) {
            Position p = s;
            p.square[man] = from;
            p.blackToMove = mover;
            const uint64_t before = indexOf(p);
            if (values[before] != kDraw || counter[before] == 0)
                return;
            if (doubleStep) {
                const DoubleStep kind = doubleStepKind(s, s.square[man]);
                if (kind == DoubleStep::losing)
                    return;
                if (kind == DoubleStep::neverWins && v == kLoss)
                    return;
            }
            if (v == kLoss) {
                values[before] = kWin;
                counter[before] = 0;
                queue.push_back(uint32_t(before));
            } else if (--counter[before] == 0) {
                values[before] = kLoss;
                queue.push_back(uint32_t(before));
            }
        };
        for (int i = 0; i < n; ++i) {
            const int code = s.code[i];
            if (colourOf(code) != mover)
                continue;
            const int to = s.square[i], type = typeOf(code);
            if (type == kKing || type == kKnight) {
                uint64_t origins =
                    (type == kKing ? geometry.king[to] : geometry.knight[to]) & ~occupied;
                for (; origins; origins &= origins - 1)
                    reach(i, __builtin_ctzll(origins), false);
            } else if (type == kPawn) {
                const int step = mover ? -8 : 8;
                const int from = to - step;
                const int firstRank = mover ? 6 : 1;
                if (rankOf(from) == 0 || rankOf(from) == 7 || (occupied & bit(from)))
                    continue;
                reach(i, from, false);
                const int twoBack = from - step;
                if (rankOf(twoBack) == firstRank && !(occupied & bit(twoBack)))
                    reach(i, twoBack, true);
            } else {
                const int first = type == kBishop ? 4 : 0, last = type == kRook ? 4 : 8;
                for (int d = first; d < last; ++d) {
                    int f = fileOf(to), r = rankOf(to);
                    for (;;) {
                        f += kDirections[d][0];
                        r += kDirections[d][1];
                        if (f < 0 || f > 7 || r < 0 || r > 7)
                            break;
                        const int from = 8 * r + f;
                        if (occupied & bit(from))
                            break;
                        reach(i, from, false);
                    }
                }
            }
        }
    }

    for (uint64_t index = 0; index < states; ++index) {
        const int side = int(index & 1);
        switch (values[index]) {
        case kWin: ++solved.wins[side]; break;
        case kDraw: ++solved.draws[side]; break;
        case kLoss: ++solved.losses[side]; break;
        default: break;
        }
    }
    seconds[material.name()] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const SolvedMaterial *result = table.get();
    solved_.emplace(material, std::move(table));
    return result;
}

const SolvedMaterial *Solver::adopt(std::unique_ptr<SolvedMaterial> solved) {
    const int n = solved ? solved->material.men() : 0;
    if (n < 2 || n > kMostSolvedMen || solved->stateCount() != uint64_t(2) << (6 * n) ||
        solved_.count(solved->material))
        return nullptr;
    const SolvedMaterial *kept = solved.get();
    solved_.emplace(kept->material, std::move(solved));
    return kept;
}

uint8_t Solver::value(const int *codesIn, const int *squaresIn, int men, int blackToMove,
                      int epSquare) {
    if (men < 2 || men > kMostSolvedMen)
        return kIllegal;
    int codes[kMostSolvedMen], squares[kMostSolvedMen];
    std::copy(codesIn, codesIn + men, codes);
    std::copy(squaresIn, squaresIn + men, squares);
    sortMen(codes, squares, men);
    if (compareMaterial(codes, men) > 0) {
        for (int i = 0; i < men; ++i) {
            codes[i] = codes[i] >= 6 ? codes[i] - 6 : codes[i] + 6;
            squares[i] ^= 56;
        }
        blackToMove = 1 - blackToMove;
        if (epSquare != 64)
            epSquare ^= 56;
        sortMen(codes, squares, men);
    }
    for (int i = 0; i < men; ++i)
        if (squares[i] < 0 || squares[i] > 63)
            return kIllegal;
    // Exits of a solve look up a few materials millions of times: find them
    // by a packed key before building a Material.
    uint64_t key = uint64_t(men);
    for (int i = 0; i < men; ++i)
        key = key * 16 + uint64_t(codes[i]);
    const SolvedMaterial *solved = nullptr;
    for (const auto &[k, table] : recent_)
        if (k == key)
            solved = table;
    if (!solved) {
        Material material;
        material.codes.assign(codes, codes + men);
        solved = solve(material);
        if (!solved)
            return kIllegal;
        recent_.emplace_back(key, solved);
    }
    State state;
    state.blackToMove = blackToMove ? 1 : 0;
    std::copy(squares, squares + men, state.squares);
    const uint8_t plain = solved->values[solved->stateIndex(state)];
    if (epSquare == 64 || plain == kIllegal)
        return plain;

    // The en-passant form: the pawn that just made its double step stands
    // in front of the en-passant square, and one beside it may take it.
    Position p;
    p.n = men;
    p.blackToMove = state.blackToMove;
    std::copy(codes, codes + men, p.code);
    std::copy(squares, squares + men, p.square);
    const int us = p.blackToMove;
    if (epSquare < 0 || epSquare > 63 || rankOf(epSquare) != (us ? 2 : 5))
        return kIllegal;
    const int victimSquare = epSquare + (us ? 8 : -8), origin = epSquare + (us ? -8 : 8);
    const int victim = p.manOn(victimSquare);
    if (victim < 0 || p.code[victim] != 6 * (1 - us) + kPawn || p.manOn(epSquare) >= 0 ||
        p.manOn(origin) >= 0)
        return kIllegal;
    uint8_t result = plain;
    bool capturer = false;
    for (int i = 0; i < men; ++i) {
        if (p.code[i] != 6 * us + kPawn || rankOf(p.square[i]) != rankOf(victimSquare) ||
            std::abs(fileOf(p.square[i]) - fileOf(victimSquare)) != 1)
            continue;
        capturer = true;
        Position next = p;
        next.square[i] = epSquare;
        next.remove(victim);
        next.blackToMove = 1 - us;
        if (inCheck(next, us))
            continue;
        result = better(result, invert(value(next.code, next.square, next.n, next.blackToMove)));
    }
    return capturer ? result : uint8_t(kIllegal);
}

}  // namespace morvexil::builder
