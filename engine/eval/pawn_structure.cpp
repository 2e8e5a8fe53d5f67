// Pawn structure: the terms that depend only on where the pawns stand,
// computed once per pawn formation and kept in the pawn hash.
#include <bit>
#include <cstring>

#include "eval/eval_internal.h"
#include "eval/eval_tables.h"
#include "eval/eval_weights.h"
#include "eval/pawn_hash.h"

using namespace eval_detail;
using namespace eval_tables;

namespace {

struct SidePawns {
    uint64_t squares = 0;      // where the side's pawns stand
    uint64_t span = 0;         // squares the side's pawns can reach safely
    uint32_t passerFiles = 0;  // bits 0-7 passed pawns, 8-15 candidates
    int count = 0;
};

// The safe path of one pawn: it goes on while its own pawns cover each
// square at least as well as the enemy's do, up to the square before its
// seventh rank, and stops on reaching a square in front of another pawn.
uint64_t safe_path(const Position &pos, const PlyRecord &rec, int side, Square p) {
    const uint32_t own = pieces_of(pos, side, PAWN), enemy = pieces_of(pos, side ^ 1, PAWN);
    uint64_t path = 0;
    for (Square sq = p;; sq += forward(side)) {
        if (relative_rank(side, sq) == 6)
            break;
        if (bit_count(rec.attacks[sq] & enemy) > bit_count(rec.attacks[sq] & own))
            break;
        path |= uint64_t(1) << sq;
        if (holds_pawn(pos, sq + forward(side)))
            break;
    }
    return path;
}

// A pawn is mobile unless its next one or two steps run into a pawn or into
// enemy pawn control that its own pawns cannot answer.
bool is_mobile(const Position &pos, const PlyRecord &rec, int side, Square p,
               const SidePawns &own) {
    const uint32_t enemyPawns = pieces_of(pos, side ^ 1, PAWN);
    for (int step = 1; step <= 2; ++step) {
        Square sq = p + step * forward(side);
        if (relative_rank(side, sq) == 7)
            break;
        if (holds_pawn(pos, sq))
            return false;
        int e = bit_count(rec.attacks[sq] & enemyPawns);
        if (e > 0) {
            int s = bit_count(pawnAttackers[side][sq] & own.span);
            return e < s + 2;
        }
    }
    return true;
}

// Whether an own pawn on file `file` behind p can walk up to the square
// beside p without stepping onto enemy pawn control or into another pawn.
// The nearest such pawn is the one tried.
bool can_be_supported(const Position &pos, const PlyRecord &rec, int side, Square p, int file,
                      const SidePawns &own) {
    const Square target = Square(rank_of(p) * 8 + file);
    uint64_t behind = own.squares & fileMask[file] & rearSpan[ahead(side) ^ 1][target];
    if (!behind)
        return false;
    Square q = side ? Square(std::countr_zero(behind)) : Square(63 - std::countl_zero(behind));
    const uint32_t enemyPawns = pieces_of(pos, side ^ 1, PAWN);
    for (;;) {
        if (rec.attacks[q] & enemyPawns)
            return false;
        q += forward(side);
        if (q == target)
            return true;
        if (holds_pawn(pos, q))
            return false;
    }
}

// The structure score of one side (positive is good for that side); sets
// the side's passed pawns, passer files and protected-passer flag.
int side_structure(const Position &pos, const PlyRecord &rec, int side, SidePawns *sides,
                   PawnEntry &entry, int totalPawns) {
    SidePawns &own = sides[side];
    const SidePawns &enemy = sides[side ^ 1];
    const uint32_t ownPawnSet = pieces_of(pos, side, PAWN);
    const uint64_t allPawns = own.squares | enemy.squares;
    const int dir = forward(side);
    int score = 0, isolated = 0, isolatedOpen = 0, mobile = 0;

    for (uint32_t set = ownPawnSet; set; set &= set - 1) {
        const int index = std::countr_zero(set);
        const Square p = Square(pos.pieceSquare[index]);
        const int f = file_of(p);
        const uint64_t fileAhead = rearSpan[ahead(side)][p];
        const bool enemyAhead = (fileAhead & enemy.squares) != 0;
        const uint64_t neighbours = (f > 0 ? fileMask[f - 1] : 0) | (f < 7 ? fileMask[f + 1] : 0);

        if (!(own.squares & neighbours)) {
            ++isolated;
            if (!enemyAhead)
                ++isolatedOpen;
        } else {
            if (is_mobile(pos, rec, side, p, own))
                ++mobile;

            if (!enemyAhead) {
                int a = bit_count(rec.attacks[p] & pieces_of(pos, side ^ 1, PAWN));
                int b = bit_count(rec.attacks[p] & ownPawnSet);
                if (b <= a) {
                    int c = bit_count(rec.attacks[p + dir] & pieces_of(pos, side ^ 1, PAWN));
                    int d = bit_count(rec.attacks[p + dir] & ownPawnSet);
                    if (c > 0 && d <= c) {
                        int k = clamp_index(c - d + 1, 3);
                        bool relieved =
                            (f > 0 && can_be_supported(pos, rec, side, p, f - 1, own)) ||
                            (f < 7 && can_be_supported(pos, rec, side, p, f + 1, own));
                        if (!relieved)
                            score -= evalWeights.backward[k];
                    }
                }
            }

            int onFile = bit_count(own.squares & fileMask[f]);
            if (onFile >= 2)
                score -= evalWeights.doubled[clamp_index(onFile, 6)];

            if (rec.attacks[p + dir] & ownPawnSet)
                score += evalWeights.pawnChain;
        }

        const uint64_t blockers = passMask[ahead(side)][p] & enemy.squares;
        if (!blockers) {
            entry.passed |= 1u << index;
            own.passerFiles |= 1u << f;
            if (rec.attacks[p] & ownPawnSet)
                entry.flags |=
                    side ? PAWN_FLAG_BLACK_PROTECTED_PASSER : PAWN_FLAG_WHITE_PROTECTED_PASSER;
            continue;
        }

        const int n = bit_count(blockers);
        if (!(fileAhead & allPawns)) {
            if (n == 1) {
                // The blocker would capture on file f one rank short of its own rank.
                Square blocker = Square(std::countr_zero(blockers));
                Square contested = Square((rank_of(blocker) - (side ? -1 : 1)) * 8 + f);
                if (pawnAttackers[side][contested] & own.span)
                    own.passerFiles |= 1u << (8 + f);
            } else if (n == 2) {
                const int s = f <= 3 ? 1 : -1;
                const uint64_t both = (uint64_t(1) << (p + s)) | (uint64_t(1) << (p + 2 * s));
                if ((own.span & both) == both &&
                    !(passMask[ahead(side)][p + 2 * s] & enemy.squares & ~blockers))
                    own.passerFiles |= 1u << (8 + f);
            }
        }

        if (n == 1 && relative_rank(side, p) >= 5 && (enemy.squares & (uint64_t(1) << (p + dir)))) {
            for (int df : {1, -1}) {
                if ((df == 1 && f == 7) || (df == -1 && f == 0))
                    continue;
                Square q = p - dir + df;
                if (!(own.squares & (uint64_t(1) << q)))
                    continue;
                if (!(passMask[ahead(side)][q] & enemy.squares & ~blockers)) {
                    score += evalWeights.passerLever;
                    break;
                }
            }
        }
    }

    const EvalWeights &w = evalWeights;
    score -= w.isolated[clamp_index(isolated, 8)] + w.isolatedOpen[clamp_index(isolatedOpen, 8)];
    if (totalPawns >= 8 && mobile <= 3)
        score -= w.immobile[mobile][clamp_index(totalPawns - 8, 7)];
    return score;
}

// Shelter of one wing of one side: 0 for an intact pawn shield, higher for
// missing or advanced shield pawns, open files and enemy pawns close by.
int shelter(int side, const int files[3], const SidePawns &own, const SidePawns &enemy) {
    const int r2 = side ? 6 : 1, r3 = side ? 5 : 2;
    auto has = [](uint64_t squares, int rank, int file) {
        return (squares >> (rank * 8 + file)) & 1;
    };
    int count = 0;
    for (int i = 0; i < 2; ++i) {
        const int f = files[i];
        if (has(own.squares, r2, f)) {
        } else if (has(own.squares, r3, f)) {
            count += 1;
        } else {
            count += 2;
        }
        if (!(enemy.squares & fileMask[f]) || has(enemy.squares, r2, f) ||
            has(enemy.squares, r3, f))
            count += 1;
    }
    const int f = files[2];
    if (!has(own.squares, r2, f) || has(own.squares, r3, f))
        count += 1;
    if (has(enemy.squares, r2, f) || has(enemy.squares, r3, f))
        count += 1;
    return count;
}

}  // namespace

int outsidePasserCode(uint32_t passerFiles, uint32_t enemyPawnFiles) {
    const uint32_t passers = passerFiles & 0xFF, candidates = (passerFiles >> 8) & 0xFF;
    const uint32_t e = enemyPawnFiles & 0xFF;
    auto files_to = [](int f) { return (2u << f) - 1; };               // a .. f
    auto files_from = [](int f) { return 0xFFu & ~((1u << f) - 1); };  // f .. h
    uint32_t u = 0;
    if (passers) {
        int lo = std::countr_zero(passers);
        if (lo <= 3 && !(e & files_to(lo)))
            u = (e & (1u << (lo + 1))) ? 1 : 2;
        int hi = 31 - std::countl_zero(passers);
        if (hi >= 4 && !(e & files_from(hi)))
            u |= (e & (1u << (hi - 1))) ? 4 : 8;
    }
    if (candidates) {
        int clo = std::countr_zero(candidates);
        if (clo <= 3 && !(u & 3) && !(e & files_to(clo)))
            u |= 1;
        int chi = 31 - std::countl_zero(candidates);
        if (chi >= 4 && !(u & 12) && !(e & files_from(chi)))
            u |= 4;
    }
    switch (u) {
    case 0: return candidates ? 1 : 0;
    case 1:
    case 4: return 2;
    case 5: return 3;
    case 2:
    case 8: return 4;
    default: return 5;
    }
}

void compute_pawn_entry(const Position &pos, const PlyRecord &rec, PawnEntry &entry) {
    std::memset(&entry, 0, sizeof entry);  // padding too: entries compare bytewise in tests
    entry.keyLow = key_low(rec.pawnKey);
    entry.keyHigh = key_high(rec.pawnKey);

    SidePawns sides[2];
    for (int side = 0; side < 2; ++side) {
        SidePawns &s = sides[side];
        for (uint32_t set = pieces_of(pos, side, PAWN); set; set &= set - 1) {
            Square p = Square(pos.pieceSquare[std::countr_zero(set)]);
            s.squares |= uint64_t(1) << p;
            entry.pawnFiles[side] |= uint8_t(1u << file_of(p));
            entry.colourCounts[(side ? 0 : 2) + (is_dark(p) ? 0 : 1)] += 3;
            ++s.count;
        }
    }
    for (int side = 0; side < 2; ++side)
        for (uint32_t set = pieces_of(pos, side, PAWN); set; set &= set - 1)
            sides[side].span |=
                safe_path(pos, rec, side, Square(pos.pieceSquare[std::countr_zero(set)]));

    const int total = sides[0].count + sides[1].count;
    const int white = side_structure(pos, rec, 0, sides, entry, total);
    const int black = side_structure(pos, rec, 1, sides, entry, total);
    const int balance = pawnCountBalance[clamp_index(sides[1].count - sides[0].count + 8, 16)];
    entry.pawnScore = shrink(balance + white - black, 1);

    for (int side = 0; side < 2; ++side) {
        const uint32_t files = entry.pawnFiles[side];
        if (files && (31 - std::countl_zero(files)) - std::countr_zero(files) >= 2) {
            int code = outsidePasserCode(sides[side].passerFiles, entry.pawnFiles[side ^ 1]);
            entry.flags |=
                uint16_t(code << (side ? PAWN_BLACK_OUTSIDE_SHIFT : PAWN_WHITE_OUTSIDE_SHIFT));
        }
    }

    static constexpr int kingWing[3] = {7, 6, 5}, queenWing[3] = {0, 1, 2};
    for (int side = 0; side < 2; ++side) {
        entry.shelter[2 * side] = uint8_t(shelter(side, kingWing, sides[side], sides[side ^ 1]));
        entry.shelter[2 * side + 1] =
            uint8_t(shelter(side, queenWing, sides[side], sides[side ^ 1]));
    }

    if (entry.pawnFiles[0] == 0x01)
        entry.flags |= PAWN_FLAG_WHITE_A_FILE;
    if (entry.pawnFiles[0] == 0x80)
        entry.flags |= PAWN_FLAG_WHITE_H_FILE;
    if (entry.pawnFiles[1] == 0x01)
        entry.flags |= PAWN_FLAG_BLACK_A_FILE;
    if (entry.pawnFiles[1] == 0x80)
        entry.flags |= PAWN_FLAG_BLACK_H_FILE;

    entry.pawnFactor = uint8_t(pawnCountFactor[clamp_index(total, 16)]);
}
