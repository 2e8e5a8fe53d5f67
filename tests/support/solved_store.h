// Solved materials shared by the test programs of one CTest run.
//
// Solving the 3- and 4-man materials takes minutes, most of it in the
// materials that other solves look into (KPKP's solve needs 20 others);
// solved again by every test that needs them, they made the builder's
// tests the longest part of the suite. So CTest solves each material once,
// in a test of its own and layer by layer (tests/generator_builder/
// solve_schedule.cmake), into the folder VMZ_SOLVED_STORE names, and the
// tests after them read the values from there. A test program run by
// hand, without that variable, solves what it needs itself.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "builder/solver.h"

namespace morvexil::builder {

inline void PrintTo(const Material &m, std::ostream *os) { *os << m.name(); }

}  // namespace morvexil::builder

// "Men4Pawns1": the layer of a material, its men and pawns. A move out of a
// material takes a man or turns a pawn into a piece, so whatever its solve
// looks into lies in a layer of fewer men, or of as many men and fewer
// pawns; CTest solves the layers in that order.
std::string solveLayer(const morvexil::builder::Material &m);

// "Men4Pawns1_KQKP": the name of a material's case in a parameterised
// test. CTest schedules a case so named after its layer's solves.
std::string layeredName(const morvexil::builder::Material &m);

// The shipped materials, of 3 and 4 men, in build order.
std::vector<morvexil::builder::Material> shippedMaterials();

// The five-man tables tables/ ships besides them, each after those its
// probes search into.
std::vector<morvexil::builder::Material> shippedFiveManMaterials();

// The canonical materials of three men or more that captures and
// promotions lead to from a material, each after those it leads to.
std::vector<morvexil::builder::Material> materialsReachedFrom(const morvexil::builder::Material &m);

// The values of a material: read from the store with everything its solve
// looks into, or, for what the store lacks, solved here and then written
// to it. Null, with the reason, when the material cannot be solved or a
// file of the store cannot be read or written.
const morvexil::builder::SolvedMaterial *solveShared(morvexil::builder::Solver &solver,
                                                     const morvexil::builder::Material &m,
                                                     std::string *error = nullptr);

// With a store, the materials of three men or more that this solver solved
// itself, other than `own`: work repeated because the store lacked them.
// Empty without a store, where solving everything is expected.
std::vector<std::string> solvedAgain(const morvexil::builder::Solver &solver,
                                     const std::string &own = "");
