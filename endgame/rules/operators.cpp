/*
 * Computes small facts about a chess position, such as distances, attack sets and exchange
 * results, as operations on a stack of 64-bit cells. A cell holds a boolean, an integer, a square
 * or a set of squares, and carries no tag saying which, so the types listed in operatorTable are
 * the only record of how it must be read. A plain function does the work on cells, an adapter
 * template wraps it to pop its arguments and push its result, and a table row joins the adapter to
 * a name and its types. The functions read the ProbeBoard and never change it, so results depend
 * on the board and the arguments alone. The longer searches (attackers, knight routes, promotion,
 * exchanges, stopping a pawn) stand after the table, outside the unnamed namespace.
 */
#include "rules/operators.h"

#include "rules/square_sets.h"

#include <cmath>

namespace morvexil {

namespace {

// The values must stay 0 and 1, because the algorithms below find the opponent as 1 - colour.
constexpr int32_t kWhite = 0, kBlack = 1;

// --- reading and writing stack cells -------------------------------------

int32_t asInt(StackCell c) { return static_cast<int32_t>(static_cast<uint32_t>(c)); }
// Looks at the low 32 bits only, so a square set must not be read this way: a set holding just
// square 40 would come out false. setNonEmpty tests the whole cell instead.
bool asBool(StackCell c) { return static_cast<uint32_t>(c) != 0; }
// Brings any cell into the range the tables can be indexed with: 0 to 64 pass unchanged and the
// rest become kNoSquare. A negative integer such as -1 is huge when read unsigned, so it takes
// that path too.
int32_t asSquare(StackCell c) {
    uint32_t s = static_cast<uint32_t>(c);
    return s > 64 ? kNoSquare : static_cast<int32_t>(s);
}
// The step through uint32_t keeps the upper half of the cell zero. -1 is stored as 0xFFFFFFFF, not
// as 64 one bits, and asInt turns it back into -1.
StackCell fromInt(int32_t v) { return static_cast<uint32_t>(v); }
StackCell fromBool(bool v) { return v ? 1 : 0; }
StackCell fromSquare(int32_t s) { return static_cast<uint32_t>(s); }

// Integer arithmetic wraps like the machine's rather than overflowing.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

bool onBoard(int32_t s) { return s >= 0 && s < 64; }

// --- board terms -----------------------------------------------------------

SquareSet occupiedAll(const ProbeBoard &b) { return b.occupiedWhite | b.occupiedBlack; }
SquareSet occupiedBy(const ProbeBoard &b, int32_t colour) {
    return colour == kBlack ? b.occupiedBlack : b.occupiedWhite;
}
SquareSet attackedBy(const ProbeBoard &b, int32_t colour) {
    return colour == kBlack ? b.attackedByBlack : b.attackedByWhite;
}
// Uses the first king of the colour and gives kNoSquare when there is none, so callers have to
// test the result with onBoard before using it as a board index.
int32_t kingSquare(const ProbeBoard &b, int32_t colour) {
    int32_t code = colour == kBlack ? kBlackKing : kWhiteKing;
    return b.counts[code] > 0 && onBoard(b.squares[code][0]) ? b.squares[code][0] : kNoSquare;
}
// An off-board square reads as empty, which lets callers pass on the result of asSquare without a
// range check of their own.
int32_t manOn(const ProbeBoard &b, int32_t s) { return onBoard(s) ? b.mailbox[s] : kNoPiece; }

// A missing square gives 0, the same answer as two equal squares; a caller that must tell them
// apart has to test the squares itself.
int32_t distanceOrZero(int32_t (*measure)(int32_t, int32_t), int32_t a, int32_t b) {
    return onBoard(a) && onBoard(b) ? measure(a, b) : 0;
}
int32_t kingDist(int32_t a, int32_t b) { return distanceOrZero(kingDistance, a, b); }

// The set along a line from `from` after cutting it behind its first
// occupied square (that square kept).
SquareSet cutAtFirstOccupied(const ProbeBoard &b, int32_t from, SquareSet line) {
    // Works for several rays at once, since each blocker removes only what lies behind it. With
    // from a1, the line a2 to a8 and men on a4 and a6, the man on a4 removes a5 to a8, the one on
    // a6 removes nothing more, and a2, a3 and a4 remain.
    for (SquareSet blockers = line & occupiedAll(b); blockers; blockers = withoutLowest(blockers))
        line &= ~beyond[from][lowestSquare(blockers)];
    return line;
}

SquareSet beyondOf(int32_t s, int32_t t) { return onBoard(s) && onBoard(t) ? beyond[s][t] : 0; }

// --- adapters from plain functions to stack operations ---------------------

template <StackCell (*F)(const ProbeBoard &)>
StackCell *nullary(StackCell *top, const ProbeBoard &b) {
    // In all four adapters top points at the first free cell, and the returned pointer is the new
    // top. Nothing here checks the depth of the stack, so the caller must have room for one more
    // cell and enough arguments below top.
    top[0] = F(b);
    return top + 1;
}
template <StackCell (*F)(const ProbeBoard &, StackCell)>
StackCell *unary(StackCell *top, const ProbeBoard &b) {
    top[-1] = F(b, top[-1]);
    return top;
}
template <StackCell (*F)(const ProbeBoard &, StackCell, StackCell)>
StackCell *binary(StackCell *top, const ProbeBoard &b) {
    // The first argument was pushed first and so lies deeper: pushing 7 and then 3 before intSub
    // gives 4. The result replaces the deeper cell, and the other one is dropped by lowering top.
    top[-2] = F(b, top[-2], top[-1]);
    return top - 1;
}
template <StackCell (*F)(const ProbeBoard &, StackCell, StackCell, StackCell)>
StackCell *ternary(StackCell *top, const ProbeBoard &b) {
    top[-3] = F(b, top[-3], top[-2], top[-1]);
    return top - 2;
}

// --- nullary operators ------------------------------------------------------

template <int I>
StackCell featureSquare(const ProbeBoard &b) {
    // The slot number is a template argument because an EvaluateFunction receives only the stack
    // and the board; each slot therefore needs a function and a table row of its own.
    return fromSquare(b.featureSquares[I]);
}
template <int I>
StackCell featureSet(const ProbeBoard &b) {
    return b.featureSets[I];
}
StackCell whiteToMove(const ProbeBoard &b) { return fromBool(b.blackToMove == 0); }
StackCell blackToMove(const ProbeBoard &b) { return fromBool(b.blackToMove != 0); }
// Bit 1 of a field that only ever holds 0 or 1: the operator is constant false.
StackCell qDraw(const ProbeBoard &b) { return fromBool((b.equalMaterial >> 1) & 1); }
StackCell occupied(const ProbeBoard &b) { return occupiedAll(b); }
StackCell occupiedW(const ProbeBoard &b) { return b.occupiedWhite; }
StackCell occupiedB(const ProbeBoard &b) { return b.occupiedBlack; }
StackCell attackedByW(const ProbeBoard &b) { return b.attackedByWhite; }
StackCell attackedByB(const ProbeBoard &b) { return b.attackedByBlack; }

// Starts from the full board and keeps the squares that every black pawn leaves free, so without
// black pawns all 64 squares are returned. White's own pawns play no part: the set says where a
// white pawn would be passed, not where one stands.
StackCell wouldBePassedW(const ProbeBoard &b) {
    SquareSet set = ~SquareSet{0};
    for (int32_t i = 0; i < b.counts[kBlackPawn] && i < kMaxMenPerCode; ++i)
        if (onBoard(b.squares[kBlackPawn][i]))
            set &= outsideFrontDown[b.squares[kBlackPawn][i]];
    return set;
}
// The mirror image of wouldBePassedW: the white pawns do the excluding, and their fronts run up
// the board instead of down.
StackCell wouldBePassedB(const ProbeBoard &b) {
    SquareSet set = ~SquareSet{0};
    for (int32_t i = 0; i < b.counts[kWhitePawn] && i < kMaxMenPerCode; ++i)
        if (onBoard(b.squares[kWhitePawn][i]))
            set &= outsideFrontUp[b.squares[kWhitePawn][i]];
    return set;
}

// --- booleans and integers ----------------------------------------------------

StackCell boolNot(const ProbeBoard &, StackCell x) { return static_cast<uint32_t>(x) ^ 1u; }
StackCell boolAnd(const ProbeBoard &, StackCell a, StackCell c) {
    return fromBool(asBool(a) && asBool(c));
}
StackCell boolOr(const ProbeBoard &, StackCell a, StackCell c) {
    return fromBool(asBool(a) || asBool(c));
}
StackCell boolXor(const ProbeBoard &, StackCell a, StackCell c) {
    // Compares the stored values, not their truth: 1 and 2 would count as different. It is a
    // logical exclusive or for cells holding 0 or 1, which is what fromBool writes.
    return fromBool(static_cast<uint32_t>(a) != static_cast<uint32_t>(c));
}
// Negating in 64 bits keeps the lowest integer defined: -2147483648 becomes 2147483648, which
// wraps back to -2147483648.
StackCell intNegate(const ProbeBoard &, StackCell x) { return fromInt(wrap(-int64_t{asInt(x)})); }
StackCell intAbs(const ProbeBoard &, StackCell x) {
    // The lowest integer has no positive counterpart in 32 bits, so here too -2147483648 comes
    // back unchanged and the result is negative.
    int64_t v = asInt(x);
    return fromInt(wrap(v < 0 ? -v : v));
}
StackCell intWtmInc(const ProbeBoard &b, StackCell x) {
    return fromInt(wrap(int64_t{asInt(x)} + (b.blackToMove == 0)));
}
StackCell intBtmInc(const ProbeBoard &b, StackCell x) {
    return fromInt(wrap(int64_t{asInt(x)} + (b.blackToMove != 0)));
}
// The condition is added as a number rather than tested, so a boolean cell of 0 or 1 leaves the
// value alone or raises it by one. intCondDec subtracts it in the same way.
StackCell intCondInc(const ProbeBoard &, StackCell a, StackCell c) {
    return fromInt(wrap(int64_t{asInt(a)} + asInt(c)));
}
StackCell intCondDec(const ProbeBoard &, StackCell a, StackCell c) {
    return fromInt(wrap(int64_t{asInt(a)} - asInt(c)));
}
StackCell intAdd(const ProbeBoard &, StackCell a, StackCell c) {
    return fromInt(wrap(int64_t{asInt(a)} + asInt(c)));
}
StackCell intSub(const ProbeBoard &, StackCell a, StackCell c) {
    return fromInt(wrap(int64_t{asInt(a)} - asInt(c)));
}
// Length of the vector (a, c), rounded down: 3 and 4 give 5, and 3 and 5 give the root of 34, also
// 5.
StackCell intNorm2(const ProbeBoard &, StackCell a, StackCell c) {
    // Exact integer square root of a value below 2^63.
    uint64_t x = static_cast<uint64_t>(int64_t{asInt(a)} * asInt(a)) +
                 static_cast<uint64_t>(int64_t{asInt(c)} * asInt(c));
    // A double holds 53 significant bits, so for large x the conversion and the root may be off.
    // The first loop lowers r until its square fits, the second raises it as far as it will go,
    // and the result is exact whichever way the rounding went.
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(x)));
    while (r * r > x)
        --r;
    while ((r + 1) * (r + 1) <= x)
        ++r;
    // The root can exceed the 32-bit range: 2000000000 for both arguments gives 2828427124, which
    // wraps to -1466540172.
    return fromInt(wrap(static_cast<int64_t>(r)));
}
template <int K>
StackCell intGt(const ProbeBoard &, StackCell x) {
    // The comparison is signed although cells are stored unsigned, so a cell holding -1 is not
    // greater than 0.
    return fromBool(asInt(x) > K);
}
template <int K>
StackCell intEq(const ProbeBoard &, StackCell x) {
    return fromBool(asInt(x) == K);
}

// --- one square ----------------------------------------------------------------

StackCell sqAttByW(const ProbeBoard &b, StackCell s) {
    // There is no onBoard test, so squareBit needs an entry for kNoSquare as well. The masked set
    // turns into a bool from its full 64 bits, so the upper half of the board counts too.
    return fromBool(b.attackedByWhite & squareBit[asSquare(s)]);
}
StackCell sqAttByB(const ProbeBoard &b, StackCell s) {
    return fromBool(b.attackedByBlack & squareBit[asSquare(s)]);
}
StackCell sqOccByW(const ProbeBoard &b, StackCell s) {
    return fromBool(b.occupiedWhite & squareBit[asSquare(s)]);
}
StackCell sqOccByB(const ProbeBoard &b, StackCell s) {
    return fromBool(b.occupiedBlack & squareBit[asSquare(s)]);
}
StackCell sqOccupied(const ProbeBoard &b, StackCell s) {
    return fromBool(occupiedAll(b) & squareBit[asSquare(s)]);
}

// Stops at the edge instead of leaving the board: square 48 moves to 56, while 56 and kNoSquare
// come back unchanged.
StackCell sqIncRank(const ProbeBoard &, StackCell c) {
    int32_t s = asSquare(c);
    return fromSquare(onBoard(s) && rankOf(s) != 7 ? s + 8 : s);
}
StackCell sqDecRank(const ProbeBoard &, StackCell c) {
    int32_t s = asSquare(c);
    return fromSquare(onBoard(s) && rankOf(s) != 0 ? s - 8 : s);
}
// The file test is needed because square numbers run on from one rank to the next: without it h1
// (7) would step to a2 (8).
StackCell sqIncFile(const ProbeBoard &, StackCell c) {
    int32_t s = asSquare(c);
    return fromSquare(onBoard(s) && fileOf(s) != 7 ? s + 1 : s);
}
StackCell sqDecFile(const ProbeBoard &, StackCell c) {
    int32_t s = asSquare(c);
    return fromSquare(onBoard(s) && fileOf(s) != 0 ? s - 1 : s);
}
// A missing square gives 0, which is also the answer for a square on the edge.
StackCell sqEdgeDist(const ProbeBoard &, StackCell c) {
    int32_t s = asSquare(c);
    return fromInt(onBoard(s) ? edgeDistance[s] : 0);
}
StackCell sqCornerDist(const ProbeBoard &, StackCell c) {
    int32_t s = asSquare(c);
    return fromInt(onBoard(s) ? cornerDistance[s] : 0);
}
StackCell sqRank(const ProbeBoard &, StackCell c) {
    int32_t s = asSquare(c);
    return fromInt(onBoard(s) ? rankOf(s) : 0);
}
StackCell sqFile(const ProbeBoard &, StackCell c) {
    int32_t s = asSquare(c);
    return fromInt(onBoard(s) ? fileOf(s) : 0);
}
// Negative when the white king is nearer: distances of 2 for White and 5 for Black give -3. A
// missing king counts as distance 0.
StackCell sqKingDistDiff(const ProbeBoard &b, StackCell c) {
    int32_t s = asSquare(c);
    return fromInt(kingDist(s, kingSquare(b, kWhite)) - kingDist(s, kingSquare(b, kBlack)));
}
// White enters the square first whoever is to move. The result is what White stands to lose there,
// or -1 when it cannot go there; sqBSee is the same with the colours exchanged.
StackCell sqWSee(const ProbeBoard &b, StackCell c) {
    return fromInt(exchangeOnSquare(b, kWhite, asSquare(c)));
}
StackCell sqBSee(const ProbeBoard &b, StackCell c) {
    return fromInt(exchangeOnSquare(b, kBlack, asSquare(c)));
}

// How much nearer the move under consideration brings its man to s.
template <int Measure>
StackCell sqMoveDist(const ProbeBoard &b, StackCell c) {
    int32_t s = asSquare(c);
    uint32_t move = b.moveUnderConsideration;
    // A move of 0 means that no move is under consideration; the answer is then 0, as for a move
    // that changes nothing.
    if (move == 0 || !onBoard(s))
        return fromInt(0);
    // Measure chooses files (0), ranks (1) or their sum (2). For b1 to c3 and the target c5 the
    // sum falls from 1 + 4 to 0 + 2, so the result is 3; a move leading away gives a negative
    // number.
    auto distance = [s](int32_t x) {
        int32_t df = absDiff(fileOf(x), fileOf(s)), dr = absDiff(rankOf(x), rankOf(s));
        return Measure == 0 ? df : Measure == 1 ? dr : df + dr;
    };
    return fromInt(distance(static_cast<int32_t>(moveFrom(move))) -
                   distance(static_cast<int32_t>(moveTo(move))));
}

StackCell sqPawnPromDist(const ProbeBoard &b, StackCell c) {
    return fromInt(pawnPromotionDistance(b, asSquare(c)));
}

// The white code serves only to say how the man moves, and no rook needs to stand on the square.
// Pawns alone have an operator for each colour, since their direction depends on it.
StackCell sqRookAtt(const ProbeBoard &b, StackCell c) {
    return attackSet(b, kWhiteRook, asSquare(c));
}
StackCell sqBishopAtt(const ProbeBoard &b, StackCell c) {
    return attackSet(b, kWhiteBishop, asSquare(c));
}
StackCell sqKnightAtt(const ProbeBoard &b, StackCell c) {
    return attackSet(b, kWhiteKnight, asSquare(c));
}
StackCell sqKingAtt(const ProbeBoard &b, StackCell c) {
    return attackSet(b, kWhiteKing, asSquare(c));
}
StackCell sqQueenAtt(const ProbeBoard &b, StackCell c) {
    return attackSet(b, kWhiteQueen, asSquare(c));
}
StackCell sqWPawnAtt(const ProbeBoard &b, StackCell c) {
    return attackSet(b, kWhitePawn, asSquare(c));
}
StackCell sqBPawnAtt(const ProbeBoard &b, StackCell c) {
    return attackSet(b, kBlackPawn, asSquare(c));
}
StackCell sqWAttackers(const ProbeBoard &b, StackCell c) {
    return attackersOf(b, kWhite, asSquare(c));
}
StackCell sqBAttackers(const ProbeBoard &b, StackCell c) {
    return attackersOf(b, kBlack, asSquare(c));
}

// --- two or three squares ----------------------------------------------------------

template <bool (*Test)(int32_t, int32_t)>
StackCell pairTest(const ProbeBoard &, StackCell a, StackCell c) {
    // The tests compute files and ranks without a range check, so off-board squares are rejected
    // first. For sqDiffColor, false can therefore mean a missing square as well as equal colours.
    int32_t x = asSquare(a), y = asSquare(c);
    return fromBool(onBoard(x) && onBoard(y) && Test(x, y));
}
bool sameRank(int32_t a, int32_t b) { return rankOf(a) == rankOf(b); }
bool sameFile(int32_t a, int32_t b) { return fileOf(a) == fileOf(b); }
bool diffColor(int32_t a, int32_t b) {
    return ((fileOf(a) + rankOf(a)) & 1) != ((fileOf(b) + rankOf(b)) & 1);
}
// File minus rank is constant along diagonals rising to the right: a1 and c3 both give 0. The
// falling ones keep file plus rank instead, 7 for a8 as for h1.
bool sameDiagLDRU(int32_t a, int32_t b) { return fileOf(a) - rankOf(a) == fileOf(b) - rankOf(b); }
bool sameDiagLURD(int32_t a, int32_t b) { return fileOf(a) + rankOf(a) == fileOf(b) + rankOf(b); }
// On a diagonal the file and rank distances are equal, so the larger and the smaller one coincide.
// A square is also on the same diagonal as itself.
bool sameDiag(int32_t a, int32_t b) { return kingDistance(a, b) == minDistance(a, b); }

int32_t rankDistance(int32_t a, int32_t b) { return absDiff(rankOf(a), rankOf(b)); }
int32_t fileDistance(int32_t a, int32_t b) { return absDiff(fileOf(a), fileOf(b)); }

template <int32_t (*Measure)(int32_t, int32_t)>
StackCell pairMeasure(const ProbeBoard &, StackCell a, StackCell c) {
    return fromInt(distanceOrZero(Measure, asSquare(a), asSquare(c)));
}

StackCell sqKnightDist2(const ProbeBoard &b, StackCell f, StackCell a, StackCell c) {
    // A true flag passes kBlack, the colour whose attacks are avoided, so it describes the route
    // of a white knight.
    return fromInt(knightDistanceAround(b, asBool(f) ? kBlack : kWhite, asSquare(a), asSquare(c)));
}
// The low variant bars the defender from more squares than the high one, among them the
// surroundings of the king on the pawn's side.
StackCell sqPawnStopMarginLow(const ProbeBoard &b, StackCell p, StackCell q) {
    return fromInt(pawnStopMargin(b, false, asSquare(p), asSquare(q)));
}
StackCell sqPawnStopMarginHgh(const ProbeBoard &b, StackCell p, StackCell q) {
    return fromInt(pawnStopMargin(b, true, asSquare(p), asSquare(q)));
}

// Files and ranks are halved separately, so the result never runs over the side of the board.
// Division rounds towards zero, that is towards the first square, so the order matters: a1 and d4
// give b2, while d4 and a1 give c3.
StackCell sqMean(const ProbeBoard &, StackCell a, StackCell c) {
    int32_t x = asSquare(a), y = asSquare(c);
    if (!onBoard(x) || !onBoard(y))
        return fromSquare(kNoSquare);
    return fromSquare(x + (fileOf(y) - fileOf(x)) / 2 + 8 * ((rankOf(y) - rankOf(x)) / 2));
}

// Lines through t as seen from s, for the X-ray family: t first, s second.
StackCell sqPieceXRay(const ProbeBoard &b, StackCell t, StackCell s) {
    // The man actually standing on the second square decides which lines count. The line starts
    // behind the target, so men on the target or in front of it do not block: for a rook on a1,
    // target a4 and a man on a6, the result is a5 and a6.
    int32_t target = asSquare(t), from = asSquare(s);
    int32_t code = manOn(b, from);
    if (code == kNoPiece || !isSlidingCode(code) || !onBoard(target))
        return 0;
    return cutAtFirstOccupied(b, from,
                              emptyAttacks[kKindOfCode[code]][from] & beyond[from][target]);
}
template <int Kind>
StackCell lineXRay(const ProbeBoard &b, StackCell t, StackCell s) {
    int32_t target = asSquare(t), from = asSquare(s);
    // Unlike sqPieceXRay this ignores what stands on the starting square and takes the kind from
    // the operator. A nonempty line also proves that both squares are on the board, which the
    // index into emptyAttacks relies on.
    SquareSet line = beyondOf(from, target);
    if (!line)
        return 0;
    if (Kind != kQueenKind)
        line &= emptyAttacks[Kind][from];
    return cutAtFirstOccupied(b, from, line);
}

// Positive when the second square is nearer to the first than the third is: distances of 2 and 5
// give 3.
StackCell sqRelDist(const ProbeBoard &, StackCell a, StackCell c, StackCell d) {
    int32_t x = asSquare(a), y = asSquare(c), z = asSquare(d);
    return fromInt(kingDist(z, x) - kingDist(y, x));
}

// --- square sets ---------------------------------------------------------------------

StackCell setNonEmpty(const ProbeBoard &, StackCell set) { return fromBool(set != 0); }
StackCell setSingleLine(const ProbeBoard &, StackCell set) {
    if (!set)
        return 1;
    int32_t f = lowestSquare(set);
    SquareSet rest = withoutLowest(set);
    // The lowest square fixes the one rank and the one file that can qualify. The squares a1, c1
    // and a5 pass this first test but fail the next, because they use both; a diagonal such as a1
    // and b2 fails here already.
    bool onLines = (rest & ~emptyAttacks[kRookKind][f]) == 0;
    bool oneLine = (rest & ~rankSquares[rankOf(f)]) == 0 || (rest & ~fileSquares[fileOf(f)]) == 0;
    return fromBool(onLines && oneLine);
}
// The empty set counts as a single file, and testing for it first keeps lowestSquare from being
// asked about a set without members.
StackCell setSingleFile(const ProbeBoard &, StackCell set) {
    return fromBool(!set || (set & ~fileSquares[fileOf(lowestSquare(set))]) == 0);
}
StackCell setSingleRank(const ProbeBoard &, StackCell set) {
    return fromBool(!set || (set & ~rankSquares[rankOf(lowestSquare(set))]) == 0);
}
// True for the empty set only, also for sets that do lie on one diagonal:
// models were built against exactly this behaviour.
StackCell setSingleDiag(const ProbeBoard &, StackCell set) { return fromBool(set == 0); }
StackCell setMoreThanOne(const ProbeBoard &, StackCell set) {
    return fromBool(withoutLowest(set) != 0);
}
StackCell setIsMember(const ProbeBoard &, StackCell set, StackCell s) {
    return fromBool(set & squareBit[asSquare(s)]);
}
StackCell setAddMember(const ProbeBoard &, StackCell set, StackCell s) {
    return set | squareBit[asSquare(s)];
}
StackCell setDelMember(const ProbeBoard &, StackCell set, StackCell s) {
    return set & ~squareBit[asSquare(s)];
}
StackCell setSize(const ProbeBoard &, StackCell set) { return fromInt(popCount(set)); }
// An empty set yields the square of sq0 rather than kNoSquare, so the result alone does not show
// that the set was empty.
StackCell setFirstSq(const ProbeBoard &b, StackCell set) {
    return fromSquare(set ? lowestSquare(set) : b.featureSquares[0]);
}
// Second means second in square number. Sets with fewer than two members fall back to the square
// of sq0 here as well.
StackCell setSecondSq(const ProbeBoard &b, StackCell set) {
    SquareSet rest = withoutLowest(set);
    return fromSquare(rest ? lowestSquare(rest) : b.featureSquares[0]);
}
StackCell setNegate(const ProbeBoard &, StackCell set) { return ~set; }
StackCell setAnd(const ProbeBoard &, StackCell a, StackCell c) { return a & c; }
StackCell setOr(const ProbeBoard &, StackCell a, StackCell c) { return a | c; }
StackCell setXor(const ProbeBoard &, StackCell a, StackCell c) { return a ^ c; }
StackCell setAndNot(const ProbeBoard &, StackCell a, StackCell c) { return a & ~c; }

// --- the table ----------------------------------------------------------------------------

void noAuxiliary() {}

// Short names for the table rows below: the letters before the last are the argument types in push
// order, and the last is the result type.
constexpr int32_t B = kBooleanValue, I = kIntegerValue, S = kSquareValue, T = kSquareSetValue,
                  N = kNoValue;

template <size_t L>
constexpr Operator entry0(const char (&name)[L], int32_t result, EvaluateFunction f) {
    // L includes the terminating NUL, so 20 leaves 19 visible characters; sqPawnStopMarginLow uses
    // them all.
    static_assert(L <= 20, "operator names fit 19 characters");
    Operator op{0, {N, N, N}, {}, result, f, noAuxiliary};
    for (size_t i = 0; i < L; ++i)
        op.name[i] = name[i];
    return op;
}
template <size_t L>
constexpr Operator entry(const char (&name)[L], int32_t a, int32_t result, EvaluateFunction f) {
    // The number of types given picks the overload and sets argumentCount. It must match the
    // adapter around f (one for unary, two for binary, three for ternary); the compiler does not
    // compare them, and a mismatch would leave the stack shifted for whatever is evaluated next.
    Operator op = entry0(name, result, f);
    op.argumentCount = 1;
    op.argumentTypes[0] = a;
    return op;
}
template <size_t L>
constexpr Operator entry(const char (&name)[L], int32_t a, int32_t c, int32_t result,
                         EvaluateFunction f) {
    Operator op = entry0(name, result, f);
    op.argumentCount = 2;
    op.argumentTypes[0] = a;
    op.argumentTypes[1] = c;
    return op;
}
template <size_t L>
constexpr Operator entry(const char (&name)[L], int32_t a, int32_t c, int32_t d, int32_t result,
                         EvaluateFunction f) {
    Operator op = entry0(name, result, f);
    op.argumentCount = 3;
    op.argumentTypes[0] = a;
    op.argumentTypes[1] = c;
    op.argumentTypes[2] = d;
    return op;
}

}  // namespace

// More rows than kOperatorCount do not compile, but fewer do and leave blank rows at the end, so
// the count has to change together with the list. The types in a row must also agree with how its
// function reads the cells.
const std::array<Operator, kOperatorCount> operatorTable = {{
    entry0("sq0", S, nullary<featureSquare<0>>),
    entry0("sq1", S, nullary<featureSquare<1>>),
    entry0("sq2", S, nullary<featureSquare<2>>),
    entry0("sq3", S, nullary<featureSquare<3>>),
    entry0("sq4", S, nullary<featureSquare<4>>),
    entry0("sq5", S, nullary<featureSquare<5>>),
    entry0("sq6", S, nullary<featureSquare<6>>),
    entry0("sq7", S, nullary<featureSquare<7>>),
    entry0("sq8", S, nullary<featureSquare<8>>),
    entry0("sq9", S, nullary<featureSquare<9>>),
    entry0("sq10", S, nullary<featureSquare<10>>),
    entry0("sq11", S, nullary<featureSquare<11>>),
    entry0("wtm", B, nullary<whiteToMove>),
    entry0("btm", B, nullary<blackToMove>),
    entry0("QDraw", B, nullary<qDraw>),
    entry0("occupied", T, nullary<occupied>),
    entry0("occupiedW", T, nullary<occupiedW>),
    entry0("occupiedB", T, nullary<occupiedB>),
    entry0("attackedByW", T, nullary<attackedByW>),
    entry0("attackedByB", T, nullary<attackedByB>),
    entry0("wouldBePassedW", T, nullary<wouldBePassedW>),
    entry0("wouldBePassedB", T, nullary<wouldBePassedB>),
    entry0("setBB0", T, nullary<featureSet<0>>),
    entry0("setBB1", T, nullary<featureSet<1>>),
    entry0("setBB2", T, nullary<featureSet<2>>),
    entry0("setBB3", T, nullary<featureSet<3>>),
    entry0("setBB4", T, nullary<featureSet<4>>),
    entry0("setBB5", T, nullary<featureSet<5>>),
    entry0("setBB6", T, nullary<featureSet<6>>),
    entry0("setBB7", T, nullary<featureSet<7>>),
    entry0("setBB8", T, nullary<featureSet<8>>),
    entry0("setBB9", T, nullary<featureSet<9>>),
    entry0("setBB10", T, nullary<featureSet<10>>),
    entry0("setBB11", T, nullary<featureSet<11>>),
    entry("boolNot", B, B, unary<boolNot>),
    entry("boolAnd", B, B, B, binary<boolAnd>),
    entry("boolOr", B, B, B, binary<boolOr>),
    entry("boolXor", B, B, B, binary<boolXor>),
    entry("intNegate", I, I, unary<intNegate>),
    entry("intAbs", I, I, unary<intAbs>),
    entry("intWtmInc", I, I, unary<intWtmInc>),
    entry("intBtmInc", I, I, unary<intBtmInc>),
    entry("intCondInc", I, B, I, binary<intCondInc>),
    entry("intCondDec", I, B, I, binary<intCondDec>),
    entry("intAdd", I, I, I, binary<intAdd>),
    entry("intNorm2", I, I, I, binary<intNorm2>),
    entry("intSub", I, I, I, binary<intSub>),
    entry("intGt0", I, B, unary<intGt<0>>),
    entry("intGt1", I, B, unary<intGt<1>>),
    entry("intGt2", I, B, unary<intGt<2>>),
    entry("intGt3", I, B, unary<intGt<3>>),
    entry("intGt4", I, B, unary<intGt<4>>),
    entry("intGt5", I, B, unary<intGt<5>>),
    entry("intGt6", I, B, unary<intGt<6>>),
    entry("intGt7", I, B, unary<intGt<7>>),
    entry("intGt8", I, B, unary<intGt<8>>),
    entry("intEq0", I, B, unary<intEq<0>>),
    entry("intEq1", I, B, unary<intEq<1>>),
    entry("intEq2", I, B, unary<intEq<2>>),
    entry("intEq3", I, B, unary<intEq<3>>),
    entry("intEq4", I, B, unary<intEq<4>>),
    entry("intEq5", I, B, unary<intEq<5>>),
    entry("intEq6", I, B, unary<intEq<6>>),
    entry("intEq7", I, B, unary<intEq<7>>),
    entry("intEq8", I, B, unary<intEq<8>>),
    entry("sqAttByW", S, B, unary<sqAttByW>),
    entry("sqAttByB", S, B, unary<sqAttByB>),
    entry("sqOccByW", S, B, unary<sqOccByW>),
    entry("sqOccByB", S, B, unary<sqOccByB>),
    entry("sqOccupied", S, B, unary<sqOccupied>),
    entry("sqIncRank", S, S, unary<sqIncRank>),
    entry("sqDecRank", S, S, unary<sqDecRank>),
    entry("sqIncFile", S, S, unary<sqIncFile>),
    entry("sqDecFile", S, S, unary<sqDecFile>),
    entry("sqEdgeDist", S, I, unary<sqEdgeDist>),
    entry("sqCornerDist", S, I, unary<sqCornerDist>),
    entry("sqRank", S, I, unary<sqRank>),
    entry("sqFile", S, I, unary<sqFile>),
    entry("sqKingDistDiff", S, I, unary<sqKingDistDiff>),
    entry("sqW_SEE", S, I, unary<sqWSee>),
    entry("sqB_SEE", S, I, unary<sqBSee>),
    entry("sqMoveXDist", S, I, unary<sqMoveDist<0>>),
    entry("sqMoveYDist", S, I, unary<sqMoveDist<1>>),
    entry("sqMoveSumDist", S, I, unary<sqMoveDist<2>>),
    entry("sqSameRank", S, S, B, binary<pairTest<sameRank>>),
    entry("sqSameFile", S, S, B, binary<pairTest<sameFile>>),
    entry("sqDiffColor", S, S, B, binary<pairTest<diffColor>>),
    entry("sqSameDiagLDRU", S, S, B, binary<pairTest<sameDiagLDRU>>),
    entry("sqSameDiagLURD", S, S, B, binary<pairTest<sameDiagLURD>>),
    entry("sqSameDiag", S, S, B, binary<pairTest<sameDiag>>),
    entry("sqMaxDist", S, S, I, binary<pairMeasure<kingDistance>>),
    entry("sqMinDist", S, S, I, binary<pairMeasure<minDistance>>),
    entry("sqRankDist", S, S, I, binary<pairMeasure<rankDistance>>),
    entry("sqFileDist", S, S, I, binary<pairMeasure<fileDistance>>),
    entry("sqKnightDist", S, S, I, binary<pairMeasure<knightDistance>>),
    entry("sqKnightDist2", B, S, S, I, ternary<sqKnightDist2>),
    entry("sqPawnStopMarginLow", S, S, I, binary<sqPawnStopMarginLow>),
    entry("sqPawnStopMarginHgh", S, S, I, binary<sqPawnStopMarginHgh>),
    entry("sqPawnPromDist", S, I, unary<sqPawnPromDist>),
    entry("sqMean", S, S, S, binary<sqMean>),
    entry("sqPieceXRay", S, S, T, binary<sqPieceXRay>),
    entry("sqRookXRay", S, S, T, binary<lineXRay<kRookKind>>),
    entry("sqBishopXRay", S, S, T, binary<lineXRay<kBishopKind>>),
    entry("sqXRay", S, S, T, binary<lineXRay<kQueenKind>>),
    entry("sqRelDist", S, S, S, I, ternary<sqRelDist>),
    entry("sqRookAtt", S, T, unary<sqRookAtt>),
    entry("sqBishopAtt", S, T, unary<sqBishopAtt>),
    entry("sqKnightAtt", S, T, unary<sqKnightAtt>),
    entry("sqKingAtt", S, T, unary<sqKingAtt>),
    entry("sqQueenAtt", S, T, unary<sqQueenAtt>),
    entry("sqWPawnAtt", S, T, unary<sqWPawnAtt>),
    entry("sqBPawnAtt", S, T, unary<sqBPawnAtt>),
    entry("sqWAttackers", S, T, unary<sqWAttackers>),
    entry("sqBAttackers", S, T, unary<sqBAttackers>),
    entry("setNonEmpty", T, B, unary<setNonEmpty>),
    entry("setSingleLine", T, B, unary<setSingleLine>),
    entry("setSingleFile", T, B, unary<setSingleFile>),
    entry("setSingleRank", T, B, unary<setSingleRank>),
    entry("setSingleDiag", T, B, unary<setSingleDiag>),
    entry("setMoreThanOne", T, B, unary<setMoreThanOne>),
    entry("setIsMember", T, S, B, binary<setIsMember>),
    entry("setAddMember", T, S, T, binary<setAddMember>),
    entry("setDelMember", T, S, T, binary<setDelMember>),
    entry("setSize", T, I, unary<setSize>),
    entry("setFirstSq", T, S, unary<setFirstSq>),
    entry("setSecondSq", T, S, unary<setSecondSq>),
    entry("setNegate", T, T, unary<setNegate>),
    entry("setAnd", T, T, T, binary<setAnd>),
    entry("setOr", T, T, T, binary<setOr>),
    entry("setXor", T, T, T, binary<setXor>),
    entry("setAndNot", T, T, T, binary<setAndNot>),
}};

// --- algorithms ---------------------------------------------------------------------------

uint64_t attackersOf(const ProbeBoard &b, int32_t colour, int32_t s) {
    // The joint attack set of the colour already tells whether anyone hits s; when nobody does,
    // the walk over the men is skipped.
    if (!(attackedBy(b, colour) & squareBit[s]))
        return 0;
    // Codes 0 to 5 are White's men and 6 to 11 Black's in the same order, so base + type names a
    // man of either colour.
    int32_t base = colour == kBlack ? 6 : 0;
    SquareSet set = 0;
    for (int32_t code = base; code < base + 6; ++code)
        for (int32_t i = 0; i < b.counts[code] && i < kMaxMenPerCode; ++i) {
            int32_t x = b.squares[code][i];
            // Looks from each man towards s rather than from s outwards, so pawns need no special
            // treatment for their direction.
            if (onBoard(x) && (attackSet(b, code, x) & squareBit[s]))
                set |= squareBit[x];
        }
    return set;
}

// Counts knight moves from a to c: 0 for equal or missing squares, 1 for a direct jump whatever
// the attacks, exact values up to 4, and 5 for anything longer or impossible. With f as the colour
// to beware of, the knight belongs to the other one.
int32_t knightDistanceAround(const ProbeBoard &b, int32_t f, int32_t a, int32_t c) {
    if (!onBoard(a) || !onBoard(c))
        return 0;
    if (a == c)
        return 0;
    if (emptyAttacks[kKnightKind][a] & squareBit[c])
        return 1;
    // Squares the knight may not use: the other colour's men and whatever
    // colour f attacks.
    SquareSet forbidden = occupiedBy(b, 1 - f) | attackedBy(b, f);
    // The search runs backwards from c and is filtered at the stops in between only; a and c
    // themselves may be attacked or occupied. From a1 to b1 on an otherwise empty board, c2 and b3
    // share nothing with a3, c3 and d2, so 2 fails; one widening from a3 reaches c2, and the
    // answer is 3.
    SquareSet reach = emptyAttacks[kKnightKind][c] & ~forbidden;
    SquareSet goal = emptyAttacks[kKnightKind][a] & ~forbidden;
    int32_t n = 2;
    while (!(reach & goal)) {
        // Counts the move before widening, and gives up at 5 without a further look.
        if (++n == 5)
            break;
        reach |= knightSpread(reach) & ~forbidden;
    }
    return n;
}

// An estimate rather than a plain count of moves. A white pawn on e2 needs 5, a man in its way
// makes 6, the enemy king right beside it brings that back to 5, and a path square that only the
// enemy attacks makes it 4. Without a pawn on s the answer is 0.
int32_t pawnPromotionDistance(const ProbeBoard &b, int32_t s) {
    int32_t code = manOn(b, s);
    if (!isPawnCode(code))
        return 0;
    bool white = code == kWhitePawn;
    // Setting or clearing the three rank bits keeps the file: e2 (12) leads to e8 (60) for White
    // and to e1 (4) for Black.
    int32_t promotion = white ? (s | 56) : (s & 7);
    int32_t enemyKing = kingSquare(b, white ? kBlack : kWhite);
    int32_t steps = white ? 7 - rankOf(s) : rankOf(s);
    // Flipping the rank bits of the promotion square gives the other end of the file. Seen from
    // there, what lies beyond the pawn is the way it still has to go, promotion square included.
    SquareSet path = beyond[promotion ^ 56][s];
    int32_t blockers = popCount(path & occupiedAll(b));
    int32_t touch = onBoard(enemyKing) && rankOf(enemyKing) == rankOf(s) &&
                    (emptyAttacks[kKingKind][enemyKing] & path) != 0;
    // The double step saves a move, so a pawn on its initial square counts the same as one a rank
    // further on. The deductions can take the result below zero: one step from promotion, with the
    // enemy king alongside and the last square uncovered, it is 1 - 1 - 1 = -1.
    int32_t r = (steps == 6 ? 5 : steps) + blockers - touch;
    SquareSet theirs = white ? b.attackedByBlack : b.attackedByWhite;
    SquareSet ours = white ? b.attackedByWhite : b.attackedByBlack;
    if (path & theirs & ~ours)
        r -= 1;
    return r;
}

// Tells what side first loses by putting a man on s, when both sides then capture there as long as
// it pays. -1 means it has no man that can go there, 0 that it loses nothing. A man already
// standing on s is not counted as a gain.
int32_t exchangeOnSquare(const ProbeBoard &b, int32_t first, int32_t s) {
    if (!onBoard(s))
        return -1;
    SquareSet mine = attackersOf(b, first, s);
    if (!mine)
        return -1;
    SquareSet theirs = attackersOf(b, 1 - first, s);
    if (!theirs)
        return 0;

    static constexpr int32_t kValue[6] = {100, 1, 3, 3, 5, 9};  // by type
    static constexpr int32_t kOrder[6] = {1, 2, 3, 4, 5, 0};    // pawn first, king last
    // Each side's capturers in the order they join the exchange.
    int32_t types[2][kMaxFeatures], count[2] = {0, 0};
    // One joint set serves both sides, since the loops below walk the men of a single colour at a
    // time.
    SquareSet both = mine | theirs;
    for (int32_t side = 0; side < 2; ++side) {
        int32_t colour = side == 0 ? first : 1 - first;
        int32_t base = colour == kBlack ? 6 : 0;
        for (int32_t type : kOrder)
            for (int32_t i = 0; i < b.counts[base + type] && i < kMaxMenPerCode; ++i) {
                int32_t x = b.squares[base + type][i];
                if (onBoard(x) && (both & squareBit[x]) && count[side] < kMaxFeatures)
                    types[side][count[side]++] = type;
            }
    }

    // g: the opponent's running gain after each man enters the square.
    int32_t g[2 * kMaxFeatures + 2];
    int32_t n = 0, used[2] = {0, 0};
    int32_t standing = -1;  // type of the man on the square, -1 while empty
    int32_t side = 0;       // 0 the first side, 1 its opponent
    while (used[side] < count[side]) {
        // Reached only while the side to move still has a capturer, so a king standing here would
        // be taken. Its entry is undone; if it was the very first one, the square is closed to
        // that side.
        if (standing == 0 && n > 0) {
            // The man on the square is the other side's king: it could not
            // legally have gone there.
            if (--n == 0)
                return -1;
            break;
        }
        // A knight enters (0), a pawn takes it (0 + 3 = 3), a queen takes the pawn (3 - 1 = 2).
        // Positive numbers are losses of the first side.
        int32_t type = types[side][used[side]++];
        if (n == 0)
            g[0] = 0;  // the first man enters an empty square
        else if (side == 0)
            g[n] = g[n - 1] - kValue[standing];
        else
            g[n] = g[n - 1] + kValue[standing];
        ++n;
        standing = type;
        side ^= 1;
    }

    auto clamp = [](int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; };
    // Only the first man is left when the opponent's king had to take back its capture; nothing
    // was lost then.
    if (n < 2)
        return clamp(g[n - 1], 0, 1000);
    // Either side may stop instead of capturing. After an odd entry the first side can settle for
    // g[i], which lowers beta; after an even one the opponent can, which raises alpha. For 0, 3, 2
    // beta becomes 3 and alpha 2, so the answer is 2, a knight for a pawn. Once the bounds cross,
    // an earlier stop was better and its value stands.
    int32_t alpha = 0, beta = 1000;
    for (int32_t i = 1; i < n; ++i) {
        if (i & 1) {
            beta = g[i] < beta ? g[i] : beta;
            if (alpha > beta)
                return alpha;
        } else {
            alpha = g[i] > alpha ? g[i] : alpha;
            if (alpha > beta)
                return beta;
        }
    }
    return clamp(g[n - 1], alpha, beta);
}

// Measures by how many tempi the man on q reaches the path of the pawn on p in time; higher is
// better for the defender. 0 is also returned when p holds no pawn, or q no king, knight, bishop
// or rook of the other colour.
int32_t pawnStopMargin(const ProbeBoard &b, bool high, int32_t p, int32_t q) {
    int32_t pawnCode = manOn(b, p);
    if (!isPawnCode(pawnCode))
        return 0;
    int32_t P = colourOf(pawnCode), D = 1 - P;
    int32_t pawnKing = kingSquare(b, P), defenderKing = kingSquare(b, D);

    // Squares the defender may continue from. A forbidden square can still be reached as the last
    // one of a route, because reach is filtered only when it is extended.
    SquareSet allowed = ~occupiedAll(b) | squareBit[p];
    if (!high) {
        SquareSet nearKing = onBoard(pawnKing) ? kingSpread(emptyAttacks[kKingKind][pawnKing]) : 0;
        allowed &= ~nearKing & ~attackedBy(b, P);
    } else {
        SquareSet besideKing = onBoard(defenderKing) ? emptyAttacks[kKingKind][defenderKing] : 0;
        allowed &= ~(attackedBy(b, P) & ~besideKing);
    }

    int32_t code = manOn(b, q);
    if (code == kNoPiece || colourOf(code) != D)
        return 0;
    int32_t type = typeOf(code);
    if (type != 0 && type != 2 && type != 3 && type != 4)
        return 0;

    // reach[k + 1] = M[k]: the defender gets to a square of M[k] in at most
    // k + 1 moves.
    SquareSet reach[8];
    // reach[j] holds what the defender gets to in at most j moves, from 0 to 7. Each set contains
    // the one before, and the countdown at the end depends on that.
    reach[0] = squareBit[q];
    reach[1] = attackSet(b, code, q) | squareBit[q];
    // Line pieces are extended only from the squares found last, as the older ones have had their
    // turn.
    SquareSet added = attackSet(b, code, q) & ~squareBit[q];
    bool checkUsed = false;
    for (int32_t k = 0; k <= 5; ++k) {
        SquareSet m = reach[k + 1];
        if (type == 0) {
            reach[k + 2] = m | kingSpread(m & allowed);
        } else if (type == 3 || type == 4) {
            SquareSet grown = 0;
            for (SquareSet from = added & allowed; from; from = withoutLowest(from))
                grown |= attackSet(b, code, lowestSquare(from));
            grown &= ~m;
            reach[k + 2] = m | grown;
            added = grown;
        } else {
            SquareSet fresh = knightSpread(m & allowed) & ~m;
            if (!checkUsed && (fresh & squareBit[pawnKing])) {
                // A check on the way gains a tempo: the knight moves again
                // while the king steps aside.
                checkUsed = true;
                // Squares one jump beyond a checking square are credited to the same number of
                // moves, not one more. reach[k + 1] is written again and fresh computed anew, so
                // that later sets build on the gain; checkUsed allows this once.
                m |= knightSpread(knightSpread(squareBit[pawnKing]) & m & allowed);
                reach[k + 1] = m;
                fresh = knightSpread(m & allowed) & ~m;
            }
            reach[k + 2] = m | fresh;
        }
    }

    // t counts the moves the defender has had when the pawn stands on x: it starts at 1 if the
    // defender is to move and at 0 otherwise. A check against the defender costs one, a check
    // against the pawn's king gives one.
    int32_t t = (P == kWhite) ? (b.blackToMove != 0) : (b.blackToMove == 0);
    if (onBoard(defenderKing) && (attackedBy(b, P) & squareBit[defenderKing]))
        t -= 1;
    if (onBoard(pawnKing) && (attackedBy(b, D) & squareBit[pawnKing]))
        t += 1;

    SquareSet pawnSide = occupiedBy(b, P);
    int32_t ahead = P == kWhite ? 8 : -8;
    int32_t initialRank = P == kWhite ? 1 : 6;
    // r is the best margin so far, t minus the moves needed, over the squares passed. With t = 1
    // and 3 moves needed it becomes -2; on the next square, t = 2 and 2 moves needed make it 0.
    int32_t r = -8, x = p;
    for (;;) {
        if (!onBoard(x))
            return r;
        // Starting the countdown at t - r means that only an improvement on r changes it. The cap
        // of 8 stands for a square out of reach within 7 moves, which leaves r as it was.
        int32_t c = t - r < 8 ? t - r : 8;
        if (c > 0)
            while (c > 0 && (reach[c - 1] & squareBit[x]))
                --c;
        if (c < 8)
            r = t - c;
        int32_t y = x + ahead;
        // Only men of the pawn's own side hold it up, each for one tempo in which the defender
        // gains a move; the defender's men are passed over.
        if (onBoard(y) && (pawnSide & squareBit[y])) {
            pawnSide &= ~squareBit[y];  // the man steps aside, the pawn waits
        } else if (rankOf(x) == initialRank) {
            // From its initial rank the pawn goes straight to the second square, so the one it
            // skips is never tested as a place to stop it. An own man on the second square costs a
            // tempo first.
            int32_t two = x + 2 * ahead;
            if (pawnSide & squareBit[two])
                pawnSide &= ~squareBit[two];
            else
                x = two;
        } else {
            x = y;
        }
        t += 1;
    }
}

}  // namespace morvexil
