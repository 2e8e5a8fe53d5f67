// Probe speed of the endgame library on writer-made tables: random legal
// positions of a four-man table (read whole) and a five-man table (read
// whole, then through a small ring cache that keeps evicting).
//
// With --tables DIR, instead: the speed of every table in DIR (built by
// vmztool ztv-build), for each side to move, on random legal positions.
//
// Arguments: [probes per run] [--tables DIR]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "morvexil.h"
#include "store/block_cache.h"
#include "store/catalogue.h"
#include "store/library_state.h"
#include "writer/ztv_writer.h"

using namespace morvexil;
namespace w = morvexil::writer;

namespace {

// One probe's input: piece codes and their squares in parallel lists, both closed by the end entry
// that randomPositions() appends.
struct Position {
    std::vector<int32_t> pieces, squares;
    int32_t blackToMove;
};

// A model with a few tests: who is to move, and whether White attacks the
// black king's square region.
w::RuleModel benchModel() {
    // A node takes its first child when the test fails and its second when it holds. With White to
    // move the answer is therefore 1; with Black to move it is 2, or 0 when the attack test holds.
    // These answers need not be true ones, since only speed is measured.
    w::RuleModel m;
    const uint8_t wtm = 12, attackedByW = 18, setBB1 = 23, setAnd = 127;
    m.setAllPositionTrees(w::node({wtm},
                                  w::node({attackedByW, setBB1, setAnd},
                                          w::leaf(w::positionLeaf(2)), w::leaf(w::positionLeaf(0))),
                                  w::leaf(w::positionLeaf(1))));
    return m;
}

// Builds a table with random exceptions that come out the same on every run, because main() passes
// fixed seeds. exceptionShare is a share of the index space: 0.01 of 1,000,000 indices makes
// 10,000 draws, and repeated draws leave slightly fewer exceptions.
w::TableSpec benchTable(const char *material, double exceptionShare, uint64_t seed) {
    w::TableSpec t;
    t.endgameId = uint32_t(w::endgameIdForMaterial(material));
    t.indexCount = w::indexCountForEndgameId(t.endgameId);
    t.model = benchModel();
    t.blockShift = w::kAutoBlockShift;
    std::mt19937_64 random(seed);
    const uint64_t count = uint64_t(double(t.indexCount) * exceptionShare);
    std::vector<uint64_t> picked;
    for (uint64_t i = 0; i < count; ++i)
        picked.push_back(random() % t.indexCount);
    // Draws can repeat an index. Sorting puts equal ones side by side, which std::unique needs to
    // drop them, so each index is added once and in rising order: 7, 3, 7 becomes 3, 7.
    std::sort(picked.begin(), picked.end());
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    for (uint64_t index : picked)
        t.exceptions.add(index, int(random() & 1));
    return t;
}

// Random legal positions; side to move 0 or 1, or -1 for either.
std::vector<Position> randomPositions(const std::vector<int32_t> &codes, size_t n, uint64_t seed,
                                      int32_t side = -1) {
    // Draws until n positions have passed, so both callers initialize the library first: the
    // legality test below is itself a probe. Making a list can therefore bring blocks into memory
    // before any timing starts.
    std::mt19937_64 random(seed);
    std::vector<Position> out;
    while (out.size() < n) {
        Position p;
        uint64_t used = 0;
        for (int32_t code : codes) {
            // The square is drawn again while it is taken, or while a pawn (code 1 or 7) would
            // stand on the first or last rank, so pawns get squares 8 to 55.
            int32_t s;
            do
                s = int32_t(random() % 64);
            while (((used >> s) & 1) || ((code == 1 || code == 7) && (s < 8 || s >= 56)));
            used |= uint64_t(1) << s;
            p.pieces.push_back(code);
            p.squares.push_back(s);
        }
        // Piece 12 lies just past the real codes 0 to 11 and ends the list; its square is a filler
        // that keeps both lists equally long.
        p.pieces.push_back(12);
        p.squares.push_back(0);
        p.blackToMove = side >= 0 ? side : int32_t(random() & 1);
        // Keep legal positions only (the side not to move not in check).
        if (probeZTV(p.pieces.data(), p.squares.data(), 64, p.blackToMove, 0) != 8)
            out.push_back(std::move(p));
    }
    return out;
}

// Times the probe loop alone, as the positions were drawn and checked beforehand. 200,000 probes
// in 0.5 s print as 400,000 probes/s.
void run(const char *label, const std::vector<Position> &positions) {
    makeProbeSummary();
    const auto start = std::chrono::steady_clock::now();
    // The sum is tested after the printing, which gives every probe's result a use.
    int64_t sum = 0;
    for (const Position &p : positions)
        sum += probeZTV(p.pieces.data(), p.squares.data(), 64, p.blackToMove, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string summary = makeProbeSummary();
    // Keeps the text from the last "Total" to the end. The word has to be there: without it
    // rfind() returns npos and substr() throws.
    summary = summary.substr(summary.rfind("Total"));
    std::printf("%-44s %8zu probes %7.3f s %10.0f probes/s   %s\n", label, positions.size(),
                seconds, double(positions.size()) / seconds, summary.c_str());
    if (sum < 0)
        std::printf("?\n");
}

void reset(const std::string &dir, int32_t ramMegabytes, int32_t loadAll) {
    forgetCatalogue();
    forgetBlockCache();
    library.initializationResult = 0;
    initializeZtv(dir.c_str(), 0, ramMegabytes, loadAll);
}

}  // namespace

// Piece codes of a table named like "KRKP": the first K starts White's men,
// the second Black's.
std::vector<int32_t> codesOf(const std::string &material) {
    // A letter's place in "KPNBRQ" is its code, plus 6 from the second K on, which is counted
    // before its own code is stored. "KRKP" gives 0, 4, 6, 7. An unknown letter or a king count
    // other than two gives an empty list.
    std::vector<int32_t> codes;
    int kings = 0;
    for (char c : material) {
        const char *letters = "KPNBRQ";
        const char *at = std::strchr(letters, c);
        // strchr() also finds the terminating zero of its string, so a zero character needs its
        // own test.
        if (!at || !c)
            return {};
        if (c == 'K')
            ++kings;
        codes.push_back(int32_t(at - letters) + (kings == 2 ? 6 : 0));
    }
    return kings == 2 ? codes : std::vector<int32_t>{};
}

int benchTables(const std::string &dir, size_t probes) {
    if (initializeZtv(dir.c_str(), 0, 64, 0) <= 0) {
        std::fprintf(stderr, "no tables in %s\n", dir.c_str());
        return 1;
    }
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".ztv")
            names.push_back(entry.path().stem().string());
    // Directory iteration has no set order; sorting keeps the output comparable between runs.
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        const std::vector<int32_t> codes = codesOf(name);
        if (codes.empty())
            continue;
        for (int32_t side = 0; side < 2; ++side) {
            const auto positions = randomPositions(codes, probes, 21 + uint64_t(side), side);
            run((name + (side ? ", black to move" : ", white to move")).c_str(), positions);
        }
    }
    return 0;
}

int main(int argc, char **argv) {
    size_t probes = 200000;
    std::string tablesDir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tables") == 0 && i + 1 < argc)
            tablesDir = argv[++i];
        else
            probes = size_t(std::atol(argv[i]));
    }
    if (!tablesDir.empty())
        return benchTables(tablesDir, probes);
    char pattern[] = "/tmp/morvexil-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string dir = pattern;
    std::printf("writing tables...\n");
    std::fflush(stdout);
    // The order counts: records[0] and records[1] of the layout are printed below as KRKP and
    // KRPKR.
    std::vector<w::TableSpec> tables;
    tables.push_back(benchTable("KRKP", 0.01, 1));
    tables.push_back(benchTable("KRPKR", 0.0005, 2));
    w::FileLayout layout;
    w::WriteStatus status = w::writeZtvFile(dir + "/bench.ztv", tables, &layout);
    if (!status.ok) {
        std::fprintf(stderr, "%s\n", status.message.c_str());
        return 1;
    }
    std::printf(
        "file: %llu bytes; KRKP %llu exceptions in %llu blocks, KRPKR %llu exceptions in %llu "
        "blocks\n",
        (unsigned long long)layout.fileBytes, (unsigned long long)layout.records[0].exceptionCount,
        (unsigned long long)layout.records[0].blockCount,
        (unsigned long long)layout.records[1].exceptionCount,
        (unsigned long long)layout.records[1].blockCount);
    std::fflush(stdout);

    reset(dir, 64, 2);
    const auto four = randomPositions({0, 6, 4, 7}, probes, 11);
    const auto five = randomPositions({0, 6, 4, 1, 10}, probes, 12);
    run("KRKP, whole table in memory", four);
    run("KRPKR, whole table in memory", five);

    // The list was drawn before this reset, so the probes that checked it have not warmed the
    // ring. The second run repeats the same positions without a reset and finds what the first one
    // left.
    reset(dir, 64, 0);
    run("KRPKR, 64 MB ring, cold", five);
    run("KRPKR, 64 MB ring, warm", five);
    // The size argument counts whole megabytes, so the smaller budget of 131,072 bytes is set
    // directly, after the initialization that takes a size of its own.
    reset(dir, 1, 0);
    setCacheBudgetBytes(128 << 10);  // a fraction of the table's blocks
    run("KRPKR, 128 KB ring (evicting)", five);
    std::printf("%s\n", makeZtvSummary());
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
