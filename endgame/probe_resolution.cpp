#include "probe_resolution.h"

#include <cstddef>

#include "rules/probe_moves.h"
#include "rules/rule_model.h"
#include "store/canonical.h"
#include "store/catalogue.h"
#include "store/exception_code.h"
#include "store/library_state.h"
#include "store/ztv_format.h"

namespace morvexil {

namespace {

// Colour-absolute values, as probeZTV answers them.
constexpr int32_t kBlackWinsValue = 0, kWhiteWinsValue = 1, kDrawValue = 2;
// Result codes inside the recursion: value * 8 + three hint bits. The
// hints say which side may still improve on the value: bit 1 White,
// bit 0 Black (winBit and oppBit below); bit 2 marks a result whose search
// was cut short.
constexpr int32_t kHintBits = 7;
constexpr int32_t kValueShift = 3;
constexpr int32_t kBlackWinsCode = kBlackWinsValue << kValueShift;
constexpr int32_t kWhiteWinsCode = kWhiteWinsValue << kValueShift;
constexpr int32_t kDrawCode = kDrawValue << kValueShift;
constexpr int32_t kWhiteHint = 2, kBlackHint = 1, kCutShortHint = 4;

constexpr int32_t plainCode(int32_t code) { return code & ~kHintBits; }
constexpr int32_t hintsOf(int32_t code) { return code & kHintBits; }

// A stage result that is no result: damaged data met somewhere below.
constexpr int32_t kStageFailed = -1;

// The stages of a node, each the base of its 14 trees: captures, pawn
// moves, checks, the other moves, and the evasions of a side in check.
// Tree base + 0 values the position (+ 1 when a draw is in hand); base + 2
// + 2 * type scores a move of that kind of man for a win (+ 1 for a draw).
constexpr int32_t kCaptureStage = 0, kPawnStage = 14, kCheckStage = 28, kQuietStage = 42,
                  kEvasionStage = 56;
constexpr int32_t kDrawnPositionTree = 1;
constexpr int32_t kFirstMoveTree = 2;

// Threshold of the move trees by the number of moves in a stage (up to 18).
constexpr int32_t kThresholds[19] = {3,  3,  3,  4,  5,  6,  7,  8,  9, 10,
                                     11, 11, 11, 11, 11, 11, 11, 11, 11};
constexpr int32_t kLongestCountedStage = 18;
constexpr int32_t kThresholdMargin = 2;
// A chosen move that scores no more than this is a weak choice.
constexpr int32_t kWeakScore = 14;

// What a move's selection flags (move word bits 16..) record.
constexpr uint32_t kChosenToWin = 1, kWeakToWin = 2, kChosenToDraw = 4, kWeakToDraw = 8;
constexpr uint32_t kSelectionShift = 16;
constexpr uint32_t kPlainMoveBits = 0xFFFF;

// Cost of a line: each ply adds one, a weak choice kWeakMoveCost more, a
// capture or promotion resets it; from kCostBudget on the node is cut off.
constexpr int32_t kCostBudget = 20;
constexpr int64_t kWeakMoveCost = 4;
// Anything past the budget acts alike; this keeps the product from growing.
constexpr int64_t kCostCeiling = 1000000;

// A position four plies up the line that equals this one is a repetition.
constexpr int32_t kRepetitionPlies = 4;

ProbeScratch theLibraryScratch;

// The side to move's view of the codes.
struct Sides {
    int32_t win, loss;       // result codes of a win and a loss for it
    int32_t winBit, oppBit;  // hints: it may still win; the other side may
    int32_t winValue;        // the colour-absolute value of its win
};

Sides sidesOf(const ProbeBoard &board) {
    if (board.blackToMove == 0)
        return {kWhiteWinsCode, kBlackWinsCode, kWhiteHint, kBlackHint, kWhiteWinsValue};
    return {kBlackWinsCode, kWhiteWinsCode, kBlackHint, kWhiteHint, kBlackWinsValue};
}

// One position of the recursion, as its stages see it.
struct Node {
    ProbeScratch &scratch;
    ProbeBoard &board;
    EndgameSlot &slot;
    int32_t cacheOnly;
    int32_t inCheck;
    int32_t canRecurse;
    int32_t depth;
    int32_t cost;
    Sides sides;
};

void countVisit(ProbeScratch &s) {
    s.visitCounter = static_cast<int32_t>(static_cast<uint32_t>(s.visitCounter) + 1);
}

void markWatermark(ProbeScratch &s) { s.watermark = s.visitCounter; }

const char *tableName(const EndgameSlot &slot) { return slot.path ? slot.path : "?"; }

// Damaged data in a table: report it once and stop using the table.
void markUnusable(EndgameSlot &slot, const char *what, unsigned long long where) {
    if (!slot.unusable)
        logLine("damaged rule model in %s (endgame %u): %s at image byte %llu; table disabled",
                tableName(slot), slot.record ? slot.record->endgameId : 0u, what, where);
    slot.unusable = 1;
}

// Byte offset in the image of a record's exception map.
unsigned long long exceptionMapByte(const EndgameSlot &slot) {
    return static_cast<unsigned long long>(reinterpret_cast<const uint8_t *>(slot.record) -
                                           slot.image) +
           offsetof(TableRecord, exceptionMap);
}

int32_t walkTree(ProbeBoard &board, EndgameSlot &slot, int32_t root) {
    const ModelArea area{slot.image, uint64_t{slot.source->imageWords} * kImageWordBytes,
                         slot.record->bytecodeOffset};
    ModelFaultReport report;
    int32_t value = evaluateTree(board, area, slot.record->roots[root], &report);
    if (value > kLargestLeaf)
        markUnusable(slot, modelFaultText(report.fault), report.where);
    return value;
}

int32_t mergeCodes(int32_t best, int32_t r, int32_t win) {
    int32_t b = plainCode(best), p = plainCode(r);
    if (b == win || p == win)
        return win;
    if (b == kDrawCode || p == kDrawCode)
        return kDrawCode;
    return b;
}

// Moves of the node at depth d in their groups: captures, then pawn
// moves, then checks, then the rest. False when there are none.
bool generateNodeMoves(ProbeScratch::Ply &node, ProbeBoard &board, int32_t inCheck) {
    node.movesGenerated = 1;
    node.snapshotTaken = 0;
    node.illegalCount = 0;
    board.moveCount = 0;
    generateCaptures(board);
    node.captureEnd = board.moveCount;
    generateQuietMoves(board);
    if (board.moveCount == 0) {
        node.pawnEnd = node.checkEnd = 0;
        return false;
    }
    if (inCheck) {
        node.pawnEnd = node.checkEnd = node.captureEnd;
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
    node.pawnEnd =
        partition(node.captureEnd, [&](uint32_t m) { return isPawnMove(board, m) != 0; });
    node.checkEnd = partition(node.pawnEnd, [&](uint32_t m) { return givesCheck(board, m) != 0; });
    return true;
}

// A node past the cost budget, or at the deepest level, is not searched:
// its stage merges the model's answer with the best so far, and the hints
// carry on what a search might still have found, so that the parent does
// not take the result as exact. The result depends on the path, so no
// exception applies to it.
int32_t cutOffResult(ProbeScratch &s, const Sides &sides, int32_t best, int32_t r) {
    const int32_t m = mergeCodes(best, r, sides.win);
    markWatermark(s);
    if (best <= kLargestLeaf && hintsOf(best) != 0) {
        if (best & sides.oppBit)
            return m | kHintBits;
        if (r == sides.win)
            return r;
        return m | hintsOf(best);
    }
    if (best == sides.loss || r == sides.win)
        return r;
    if (r & sides.winBit)
        return m | sides.winBit | kCutShortHint;
    return best;
}

// The moves of one stage in the node's list.
struct MoveRange {
    int32_t begin, end;
};

MoveRange stageMoves(const ProbeScratch::Ply &node, const ProbeBoard &board, int32_t stage) {
    switch (stage) {
    case kCaptureStage: return {0, node.captureEnd};
    case kPawnStage: return {node.captureEnd, node.pawnEnd};
    case kCheckStage: return {node.pawnEnd, node.checkEnd};
    default: return {node.pawnEnd, board.moveCount};  // the other moves, or the evasions
    }
}

// How many moves each kind of move tree chose, [0] strong and [1] weak
// choices: the costs of the lines through the quiet moves grow with them.
struct StageChoice {
    int32_t toWin[2] = {0, 0};
    int32_t toDraw[2] = {0, 0};
};

// Scores the stage's moves with the move trees of their men and marks the
// ones worth playing in their selection flags: those the win tree rates
// above the stage's threshold while a win is possible, else those the draw
// tree does while no draw is in hand. False on a damaged model.
bool chooseMoves(Node &n, int32_t stage, MoveRange range, bool winPossible, int32_t mineDraw,
                 StageChoice &choice) {
    ProbeBoard &board = n.board;
    const int32_t length = range.end - range.begin;
    const int32_t threshold =
        kThresholds[length < kLongestCountedStage ? length : kLongestCountedStage] -
        kThresholdMargin;
    // One move tree's verdict: the move's flags when it chooses the move
    // (counted by strength), 0 when it does not; false on a damaged model.
    auto consult = [&](int32_t tree, int32_t(&chosen)[2], uint32_t strong, uint32_t weakFlag,
                       uint32_t &flags) {
        const int32_t score = walkTree(board, n.slot, tree);
        if (score > kLargestLeaf)
            return false;
        if (score > threshold) {
            const int32_t weak = score <= kWeakScore ? 1 : 0;
            chosen[weak] += 1;
            flags = weak ? strong | weakFlag : strong;
        }
        return true;
    };
    for (int32_t i = range.begin; i < range.end; ++i) {
        const uint32_t m = board.moves[i] & kPlainMoveBits;
        const int32_t tree = stage + kFirstMoveTree + 2 * typeOf(board.mailbox[moveFrom(m)]);
        setMoveFeatures(board, m);
        uint32_t flags = 0;
        if (winPossible && !consult(tree, choice.toWin, kChosenToWin, kWeakToWin, flags))
            return false;
        if (flags == 0 && !mineDraw &&
            !consult(tree + 1, choice.toDraw, kChosenToDraw, kWeakToDraw, flags))
            return false;
        board.moves[i] = m | (flags << kSelectionShift);
    }
    return true;
}

// The cost of the line after a chosen move. Before the quiet moves a ply
// costs one, a weak choice more, and a capture or promotion starts the
// count again (it leads into a smaller table). Among the quiet moves the
// cost grows with the number of moves chosen, so that a stage that picks
// many moves looks less deep.
int64_t lineCost(const Node &n, int32_t stage, uint32_t move, bool toWin, bool weak,
                 const StageChoice &choice) {
    int64_t cost = int64_t{n.cost} + 1;
    const int32_t chosenToWin = choice.toWin[0] + choice.toWin[1];
    const int32_t chosenToDraw = choice.toDraw[0] + choice.toDraw[1];
    if (stage < kQuietStage) {
        if (weak)
            cost += kWeakMoveCost;
        if (isTactical(n.board, move))
            cost = 0;
    } else if (toWin) {
        cost *= weak ? chosenToWin : choice.toWin[0];
    } else {
        cost *= weak ? chosenToDraw + chosenToWin : choice.toDraw[0] + chosenToWin;
    }
    return cost < kCostCeiling ? cost : kCostCeiling;
}

// Plays the chosen moves in list order and probes each successor; the
// first win ends the stage. A draw found (or already held) makes the
// stage look on only for a win, and ends it where the other side already
// holds a draw up the line.
int32_t playChosenMoves(Node &n, int32_t stage, MoveRange range, const StageChoice &choice,
                        bool winPossible, int32_t best, int32_t mineDraw, int32_t theirsDraw) {
    ProbeScratch &s = n.scratch;
    ProbeBoard &board = n.board;
    ProbeScratch::Ply &node = s.plies[size_t(n.depth)];
    for (int32_t i = range.begin; i < range.end; ++i) {
        const uint32_t m = board.moves[i];
        const uint32_t flags = moveFlags(m);
        const bool toWin = flags & kChosenToWin;
        bool weak = flags & kWeakToWin, toDraw = false;
        if (!mineDraw) {
            toDraw = flags & kChosenToDraw;
            weak = weak || (flags & kWeakToDraw);
        }
        if (!toWin && !toDraw)
            continue;
        const int64_t cost = lineCost(n, stage, m, toWin, weak, choice);

        // The repetition test compares with the boards of the line.
        if (!node.snapshotTaken) {
            if (n.depth == 0)
                copyBasicFields(board, s.pathBoards[0]);
            node.snapshotTaken = 1;
        }
        ProbeBoard &next = s.pathBoards[size_t(n.depth) + 1];
        MoveFault fault{};
        if (!makeProbeMove(board, next, m & kPlainMoveBits, &fault)) {
            logLine("Invalid removePiece(%d,%d)", fault.pieceCode, fault.square);
            return kStageFailed;
        }
        const int32_t r = probePosition(s, next, n.cacheOnly, n.depth + 1, theirsDraw, mineDraw,
                                        static_cast<int32_t>(cost));
        if (r == kProbeInternalError)
            return kStageFailed;
        if (r == kProbeIllegal) {
            node.illegalCount += 1;
            if (node.illegalCount == board.moveCount && !n.inCheck)
                return kDrawCode;  // stalemate
        }
        if (r == n.sides.winValue)
            return r << kValueShift;
        if (r == kDrawValue && !mineDraw) {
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

// One stage (base kCaptureStage ... kEvasionStage) of a node: the model's
// answer for the position, and where its hints leave the value open, a
// search of the stage's moves that its move trees choose. `best` is the
// node's result so far; mineDraw and theirsDraw say whether the side to
// move, or the other side, already holds a draw up the line.
int32_t searchStage(Node &n, int32_t stage, int32_t best, int32_t mineDraw, int32_t theirsDraw) {
    const Sides &sides = n.sides;
    const int32_t r = walkTree(n.board, n.slot,
                               plainCode(best) == kDrawCode ? stage + kDrawnPositionTree : stage);
    if (r > kLargestLeaf)
        return kStageFailed;
    if (!n.canRecurse)
        return cutOffResult(n.scratch, sides, best, r);

    // Nothing to search: the model is sure, the win is in hand, or a draw
    // is in hand and the model sees no win.
    if (hintsOf(r) == 0 || best == sides.win)
        return mergeCodes(best, r, sides.win);
    if (best == kDrawCode && (r & sides.winBit) == 0)
        return mergeCodes(best, r, sides.win);

    // A draw in hand here or up the line leaves only a win to look for.
    const bool winPossible = (r & sides.winBit) != 0;
    const int32_t drawHint = plainCode(best) == kDrawCode ? 1 : ((r & sides.oppBit) == 0);
    if (mineDraw && !drawHint)
        markWatermark(n.scratch);
    else
        mineDraw = mineDraw || drawHint;
    if (mineDraw) {
        if (!winPossible)
            return kDrawCode;
        if (theirsDraw) {
            markWatermark(n.scratch);
            return kDrawCode;
        }
        best = kDrawCode;
    }

    ProbeScratch::Ply &node = n.scratch.plies[size_t(n.depth)];
    if (!node.movesGenerated && !generateNodeMoves(node, n.board, n.inCheck) && !n.inCheck)
        return kDrawCode;  // stalemate
    const MoveRange range = stageMoves(node, n.board, stage);
    StageChoice choice;
    if (!chooseMoves(n, stage, range, winPossible, mineDraw, choice))
        return kStageFailed;
    return playChosenMoves(n, stage, range, choice, winPossible, best, mineDraw, theirsDraw);
}

// Counts the visit; false when the root probe has visited more positions
// than its budget (a runaway model), which abandons the probe.
bool countWithinBudget(ProbeScratch &s, int32_t depth, int32_t &entry) {
    countVisit(s);
    entry = s.visitCounter;
    if (depth == 0) {
        s.watermark = entry - 1;
        s.rootVisit = entry;
        s.budgetExhausted = false;
        return true;
    }
    if (s.budgetExhausted || static_cast<uint32_t>(entry) - static_cast<uint32_t>(s.rootVisit) >
                                 static_cast<uint32_t>(s.visitBudget)) {
        if (!s.budgetExhausted)
            logLine("probe abandoned: the rule models led to more than %d positions",
                    s.visitBudget);
        s.budgetExhausted = true;
        return false;
    }
    return true;
}

// Bare kings, and a single minor piece against a bare king, are draws
// without a table.
bool drawnWithoutTable(const ProbeBoard &board) {
    const int32_t men = menCount(board);
    if (men == 2)
        return true;
    if (men != 3)
        return false;
    const int32_t minors = board.counts[kWhiteKnight] + board.counts[kWhiteBishop] +
                           board.counts[kBlackKnight] + board.counts[kBlackBishop];
    return minors == 1;
}

// The same position four plies up the line: a repetition, which is a draw.
bool repeatsUpTheLine(const ProbeScratch &s, const ProbeBoard &board, int32_t depth, uint32_t id) {
    if (depth < kRepetitionPlies || s.plies[size_t(depth - kRepetitionPlies)].pathId != id)
        return false;
    const ProbeBoard &old = s.pathBoards[size_t(depth - kRepetitionPlies)];
    bool same = old.blackToMove == board.blackToMove && old.epSquare == board.epSquare;
    for (int32_t code = 0; same && code < kPieceCodes; ++code) {
        same = old.counts[code] == board.counts[code];
        for (int32_t i = 0; same && i < board.counts[code]; ++i)
            same = old.squares[code][i] == board.squares[code][i];
    }
    return same;
}

// The node's stages in order, until one wins: the captures first, then
// (out of check) the pawn moves, the checks and the other moves, or (in
// check) the evasions.
int32_t runStages(Node &n, int32_t mineDraw, int32_t theirsDraw) {
    int32_t r = searchStage(n, kCaptureStage, n.sides.loss, mineDraw, theirsDraw);
    if (r < 0 || plainCode(r) == n.sides.win)
        return r;
    if (n.inCheck)
        return searchStage(n, kEvasionStage, r, mineDraw, theirsDraw);
    for (int32_t stage : {kPawnStage, kCheckStage, kQuietStage}) {
        r = searchStage(n, stage, r, mineDraw, theirsDraw);
        if (r < 0 || plainCode(r) == n.sides.win)
            break;
    }
    return r;
}

// Exceptions correct the whole procedure as it runs from a root, so they
// apply only to a result computed as it would be there: at a root-like
// node (no cost, no draws held), or deeper where nothing below it took a
// shortcut that depends on the path.
bool exceptionApplies(ProbeScratch &s, int32_t depth, int32_t cost, int32_t mineDraw,
                      int32_t theirsDraw, int32_t r, int32_t entry) {
    if (cost == 0 && mineDraw == 0 && theirsDraw == 0)
        return true;
    if (depth == 0)
        return false;
    if (hintsOf(r) != 0) {
        markWatermark(s);
        return false;
    }
    return entry > s.watermark;
}

}  // namespace

ProbeScratch &libraryScratch() { return theLibraryScratch; }

int32_t probePosition(ProbeBoard &board, int32_t cacheOnly, int32_t d, int32_t mineDraw,
                      int32_t theirsDraw, int32_t cost) {
    return probePosition(theLibraryScratch, board, cacheOnly, d, mineDraw, theirsDraw, cost);
}

int32_t probePosition(ProbeScratch &s, ProbeBoard &board, int32_t cacheOnly, int32_t d,
                      int32_t mineDraw, int32_t theirsDraw, int32_t cost) {
    const bool exchanged = canonicalize(board);
    board.moveCount = 0;
    deriveBoard(board);

    int32_t entry = 0;
    if (!countWithinBudget(s, d, entry))
        return kProbeInternalError;
    if (sideNotToMoveInCheck(board))
        return kProbeIllegal;
    if (drawnWithoutTable(board))
        return kDrawValue;

    const uint32_t id = constructZtVId(&board);
    s.plies[size_t(d)].pathId = id;
    EndgameSlot *slot = lookupSlot(id);
    if (!slot || !slot->record || !slot->image || !slot->source) {
        s.unverifiedFlag = 1;
        return kProbeNoTable;
    }
    if (slot->unusable)
        return kProbeInternalError;
    if (repeatsUpTheLine(s, board, d, id)) {
        markWatermark(s);
        return kDrawValue;
    }

    s.plies[size_t(d)].movesGenerated = 0;
    Node node{s,
              board,
              *slot,
              cacheOnly,
              sideToMoveInCheck(board),
              cost < kCostBudget && d < kProbeDepths - 1,
              d,
              cost,
              sidesOf(board)};
    const int32_t r = runStages(node, mineDraw, theirsDraw);
    if (r < 0 || r > kLargestLeaf)
        return kProbeInternalError;
    int32_t v = r >> kValueShift;

    if (exceptionApplies(s, d, cost, mineDraw, theirsDraw, r, entry)) {
        const int32_t e = doExceptionDecode(*slot, tableIndex(board), cacheOnly);
        if (e == 0 || e == 1) {
            v = mapException(slot->record->exceptionMap, v, e);
            if (v == kImpossibleValue) {
                markUnusable(*slot, "the exception map gives value 3", exceptionMapByte(*slot));
                return kProbeInternalError;
            }
        } else if (e == kNotAvailable) {
            // The model's value stands, not verified.
            s.unverifiedFlag = 1;
        } else if (e != kNoException) {
            // The exception data is damaged; the store has logged it and
            // disabled the table.
            slot->unusable = 1;
            return kProbeInternalError;
        }
    }

    if (exchanged && v <= kWhiteWinsValue)
        v = kWhiteWinsValue - v;
    return v;
}

}  // namespace morvexil
