// ztv-verify: probes every legal position of a ZTV file's tables through
// the library and compares each answer with the solver's value: each
// position of the table's index in every form the board's symmetries and
// an exchange of colours give it, so the library's own canonical form is
// put to the test too. A sample asks every N-th index in one form only (a
// different one from index to index).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "builder/parallel_ranges.h"
#include "builder/retrograde_solver.h"
#include "command.h"
#include "morvexil.h"
#include "store/ztv_format.h"
#include "writer/ztv_writer.h"

namespace {

using namespace morvexil::builder;

// The endgame ids of the file's tables; false with a message when the file
// is not a readable ZTV file.
std::string joined(const std::string &path, const char *text) {
    std::string s = path;
    s.append(text);
    return s;
}

bool read_table_ids(const std::string &path, std::vector<uint32_t> &ids, std::string &error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = joined(path, ": cannot open the file");
        return false;
    }
    // A folder opens as a stream too; only a regular file has a size.
    std::error_code sizeError;
    const uint64_t fileBytes = std::filesystem::file_size(path, sizeError);
    if (sizeError) {
        error = joined(path, ": not a table file (") + sizeError.message() + ")";
        return false;
    }
    morvexil::ArchiveHeader header{};
    if (!in.read(reinterpret_cast<char *>(&header), sizeof header) ||
        header.magic != morvexil::kZtvMagic) {
        error = joined(path, " is not a ZTV file (no header or wrong magic)");
        return false;
    }
    if (uint64_t(morvexil::kArchiveHeaderBytes) +
            uint64_t(header.tableCount) * morvexil::kTableRecordBytes >
        fileBytes) {
        error = joined(path, ": its table records run past the end of the file");
        return false;
    }
    for (int t = 0; t < header.tableCount; ++t) {
        morvexil::TableRecord record{};
        if (!in.read(reinterpret_cast<char *>(&record), sizeof record)) {
            error = joined(path, ": truncated table record");
            return false;
        }
        ids.push_back(record.endgameId);
    }
    return true;
}

// The solver's value is seen from the side to move, while the library names the winning colour. A
// kWin with Black to move compares true with false and gives ZTV_BLACK_WINS; a loss with Black to
// move gives ZTV_WHITE_WINS. The caller must drop kIllegal first, or it would be taken for a loss.
int expected_code(uint8_t v, int blackToMove) {
    if (v == kDraw)
        return ZTV_DRAW;
    return (v == kWin) == (blackToMove == 0) ? ZTV_WHITE_WINS : ZTV_BLACK_WINS;
}

int swapped_code(int code) {
    return code == ZTV_WHITE_WINS ? ZTV_BLACK_WINS : code == ZTV_BLACK_WINS ? ZTV_WHITE_WINS : code;
}

// A square under one of the board's symmetries (bit 0 mirrors files,
// bit 1 ranks, bit 2 the long diagonal); pawns allow the first only.
int turned(int square, int symmetry) {
    int s = square ^ ((symmetry & 1) ? 7 : 0) ^ ((symmetry & 2) ? 56 : 0);
    if (symmetry & 4)
        s = (s >> 3) + 8 * (s & 7);
    return s;
}

// Which form a position is asked in: a spread of its index.
uint32_t form_of(uint64_t index) {
    uint64_t x = index * 0x9E3779B97F4A7C15ull;
    return uint32_t(x >> 58);
}

}  // namespace

int run_ztv_verify(int argc, char **argv) {
    // --sample N checks every N-th index only, in one form: a quick look at
    // many tables, or a large even sample of the largest five-man tables,
    // where checking every position takes long (--sample 1 asks every
    // position once, up to the board's symmetries).
    long sample = 1, threads = defaultThreadCount();
    bool sampled = false;
    while (argc >= 3 && argv[0][0] == '-') {
        if (std::strcmp(argv[0], "--sample") == 0) {
            sampled = true;
            if (!parse_int_argument(argv[1], 1, 1000000, sample)) {
                std::fprintf(stderr, "ztv-verify: --sample takes a number from 1 to 1000000\n");
                return 2;
            }
        } else if (std::strcmp(argv[0], "--threads") == 0) {
            // The solve's threads; the probes go one by one through the
            // library's interface, as an engine's do.
            if (!parse_int_argument(argv[1], 1, 256, threads)) {
                std::fprintf(stderr, "ztv-verify: --threads takes a number from 1 to 256\n");
                return 2;
            }
        } else {
            break;
        }
        argc -= 2;
        argv += 2;
    }
    if (argc < 1) {
        std::fprintf(stderr,
                     "usage: vmztool ztv-verify [--sample <N>] [--threads <n>] <file.ztv>...\n");
        return 2;
    }
    // Several files share one solver, so the tables they search into are
    // solved once; the library reads the folder of the first file.
    const std::string path = argv[0];
    std::vector<uint32_t> ids;
    std::string error;
    for (int f = 0; f < argc; ++f) {
        if (std::filesystem::path(argv[f]).parent_path() !=
            std::filesystem::path(path).parent_path()) {
            std::fprintf(stderr, "ztv-verify: %s is not in the folder of %s\n", argv[f],
                         path.c_str());
            return 2;
        }
        if (!read_table_ids(argv[f], ids, error)) {
            std::fprintf(stderr, "ztv-verify: %s\n", error.c_str());
            return 1;
        }
    }
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    // Five-man tables are read whole, as an engine with memory to spare does.
    constexpr int32_t kLoadFiveManTables = 2;
    if (initializeZtv(folder.c_str(), 0, 256, kLoadFiveManTables) <= 0) {
        std::fprintf(stderr, "ztv-verify: the library found no tables in %s\n", folder.c_str());
        return 1;
    }

    RetrogradeSolver solver{int(threads)};
    uint64_t checked = 0, mismatches = 0;
    for (uint32_t id : ids) {
        const std::string name = morvexil::writer::materialForEndgameId(id);
        const Material material = Material::parse(name);
        if (name.empty() || material.men() > kMostRetrogradeMen) {
            std::fprintf(stderr, "ztv-verify: table id %u (%s) cannot be solved here\n", id,
                         name.empty() ? "no material" : name.c_str());
            return 1;
        }
        const SolvedTable *solved = solver.solve(material, &error);
        if (!solved) {
            std::fprintf(stderr, "ztv-verify: %s\n", error.c_str());
            return 1;
        }
        const int men = material.men();
        const bool pawns = solved->index.hasPawns();
        uint64_t tableChecked = 0, tablePassant = 0, tableMismatches = 0, shown = 0;
        const auto started = std::chrono::steady_clock::now();
        int32_t pieces[8], squares[8];
        for (uint64_t index = 0; index < solved->values.size(); index += uint64_t(sample)) {
            const uint8_t v = solved->values.get(index);
            if (v == kIllegal)
                continue;
            IndexedPosition p;
            solved->index.decode(index, p);
            // Every form, or one: bit 0 exchanges colours, the rest turn
            // the board (pawns allow the mirror of the files only).
            const uint32_t forms = pawns ? 4 : 16;
            const uint32_t one = form_of(index) % forms;
            std::vector<std::vector<int32_t>> asked;
            for (uint32_t form = sampled ? one : 0; form < (sampled ? one + 1 : forms); ++form) {
                const bool exchange = form & 1;
                const int symmetry = int(form >> 1);
                for (int i = 0; i < men; ++i) {
                    const int code = material.codes[size_t(i)];
                    pieces[i] = exchange ? (code >= 6 ? code - 6 : code + 6) : code;
                    squares[i] = turned(exchange ? p.squares[i] ^ 56 : p.squares[i], symmetry);
                }
                pieces[men] = ZTV_END_OF_LIST;
                int ep = p.epSquare;
                if (ep != 64)
                    ep = turned(exchange ? ep ^ 56 : ep, symmetry);
                const int blackToMove = exchange ? 1 - p.blackToMove : p.blackToMove;
                // A symmetric position is the same in two forms: ask it once.
                std::vector<int32_t> key{blackToMove, ep};
                for (int i = 0; i < men; ++i)
                    key.push_back(pieces[i] * 64 + squares[i]);
                std::sort(key.begin() + 2, key.end());
                if (std::find(asked.begin(), asked.end(), key) != asked.end())
                    continue;
                asked.push_back(key);
                const int32_t got = probeZTV(pieces, squares, ep, blackToMove, 0);
                int want = expected_code(v, p.blackToMove);
                if (exchange)
                    want = swapped_code(want);
                ++tableChecked;
                tablePassant += p.epSquare != 64;
                if (got == want)
                    continue;
                ++tableMismatches;
                if (shown++ < 10) {
                    std::printf("  mismatch:");
                    for (int i = 0; i < men; ++i)
                        std::printf(" %c%c%c", "KPNBRQkpnbrq"[pieces[i]], 'a' + (squares[i] & 7),
                                    '1' + (squares[i] >> 3));
                    std::printf(" %s to move, ep %d: library %d, solver %d\n",
                                blackToMove ? "black" : "white", ep, got, want);
                }
            }
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf(
            "%s: %llu positions checked (%llu en passant), %llu mismatches, %.0f probes/s\n",
            material.name().c_str(), (unsigned long long)tableChecked,
            (unsigned long long)tablePassant, (unsigned long long)tableMismatches,
            seconds > 0 ? double(tableChecked) / seconds : 0.0);
        std::fflush(stdout);
        checked += tableChecked;
        mismatches += tableMismatches;
        solver.forgetAllBut({});
    }
    std::printf("%llu positions checked, %llu mismatches\n", (unsigned long long)checked,
                (unsigned long long)mismatches);
    return mismatches ? 1 : 0;
}
