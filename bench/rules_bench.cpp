// Speed of the rule-model machinery: board derivation with full move
// generation, test programs, and probes whose model sends the search
// through successor positions (KRKN searching rook and king moves, KRK
// answering at once). Prints one figure per line.
//
// Usage: rules_bench [positions]
#include "probe_resolution.h"
#include "rules/operators.h"
#include "rules/probe_board.h"
#include "rules/probe_moves.h"
#include "rules/rule_model.h"
#include "store/block_cache.h"
#include "store/canonical.h"
#include "store/catalogue.h"
#include "store/exception_code.h"
#include "store/library_state.h"
#include "test_random.h"
#include "writer/ztv_writer.h"

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace morvexil;
namespace w = morvexil::writer;

namespace {

// King steps between two squares: the larger of the file and rank differences. Squares 0 and 18
// differ by 2 files and 2 ranks, which gives 2.
int32_t kingDistanceOf(int32_t a, int32_t b) {
    int32_t df = std::abs((a & 7) - (b & 7)), dr = std::abs((a >> 3) - (b >> 3));
    return df > dr ? df : dr;
}

// Random legal boards (basic fields only) of one material.
std::vector<ProbeBoard> randomBoards(Rng &rng, const std::vector<int32_t> &codes, size_t count) {
    std::vector<ProbeBoard> boards;
    while (boards.size() < count) {
        ProbeBoard b;
        clearProbeBoard(b);
        uint64_t used = 0;
        bool ok = true;
        for (int32_t code : codes) {
            // A taken square or a pawn on an end rank throws the whole board away, and the outer
            // loop starts again with an empty one.
            int32_t s = rng.below(64);
            if ((used >> s) & 1 || (isPawnCode(code) && (s < 8 || s > 55))) {
                ok = false;
                break;
            }
            used |= uint64_t{1} << s;
            addMan(b, code, s);
        }
        if (!ok)
            continue;
        b.blackToMove = rng.below(2);
        // The check test needs derived fields, so they are worked out on a copy. The board that is
        // kept stays underived, which leaves that work for main() to time. The codes must include
        // both kings, whose squares are read here.
        ProbeBoard d = b;
        deriveBoard(d);
        int32_t wk = b.squares[kWhiteKing][0], bk = b.squares[kBlackKing][0];
        if (kingDistanceOf(wk, bk) < 2 || sideNotToMoveInCheck(d))
            continue;
        boards.push_back(b);
    }
    return boards;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char **argv) {
    const size_t count = argc > 1 ? size_t(std::atol(argv[1])) : 20000;
    Rng rng{20261213};
    std::vector<ProbeBoard> boards = randomBoards(
        rng, {kWhiteKing, kBlackKing, kWhiteRook, kWhitePawn, kBlackKnight, kBlackPawn}, count);

    auto start = std::chrono::steady_clock::now();
    long moves = 0;
    for (ProbeBoard b : boards) {
        deriveBoard(b);
        generateCaptures(b);
        generateQuietMoves(b);
        moves += b.moveCount;
    }
    double t = seconds(start);
    std::printf("derive + generate (6 men): %.0f boards/s, %.1f moves per board\n",
                double(boards.size()) / t, double(moves) / double(boards.size()));

    const uint8_t program[] = {uint8_t(opSq0 + 0),    uint8_t(opSq0 + 5), opSqMaxDist,
                               uint8_t(opIntGt0 + 2), uint8_t(opSq0 + 1), opSqPawnPromDist,
                               uint8_t(opIntGt0 + 3), opBoolAnd,          0xFF};
    std::vector<ProbeBoard> derived = boards;
    for (ProbeBoard &b : derived)
        deriveBoard(b);
    start = std::chrono::steady_clock::now();
    long truths = 0;
    const int repeats = 20;
    for (int r = 0; r < repeats; ++r)
        for (const ProbeBoard &b : derived)
            truths += evaluateTest(program, sizeof program, b);
    t = seconds(start);
    std::printf("test programs (8 opcodes): %.0f programs/s (%ld true)\n",
                double(repeats) * double(derived.size()) / t, truths);

    // Searching probes over writer-made tables in a temporary folder.
    char pattern[] = "/tmp/morvexil-rules-bench-XXXXXX";
    const char *dir = mkdtemp(pattern);
    if (!dir)
        return 1;
    setCacheBudgetBytes(uint64_t{1} << 24);
    w::RuleModel searching;
    searching.setAllPositionTrees(
        w::node({opWtm}, w::leaf(w::positionLeaf(2)), w::leaf(w::positionLeaf(2, 2))));
    for (int stage : w::kStageBases) {
        searching.set(stage + w::moveTreeSlot(4, 0), w::leaf(20));
        searching.set(stage + w::moveTreeSlot(0, 0), w::leaf(16));
    }
    std::vector<w::TableSpec> tables(2);
    tables[0].endgameId = uint32_t(w::endgameIdForMaterial("KRKN"));
    tables[0].model = searching;
    tables[1].endgameId = uint32_t(w::endgameIdForMaterial("KRK"));
    tables[1].model = w::RuleModel::constant(w::positionLeaf(1));
    const std::string path = std::string(dir) + "/bench.ztv";
    w::WriteStatus status = w::writeZtvFile(path, tables);
    if (!status.ok || openZtvFile(path.c_str()) == 0) {
        std::fprintf(stderr, "rules_bench: cannot write tables: %s\n", status.message.c_str());
        return 1;
    }
    std::vector<ProbeBoard> krkn =
        randomBoards(rng, {kWhiteKing, kBlackKing, kWhiteRook, kBlackKnight}, count / 10 + 1);
    const int32_t visitsBefore = libraryScratch().visitCounter;
    int32_t results[11] = {};
    start = std::chrono::steady_clock::now();
    for (ProbeBoard b : krkn)
        results[probePosition(b, 0, 0, 0, 0, 0)]++;
    t = seconds(start);
    const double visits = double(libraryScratch().visitCounter - visitsBefore);
    std::printf(
        "searching probes (KRKN into KRK): %.0f probes/s, %.1f positions per probe, %.0f "
        "positions/s\n",
        double(krkn.size()) / t, visits / double(krkn.size()), visits / t);
    std::printf("  results: %d White wins, %d draws, %d other\n", results[1], results[2],
                int(krkn.size()) - results[1] - results[2]);
    std::remove(path.c_str());
    rmdir(dir);
    return 0;
}
