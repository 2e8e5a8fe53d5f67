#include "rules/probe_resolution.h"

#include "rules/probe_moves.h"
#include "rules/rule_model.h"
#include "store/canonical.h"
#include "store/catalogue.h"
#include "store/exception_code.h"
#include "store/library_state.h"
#include "store/ztv_format.h"

#include <cstddef>

namespace morvexil {

int32_t probeVisitBudget = kVisitBudget;

namespace {

// Plain result codes inside the recursion (value * 8).
constexpr int32_t kBlackWinsCode = 0, kWhiteWinsCode = 8, kDrawCode = 16;
constexpr int32_t kStageBases[5] = {0, 14, 28, 42, 56};

// A stage result that is no result: damaged data met somewhere below.
constexpr int32_t kStageFailed = -1;

// Threshold of the move trees by the number of moves in a stage (up to 18).
constexpr int32_t kThresholds[19] = {3,  3,  3,  4,  5,  6,  7,  8,  9, 10,
                                     11, 11, 11, 11, 11, 11, 11, 11, 11};

void countVisit(ProbeScratch &s) {
    *s.visitCount = static_cast<int32_t>(static_cast<uint32_t>(*s.visitCount) + 1);
}

void markWatermark(ProbeScratch &s) { s.watermark = *s.visitCount; }

const char *tableName(const EndgameSlot &slot) { return slot.path ? slot.path : "?"; }

// Damaged data in a table: report it once and stop using the table.
void markUnusable(EndgameSlot &slot, const char *what, unsigned long long where) {
    // Later faults in the same table stay silent, because the flag is already set.
    if (!slot.unusable)
        logLine("damaged rule model in %s (endgame %u): %s at image byte %llu; table disabled",
                tableName(slot), slot.record ? slot.record->endgameId : 0u, what, where);
    slot.unusable = 1;
}

// Byte offset in the image of a record's exception map.
unsigned long long exceptionMapByte(const EndgameSlot &slot) {
    // The subtraction needs slot.record to point into slot.image.
    return static_cast<unsigned long long>(reinterpret_cast<const uint8_t *>(slot.record) -
                                           slot.image) +
           offsetof(TableRecord, exceptionMap);
}

// `root` indexes the record's root list: a stage base plus an offset. A result above kLargestLeaf
// has already disabled the table, and the caller has to turn it into kStageFailed.
int32_t walkTree(ProbeBoard &board, EndgameSlot &slot, int32_t root) {
    const ModelArea area{slot.image, uint64_t{slot.source->imageWords} * 4,
                         slot.record->bytecodeOffset};
    ModelFaultReport report;
    int32_t value = evaluateTree(board, area, slot.record->roots[root], &report);
    if (value > kLargestLeaf)
        markUnusable(slot, modelFaultText(report.fault), report.where);
    return value;
}

// Keeps the better value for the side to move and drops the hint bits of both codes. With White to
// move (win 8), best 0 and leaf 17 give 16, a draw.
int32_t mergeCodes(int32_t best, int32_t r, int32_t win) {
    int32_t b = best & ~7, p = r & ~7;
    if (b == win || p == win)
        return win;
    if (b == kDrawCode || p == kDrawCode)
        return kDrawCode;
    return b;
}

// Moves of the node at depth d in their groups: captures, then pawn
// moves, then checks, then the rest. False when there are none.
bool generateNodeMoves(ProbeScratch &s, ProbeBoard &board, int32_t d, int32_t inCheck) {
    int32_t *captureEnd = s.captureEnd, *pawnEnd = s.pawnEnd, *checkEnd = s.checkEnd;
    s.movesGenerated[d] = 1;
    s.snapshotTaken[d] = 0;
    s.illegalCount[d] = 0;
    board.moveCount = 0;
    generateCaptures(board);
    captureEnd[d] = board.moveCount;
    generateQuietMoves(board);
    if (board.moveCount == 0) {
        pawnEnd[d] = checkEnd[d] = 0;
        return false;
    }
    if (inCheck) {
        pawnEnd[d] = checkEnd[d] = captureEnd[d];
        return true;
    }
    auto partition = [&](int32_t begin, auto &&test) {
        int32_t k = begin;
        for (int32_t i = begin; i < board.moveCount; ++i)
            if (test(board.moves[i])) {
                uint32_t m = board.moves[i];
                board.moves[i] = board.moves[k];
                board.moves[k++] = m;
            }
        return k;
    };
    pawnEnd[d] = partition(captureEnd[d], [&](uint32_t m) { return isPawnMove(board, m) != 0; });
    checkEnd[d] = partition(pawnEnd[d], [&](uint32_t m) { return givesCheck(board, m) != 0; });
    return true;
}

}  // namespace

ProbeScratch &libraryScratch() {
    static ProbeScratch &scratch = *[] {
        auto *s = new ProbeScratch;
        s->visitCount = &visitCounter;
        s->unverifiedMark = &unverifiedFlag;
        return s;
    }();
    return scratch;
}

int32_t searchStage(ProbeScratch &s, ProbeBoard &board, EndgameSlot &slot, int32_t cacheOnly,
                    int32_t inCheck, int32_t st, int32_t canRecurse, int32_t d, int32_t cost,
                    int32_t best, int32_t mineDraw, int32_t theirsDraw) {
    const bool whiteToMove = board.blackToMove == 0;
    const int32_t win = whiteToMove ? kWhiteWinsCode : kBlackWinsCode;
    const int32_t loss = whiteToMove ? kBlackWinsCode : kWhiteWinsCode;
    const int32_t winBit = whiteToMove ? 2 : 1, oppBit = whiteToMove ? 1 : 2;

    int32_t r = walkTree(board, slot, (best & ~7) == kDrawCode ? st + 1 : st);
    if (r > kLargestLeaf)
        return kStageFailed;

    if (!canRecurse) {
        int32_t m = mergeCodes(best, r, win);
        markWatermark(s);
        if (best <= kLargestLeaf && (best & 7) != 0) {
            if (best & oppBit)
                return m | 7;
            if (r == win)
                return r;
            return m | (best & 7);
        }
        if (best == loss || r == win)
            return r;
        if (r & winBit)
            return m | winBit | 4;
        return best;
    }

    if ((r & 7) == 0 || best == win)
        return mergeCodes(best, r, win);
    if (best == kDrawCode && (r & winBit) == 0)
        return mergeCodes(best, r, win);

    const bool winPossible = (r & winBit) != 0;
    const int32_t drawHint = (best & ~7) == kDrawCode ? 1 : ((r & oppBit) == 0);
    if (mineDraw && !drawHint)
        markWatermark(s);
    else
        mineDraw = mineDraw || drawHint;
    if (mineDraw) {
        if (!winPossible)
            return kDrawCode;
        if (theirsDraw) {
            markWatermark(s);
            return kDrawCode;
        }
        best = kDrawCode;
    }

    if (!s.movesGenerated[d] && !generateNodeMoves(s, board, d, inCheck) && !inCheck)
        return kDrawCode;

    int32_t begin, end;
    switch (st) {
    case 0:
        begin = 0;
        end = s.captureEnd[d];
        break;
    case 14:
        begin = s.captureEnd[d];
        end = s.pawnEnd[d];
        break;
    case 28:
        begin = s.pawnEnd[d];
        end = s.checkEnd[d];
        break;
    default:
        begin = s.pawnEnd[d];
        end = board.moveCount;
        break;
    }
    const int32_t length = end - begin;
    const int32_t threshold = kThresholds[length < 18 ? length : 18] - 2;

    // Scoring pass: the move trees pick the moves worth playing.
    int32_t A[2] = {0, 0}, B[2] = {0, 0};
    for (int32_t i = begin; i < end; ++i) {
        uint32_t m = board.moves[i] & 0xFFFF;
        int32_t type = typeOf(board.mailbox[moveFrom(m)]);
        int32_t tree = st + 2 + 2 * type;
        setMoveFeatures(board, m);
        uint32_t flags = 0;
        if (winPossible) {
            int32_t s = walkTree(board, slot, tree);
            if (s > kLargestLeaf)
                return kStageFailed;
            if (s > threshold) {
                int32_t k = s <= 14 ? 1 : 0;
                A[k] += 1;
                flags = 1 + 2 * uint32_t(k);
            }
        }
        if (flags == 0 && !mineDraw) {
            int32_t s = walkTree(board, slot, tree + 1);
            if (s > kLargestLeaf)
                return kStageFailed;
            if (s > threshold) {
                int32_t k = s <= 14 ? 1 : 0;
                B[k] += 1;
                flags = 4 + 8 * uint32_t(k);
            }
        }
        board.moves[i] = m | (flags << 16);
    }
    const int32_t totalA = A[0] + A[1], totalB = B[0] + B[1];

    // Search pass: play the chosen moves, stop at the first win.
    for (int32_t i = begin; i < end; ++i) {
        uint32_t m = board.moves[i];
        uint32_t flags = moveFlags(m);
        bool a = flags & 1, low = (flags >> 1) & 1, b = false;
        if (!mineDraw) {
            b = (flags >> 2) & 1;
            low = low || ((flags >> 3) & 1);
        }
        if (!a && !b)
            continue;

        int64_t newCost = int64_t{cost} + 1;
        if (st < 42) {
            if (low)
                newCost += 4;
            if (isTactical(board, m))
                newCost = 0;
        } else if (a) {
            newCost *= low ? totalA : A[0];
        } else {
            newCost *= low ? totalB + totalA : B[0] + totalA;
        }
        // Anything past the budget of 20 acts alike; keep it from overflowing.
        if (newCost > 1000000)
            newCost = 1000000;

        if (!s.snapshotTaken[d]) {
            if (d == 0)
                copyBasicFields(board, s.pathBoards[0]);
            s.snapshotTaken[d] = 1;
        }

        ProbeBoard &next = s.pathBoards[d + 1];
        MoveFault fault{};
        if (!makeProbeMove(board, next, m & 0xFFFF, &fault)) {
            logLine("Invalid removePiece(%d,%d)", fault.pieceCode, fault.square);
            return kStageFailed;
        }
        int32_t r2 = probePosition(s, next, cacheOnly, d + 1, theirsDraw, mineDraw,
                                   static_cast<int32_t>(newCost));
        if (r2 == kProbeInternalError)
            return kStageFailed;
        if (r2 == kProbeIllegal) {
            s.illegalCount[d] += 1;
            if (s.illegalCount[d] == board.moveCount && !inCheck)
                return kDrawCode;
        }
        if (r2 == (whiteToMove ? 1 : 0))
            return r2 * 8;
        if (r2 == 2 && !mineDraw) {
            mineDraw = 1;
            best = kDrawCode;
            if (!winPossible)
                return kDrawCode;
            if (theirsDraw) {
                markWatermark(s);
                return kDrawCode;
            }
        }
    }
    return best;
}

int32_t probePosition(ProbeBoard &board, int32_t cacheOnly, int32_t d, int32_t mineDraw,
                      int32_t theirsDraw, int32_t cost) {
    return probePosition(libraryScratch(), board, cacheOnly, d, mineDraw, theirsDraw, cost);
}

int32_t probePosition(ProbeScratch &s, ProbeBoard &board, int32_t cacheOnly, int32_t d,
                      int32_t mineDraw, int32_t theirsDraw, int32_t cost) {
    const bool exchanged = canonicalize(board);
    board.moveCount = 0;
    deriveBoard(board);

    countVisit(s);
    const int32_t entry = *s.visitCount;
    if (d == 0) {
        s.watermark = entry - 1;
        s.rootVisit = entry;
        s.budgetExhausted = false;
    } else if (s.budgetExhausted ||
               static_cast<uint32_t>(entry) - static_cast<uint32_t>(s.rootVisit) >
                   static_cast<uint32_t>(probeVisitBudget)) {
        if (!s.budgetExhausted)
            logLine("probe abandoned: the rule models led to more than %d positions",
                    probeVisitBudget);
        s.budgetExhausted = true;
        return kProbeInternalError;
    }

    if (sideNotToMoveInCheck(board))
        return kProbeIllegal;

    const int32_t men = menCount(board);
    if (men == 2)
        return 2;
    if (men == 3) {
        const int32_t minors = board.counts[kWhiteKnight] + board.counts[kWhiteBishop] +
                               board.counts[kBlackKnight] + board.counts[kBlackBishop];
        if (minors == 1)
            return 2;
    }

    const uint32_t id = constructZtVId(&board);
    s.pathIds[d] = id;
    EndgameSlot *slot = lookupSlot(id);
    if (!slot || !slot->record || !slot->image || !slot->source) {
        *s.unverifiedMark = 1;
        return kProbeNoTable;
    }
    if (slot->unusable)
        return kProbeInternalError;

    // The same position four plies up the line: a repetition is a draw.
    if (d >= 4 && s.pathIds[d - 4] == id) {
        const ProbeBoard &old = s.pathBoards[d - 4];
        bool same = old.blackToMove == board.blackToMove && old.epSquare == board.epSquare;
        for (int32_t code = 0; same && code < kPieceCodes; ++code) {
            same = old.counts[code] == board.counts[code];
            for (int32_t i = 0; same && i < board.counts[code]; ++i)
                same = old.squares[code][i] == board.squares[code][i];
        }
        if (same) {
            markWatermark(s);
            return 2;
        }
    }

    s.movesGenerated[d] = 0;
    const int32_t inCheck = sideToMoveInCheck(board);
    const int32_t canRecurse = cost < 20 && d < kProbeDepths - 1;
    const int32_t win = board.blackToMove ? kBlackWinsCode : kWhiteWinsCode;

    int32_t r =
        searchStage(s, board, *slot, cacheOnly, inCheck, 0, canRecurse, d, cost,
                    board.blackToMove ? kWhiteWinsCode : kBlackWinsCode, mineDraw, theirsDraw);
    if (r >= 0 && (r & ~7) != win) {
        if (inCheck) {
            r = searchStage(s, board, *slot, cacheOnly, inCheck, 56, canRecurse, d, cost, r,
                            mineDraw, theirsDraw);
        } else {
            for (int32_t st : {14, 28, 42}) {
                r = searchStage(s, board, *slot, cacheOnly, inCheck, st, canRecurse, d, cost, r,
                                mineDraw, theirsDraw);
                if (r < 0 || (r & ~7) == win)
                    break;
            }
        }
    }
    if (r < 0 || r > kLargestLeaf)
        return kProbeInternalError;
    int32_t v = r >> 3;

    bool lookUp;
    if (cost == 0 && mineDraw == 0 && theirsDraw == 0) {
        lookUp = true;
    } else if (d == 0) {
        lookUp = false;
    } else if ((r & 7) != 0) {
        markWatermark(s);
        lookUp = false;
    } else {
        lookUp = entry > s.watermark;
    }

    if (lookUp) {
        const int32_t e = doExceptionDecode(*slot, tableIndex(board), cacheOnly);
        if (e == 0 || e == 1) {
            v = mapException(slot->record->exceptionMap, v, e);
            if (v == 3) {
                markUnusable(*slot, "the exception map gives value 3", exceptionMapByte(*slot));
                return kProbeInternalError;
            }
        } else if (e != kNoException && e != kNotAvailable) {
            // The exception data is damaged; the store has logged it and
            // disabled the table.
            slot->unusable = 1;
            return kProbeInternalError;
        }
    }

    if (exchanged && v <= 1)
        v = 1 - v;
    return v;
}

}  // namespace morvexil
