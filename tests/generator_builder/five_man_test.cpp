// The generator's five-man path on the smallest five-man material, KNNNK
// (38.5 million indices, a two-core solve of seconds): every value of an
// even sample of its positions is what the engine's own move generator
// and the solver's values of the positions one move on make of it (mate,
// stalemate, the best reply), and a table written from it answers through
// the library as the solver does, with colours exchanged too.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "board/endgame_probe.h"
#include "board/make_move.h"
#include "board/position.h"
#include "board/setup.h"
#include "builder/retrograde_solver.h"
#include "builder/table_build.h"
#include "indexed_fen.h"
#include "morvexil.h"
#include "positions.h"

namespace {

using morvexil::builder::Material;
using namespace morvexil::builder;
namespace writer = morvexil::writer;

constexpr int kSolveThreads = 2;

RetrogradeSolver &solver() {
    static RetrogradeSolver s(kSolveThreads);
    return s;
}

const Material &knnnk() {
    static const Material m = Material::parse("KNNNK");
    return m;
}

// The men of the engine's position after setup or a move, read back from
// its FEN, with the en-passant square only where a pawn can take.
struct Men {
    std::vector<int> codes, squares;
    int blackToMove = 0;
    int epSquare = 64;
};

Men menOf(const std::string &fen) {
    static constexpr char kLetters[] = "KPNBRQkpnbrq";
    Men m;
    int square = 56;
    size_t i = 0;
    for (; i < fen.size() && fen[i] != ' '; ++i) {
        const char c = fen[i];
        if (c == '/')
            square -= 16;
        else if (std::isdigit(static_cast<unsigned char>(c)))
            square += c - '0';
        else {
            m.codes.push_back(int(std::string(kLetters).find(c)));
            m.squares.push_back(square++);
        }
    }
    m.blackToMove = fen.compare(i + 1, 1, "b") == 0;
    return m;  // KNNNK has no pawns, so no en-passant square
}

uint8_t valueOf(const Men &m) {
    return solver().value(m.codes.data(), m.squares.data(), int(m.codes.size()), m.blackToMove,
                          m.epSquare);
}

uint8_t invert(uint8_t v) { return v == kWin ? uint8_t(kLoss) : v == kLoss ? uint8_t(kWin) : v; }

TEST(FiveManSolve, EverySampledValueIsWhatItsMovesGive) {
    init_board_once();
    const SolvedTable *table = solver().solve(knnnk());
    ASSERT_NE(table, nullptr);
    const uint64_t step = table->values.size() / 30000 | 1;
    uint64_t checked = 0, wrong = 0, mates = 0, stalemates = 0, draws = 0;
    for (uint64_t i = 0; i < table->values.size(); i += step) {
        const uint8_t v = table->values.get(i);
        if (v == kIllegal)
            continue;
        IndexedPosition p;
        ASSERT_TRUE(table->index.decode(i, p));
        const std::string fen = fenOf(knnnk(), p);
        ASSERT_EQ(setup_position(fen.c_str()), 0) << fen;
        const std::vector<Move> moves = legal_moves();
        uint8_t best = kLoss;
        if (moves.empty()) {
            best = in_check(position) ? kLoss : kDraw;
            ++(best == kLoss ? mates : stalemates);
        }
        for (Move move : moves) {
            make_move(position, move);
            const uint8_t after = valueOf(menOf(current_fen()));
            unmake_move(position);
            ASSERT_NE(after, kIllegal) << fen;
            const uint8_t mine = invert(after);
            if (mine == kWin || (mine == kDraw && best == kLoss))
                best = mine;
        }
        ++checked;
        draws += v == kDraw;
        if (best != v && wrong++ < 5)
            ADD_FAILURE() << fen << ": solver " << int(v) << ", by its moves " << int(best);
    }
    EXPECT_GT(checked, 15000u);
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(draws, 0u);
}

// Written as a table (every value predicted, the rest exceptions) and read
// back by the library as a five-man table, whole; the engine's probe of
// its own board finds the table and gets the same answers.
TEST(FiveManTables, AWrittenTableAnswersAsTheSolver) {
    TableTruth truth;
    std::string error;
    ASSERT_TRUE(computeTruth(solver(), knnnk(), truth, &error)) << error;
    std::vector<uint8_t> file;
    TableStats stats;
    writer::FileLayout layout;
    ASSERT_TRUE(buildSmallestTable(truth, SideToMoveModel{}, file, stats, layout, &error)) << error;
    EXPECT_GT(stats.exceptions, 0u);

    const std::string dir =
        (std::filesystem::temp_directory_path() / ("vmz_five_" + std::to_string(::getpid())))
            .string();
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(writeFileAtomically(dir + "/KNNNK.ztv", file, &error)) << error;
    constexpr int32_t kLoadFiveManTables = 2;
    ztvMaxPieces = initializeZtv(dir.c_str(), 0, 16, kLoadFiveManTables);
    EXPECT_EQ(ztvMaxPieces, 5);
    init_board_once();

    const SolvedTable *table = solver().solve(knnnk());
    const uint64_t step = table->values.size() / 200000 | 1;
    uint64_t checked = 0, wrong = 0, engineAsked = 0, engineWrong = 0;
    for (uint64_t i = 0; i < table->values.size(); i += step) {
        const uint8_t v = table->values.get(i);
        if (v == kIllegal)
            continue;
        IndexedPosition p;
        table->index.decode(i, p);
        int32_t pieces[6], squares[6], flippedPieces[6], flippedSquares[6];
        for (int k = 0; k < 5; ++k) {
            pieces[k] = knnnk().codes[size_t(k)];
            squares[k] = p.squares[k];
            flippedPieces[k] = pieces[k] >= 6 ? pieces[k] - 6 : pieces[k] + 6;
            flippedSquares[k] = squares[k] ^ 56;
        }
        pieces[5] = flippedPieces[5] = ZTV_END_OF_LIST;
        const int32_t want = v == kDraw                            ? ZTV_DRAW
                             : (v == kWin) == (p.blackToMove == 0) ? ZTV_WHITE_WINS
                                                                   : ZTV_BLACK_WINS;
        const int32_t flipped = want == ZTV_DRAW         ? ZTV_DRAW
                                : want == ZTV_WHITE_WINS ? ZTV_BLACK_WINS
                                                         : ZTV_WHITE_WINS;
        ++checked;
        wrong += probeZTV(pieces, squares, 64, p.blackToMove, 0) != want;
        wrong += probeZTV(flippedPieces, flippedSquares, 64, 1 - p.blackToMove, 0) != flipped;
        // The engine's own probe: its board handed to the library.
        if (checked % 16 == 0) {
            const std::string fen = fenOf(knnnk(), p);
            ASSERT_EQ(setup_position(fen.c_str()), 0) << fen;
            ++engineAsked;
            engineWrong += probeEndgame(position, endgameProbeMemory, 0) != want;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    EXPECT_GT(checked, 100000u);
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(engineAsked, 5000u);
    EXPECT_EQ(engineWrong, 0u);
    ztvMaxPieces = 0;
}

}  // namespace
