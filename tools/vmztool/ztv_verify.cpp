// ztv-verify: probes every legal position of a ZTV file's tables through
// the library and compares each answer with the solver's value.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "builder/solver.h"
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

int expected_code(uint8_t v, int blackToMove) {
    if (v == kDraw)
        return ZTV_DRAW;
    return (v == kWin) == (blackToMove == 0) ? ZTV_WHITE_WINS : ZTV_BLACK_WINS;
}

}  // namespace

int run_ztv_verify(int argc, char **argv) {
    // --sample N checks the positions of every N-th solver state only: a
    // quick look at many tables where checking every position takes long.
    long sample = 1;
    if (argc >= 3 && std::strcmp(argv[0], "--sample") == 0) {
        if (!parse_int_argument(argv[1], 1, 1000000, sample)) {
            std::fprintf(stderr, "ztv-verify: --sample takes a number from 1 to 1000000\n");
            return 2;
        }
        argc -= 2;
        argv += 2;
    }
    if (argc < 1) {
        std::fprintf(stderr, "usage: vmztool ztv-verify [--sample <N>] <file.ztv>...\n");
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
    if (initializeZtv(folder.c_str(), 0, 256, 0) <= 0) {
        std::fprintf(stderr, "ztv-verify: the library found no tables in %s\n", folder.c_str());
        return 1;
    }

    Solver solver;
    uint64_t checked = 0, mismatches = 0;
    for (uint32_t id : ids) {
        const std::string name = morvexil::writer::materialForEndgameId(id);
        const Material material = Material::parse(name);
        if (name.empty() || material.men() > kMostSolvedMen) {
            std::fprintf(stderr, "ztv-verify: table id %u (%s) cannot be solved here\n", id,
                         name.empty() ? "no material" : name.c_str());
            return 1;
        }
        const SolvedMaterial *solved = solver.solve(material, &error);
        if (!solved) {
            std::fprintf(stderr, "ztv-verify: %s\n", error.c_str());
            return 1;
        }
        const int men = material.men();
        const bool enPassant = std::count(material.codes.begin(), material.codes.end(), 1) &&
                               std::count(material.codes.begin(), material.codes.end(), 7);
        uint64_t tableChecked = 0, tableMismatches = 0, shown = 0;
        const auto started = std::chrono::steady_clock::now();
        int32_t pieces[8], squares[8];
        auto check = [&](const State &state, int ep, uint8_t v) {
            const int32_t got = probeZTV(pieces, squares, ep, state.blackToMove, 0);
            const int want = expected_code(v, state.blackToMove);
            ++tableChecked;
            if (got == want)
                return;
            ++tableMismatches;
            if (shown++ < 10) {
                std::printf("  mismatch:");
                for (int i = 0; i < men; ++i)
                    std::printf(" %c%c%c", "KPNBRQkpnbrq"[pieces[i]], 'a' + (squares[i] & 7),
                                '1' + (squares[i] >> 3));
                std::printf(" %s to move, ep %d: library %d, solver %d\n",
                            state.blackToMove ? "black" : "white", ep, got, want);
            }
        };
        for (uint64_t index = 0; index < solved->stateCount(); index += uint64_t(sample)) {
            const uint8_t v = solved->values[index];
            if (v == kIllegal)
                continue;
            const State state = solved->stateAt(index);
            for (int i = 0; i < men; ++i) {
                pieces[i] = material.codes[size_t(i)];
                squares[i] = state.squares[i];
            }
            pieces[men] = ZTV_END_OF_LIST;
            check(state, 64, v);
            if (!enPassant)
                continue;
            const int us = state.blackToMove;
            for (int i = 0; i < men; ++i) {
                if (pieces[i] != (us ? 1 : 7) || (squares[i] >> 3) != (us ? 3 : 4))
                    continue;
                const int ep = us ? squares[i] - 8 : squares[i] + 8;
                const uint8_t e = solver.value(material.codes.data(), state.squares, men, us, ep);
                if (e != kIllegal)
                    check(state, ep, e);
            }
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("%s: %llu positions checked, %llu mismatches, %.0f probes/s\n", name.c_str(),
                    (unsigned long long)tableChecked, (unsigned long long)tableMismatches,
                    seconds > 0 ? double(tableChecked) / seconds : 0.0);
        checked += tableChecked;
        mismatches += tableMismatches;
    }
    std::printf("%llu positions checked, %llu mismatches\n", (unsigned long long)checked,
                (unsigned long long)mismatches);
    return mismatches ? 1 : 0;
}
