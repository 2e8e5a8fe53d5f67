// Static exchange values of small fixtures, and their colour mirrors.
#include "search/see.h"
#include "search_fixture.h"

namespace {

Square sq(const char *name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

struct SeeCase {
    const char *fen;
    const char *from;
    const char *to;
    int expected;
};

class SeeTest : public SearchTest {};

TEST_F(SeeTest, ExchangeValues) {
    const SeeCase cases[] = {
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - -", "e4", "d5", 3},    // pawn takes a loose knight
        {"4k3/8/2p5/3p4/8/8/8/3QK3 w - -", "d1", "d5", -8},  // queen takes a pawn guarded by a pawn
        {"4k3/8/8/3r4/8/5b2/3R4/3RK3 w - -", "d2", "d5", 3},  // rook, bishop, then the x-ray rook
        {"3rk3/8/8/3r4/8/5b2/3R4/3RK3 w - -", "d2", "d5",
         0},  // a second defender: stop after the bishop
        {"4k3/8/4p3/8/8/8/8/3NK3 w - -", "d1", "e3", 0},    // quiet move to a safe square
        {"4k3/8/8/4p3/8/2N5/8/4K3 w - -", "c3", "d4", -3},  // quiet move onto a pawn-guarded square
        {"4k3/3p4/4r3/8/8/8/4R3/4K3 w - -", "e2", "e6", 0},  // rook takes rook, pawn retakes
        {"4k3/3r4/8/3R4/8/8/3Q4/4K3 b - -", "d7", "d5", 0},  // Black: rook for rook, queen retakes
    };
    for (const auto &c : cases) {
        set_up(c.fen);
        EXPECT_EQ(see(position, sq(c.from), sq(c.to)), c.expected)
            << c.fen << " " << c.from << c.to;
    }
}

// A pinned defender still recaptures: exchanges ignore pins.
TEST_F(SeeTest, PinsAreIgnored) {
    set_up("4k3/3n4/8/1B2p3/3P4/8/8/4K3 w - -");
    EXPECT_EQ(see(position, sq("d4"), sq("e5")),
              0);  // the knight pinned to its king retakes all the same
}

}  // namespace
