/*
 * Generates legal moves on a derived board, classifies them and plays them into a successor board.
 * Both generators take candidate squares from attack sets and filter them for pins and checks,
 * captures and pawn steps one by one through isMoveLegal, quiet piece moves in bulk through
 * legalQuietTargets. They append to the move list without clearing it; deriveBoard empties it.
 * makeProbeMove fills only the basic fields of the successor, so deriveBoard must run on that
 * board before it is used here again.
 */
#include "rules/probe_moves.h"

#include "rules/square_sets.h"

namespace morvexil {

namespace {

// The values matter: 1 - colour is used as the opponent.
constexpr int32_t kWhite = 0, kBlack = 1;

int32_t sideToMove(const ProbeBoard &b) { return b.blackToMove ? kBlack : kWhite; }

int32_t kingSquareOf(const ProbeBoard &b, int32_t colour) {
    int32_t code = colour == kBlack ? kBlackKing : kWhiteKing;
    return b.counts[code] > 0 ? b.squares[code][0] : kNoSquare;
}

SquareSet occupied(const ProbeBoard &b) { return b.occupiedWhite | b.occupiedBlack; }
SquareSet occupiedBy(const ProbeBoard &b, int32_t colour) {
    return colour == kBlack ? b.occupiedBlack : b.occupiedWhite;
}
SquareSet attackedBy(const ProbeBoard &b, int32_t colour) {
    return colour == kBlack ? b.attackedByBlack : b.attackedByWhite;
}

// Attack set of `code` on `square` over an explicit occupancy.
SquareSet attacksWith(int32_t code, int32_t square, SquareSet occ) {
    SquareSet set = emptyAttacks[kKindOfCode[code]][square];
    if (isSlidingCode(code))
        for (SquareSet blockers = set & occ; blockers; blockers = withoutLowest(blockers))
            set &= ~beyond[square][lowestSquare(blockers)];
    return set;
}

// Squares strictly between two squares on one line: the meeting of the
// bishop (or rook) lines drawn from both ends over `occ`.
SquareSet between(int32_t a, int32_t b, SquareSet occ) {
    // Both ends must be occupied in `occ`; otherwise the two lines run on past an end and also
    // meet outside the gap.
    bool diagonal = rankOf(a) != rankOf(b) && fileOf(a) != fileOf(b);
    int32_t code = diagonal ? kWhiteBishop : kWhiteRook;
    return attacksWith(code, a, occ) & attacksWith(code, b, occ);
}

// Enemy men whose attack sets hold the king, lowest square first: the
// number found (stopping at two) and the first one.
int32_t findCheckers(const ProbeBoard &b, int32_t king, int32_t enemy, int32_t &first) {
    int32_t n = 0;
    first = kNoSquare;
    for (SquareSet men = occupiedBy(b, enemy); men; men = withoutLowest(men)) {
        int32_t x = lowestSquare(men);
        if (attackSet(b, b.mailbox[x], x) & squareBit[king]) {
            // Two checkers already settle the matter, since then only the king can move, so the
            // search need not go on.
            if (n++ == 0)
                first = x;
            if (n == 2)
                break;
        }
    }
    return n;
}

// The enemy men first met from the king along the eight lines.
SquareSet nearestEnemyOnLines(const ProbeBoard &b, int32_t king, int32_t enemy) {
    // A queen's attack set from the king's square ends at the first man on each line, so masking
    // it with the enemy leaves just those nearest men.
    return attackSet(b, kWhiteQueen, king) & occupiedBy(b, enemy);
}

// A full list drops the move. The generators ignore the result, so moves past kMaxProbeMoves are
// simply absent.
bool appendMove(ProbeBoard &b, uint32_t move) {
    if (b.moveCount < 0 || b.moveCount >= kMaxProbeMoves)
        return false;
    b.moves[b.moveCount++] = move;
    return true;
}

SquareSet menOfCode(const ProbeBoard &b, int32_t code) {
    SquareSet set = 0;
    for (int32_t i = 0; i < b.counts[code] && i < kMaxMenPerCode; ++i) {
        int32_t s = b.squares[code][i];
        if (s >= 0 && s < 64)
            set |= squareBit[s];
    }
    return set;
}

bool removeFromList(ProbeBoard &b, int32_t code, int32_t square) {
    if (code < 0 || code >= kPieceCodes)
        return false;
    int32_t n = b.counts[code];
    for (int32_t i = 0; i < n && i < kMaxMenPerCode; ++i)
        if (b.squares[code][i] == square) {
            // The last entry fills the gap, so the order of the list can change.
            b.squares[code][i] = b.squares[code][n - 1];
            b.counts[code] = n - 1;
            return true;
        }
    return false;
}

}  // namespace

// Expects a move the man could make by its own movement, and tests only whether the own king is
// left attacked. For other men the pin test comes first, then the answer to a check.
int32_t isMoveLegal(const ProbeBoard &b, int32_t code, int32_t from, int32_t to) {
    int32_t us = sideToMove(b), enemy = 1 - us;
    int32_t king = kingSquareOf(b, us);
    if (king == kNoSquare)
        return 0;
    SquareSet enemyAttacks = attackedBy(b, enemy);
    bool inCheck = (enemyAttacks & squareBit[king]) != 0;

    if (from != king) {
        // A pinning man's line runs through the mover's square, so a mover that is not attacked
        // cannot be pinned.
        if (enemyAttacks & squareBit[from]) {
            SquareSet occWithoutFrom = occupied(b) & ~squareBit[from];
            for (SquareSet line = beyond[king][from] & occupiedBy(b, enemy); line;
                 line = withoutLowest(line)) {
                int32_t x = lowestSquare(line);
                // Capturing this man, or staying between it and the king, keeps the line closed.
                // King 4, mover 28, rook 60: moves to 60 or 44 pass, a move to 29 exposes the
                // king.
                if (x == to || !isSlidingCode(b.mailbox[x]) || (beyond[king][to] & squareBit[x]))
                    continue;
                if (attacksWith(b.mailbox[x], x, occWithoutFrom) & squareBit[king])
                    return 0;
            }
        }
        if (!inCheck)
            return 1;
        int32_t checker;
        if (findCheckers(b, king, enemy, checker) >= 2)
            return 0;
        if (to == checker)
            return 1;
        // The checker lies beyond the target as seen from the king, so the move blocks the check.
        if (beyond[king][to] & squareBit[checker])
            return 1;
        // An en-passant capture removes a pawn that is not on the target square: from 35 to 44 the
        // victim stands on 4 * 8 + 4 = 36.
        if (to == b.epSquare && isPawnCode(code) && checker == rankOf(from) * 8 + fileOf(to))
            return 1;
        return 0;
    }

    // Attack sets include the first occupied square, so this also forbids taking a guarded man.
    // They stop at the king, however, so squares behind it need the extra test below when in
    // check.
    if (enemyAttacks & squareBit[to])
        return 0;
    if (!inCheck)
        return 1;
    // While in check, a king may not step away along the line of a sliding
    // man that is the first enemy on that line, whatever lines that man uses.
    for (SquareSet near = nearestEnemyOnLines(b, king, enemy); near; near = withoutLowest(near)) {
        int32_t x = lowestSquare(near);
        if (isSlidingCode(b.mailbox[x]) && (beyond[x][king] & squareBit[to]))
            return 0;
    }
    return 1;
}

// Applies the rules of isMoveLegal to a whole target set at once. It is meant for empty target
// squares: a pinned man keeps only the squares between pinner and king, without the capture of the
// pinner.
uint64_t legalQuietTargets(const ProbeBoard &b, int32_t from, uint64_t targets) {
    int32_t us = sideToMove(b), enemy = 1 - us;
    int32_t king = kingSquareOf(b, us);
    if (king == kNoSquare)
        return 0;
    SquareSet enemyAttacks = attackedBy(b, enemy);
    bool inCheck = (enemyAttacks & squareBit[king]) != 0;

    if (from == king) {
        targets &= ~enemyAttacks;
        if (inCheck)
            for (SquareSet near = nearestEnemyOnLines(b, king, enemy); near;
                 near = withoutLowest(near)) {
                int32_t x = lowestSquare(near);
                if (isSlidingCode(b.mailbox[x]))
                    targets &= ~beyond[x][king];
            }
        return targets;
    }

    if (enemyAttacks & squareBit[from]) {
        SquareSet occWithoutFrom = occupied(b) & ~squareBit[from];
        for (SquareSet line = beyond[king][from] & occupiedBy(b, enemy); line;
             line = withoutLowest(line)) {
            int32_t x = lowestSquare(line);
            if (!isSlidingCode(b.mailbox[x]))
                continue;
            if (attacksWith(b.mailbox[x], x, occWithoutFrom) & squareBit[king])
                targets &= between(x, king, occWithoutFrom);
        }
    }
    if (inCheck) {
        int32_t checker;
        if (findCheckers(b, king, enemy, checker) >= 2)
            return 0;
        // A check from a king, pawn or knight cannot be blocked; with empty target squares nothing
        // remains here.
        if (!isSlidingCode(b.mailbox[checker]))
            return targets & squareBit[checker];
        targets &= squareBit[checker] | between(checker, king, occupied(b));
    }
    return targets;
}

void generateCaptures(ProbeBoard &b) {
    int32_t us = sideToMove(b), enemy = 1 - us;
    int32_t base = us == kBlack ? 6 : 0;
    int32_t pawn = base + 1, queen = base + 5;
    int32_t lastRank = us == kBlack ? 0 : 7;

    // Ordinary captures, target by target; capturers king first, queen last.
    static constexpr int32_t kCaptureKinds[6] = {0, 1, 2, 3, 4, 5};
    // Starting from squares the side already attacks skips targets nobody can take. Capturers are
    // then found by looking back from the target.
    for (SquareSet targets = occupiedBy(b, enemy) & attackedBy(b, us); targets;
         targets = withoutLowest(targets)) {
        int32_t t = lowestSquare(targets);
        for (int32_t type : kCaptureKinds) {
            int32_t code = base + type;
            if (b.counts[code] <= 0)
                continue;
            if (type == 1 && rankOf(t) == lastRank)
                continue;  // promotions come later
            // Pawn attacks are not symmetric: the squares from which a white pawn hits t are those
            // a black pawn on t would hit.
            int32_t reverse = type == 1 ? (us == kBlack ? kWhitePawn : kBlackPawn) : code;
            for (SquareSet from = attackSet(b, reverse, t) & menOfCode(b, code); from;
                 from = withoutLowest(from)) {
                int32_t f = lowestSquare(from);
                if (isMoveLegal(b, code, f, t))
                    appendMove(b, makeMoveWord(f, t));
            }
        }
    }

    // Promotions, always to the queen: captures first, then the step.
    int32_t seventh = us == kBlack ? 1 : 6;
    int32_t ahead = us == kBlack ? -8 : 8;
    for (int32_t f = seventh * 8; f < seventh * 8 + 8; ++f) {
        if (b.mailbox[f] != pawn)
            continue;
        for (SquareSet caps = attackSet(b, pawn, f) & occupiedBy(b, enemy); caps;
             caps = withoutLowest(caps)) {
            int32_t t = lowestSquare(caps);
            if (isMoveLegal(b, pawn, f, t))
                appendMove(b, makeMoveWord(f, t, queen));
        }
        // Pawns found here stand one step from the last rank, so t stays on the board.
        int32_t t = f + ahead;
        if (b.mailbox[t] == kNoPiece && isMoveLegal(b, pawn, f, t))
            appendMove(b, makeMoveWord(f, t, queen));
    }

    // En-passant captures come last.
    int32_t e = b.epSquare;
    if (e >= 0 && e < 64) {
        // Capturers stand diagonally behind the target: for 44 White's are on 35 and 37, for 20
        // Black's are on 27 and 29. The file tests stop a wrap round the edge, as 40 - 9 = 31 is
        // on the h-file.
        int32_t left = us == kBlack ? e + 7 : e - 9;
        int32_t right = us == kBlack ? e + 9 : e - 7;
        if (fileOf(e) != 0 && left >= 0 && left < 64 && b.mailbox[left] == pawn &&
            isMoveLegal(b, pawn, left, e))
            appendMove(b, makeMoveWord(left, e));
        if (fileOf(e) != 7 && right >= 0 && right < 64 && b.mailbox[right] == pawn &&
            isMoveLegal(b, pawn, right, e))
            appendMove(b, makeMoveWord(right, e));
    }
}

// Pawn steps to the last rank are left to generateCaptures, so the two lists do not overlap.
void generateQuietMoves(ProbeBoard &b) {
    int32_t us = sideToMove(b);
    int32_t base = us == kBlack ? 6 : 0;
    SquareSet empty = ~occupied(b);

    static constexpr int32_t kPieceTypes[5] = {0, 2, 3, 4, 5};
    for (int32_t type : kPieceTypes) {
        int32_t code = base + type;
        for (int32_t i = 0; i < b.counts[code] && i < kMaxMenPerCode; ++i) {
            int32_t f = b.squares[code][i];
            if (f < 0 || f > 63)
                continue;
            SquareSet targets = legalQuietTargets(b, f, attackSet(b, code, f) & empty);
            for (; targets; targets = withoutLowest(targets))
                appendMove(b, makeMoveWord(f, lowestSquare(targets)));
        }
    }

    int32_t pawn = base + 1;
    int32_t ahead = us == kBlack ? -8 : 8;
    int32_t startRank = us == kBlack ? 6 : 1, seventh = us == kBlack ? 1 : 6;
    for (int32_t i = 0; i < b.counts[pawn] && i < kMaxMenPerCode; ++i) {
        int32_t f = b.squares[pawn][i];
        if (f < 8 || f > 55 || rankOf(f) == seventh)
            continue;
        int32_t one = f + ahead;
        if (b.mailbox[one] != kNoPiece)
            continue;
        if (isMoveLegal(b, pawn, f, one))
            appendMove(b, makeMoveWord(f, one));
        // Tested even if the single step was illegal, because in check only the double step may
        // block: king 24, rook 31, pawn 12 can answer with 28 but not with 20.
        int32_t two = one + ahead;
        if (rankOf(f) == startRank && b.mailbox[two] == kNoPiece && isMoveLegal(b, pawn, f, two))
            appendMove(b, makeMoveWord(f, two));
    }
}

// Must be asked before the move is played, as it reads the mailbox at both squares.
int32_t isTactical(const ProbeBoard &b, uint32_t move) {
    int32_t from = static_cast<int32_t>(moveFrom(move)), to = static_cast<int32_t>(moveTo(move));
    if (b.mailbox[to] != kNoPiece)
        return 1;
    if (isPawnCode(b.mailbox[from]))
        return to == b.epSquare || rankOf(to) == 0 || rankOf(to) == 7;
    return 0;
}

int32_t isPawnMove(const ProbeBoard &b, uint32_t move) {
    return isPawnCode(b.mailbox[moveFrom(move)]);
}

int32_t givesCheck(const ProbeBoard &b, uint32_t move) {
    int32_t from = static_cast<int32_t>(moveFrom(move)), to = static_cast<int32_t>(moveTo(move));
    int32_t us = sideToMove(b);
    int32_t enemyKing = kingSquareOf(b, 1 - us);
    int32_t code = b.mailbox[from];
    if (enemyKing == kNoSquare || code == kNoPiece)
        return 0;
    // Any promotion is judged as a queen: 1 + 4 = 5, 7 + 4 = 11.
    if (isPawnCode(code) && (rankOf(to) == 0 || rankOf(to) == 7))
        code += 4;

    SquareSet occ = occupied(b);
    if (attacksWith(code, to, occ & ~squareBit[from]) & squareBit[enemyKing])
        return 1;

    // Discovered check: looks from the enemy king past the mover's square for the first man behind
    // it. King 60, mover 36, rook 4: the ray is 28, 20, 12, 4 and ends at the rook.
    SquareSet ray = beyond[enemyKing][from];
    for (SquareSet blockers = ray & occ; blockers; blockers = withoutLowest(blockers))
        ray &= ~beyond[enemyKing][lowestSquare(blockers)];
    SquareSet ours = ray & occupiedBy(b, us);
    if (!ours)
        return 0;
    int32_t s = lowestSquare(ours);
    if (!isSlidingCode(b.mailbox[s]))
        return 0;
    // The mover is still between its own sliding man and the king, so the line stays closed.
    if (beyond[s][to] & squareBit[enemyKing])
        return 0;
    // Seen from the vacated square, the man's own kind of movement must reach both it and the
    // king. This proves that it uses this line and that nothing else stands in between.
    SquareSet fromFrom = attacksWith(b.mailbox[s], from, occ);
    return (fromFrom & squareBit[s]) && (fromFrom & squareBit[enemyKing]);
}

// `src` must be derived and `dst` a different board, since `src` is still read after `dst`
// changes. On failure `dst` is left partly updated, and `fault`, if given, names the man that
// could not be found or added.
bool makeProbeMove(const ProbeBoard &src, ProbeBoard &dst, uint32_t move, MoveFault *fault) {
    int32_t from = static_cast<int32_t>(moveFrom(move)), to = static_cast<int32_t>(moveTo(move));
    int32_t c = src.mailbox[from];
    auto fail = [&](int32_t code, int32_t square) {
        if (fault)
            *fault = MoveFault{code, square};
        return false;
    };

    copyBasicFields(src, dst);
    dst.blackToMove = src.blackToMove ? 0 : 1;
    dst.epSquare = kNoSquare;
    if (c < 0 || c >= kPieceCodes)
        return fail(c, from);

    bool moved = false;
    for (int32_t i = 0; i < dst.counts[c] && i < kMaxMenPerCode; ++i)
        if (dst.squares[c][i] == from) {
            dst.squares[c][i] = to;
            moved = true;
            break;
        }
    if (!moved)
        return fail(c, from);

    if (isPawnCode(c)) {
        int32_t enemyPawn = c == kWhitePawn ? kBlackPawn : kWhitePawn;
        if (to == src.epSquare) {
            int32_t victim = rankOf(from) * 8 + fileOf(to);
            if (!removeFromList(dst, enemyPawn, victim))
                return fail(enemyPawn, victim);
        }
        if (absDiff(to, from) == 16) {
            // The target is recorded only if an enemy pawn stands beside the arrival square. For
            // 12 to 28 it is 20. The file tests keep 24 - 1 = 23 from counting as a neighbour.
            bool beside = (fileOf(from) != 0 && src.mailbox[to - 1] == enemyPawn) ||
                          (fileOf(from) != 7 && src.mailbox[to + 1] == enemyPawn);
            if (beside)
                dst.epSquare = (from + to) / 2;
        }
        if (rankOf(to) == 0 || rankOf(to) == 7) {
            int32_t promoted = static_cast<int32_t>(movePromotion(move));
            if (promoted == 0 || promoted >= kPieceCodes)
                promoted = c + 4;
            // The pawn was already moved in its list, so it is removed from `to`, not `from`.
            // Adding the new man fails if its list is full.
            if (!removeFromList(dst, c, to))
                return fail(c, to);
            if (!addMan(dst, promoted, to))
                return fail(promoted, to);
        }
    }

    // Read from `src`, whose mailbox still shows the man that stood there before the move. An
    // en-passant target is empty, so its victim is not removed twice.
    int32_t captured = src.mailbox[to];
    if (captured != kNoPiece && !removeFromList(dst, captured, to))
        return fail(captured, to);
    return true;
}

}  // namespace morvexil
