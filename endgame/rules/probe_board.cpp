/*
 * Keeps men in per-code lists and computes everything else from them. deriveBoard turns the lists
 * into mailbox, occupancy, attack sets and features, which the check tests and boardIsIllegal then
 * read, so it has to run after the last change to the lists and before those tests. Bad squares
 * are skipped by deriveBoard and reported by boardIsIllegal.
 */
#include "rules/probe_board.h"

#include "rules/square_sets.h"

#include <cstring>

namespace morvexil {

void clearProbeBoard(ProbeBoard &board) {
    std::memset(&board, 0, sizeof board);
    // Zero would name the real square a1, so this field needs its own "none" value. The zeroed
    // mailbox likewise reads as white kings until deriveBoard runs.
    board.epSquare = kNoSquare;
}

bool addMan(ProbeBoard &board, int32_t code, int32_t square) {
    if (code < 0 || code >= kPieceCodes || square < 0 || square > 63)
        return false;
    if (board.counts[code] < 0 || board.counts[code] >= kMaxMenPerCode)
        return false;
    board.squares[code][board.counts[code]++] = square;
    return true;
}

// The boards must be distinct objects, as memcpy does not allow overlap. Derived fields of the
// destination keep their old contents until deriveBoard is run on it.
void copyBasicFields(const ProbeBoard &source, ProbeBoard &destination) {
    std::memcpy(destination.counts, source.counts, sizeof source.counts);
    std::memcpy(destination.squares, source.squares, sizeof source.squares);
    destination.epSquare = source.epSquare;
    destination.blackToMove = source.blackToMove;
    destination.equalMaterial = source.equalMaterial;
    destination.moveUnderConsideration = source.moveUnderConsideration;
}

int32_t menCount(const ProbeBoard &board) {
    int32_t n = 0;
    for (int32_t code = 0; code < kPieceCodes; ++code)
        n += board.counts[code];
    return n;
}

uint64_t attackSet(const ProbeBoard &board, int32_t code, int32_t square) {
    if (square < 0 || square > 63 || code < 0 || code >= kPieceCodes)
        return 0;
    // Starts from the empty-board set and cuts away what lies behind each man on it, in whatever
    // order the men come. Rook on 0, men on 24 and 40: the man on 24 removes 32, 40, 48 and 56,
    // leaving 8, 16 and 24 on the file.
    SquareSet set = emptyAttacks[kKindOfCode[code]][square];
    if (isSlidingCode(code)) {
        for (SquareSet blockers = set & (board.occupiedWhite | board.occupiedBlack); blockers;
             blockers = withoutLowest(blockers))
            set &= ~beyond[square][lowestSquare(blockers)];
    }
    return set;
}

namespace {

// Square of a side's king, 64 when the list is empty (only on damaged input).
int32_t kingSquareOf(const ProbeBoard &board, int32_t colour) {
    int32_t code = colour ? kBlackKing : kWhiteKing;
    return board.counts[code] > 0 ? board.squares[code][0] : kNoSquare;
}

// The squares in front of the pawn on `pawn` up to its promotion square
// `promotion`, stopping at and including the first occupied one.
SquareSet pawnPath(const ProbeBoard &board, int32_t pawn, int32_t promotion) {
    // promotion ^ 56 is the other end of the file; what lies beyond the pawn from there is the way
    // ahead. White pawn on 28: promotion 60, far end 4, path 36, 44, 52, 60.
    SquareSet path = beyond[promotion ^ 56][pawn];
    for (SquareSet blockers = path & (board.occupiedWhite | board.occupiedBlack); blockers;
         blockers = withoutLowest(blockers))
        path &= ~beyond[pawn][lowestSquare(blockers)];
    return path;
}

int32_t validSquare(int32_t sq) { return sq >= 0 && sq < 64; }

}  // namespace

void deriveBoard(ProbeBoard &board) {
    board.attackedByWhite = board.attackedByBlack = 0;
    board.occupiedWhite = board.occupiedBlack = 0;
    for (int32_t &code : board.mailbox)
        code = kNoPiece;

    int32_t count = 0;
    int32_t pawnOfFeature[kMaxFeatures];  // pawn square behind a promotion feature
    for (int32_t code = 0; code < kPieceCodes; ++code) {
        int32_t men = board.counts[code];
        if (men < 0)
            men = 0;
        if (men > kMaxMenPerCode)
            men = kMaxMenPerCode;
        for (int32_t i = 0; i < men; ++i) {
            int32_t s = board.squares[code][i];
            if (!validSquare(s))
                continue;
            board.mailbox[s] = code;
            (isWhiteCode(code) ? board.occupiedWhite : board.occupiedBlack) |= squareBit[s];
            if (count < kMaxFeatures) {
                pawnOfFeature[count] = kNoSquare;
                board.featureSquares[count++] = s;
            }
            if (isPawnCode(code) && count < kMaxFeatures) {
                pawnOfFeature[count] = s;
                // From 28 a white pawn gets 60, a black one 4. Six men with four pawns make 2 + 4
                // * 2 = 10 features, so the two squares of a move still fit into 12.
                board.featureSquares[count++] = code == kWhitePawn ? (s | 56) : (s & 7);
            }
        }
    }
    board.featureCount = count;
    for (int32_t i = count; i < kMaxFeatures; ++i) {
        board.featureSquares[i] = kNoSquare;
        board.featureSets[i] = 0;
    }

    // A second pass, because attackSet needs the complete occupancy. An occupied promotion square
    // gets the attack set of the man on it; adding that set to its side's total twice changes
    // nothing.
    for (int32_t i = 0; i < count; ++i) {
        int32_t f = board.featureSquares[i];
        int32_t code = board.mailbox[f];
        if (code == kNoPiece) {
            // Only an empty promotion square: the pawn's way up to it.
            board.featureSets[i] =
                validSquare(pawnOfFeature[i]) ? pawnPath(board, pawnOfFeature[i], f) : 0;
            continue;
        }
        SquareSet set = attackSet(board, code, f);
        board.featureSets[i] = set;
        (isWhiteCode(code) ? board.attackedByWhite : board.attackedByBlack) |= set;
    }

    board.moveCount = 0;

    uint32_t move = board.moveUnderConsideration;
    if (move != 0 && board.featureCount + 2 <= kMaxFeatures) {
        board.featureSquares[board.featureCount] = static_cast<int32_t>(moveFrom(move));
        board.featureSets[board.featureCount++] = 0;
        board.featureSquares[board.featureCount] = static_cast<int32_t>(moveTo(move));
        board.featureSets[board.featureCount++] = 0;
    }
}

int32_t sideToMoveInCheck(const ProbeBoard &board) {
    int32_t k = kingSquareOf(board, board.blackToMove ? 1 : 0);
    SquareSet enemy = board.blackToMove ? board.attackedByWhite : board.attackedByBlack;
    return (enemy & squareBit[k]) != 0;
}

int32_t sideNotToMoveInCheck(const ProbeBoard &board) {
    int32_t k = kingSquareOf(board, board.blackToMove ? 0 : 1);
    SquareSet enemy = board.blackToMove ? board.attackedByBlack : board.attackedByWhite;
    return (enemy & squareBit[k]) != 0;
}

int32_t boardIsIllegal(const ProbeBoard &board) {
    if (sideNotToMoveInCheck(board))
        return 1;

    for (int32_t code = 0; code < kPieceCodes; ++code) {
        for (int32_t i = 0; i < board.counts[code]; ++i) {
            int32_t s = board.squares[code][i];
            if (!validSquare(s) || board.mailbox[s] != code)
                return 1;
            // Men of different codes on one square show up above, since the mailbox keeps only the
            // later code. Two of the same code leave it matching, so they are compared pairwise.
            for (int32_t j = 0; j < i; ++j)
                if (board.squares[code][j] == s)
                    return 1;
        }
    }

    int32_t ep = board.epSquare;
    if (ep != kNoSquare) {
        if (!validSquare(ep))
            return 1;
        if (board.mailbox[ep] != kNoPiece)
            return 1;
        if (!board.blackToMove) {
            // The enemy pawn has just left the square behind the target, so that must be empty:
            // for target 44 it is 52. The range test comes first because it guards the mailbox
            // read.
            if (ep + 8 > 63 || board.mailbox[ep + 8] != kNoPiece || rankOf(ep) != 5)
                return 1;
        } else {
            if (ep - 8 < 0 || board.mailbox[ep - 8] != kNoPiece || rankOf(ep) != 2)
                return 1;
        }
    }
    return 0;
}

}  // namespace morvexil
