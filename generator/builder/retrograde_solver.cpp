#include "builder/retrograde_solver.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "builder/solver_moves.h"

namespace morvexil::builder {
namespace {

using moves::Board;
using moves::colourOf;
using moves::fileOf;
using moves::kNoMan;
using moves::kPawn;
using moves::rankOf;
using moves::typeOf;

constexpr int kWhiteKingCode = 0, kBlackKingCode = 6;
constexpr uint64_t kPassChunk = uint64_t(1) << 16;  // indices per chunk of a full pass
constexpr uint64_t kFrontierChunkWords = 1024;      // words of a work set per chunk

uint8_t invert(uint8_t v) { return v == kWin ? uint8_t(kLoss) : v == kLoss ? uint8_t(kWin) : v; }

// The better of two values for the side they are counted for.
uint8_t better(uint8_t a, uint8_t b) {
    auto rank = [](uint8_t v) { return v == kWin ? 2 : v == kDraw ? 1 : 0; };
    return rank(a) >= rank(b) ? a : b;
}

// Men counts as one number, three bits a code; `exchanged` counts each man
// as the other colour's, so a table is found from either colour's men.
uint64_t countsKey(const int *codes, int men, bool exchanged) {
    uint64_t key = 0;
    for (int i = 0; i < men; ++i) {
        const int code = exchanged ? (codes[i] >= 6 ? codes[i] - 6 : codes[i] + 6) : codes[i];
        key += uint64_t(1) << (3 * code);
    }
    return key;
}

// The tables a move out of a material leads to, found by the men left.
class ExitTables {
public:
    void add(const SolvedTable *table) {
        const std::vector<int> &c = table->material.codes;
        entries_.push_back({countsKey(c.data(), int(c.size()), false), table});
        entries_.push_back({countsKey(c.data(), int(c.size()), true), table});
    }
    // The side to move's value after a capture or a promotion.
    uint8_t value(const Board &b) const {
        const uint64_t key = countsKey(b.code, b.n, false);
        for (const auto &[k, table] : entries_)
            if (k == key)
                return table->values.get(
                    table->index.encode(b.code, b.square, b.n, b.blackToMove, 64, false));
        std::fprintf(stderr, "retrograde solver: a move leads to a material not solved first\n");
        std::abort();
    }

private:
    std::vector<std::pair<uint64_t, const SolvedTable *>> entries_;
};

// How a double step that the opponent may take en passant counts for the
// side that makes it.
enum class DoubleStep { plain, losing, neverWins };

// After a double step of the pawn now on `pawnSquare` (`after` has the
// capturer to move): the best the en-passant capture gives the capturer.
DoubleStep doubleStepKind(const Board &after, int pawnSquare, const ExitTables &exits) {
    const int capturer = after.blackToMove;
    const int epSquare = pawnSquare + (capturer ? -8 : 8);
    uint8_t best = kIllegal;
    for (int i = 0; i < after.n; ++i) {
        if (after.code[i] != 6 * capturer + kPawn)
            continue;
        const int s = after.square[i];
        if (rankOf(s) != rankOf(pawnSquare) || std::abs(fileOf(s) - fileOf(pawnSquare)) != 1)
            continue;
        Board next = after;
        next.square[i] = epSquare;
        next.remove(next.manOn(pawnSquare));
        next.blackToMove = 1 - capturer;
        if (moves::inCheck(next, capturer))
            continue;
        const uint8_t v = invert(exits.value(next));
        best = best == kIllegal ? v : better(best, v);
    }
    if (best == kWin)
        return DoubleStep::losing;
    if (best == kDraw)
        return DoubleStep::neverWins;
    return DoubleStep::plain;
}

Board boardOf(const Material &m, const IndexedPosition &p) {
    Board b;
    b.n = m.men();
    for (int i = 0; i < b.n; ++i) {
        b.code[i] = m.codes[size_t(i)];
        b.square[i] = p.squares[i];
    }
    b.blackToMove = p.blackToMove;
    return b;
}

// Two moves of one side can lead to mirror images of one position (which
// share an index), or two un-moves come from mirror images, only through
// a symmetry that keeps the king that does not move where it is: the
// mirror in a long diagonal, with that king on it (identical men may
// change places). Pawns allow no such symmetry. Such positions count their
// successors (and predecessors) by index, so each is counted once.
bool mayMeetItsMirror(const Board &b, int stillKingColour) {
    const int k = b.kingSquare(stillKingColour);
    return fileOf(k) == rankOf(k) || fileOf(k) + rankOf(k) == 7;
}

int distinct(uint64_t *values, int n) {
    std::sort(values, values + n);
    return int(std::unique(values, values + n) - values);
}

}  // namespace

std::vector<Material> exitMaterials(const Material &m) {
    std::set<Material> out;
    const std::vector<int> &c = m.codes;
    auto addMen = [&](std::vector<int> men) {
        const Material child = materialOfMen(men.data(), int(men.size()));
        if (!child.codes.empty())
            out.insert(child);
    };
    for (size_t i = 0; i < c.size(); ++i) {
        if (typeOf(c[i]) == moves::kKing)
            continue;
        std::vector<int> less = c;
        less.erase(less.begin() + long(i));
        addMen(less);
        if (typeOf(c[i]) != kPawn)
            continue;
        for (int t : {moves::kKnight, moves::kBishop, moves::kRook, moves::kQueen}) {
            std::vector<int> promoted = c;
            promoted[i] = 6 * colourOf(c[i]) + t;
            addMen(promoted);
            for (size_t k = 0; k < c.size(); ++k)
                if (colourOf(c[k]) != colourOf(c[i]) && typeOf(c[k]) != moves::kKing) {
                    std::vector<int> taken = promoted;
                    taken.erase(taken.begin() + long(k));
                    addMen(taken);
                }
        }
    }
    return {out.begin(), out.end()};
}

namespace {

std::string withCommas(uint64_t n) {
    std::string s = std::to_string(n);
    for (int i = int(s.size()) - 3; i > 0; i -= 3)
        s.insert(size_t(i), ",");
    return s;
}

}  // namespace

Material materialOfMen(const int *codes, int men) {
    Material m;
    m.codes.assign(codes, codes + men);
    if (std::count(m.codes.begin(), m.codes.end(), kWhiteKingCode) != 1 ||
        std::count(m.codes.begin(), m.codes.end(), kBlackKingCode) != 1)
        return Material{};
    std::sort(m.codes.begin(), m.codes.end());
    return m.isCanonical() ? m : m.flipped();
}

const SolvedTable *RetrogradeSolver::solve(const Material &material, std::string *error) {
    if (auto it = solved_.find(material); it != solved_.end())
        return it->second.get();
    const int n = material.men();
    if (n < 2 || n > kMostRetrogradeMen ||
        std::count(material.codes.begin(), material.codes.end(), kWhiteKingCode) != 1 ||
        std::count(material.codes.begin(), material.codes.end(), kBlackKingCode) != 1) {
        if (error)
            *error = "cannot solve " + material.name() + ": tables of 2 to " +
                     std::to_string(kMostRetrogradeMen) + " men with both kings only";
        return nullptr;
    }
    if (!material.isCanonical())
        return solve(material.flipped(), error);
    for (const Material &child : exitMaterials(material))
        if (!solve(child, error))
            return nullptr;
    return solveNow(material);
}

const SolvedTable *RetrogradeSolver::solveNow(const Material &material) {
    const auto started = std::chrono::steady_clock::now();
    auto owned = std::make_unique<SolvedTable>(material);
    SolvedTable &table = *owned;
    const MaterialIndex &index = table.index;
    const uint64_t size = index.size();
    const int men = material.men();
    ExitTables exits;
    for (const Material &child : exitMaterials(material))
        exits.add(solved_.at(child).get());

    TwoBitValues &values = table.values;
    values.assign(size, kDraw);
    std::vector<uint8_t> counters(size, 0);
    BitSet frontier, next;
    frontier.assign(size);
    next.assign(size);
    const bool symmetric = !index.hasPawns();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    // Tables of four men or fewer take moments; larger ones say how each
    // pass went.
    constexpr uint64_t kReportedSize = uint64_t(1) << 24;
    auto report = [&](const std::string &what) {
        if (progress_ && size >= kReportedSize)
            progress_(material.name() + ": " + what);
    };
    std::atomic<uint64_t> decided{0}, nodes{0};

    // Every index once: what it is, and what the moves out of the
    // material decide.
    forEachChunk(size, threads_, kPassChunk, [&](uint64_t begin, uint64_t end, int) {
        moves::Move list[moves::kMostMoves];
        Board after[moves::kMostMoves];
        uint64_t inside[moves::kMostMoves];
        uint64_t chunkDecided = 0, chunkNodes = 0;
        for (uint64_t i = begin; i < end; ++i) {
            IndexedPosition p;
            if (!index.decode(i, p) || p.epSquare != 64 || index.encode(p, true) != i) {
                values.set(i, kIllegal);
                continue;
            }
            const Board b = boardOf(material, p);
            if (moves::sideNotToMoveInCheck(b)) {
                values.set(i, kIllegal);
                continue;
            }
            ++chunkNodes;
            const int count = moves::legalMoves(b, list, after);
            if (count == 0) {
                if (moves::inCheck(b, b.blackToMove)) {
                    values.set(i, kLoss);
                    next.setShared(i);
                    ++chunkDecided;
                }
                continue;  // stalemate: a draw with nothing left to count
            }
            bool won = false, drawnExit = false;
            int stays = 0;
            for (int k = 0; k < count && !won; ++k) {
                const moves::Move &m = list[k];
                if (m.captured != kNoMan || m.promotion >= 0) {
                    const uint8_t v = exits.value(after[k]);
                    won = v == kLoss;
                    drawnExit = drawnExit || v == kDraw;
                    continue;
                }
                if (m.doubleStep && doubleStepKind(after[k], m.to, exits) == DoubleStep::losing)
                    continue;
                inside[stays++] = index.encode(after[k].code, after[k].square, men,
                                               after[k].blackToMove, 64, true);
            }
            if (won) {
                values.set(i, kWin);
                next.setShared(i);
                ++chunkDecided;
                continue;
            }
            if (symmetric && mayMeetItsMirror(b, 1 - b.blackToMove))
                stays = distinct(inside, stays);
            const int counted = stays + (drawnExit ? 1 : 0);
            if (counted == 0) {
                values.set(i, kLoss);
                next.setShared(i);
                ++chunkDecided;
            } else {
                counters[i] = uint8_t(counted);
            }
        }
        decided += chunkDecided;
        nodes += chunkNodes;
    });
    report("solve pass 0: " + withCommas(decided.load()) + " of " + withCommas(nodes.load()) +
           " decided by moves out of the material, " + std::to_string(int(elapsed())) + " s");

    // Backwards from the positions the pass before decided.
    int pass = 0;
    for (uint64_t last = decided.exchange(0); last > 0; last = decided.exchange(0)) {
        frontier.swap(next);
        next.zero();
        ++pass;
        forEachChunk(
            frontier.wordCount(), threads_, kFrontierChunkWords,
            [&](uint64_t beginWord, uint64_t endWord, int) {
                moves::UnMove list[moves::kMostMoves];
                uint64_t origins[moves::kMostMoves];
                uint64_t chunkDecided = 0;
                for (uint64_t w = beginWord; w < endWord; ++w)
                    for (uint64_t bits = frontier.word(w); bits; bits &= bits - 1) {
                        const uint64_t i = w * BitSet::kPerWord + uint64_t(__builtin_ctzll(bits));
                        const uint8_t v = values.getShared(i);
                        IndexedPosition p;
                        index.decode(i, p);
                        const Board s = boardOf(material, p);
                        int count = moves::unMoves(s, list);
                        for (int k = 0; k < count; ++k) {
                            Board b = s;
                            b.square[list[k].man] = list[k].from;
                            b.blackToMove = 1 - s.blackToMove;
                            origins[k] =
                                index.encode(b.code, b.square, men, b.blackToMove, 64, true);
                        }
                        // Mirror images reached twice count once (such tables
                        // have no pawns, so no double steps either).
                        const bool merged = symmetric && mayMeetItsMirror(s, s.blackToMove);
                        if (merged)
                            count = distinct(origins, count);
                        for (int k = 0; k < count; ++k) {
                            const uint64_t j = origins[k];
                            if (values.getShared(j) != kDraw)
                                continue;
                            if (!merged && list[k].doubleStep) {
                                const DoubleStep kind =
                                    doubleStepKind(s, s.square[list[k].man], exits);
                                if (kind == DoubleStep::losing ||
                                    (kind == DoubleStep::neverWins && v == kLoss))
                                    continue;
                            }
                            if (v == kLoss) {
                                if (values.orShared(j, kWin) == kDraw) {
                                    next.setShared(j);
                                    ++chunkDecided;
                                }
                            } else if (std::atomic_ref<uint8_t>(counters[j]).fetch_sub(1) == 1) {
                                values.orShared(j, kLoss);
                                next.setShared(j);
                                ++chunkDecided;
                            }
                        }
                    }
                decided += chunkDecided;
            });
        report("solve pass " + std::to_string(pass) + ": " + withCommas(decided.load()) +
               " more decided, " + std::to_string(int(elapsed())) + " s");
    }
    std::vector<uint8_t>().swap(counters);
    frontier.clear();
    next.clear();

    // The indices that are no node of their own: a mirror image's index
    // takes its node's value, an en-passant position the better of the
    // plain position and the capture.
    forEachChunk(size, threads_, kPassChunk, [&](uint64_t begin, uint64_t end, int) {
        for (uint64_t i = begin; i < end; ++i) {
            if (values.getShared(i) != kIllegal)
                continue;
            IndexedPosition p;
            if (!index.decode(i, p) || index.encode(p, false) != i)
                continue;
            if (p.epSquare == 64) {
                const uint64_t node = index.encode(p, true);
                if (node != i)
                    values.setFromThreeShared(i, values.getShared(node));
                continue;
            }
            IndexedPosition plain = p;
            plain.epSquare = 64;
            const uint8_t plainValue = values.getShared(index.encode(plain, true));
            const int us = p.blackToMove;
            const int victimSquare = p.epSquare + (us ? 8 : -8);
            const int origin = p.epSquare + (us ? -8 : 8);
            Board b = boardOf(material, p);
            if (plainValue == kIllegal || b.manOn(p.epSquare) != kNoMan ||
                b.manOn(origin) != kNoMan)
                continue;
            uint8_t result = plainValue;
            for (int k = 0; k < b.n; ++k) {
                if (b.code[k] != 6 * us + kPawn || rankOf(b.square[k]) != rankOf(victimSquare) ||
                    std::abs(fileOf(b.square[k]) - fileOf(victimSquare)) != 1)
                    continue;
                Board taken = b;
                taken.square[k] = p.epSquare;
                taken.remove(taken.manOn(victimSquare));
                taken.blackToMove = 1 - us;
                if (!moves::inCheck(taken, us))
                    result = better(result, invert(exits.value(taken)));
            }
            values.setFromThreeShared(i, result);
        }
    });

    std::vector<std::array<uint64_t, 7>> counts(static_cast<size_t>(threads_));
    forEachChunk(size, threads_, kPassChunk, [&](uint64_t begin, uint64_t end, int worker) {
        std::array<uint64_t, 7> &c = counts[size_t(worker)];
        for (uint64_t i = begin; i < end; ++i) {
            const uint8_t v = values.get(i);
            if (v == kIllegal)
                continue;
            IndexedPosition p;
            index.decode(i, p);
            if (p.epSquare != 64)
                ++c[6];
            else
                ++c[size_t(3 * p.blackToMove + (v == kWin ? 0 : v == kDraw ? 1 : 2))];
        }
    });
    for (const std::array<uint64_t, 7> &c : counts)
        for (int side = 0; side < 2; ++side) {
            table.wins[side] += c[size_t(3 * side)];
            table.draws[side] += c[size_t(3 * side + 1)];
            table.losses[side] += c[size_t(3 * side + 2)];
            table.enPassantPositions += side == 0 ? c[6] : 0;
        }
    seconds[material.name()] = elapsed();
    report("solved in " + std::to_string(pass) + " passes, " + std::to_string(int(elapsed())) +
           " s");
    const SolvedTable *result = owned.get();
    solved_.emplace(material, std::move(owned));
    return result;
}

uint8_t RetrogradeSolver::value(const int *codes, const int *squares, int men, int blackToMove,
                                int epSquare) {
    if (men < 2 || men > kMostRetrogradeMen)
        return kIllegal;
    uint64_t occupied = 0;
    for (int i = 0; i < men; ++i) {
        if (codes[i] < 0 || codes[i] > 11 || squares[i] < 0 || squares[i] > 63 ||
            (occupied >> squares[i] & 1))
            return kIllegal;
        occupied |= uint64_t(1) << squares[i];
        if (typeOf(codes[i]) == kPawn && (rankOf(squares[i]) == 0 || rankOf(squares[i]) == 7))
            return kIllegal;
    }
    const Material material = materialOfMen(codes, men);
    if (material.codes.empty())
        return kIllegal;
    const SolvedTable *table = solve(material);
    if (!table)
        return kIllegal;
    blackToMove = blackToMove ? 1 : 0;
    if (epSquare != 64) {
        // The pawn that just made its double step stands in front of the
        // en-passant square, and one beside it may take it.
        const int us = blackToMove;
        if (epSquare < 0 || epSquare > 63 || rankOf(epSquare) != (us ? 2 : 5))
            return kIllegal;
        const int victimSquare = epSquare + (us ? 8 : -8), origin = epSquare + (us ? -8 : 8);
        bool victim = false, capturer = false;
        for (int i = 0; i < men; ++i) {
            if (squares[i] == epSquare || squares[i] == origin)
                return kIllegal;
            victim = victim || (squares[i] == victimSquare && codes[i] == 6 * (1 - us) + kPawn);
            capturer = capturer ||
                       (codes[i] == 6 * us + kPawn && rankOf(squares[i]) == rankOf(victimSquare) &&
                        std::abs(fileOf(squares[i]) - fileOf(victimSquare)) == 1);
        }
        if (!victim || !capturer)
            return kIllegal;
    }
    return table->values.get(
        table->index.encode(codes, squares, men, blackToMove, epSquare, false));
}

void RetrogradeSolver::forget(const Material &material) {
    solved_.erase(material.isCanonical() ? material : material.flipped());
}

void RetrogradeSolver::forgetAllBut(const std::set<Material> &keep) {
    constexpr int kKeptAlways = 4;  // men of the tables always kept
    for (auto it = solved_.begin(); it != solved_.end();)
        it = it->first.men() > kKeptAlways && !keep.count(it->first) ? solved_.erase(it)
                                                                     : std::next(it);
}

}  // namespace morvexil::builder
