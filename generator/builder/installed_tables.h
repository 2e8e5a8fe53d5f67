// Tables handed to the library inside the builder's own process, so that a
// table under construction is judged by what the library itself answers:
// its probe resolution searches successor positions in the smaller tables
// already built, and only the library can say where the result of that
// whole procedure is wrong. The files go through a scratch folder because
// the library catalogues files, not memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builder/solver.h"
#include "probe_resolution.h"
#include "rules/probe_board.h"

namespace morvexil::builder {

class InstalledTables {
public:
    InstalledTables();
    // Forgets every table handed over and removes the scratch folder.
    ~InstalledTables();
    InstalledTables(const InstalledTables &) = delete;
    InstalledTables &operator=(const InstalledTables &) = delete;

    // Makes the file's tables answer for their endgames from now on (a
    // table given again replaces the earlier one), exception blocks read
    // whole. False with a message when the library refuses the file.
    bool install(const std::string &name, const std::vector<uint8_t> &file, std::string *error);

    // Whether a table for the material has been installed.
    bool has(const Material &material) const;

    // What a root probe of the library answers for the board (basic
    // fields): 0 Black wins, 1 White wins, 2 draw, else the library's code.
    static int32_t probe(ProbeBoard board);
    // The same with a scratch of the caller's own, so that threads probe at
    // once (while no table is installed).
    static int32_t probe(ProbeScratch &scratch, ProbeBoard board);

private:
    std::string folder_;
    uint64_t installed_ = 0;
    std::vector<std::string> names_;
};

}  // namespace morvexil::builder
