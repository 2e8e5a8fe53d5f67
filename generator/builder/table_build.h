// From solved values to a ZTV table: the true value of every index of the
// table's canonical index space, a rule model that predicts them, and the
// exception list that corrects the model wherever it is wrong.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "builder/material_index.h"
#include "builder/parallel_ranges.h"
#include "builder/retrograde_solver.h"
#include "builder/solver.h"
#include "builder/two_bit_values.h"
#include "rules/probe_board.h"
#include "writer/ztv_writer.h"

namespace morvexil::builder {

// Colour-absolute values of canonical positions, as the library answers
// them: 0 Black wins, 1 White wins, 2 draw; kFree for indices no legal
// position has (they may take any value).
inline constexpr uint8_t kFree = 3;

// How the passes over a table's indices run: on how many threads, and
// where they report (one line a pass; none when empty).
struct BuildPasses {
    int threads = 1;
    ProgressLine progress;
    void report(const std::string &line) const {
        if (progress)
            progress(line);
    }
};

struct TableTruth {
    Material material;  // canonical material
    uint32_t endgameId = 0;
    TwoBitValues values;     // one per index
    uint64_t positions = 0;  // legal positions (indices with a value)
    uint64_t enPassantPositions = 0;
    // An index gives its position back, so none is stored.
    std::shared_ptr<const MaterialIndex> index;
    BuildPasses passes;

    uint64_t size() const { return values.size(); }
    uint64_t half() const { return values.size() / 2; }
};

// The position of an index with a value, as the library would be asked it.
ProbeBoard representativeBoard(const TableTruth &truth, uint64_t index);

// Fills `truth` for a canonical material from the solver. False (with a
// message) when the material cannot be solved or has no table id.
// The passes take the solver's thread count.
bool computeTruth(RetrogradeSolver &solver, const Material &material, TableTruth &truth,
                  std::string *error);

// A rule model for a table and, in `answers`, what the library answers
// with it at a root for every index (free indices included). Models start
// simple; the learned model whose probes search is another subclass
// (builder/searched_model.h). False with a message when the library could
// not be asked.
class ModelBuilder {
public:
    virtual ~ModelBuilder() = default;
    virtual bool build(const TableTruth &truth, writer::RuleModel &model, TwoBitValues &answers,
                       std::string *error) const = 0;
};

// Position trees that predict the most common value for each side to move;
// no move trees, so a probe never searches.
class SideToMoveModel : public ModelBuilder {
public:
    bool build(const TableTruth &truth, writer::RuleModel &model, TwoBitValues &answers,
               std::string *error) const override;
};

struct TableStats {
    uint64_t indices = 0, positions = 0, exceptions = 0;
    int blockShift = 0, subBlockShift = 0;
};

// What free indices (no legal position) become: what the model predicts
// (never an exception), or the continuation of the exception stretch they
// stand in. Which gives the smaller file depends on the table.
enum class FreeIndices { asModel, continueRuns };

// The table description for the writer from what the library answers with
// the model for every index (`predicted`): every legal position answered
// wrongly becomes an exception.
bool makeTableSpecFromAnswers(const TableTruth &truth, writer::RuleModel model,
                              const TwoBitValues &predicted, writer::TableSpec &spec,
                              TableStats &stats, std::string *error,
                              FreeIndices free = FreeIndices::asModel);

// The smallest file over the free-index choices for a model and its answers.
bool buildSmallestFileFromAnswers(const TableTruth &truth, const writer::RuleModel &model,
                                  const TwoBitValues &predicted, std::vector<uint8_t> &file,
                                  TableStats &stats, writer::FileLayout &layout,
                                  std::string *error);

// A file of a model and its answers that is only ever probed, never kept:
// sub-blocks so short that a lookup decodes a few symbols at most.
bool buildProbingFileFromAnswers(const TableTruth &truth, const writer::RuleModel &model,
                                 const TwoBitValues &predicted, std::vector<uint8_t> &file,
                                 std::string *error);

// The smallest file of the table over the choices above, as bytes ready to
// be written; false with a message when no file could be made.
bool buildSmallestTable(const TableTruth &truth, const ModelBuilder &modelBuilder,
                        std::vector<uint8_t> &file, TableStats &stats, writer::FileLayout &layout,
                        std::string *error);

// Writes bytes to path + ".tmp", flushes them to disk and renames the
// file, so a failure never leaves a damaged table under the final name.
bool writeFileAtomically(const std::string &path, const std::vector<uint8_t> &bytes,
                         std::string *error);

// Reads a whole file; false with a message when it cannot be read.
bool readWholeFile(const std::string &path, std::vector<uint8_t> &bytes, std::string *error);

// How many exceptions the side-to-move model leaves (each side predicted
// its most common value): a cheap bound on that model's file.
uint64_t sideToMoveExceptions(const TableTruth &truth);

// Canonical materials with the given number of men (3 to 5), in an order
// where each table comes after the tables its promotions lead to.
std::vector<Material> materialsWithMen(int men);

}  // namespace morvexil::builder
