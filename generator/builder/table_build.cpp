#include "builder/table_build.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>

#include "base/files.h"
#include "rules/operators.h"
#include "rules/probe_board.h"
#include "store/canonical.h"

namespace morvexil::builder {
namespace {

// Colour-absolute value of a canonical board from the side to move's value.
uint8_t absoluteValue(uint8_t v, int blackToMove) {
    if (v == kDraw)
        return 2;
    const bool whiteWins = (v == kWin) == (blackToMove == 0);
    return whiteWins ? 1 : 0;
}

constexpr uint64_t kTruthChunk = uint64_t(1) << 16;

}  // namespace

bool computeTruth(RetrogradeSolver &solver, const Material &material, TableTruth &truth,
                  std::string *error) {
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
    const SolvedTable *solved = solver.solve(material, error);
    if (!solved)
        return false;
    truth = TableTruth{};
    truth.material = material;
    truth.endgameId = uint32_t(id);
    truth.index = std::make_shared<MaterialIndex>(material);
    truth.passes.threads = solver.threads();
    const uint64_t size = writer::indexCountForEndgameId(uint32_t(id));
    if (size != solved->values.size()) {
        if (error)
            *error = material.name() + ": the solver's index space differs from the library's";
        return false;
    }
    truth.values.assign(size, kFree);
    const uint64_t half = size / 2;
    std::vector<uint64_t> positions(size_t(truth.passes.threads), 0);
    forEachChunk(size, truth.passes.threads, kTruthChunk, [&](uint64_t begin, uint64_t end, int w) {
        uint64_t count = 0;
        for (uint64_t i = begin; i < end; ++i) {
            const uint8_t v = solved->values.get(i);
            if (v == kIllegal)
                continue;
            truth.values.set(i, absoluteValue(v, i >= half ? 1 : 0));
            ++count;
        }
        positions[size_t(w)] += count;
    });
    for (uint64_t p : positions)
        truth.positions += p;
    truth.enPassantPositions = solved->enPassantPositions;
    return true;
}

ProbeBoard representativeBoard(const TableTruth &truth, uint64_t index) {
    IndexedPosition p;
    truth.index->decode(index, p);
    ProbeBoard board;
    clearProbeBoard(board);
    for (int i = 0; i < truth.material.men(); ++i)
        addMan(board, truth.material.codes[size_t(i)], p.squares[i]);
    board.blackToMove = p.blackToMove;
    board.epSquare = p.epSquare;
    return board;
}

namespace {

// Positions of each value, by side to move.
using SideCounts = std::array<std::array<uint64_t, 3>, 2>;

SideCounts countsBySide(const TableTruth &truth) {
    SideCounts counts{};
    for (uint64_t i = 0; i < truth.size(); ++i) {
        const uint8_t v = truth.values.get(i);
        if (v != kFree)
            ++counts[i >= truth.half()][v];
    }
    return counts;
}

}  // namespace

bool SideToMoveModel::build(const TableTruth &truth, writer::RuleModel &model,
                            TwoBitValues &predicted, std::string * /*error*/) const {
    const uint64_t size = truth.size(), half = truth.half();
    const SideCounts counts = countsBySide(truth);
    int common[2];
    for (int side = 0; side < 2; ++side)
        common[side] =
            int(std::max_element(counts[side].begin(), counts[side].end()) - counts[side].begin());
    predicted.assign(size, uint8_t(common[0]));
    for (uint64_t i = half; i < size; ++i)
        predicted.set(i, uint8_t(common[1]));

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

uint64_t sideToMoveExceptions(const TableTruth &truth) {
    uint64_t exceptions = 0;
    for (const auto &side : countsBySide(truth))
        exceptions += side[0] + side[1] + side[2] - *std::max_element(side.begin(), side.end());
    return exceptions;
}

bool makeTableSpecFromAnswers(const TableTruth &truth, writer::RuleModel model,
                              const TwoBitValues &predicted, writer::TableSpec &spec,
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
        const uint8_t v = truth.values.get(i);
        if (v == kFree) {
            if (previousClass >= 0 && free == FreeIndices::continueRuns)
                spec.exceptions.add(i, previousClass);
            continue;
        }
        previousClass = -1;
        const uint8_t p = predicted.get(i);
        if (v == p)
            continue;
        const int cls = writer::exceptionClass(spec.exceptionMap, p, v);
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
                                  const TwoBitValues &predicted, std::vector<uint8_t> &file,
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
                                 const TwoBitValues &predicted, std::vector<uint8_t> &file,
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
    TwoBitValues predicted;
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

namespace {

constexpr char kManLetters[] = "QRBNP";

// Every choice of `count` men (kings aside, repeats allowed), as letters.
std::vector<std::string> menChoices(int count) {
    std::vector<std::string> out;
    auto grow = [&](auto &&self, int from, int left, const std::string &men) -> void {
        if (left == 0) {
            out.push_back(men);
            return;
        }
        for (int k = from; k < 5; ++k)
            self(self, k, left - 1, men + kManLetters[k]);
    };
    grow(grow, 0, count, "");
    return out;
}

}  // namespace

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
    if (men == 5) {
        // Every three men split between the sides in every way, the
        // stronger side White; fewer pawns first, since promotions lead
        // to fewer pawns.
        std::set<Material> all;
        for (int white = 1; white <= 3; ++white)
            for (const std::string &w : menChoices(white))
                for (const std::string &b : menChoices(3 - white)) {
                    Material m = Material::parse("K" + w + "K" + b);
                    all.insert(m.isCanonical() ? m : m.flipped());
                }
        list.assign(all.begin(), all.end());
        auto pawns = [](const Material &m) {
            return std::count_if(m.codes.begin(), m.codes.end(), [](int c) { return c % 6 == 1; });
        };
        std::stable_sort(list.begin(), list.end(),
                         [&](const Material &x, const Material &y) { return pawns(x) < pawns(y); });
    }
    return list;
}

}  // namespace morvexil::builder
