#pragma once
// The 3-man tables (KQK, KRK, KPK, KBK, KNK) as ztv-build writes them, in
// a folder of their own for the process, for the tests that probe real
// tables through the library.
#include <string>

#include "builder/solver.h"

// Writes the tables once per process with values from `solver` and
// returns their folder, which is removed when the process ends. Test
// failures are reported through GoogleTest.
const std::string &three_man_table_folder(morvexil::builder::Solver &solver);
