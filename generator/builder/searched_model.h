// Tables whose probes search. The library's probe resolution can decide a
// position by playing the moves its model's move trees select and probing
// the successors: captures and promotions lead into smaller tables, which
// answer exactly, and a one-ply search over all moves of one side to move
// derives that side's values from the other side's. Such a model stores
// far fewer exceptions than one that predicts every value, but what a probe
// answers then depends on the smaller tables, so the exceptions are taken
// from the library's own answers with the final smaller tables installed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builder/installed_tables.h"
#include "builder/table_build.h"
#include "writer/ztv_writer.h"

namespace morvexil::builder {

// The rule model: with White to move, captures and promotions are
// searched and `whiteValues` (a position tree without hint bits) predicts
// what they leave open; with Black to move and `deriveBlack`, every move is
// searched one ply deep into the White-to-move positions of the same table.
writer::RuleModel searchedModel(const Material &material, const writer::Tree &whiteValues,
                                bool deriveBlack);

// True when White to move can capture or promote (an en-passant capture
// aside): the positions where White's search has something to play.
writer::Program whiteCanCaptureOrPromote(const Material &material);

// True when Black's move under consideration puts the moved man where
// White attacks it and Black's king does not defend it.
writer::Program blackMoveHangsMan(const Material &material);

// Whether Black's values are derived: where material is unequal (with equal
// material every canonical position has White to move).
bool derivesBlack(const Material &material);

struct SearchedTableStats {
    TableStats table;
    uint64_t whiteExceptions = 0, blackExceptions = 0;
};

// The learned model whose probes search: White's position tree grown on
// what the capture search leaves open (builder/tree_learner.h), kept only
// where it writes a smaller file than a single prediction, and Black's
// values derived. Every table its probes reach must be installed in
// `tables` already; the answers are the library's own with the model
// installed, so a build leaves an intermediate form of the table installed
// (the caller installs the file it keeps).
class LearnedModel : public ModelBuilder {
public:
    explicit LearnedModel(InstalledTables &tables) : tables_(tables) {}
    bool build(const TableTruth &truth, writer::RuleModel &model, TwoBitValues &answers,
               std::string *error) const override;

private:
    InstalledTables &tables_;
};

// Builds the table of `truth` with the learned model into its smallest
// file, with its exceptions counted per side to move. False with a message
// when the library cannot answer some position.
bool buildSearchedTable(const TableTruth &truth, InstalledTables &tables,
                        std::vector<uint8_t> &file, SearchedTableStats &stats,
                        writer::FileLayout &layout, std::string *error);

// False for materials the library answers without a table: fewer than
// three men, or a lone knight or bishop.
bool consultedByLibrary(const Material &material);

// The tables a probe of these materials can reach (captures, queen
// promotions, then theirs), children before parents, the materials
// themselves included; tables the library never consults (a lone minor
// piece) are left out unless asked for.
std::vector<Material> tablesWithChildren(const std::vector<Material> &materials);

}  // namespace morvexil::builder
