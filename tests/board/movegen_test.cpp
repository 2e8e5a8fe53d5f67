// Generator order and coverage: the order is part of the compact book's
// format, so it is checked move by move where the rules fix it.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "board/legal.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/perft.h"
#include "board/position.h"
#include "board/setup.h"
#include "board_helpers.h"

namespace {

std::vector<std::string> generated(void (*generator)(Position &)) {
    next_record(position).moveListStart = current_record(position).moveListStart;
    generator(position);
    std::vector<std::string> texts;
    for (int n = current_record(position).moveListStart; n < next_record(position).moveListStart;
         ++n)
        texts.push_back(coordinates(position.moveBuffer[n]));
    return texts;
}

std::vector<std::string> captures(int allPromotions) {
    next_record(position).moveListStart = current_record(position).moveListStart;
    generate_captures(position, allPromotions);
    std::vector<std::string> texts;
    for (int n = current_record(position).moveListStart; n < next_record(position).moveListStart;
         ++n)
        texts.push_back(coordinates(position.moveBuffer[n]));
    return texts;
}

void play(const std::string &coordinateText) {
    const Move m = find_move(coordinateText);
    ASSERT_NE(m, 0u) << coordinateText;
    make_move(position, m);
}

bool contains(const std::vector<std::string> &list, const std::string &text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

TEST(QuietMoves, StartPositionOrder) {
    setup_or_fail(START_POSITION_EPD);
    const std::vector<std::string> expected = {
        "a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
        "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4", "b1c3", "b1a3", "g1h3", "g1f3"};
    EXPECT_EQ(generated(generate_quiet_moves), expected);
    EXPECT_TRUE(captures(1).empty());
}

TEST(QuietMoves, SlidersKingAndCastlingInTheirOrder) {
    setup_or_fail("4k3/8/8/8/8/8/8/R3K2B w Q - 0 1");
    const std::vector<std::string> expected = {
        // bishop h1: rays -9, -7 (off the board at once), +7, +9 (off)
        "h1g2", "h1f3", "h1e4", "h1d5", "h1c6", "h1b7", "h1a8",
        // rook a1: -1 (off), +1 stops before the king, -8 (off), +8
        "a1b1", "a1c1", "a1d1", "a1a2", "a1a3", "a1a4", "a1a5", "a1a6", "a1a7", "a1a8",
        // king e1: -7 and -9 leave the board; +1, +9, -1, +7, +8
        "e1f1", "e1f2", "e1d1", "e1d2", "e1e2", "e1c1"};
    EXPECT_EQ(generated(generate_quiet_moves), expected);
}

TEST(Captures, PromotionChoices) {
    setup_or_fail("8/4P3/8/8/8/8/k7/4K3 w - - 0 1");
    EXPECT_EQ(captures(0), std::vector<std::string>{"e7e8q"});
    EXPECT_EQ(captures(1), (std::vector<std::string>{"e7e8q", "e7e8r", "e7e8b", "e7e8n"}));
}

TEST(Captures, CapturePromotionsComeBeforeOtherCapturesOfTheVictim) {
    // The rook on d8 is taken by the pawn (four promotions) before the queen.
    setup_or_fail("3r4/4P3/8/8/8/8/k7/3QK3 w - - 0 1");
    const std::vector<std::string> expected = {"e7e8q", "e7e8r", "e7e8b", "e7e8n", "e7d8q",
                                               "e7d8r", "e7d8b", "e7d8n", "d1d8"};
    EXPECT_EQ(captures(1), expected);
}

TEST(Captures, EightPawnsOnTheSeventhRankAllPromote) {
    // The promotion-candidate count must not wrap at eight.
    setup_or_fail("8/PPPPPPPP/8/8/8/8/8/K6k w - - 0 1");
    EXPECT_EQ(captures(1).size(), 32u);
    EXPECT_EQ(perft(position, 3), 3756u);
}

TEST(Captures, EnPassantFromBothSides) {
    setup_or_fail("4k3/8/8/3PpP2/8/8/8/4K3 w - e6 0 1");
    EXPECT_EQ(captures(1), (std::vector<std::string>{"d5e6", "f5e6"}));
}

TEST(Evasions, KingDoesNotStepAlongTheCheckingRay) {
    setup_or_fail("4r3/8/R4N2/8/4K3/8/8/7k w - - 0 1");
    const auto moves = generated(generate_evasions);
    EXPECT_FALSE(contains(moves, "e4e3"));
    EXPECT_TRUE(contains(moves, "a6e6"));  // interposition
    EXPECT_TRUE(contains(moves, "f6e8"));  // capture of the checker
    EXPECT_TRUE(contains(moves, "e4d3"));
    const auto legal = legal_moves();
    EXPECT_EQ(
        std::count_if(legal.begin(), legal.end(), [](Move m) { return coordinates(m) == "e4e3"; }),
        0);
}

TEST(Evasions, EnPassantCaptureOfTheCheckingPawn) {
    setup_or_fail("8/8/8/6k1/4pP2/8/8/4K3 b - f3 0 1");
    ASSERT_TRUE(in_check(position));
    const auto moves = generated(generate_evasions);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.front(), "e4f3");
    const Move ep = find_move("e4f3");
    EXPECT_TRUE(ep & MOVE_EN_PASSANT);
}

TEST(Evasions, PawnsComeBeforeOtherPiecesOnEachSquare) {
    // After b8=Q the queen keeps the pawn's low index; the f7 pawn (higher
    // index) still captures the checker before the queen does.
    setup_or_fail("7r/1P3P2/7k/8/8/8/8/4K3 w - - 0 1");
    play("b7b8q");
    play("h8e8");
    ASSERT_TRUE(in_check(position));
    const auto moves = generated(generate_evasions);
    const std::vector<std::string> firstOnE8 = {"f7e8q", "f7e8r", "f7e8b", "f7e8n", "b8e8"};
    ASSERT_GE(moves.size(), firstOnE8.size());
    EXPECT_EQ(std::vector<std::string>(moves.begin(), moves.begin() + 5), firstOnE8);
}

TEST(Evasions, SecondSlidersLineIsLeftToTheLegalityTest) {
    // Double check from a bishop (the first slider) and a rook: the evasions
    // list d4d3 along the rook's line, the legal list does not.
    setup_or_fail("3r3k/b7/8/8/3K4/8/8/8 w - - 0 1");
    ASSERT_EQ(std::popcount(current_record(position).checkers), 2);
    const auto moves = generated(generate_evasions);
    EXPECT_TRUE(contains(moves, "d4d3"));
    EXPECT_FALSE(contains(moves, "d4e3"));
    std::vector<std::string> legal;
    for (Move m : legal_moves())
        legal.push_back(coordinates(m));
    EXPECT_EQ(legal, (std::vector<std::string>{"d4e4", "d4e5", "d4c3", "d4c4"}));
}

TEST(LegalMoves, StartPositionRootList) {
    setup_or_fail(START_POSITION_EPD);
    std::array<Move, MAX_ROOT_MOVES> out;
    out.fill(0xFFFFFFFF);
    list_legal_moves(position, 1, out.data());
    EXPECT_EQ(gameRoot.keptRootMoveCount, 20);
    EXPECT_EQ(out[20], 0u);
    EXPECT_EQ(gameRoot.keptRootMoves[20], 0u);
    for (int n = 0; n < 20; ++n)
        EXPECT_EQ(gameRoot.keptRootMoves[n], out[n]);
}

TEST(LegalMoves, PinnedPieceIsRejected) {
    setup_or_fail("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
    for (Move m : legal_moves())
        EXPECT_NE(move_from(m), 12) << coordinates(m);
}

TEST(LegalMoves, EnPassantOpeningTheRankIsRejected) {
    setup_or_fail("8/8/8/K2pP2r/8/8/8/4k3 w - d6 0 1");
    ASSERT_NE(current_record(position).epSquare, 0u);
    for (Move m : legal_moves())
        EXPECT_NE(coordinates(m), "e5d6");
}

TEST(PseudoLegal, RejectsWhatDoesNotFit) {
    setup_or_fail("4k3/8/8/3pP3/8/8/8/4K2R w K d6 0 1");
    EXPECT_EQ(is_pseudo_legal(position, find_move("e5d6")), 1);
    EXPECT_EQ(is_pseudo_legal(position, find_move("e5d6") & ~MOVE_EN_PASSANT),
              0);  // ep square without the flag
    EXPECT_EQ(is_pseudo_legal(position, find_move("h1h8") | MOVE_CAPTURE), 0);  // no piece there
    EXPECT_EQ(is_pseudo_legal(position, find_move("e1g1")), 1);
    EXPECT_EQ(is_pseudo_legal(position, make_move_word(60, 52)), 0);  // not the side to move
}

// A move word taken from the transposition table may be anything: another
// position's move after a key collision, or a torn write of another search
// thread. Of all move words, the test must pass exactly those the
// generators list (not in check, they list every pseudo-legal move), so
// that nothing else is ever made on the board: no pawn pushed three
// squares or backwards, no promotion short of the last rank or to a king.
TEST(PseudoLegal, AcceptsExactlyTheGeneratedMoves) {
    const char *const positions[] = {
        START_POSITION_EPD,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "rnbqkbnr/pppp1ppp/8/8/3Pp3/5N2/PPP1PPPP/RNBQKB1R b KQkq d3 0 2",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
        "4k3/4p3/8/4P3/8/8/8/4K3 b - - 0 1",
    };
    constexpr Move kFlags = MOVE_DOUBLE_STEP | MOVE_EN_PASSANT | MOVE_CASTLE | MOVE_CAPTURE;
    for (const char *fen : positions) {
        setup_or_fail(fen);
        ASSERT_FALSE(in_check(position)) << fen;
        generate_all_moves(position);
        std::vector<bool> generated(MOVE_COMPARE + 1, false);
        for (int n = current_record(position).moveListStart;
             n < next_record(position).moveListStart; ++n)
            generated[position.moveBuffer[n] & MOVE_COMPARE] = true;
        int accepted = 0, wrong = 0;
        for (Move squares = 0; squares <= MOVE_SQUARES; ++squares)
            for (Move promotion = 0; promotion <= MOVE_PROMOTION; promotion += 0x1000)
                for (Move flags = 0; flags <= kFlags; flags += MOVE_DOUBLE_STEP) {
                    const Move word = squares | promotion | flags;
                    const bool fits = is_pseudo_legal(position, word) != 0;
                    accepted += fits;
                    if (fits != generated[word] && ++wrong <= 5)
                        ADD_FAILURE()
                            << fen << ": " << coordinates(word) << " flags " << std::hex
                            << (word & ~MOVE_SQUARES) << (fits ? " accepted" : " refused");
                }
        EXPECT_EQ(wrong, 0) << fen;
        EXPECT_GT(accepted, 0) << fen;
    }
}

TEST(PseudoLegal, PlausibleQuietOnlyForPieceMoves) {
    setup_or_fail(START_POSITION_EPD);
    EXPECT_EQ(is_plausible_quiet(position, find_move("g1f3")), 1);
    EXPECT_EQ(is_plausible_quiet(position, find_move("e2e4")), 0);
    EXPECT_EQ(is_plausible_quiet(position, make_move_word(6, 12)), 0);  // own piece on e2
}

// Castling words reach the search from the hash table and the killer slots,
// filled in other positions. make_move takes the rook from its corner without
// looking, so a castling word accepted where the generator would not list it
// moves an empty corner square's index (0, the White king) onto the board.
TEST(PseudoLegal, CastlingOnlyWhereTheGeneratorListsIt) {
    setup_or_fail("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    EXPECT_EQ(is_pseudo_legal(position, CASTLE_E1G1), 1);
    EXPECT_EQ(is_pseudo_legal(position, CASTLE_E1C1), 1);
    EXPECT_EQ(is_pseudo_legal(position, CASTLE_E8G8), 0);  // not the side to move
    setup_or_fail("r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1");
    EXPECT_EQ(is_pseudo_legal(position, CASTLE_E1G1), 0);  // rights gone, pieces still home
    EXPECT_EQ(is_pseudo_legal(position, CASTLE_E1C1), 0);
    setup_or_fail("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(is_pseudo_legal(position, CASTLE_E1C1), 0);  // no rook in the corner
    setup_or_fail("4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1");
    EXPECT_EQ(is_pseudo_legal(position, CASTLE_E1G1), 0);  // passes the attacked f1
    EXPECT_EQ(is_pseudo_legal(position, CASTLE_E1C1), 1);
    setup_or_fail("4k3/8/8/8/8/8/8/RN2K2r w Q - 0 1");
    EXPECT_EQ(is_pseudo_legal(position, CASTLE_E1C1), 0);  // in check, and b1 taken
    setup_or_fail("4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1");
    EXPECT_EQ(is_pseudo_legal(position, CASTLE_E1C1), 0);  // b1 taken
    setup_or_fail("r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1");
    EXPECT_EQ(is_pseudo_legal(position, CASTLE_E8C8), 1);
    EXPECT_EQ(is_pseudo_legal(position, CASTLE_E8G8), 1);
}

// The positions of two lost games: a rook that reached e1 or e8 after its
// king left, with a long-castling killer from a sibling line. The rook
// attacks c1/c8, so the castling word looked like a quiet rook move.
TEST(PseudoLegal, CastlingKillerIsNoRookMove) {
    setup_or_fail("4r1k1/8/8/8/8/8/8/5K2 b - - 0 1");
    EXPECT_EQ(is_plausible_quiet(position, CASTLE_E8C8), 0);
    EXPECT_EQ(is_plausible_quiet(position, make_move_word(60, 58)), 1);
    setup_or_fail("3k4/8/8/8/8/8/8/4RK2 w - - 0 1");
    EXPECT_EQ(is_plausible_quiet(position, CASTLE_E1C1), 0);
    EXPECT_EQ(is_pseudo_legal(position, CASTLE_E1C1), 0);
    setup_or_fail("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    EXPECT_EQ(is_plausible_quiet(position, CASTLE_E1C1), 0);  // castling comes from the generator
    EXPECT_EQ(is_plausible_quiet(position, CASTLE_E1G1), 0);
}

}  // namespace
