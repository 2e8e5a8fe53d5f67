#include "builder/table_build.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/files.h"
#include "rules/operators.h"
#include "rules/probe_board.h"
#include "store/canonical.h"

namespace morvexil::builder {
namespace {

ProbeBoard boardOf(const Material &material, const State &state, int epSquare) {
    ProbeBoard board;
    clearProbeBoard(board);
    for (int i = 0; i < material.men(); ++i)
        addMan(board, material.codes[size_t(i)], state.squares[i]);
    board.blackToMove = state.blackToMove;
    board.epSquare = epSquare;
    return board;
}

// Colour-absolute value of a canonical board from the side to move's value.
uint8_t absoluteValue(uint8_t v, int blackToMove) {
    if (v == kDraw)
        return 2;
    const bool whiteWins = (v == kWin) == (blackToMove == 0);
    return whiteWins ? 1 : 0;
}

}  // namespace

bool computeTruth(Solver &solver, const Material &material, TableTruth &truth, std::string *error) {
    if (!material.isCanonical()) {
        if (error)
            *error = material.name() + " is not canonical: tables keep the stronger side as White";
        return false;
    }
    const int64_t id = writer::endgameIdForMaterial(material.name());
    if (id < 0) {
        if (error)
            *error = "no table id for " + material.name();
        return false;
    }
    const SolvedMaterial *solved = solver.solve(material, error);
    if (!solved)
        return false;
    truth = TableTruth{};
    truth.material = material;
    truth.endgameId = uint32_t(id);
    const uint64_t size = writer::indexCountForEndgameId(uint32_t(id));
    truth.values.assign(size, kFree);
    truth.solved = solved;
    truth.representative.assign(size, kNoRepresentative);
    static_assert(2 * 64 * 64 * 64 * 64 <= (1u << 25),
                  "a state and its en-passant square share 32 bits");

    auto record = [&](ProbeBoard board, uint8_t v, uint64_t stateIndex) {
        const int epSquare = board.epSquare;
        canonicalize(board);
        const uint64_t index = tableIndex(board);
        const uint8_t value = absoluteValue(v, board.blackToMove);
        if (index >= size) {
            ++truth.conflicts;
            return;
        }
        uint8_t &slot = truth.values[index];
        if (slot == kFree) {
            slot = value;
            truth.representative[index] = uint32_t(stateIndex << 7) | uint32_t(epSquare);
            ++truth.positions;
        } else if (slot != value) {
            ++truth.conflicts;
        }
    };

    const int men = material.men();
    bool bothSidesHavePawns = false;
    {
        bool pawn[2] = {};
        for (int c : material.codes)
            if (c == 1 || c == 7)
                pawn[c / 6] = true;
        bothSidesHavePawns = pawn[0] && pawn[1];
    }
    for (uint64_t index = 0; index < solved->stateCount(); ++index) {
        const uint8_t v = solved->values[index];
        if (v == kIllegal)
            continue;
        const State state = solved->stateAt(index);
        record(boardOf(material, state, 64), v, index);
        if (!bothSidesHavePawns)
            continue;
        // En-passant forms: the pawn of the side not to move on its fourth
        // rank may just have made a double step.
        const int us = state.blackToMove;
        for (int i = 0; i < men; ++i) {
            if (material.codes[size_t(i)] != (us ? 1 : 7))
                continue;
            const int s = state.squares[i];
            if ((s >> 3) != (us ? 3 : 4))
                continue;
            const int ep = us ? s - 8 : s + 8;
            const uint8_t e = solver.value(material.codes.data(), state.squares, men, us, ep);
            if (e == kIllegal)
                continue;
            record(boardOf(material, state, ep), e, index);
            ++truth.enPassantPositions;
        }
    }
    if (truth.conflicts) {
        if (error)
            *error = material.name() + ": " + std::to_string(truth.conflicts) +
                     " indices got two different values (index and solver disagree)";
        return false;
    }
    return true;
}

ProbeBoard representativeBoard(const TableTruth &truth, uint64_t index) {
    const uint32_t packed = truth.representative[index];
    return boardOf(truth.material, truth.solved->stateAt(packed >> 7), int(packed & 127));
}

bool SideToMoveModel::build(const TableTruth &truth, writer::RuleModel &model,
                            std::vector<uint8_t> &predicted, std::string * /*error*/) const {
    const uint64_t size = truth.values.size(), half = size / 2;
    uint64_t counts[2][3] = {};
    for (uint64_t i = 0; i < size; ++i)
        if (truth.values[i] != kFree)
            ++counts[i >= half][truth.values[i]];
    int common[2];
    for (int side = 0; side < 2; ++side)
        common[side] = int(std::max_element(counts[side], counts[side] + 3) - counts[side]);
    predicted.resize(size);
    for (uint64_t i = 0; i < size; ++i)
        predicted[i] = uint8_t(common[i >= half]);

    model = writer::RuleModel{};
    if (common[0] == common[1]) {
        model.setAllPositionTrees(writer::leaf(writer::positionLeaf(common[0])));
    } else {
        model.setAllPositionTrees(writer::node({opWtm},
                                               writer::leaf(writer::positionLeaf(common[1])),
                                               writer::leaf(writer::positionLeaf(common[0]))));
    }
    return true;
}

bool makeTableSpecFromAnswers(const TableTruth &truth, writer::RuleModel model,
                              const std::vector<uint8_t> &predicted, writer::TableSpec &spec,
                              TableStats &stats, std::string *error, FreeIndices free) {
    spec = writer::TableSpec{};
    spec.endgameId = truth.endgameId;
    spec.indexCount = truth.values.size();
    spec.model = std::move(model);
    if (predicted.size() != truth.values.size()) {
        if (error)
            *error = "model builder predicted a wrong number of values";
        return false;
    }
    // With continueRuns a free index continues what the index before it
    // was: inside a stretch of exceptions it becomes one more exception of
    // the same class, so the stretch is not cut into pieces.
    int previousClass = -1;
    for (uint64_t i = 0; i < truth.values.size(); ++i) {
        const uint8_t v = truth.values[i];
        if (v == kFree) {
            if (previousClass >= 0 && free == FreeIndices::continueRuns)
                spec.exceptions.add(i, previousClass);
            continue;
        }
        previousClass = -1;
        if (v == predicted[i])
            continue;
        const int cls = writer::exceptionClass(spec.exceptionMap, predicted[i], v);
        previousClass = cls;
        if (cls < 0) {
            if (error)
                *error = "exception map cannot express value " + std::to_string(v);
            return false;
        }
        spec.exceptions.add(i, cls);
    }
    spec.blockShift = spec.exceptions.empty() ? kCorrectModel : writer::kAutoBlockShift;
    stats.indices = truth.values.size();
    stats.positions = truth.positions;
    stats.exceptions = spec.exceptions.size();
    return true;
}

bool buildSmallestFileFromAnswers(const TableTruth &truth, const writer::RuleModel &model,
                                  const std::vector<uint8_t> &predicted, std::vector<uint8_t> &file,
                                  TableStats &stats, writer::FileLayout &layout,
                                  std::string *error) {
    file.clear();
    for (FreeIndices free : {FreeIndices::asModel, FreeIndices::continueRuns}) {
        std::vector<writer::TableSpec> tables(1);
        TableStats tried;
        if (!makeTableSpecFromAnswers(truth, model, predicted, tables[0], tried, error, free))
            return false;
        std::vector<uint8_t> bytes;
        writer::FileLayout triedLayout;
        const writer::WriteStatus status = writer::buildZtvFile(tables, bytes, &triedLayout);
        if (!status) {
            if (error)
                *error = status.message;
            return false;
        }
        if (file.empty() || bytes.size() < file.size()) {
            file = std::move(bytes);
            stats = tried;
            layout = triedLayout;
        }
    }
    return true;
}

bool buildProbingFileFromAnswers(const TableTruth &truth, const writer::RuleModel &model,
                                 const std::vector<uint8_t> &predicted, std::vector<uint8_t> &file,
                                 std::string *error) {
    std::vector<writer::TableSpec> tables(1);
    TableStats stats;
    if (!makeTableSpecFromAnswers(truth, model, predicted, tables[0], stats, error))
        return false;
    if (!tables[0].exceptions.empty()) {
        // About four exceptions to a sub-block, a thousand sub-blocks to a
        // block (a few kilobytes, far from the 64 KiB a block may hold).
        constexpr int kExceptionsPerSubBlock = 4, kSubBlocksPerBlockShift = 10;
        constexpr int kShortestSubBlockShift = 3;
        const double spacing = double(truth.values.size()) / double(tables[0].exceptions.size());
        const int sub = std::clamp(int(std::log2(spacing * kExceptionsPerSubBlock)),
                                   kShortestSubBlockShift, writer::kMaxSubBlockShift);
        tables[0].subBlockShift = uint8_t(sub);
        tables[0].blockShift =
            uint8_t(std::min(sub + kSubBlocksPerBlockShift, writer::kMaxBlockShift));
    }
    writer::WriteStatus status = writer::buildZtvFile(tables, file);
    if (!status && tables[0].blockShift != kCorrectModel) {
        // Exceptions so dense that a block would overflow: let the writer
        // choose the shifts.
        tables[0].blockShift = writer::kAutoBlockShift;
        status = writer::buildZtvFile(tables, file);
    }
    if (!status && error)
        *error = status.message;
    return bool(status);
}

bool buildSmallestTable(const TableTruth &truth, const ModelBuilder &modelBuilder,
                        std::vector<uint8_t> &file, TableStats &stats, writer::FileLayout &layout,
                        std::string *error) {
    std::vector<uint8_t> predicted;
    writer::RuleModel model;
    return modelBuilder.build(truth, model, predicted, error) &&
           buildSmallestFileFromAnswers(truth, model, predicted, file, stats, layout, error);
}

bool writeFileAtomically(const std::string &path, const std::vector<uint8_t> &bytes,
                         std::string *error) {
    const ReplaceResult result = write_through_temporary(path.c_str(), [&](std::FILE *out) {
        return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    });
    if (!result && error)
        *error = result.failedStep == ReplaceStep::Open
                     ? "cannot create " + temporary_name(path.c_str())
                     : "cannot write " + path + " (disk full or no permission?)";
    return bool(result);
}

bool readWholeFile(const std::string &path, std::vector<uint8_t> &bytes, std::string *error) {
    bytes.clear();
    std::FILE *in = std::fopen(path.c_str(), "rb");
    if (!in) {
        if (error)
            *error = "cannot open " + path;
        return false;
    }
    uint8_t buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed && error)
        *error = "cannot read " + path;
    return !failed;
}

std::vector<Material> materialsWithMen(int men) {
    static constexpr const char *three[] = {"KQK", "KRK", "KBK", "KNK", "KPK"};
    static constexpr const char *four[] = {
        "KQKQ", "KQKR", "KQKB", "KQKN", "KRKR", "KRKB", "KRKN", "KBKB", "KBKN", "KNKN",
        "KQQK", "KQRK", "KQBK", "KQNK", "KRRK", "KRBK", "KRNK", "KBBK", "KBNK", "KNNK",
        "KQKP", "KRKP", "KBKP", "KNKP", "KPKP", "KQPK", "KRPK", "KBPK", "KNPK", "KPPK"};
    std::vector<Material> list;
    if (men == 3)
        for (const char *m : three)
            list.push_back(Material::parse(m));
    if (men == 4)
        for (const char *m : four)
            list.push_back(Material::parse(m));
    return list;
}

}  // namespace morvexil::builder
