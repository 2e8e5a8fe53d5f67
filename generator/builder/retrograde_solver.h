// The generator's solver: the exact win/draw/loss value of every position
// of a material of up to five men, kept at two bits a position in the
// library's own index space.
//
// A solve first visits every index once: positions that are none (two men
// on a square, the side not to move in check, an index a probe never asks
// for) are marked so, moves out of the material (captures, promotions)
// are valued from the smaller materials, and the moves that stay inside
// are counted, a byte per position. Then passes go backwards from the
// positions decided in the pass before: a lost position makes every
// position that moves into it won; a won one takes one from the count of
// each, and a count that reaches zero is a loss. The passes split their
// index range among threads; every update is atomic, so the order in
// which threads meet positions changes nothing. A double step that the
// opponent can take en passant is valued with the capture, as the library
// asks for it: the en-passant positions get their values, from the plain
// position and the capture, once the material is solved.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "builder/material_index.h"
#include "builder/parallel_ranges.h"
#include "builder/solver.h"
#include "builder/two_bit_values.h"

namespace morvexil::builder {

inline constexpr int kMostRetrogradeMen = 5;

struct SolvedTable {
    explicit SolvedTable(const Material &m) : material(m), index(m) {}
    Material material;
    MaterialIndex index;
    // The side to move's value (kDraw, kWin, kLoss) at every index a probe
    // can ask for, en-passant indices included; kIllegal at the others.
    TwoBitValues values;
    // Positions by side to move (White, Black), en passant not counted.
    uint64_t wins[2] = {}, draws[2] = {}, losses[2] = {};
    uint64_t enPassantPositions = 0;

    uint8_t valueAt(uint64_t i) const { return values.get(i); }
};

class RetrogradeSolver {
public:
    explicit RetrogradeSolver(int threads = defaultThreadCount()) : threads_(threads) {}

    void setThreads(int threads) { threads_ = threads < 1 ? 1 : threads; }
    int threads() const { return threads_; }
    void setProgress(ProgressLine progress) { progress_ = std::move(progress); }

    // Solves the material (and first whatever its captures and promotions
    // lead to) once; later calls return the kept table. Null with a
    // message for materials of more than five men or without both kings.
    const SolvedTable *solve(const Material &material, std::string *error = nullptr);

    // The side to move's value of a position of up to five men (men in any
    // order, an optional en-passant square): kIllegal for positions that
    // cannot occur, as the reference solver answers.
    uint8_t value(const int *codes, const int *squares, int men, int blackToMove,
                  int epSquare = 64);

    // Drops a solved table that nothing will ask for again (its memory),
    // or every five-man table but those named (the smaller ones take
    // little and many tables lead to them).
    void forget(const Material &material);
    void forgetAllBut(const std::set<Material> &keep);
    bool has(const Material &material) const { return solved_.count(material) != 0; }

    // Seconds spent in each material solved so far.
    std::map<std::string, double> seconds;

private:
    const SolvedTable *solveNow(const Material &material);

    int threads_;
    ProgressLine progress_;
    std::map<Material, std::unique_ptr<SolvedTable>> solved_;
};

// The materials one capture or promotion (or both) leads to from a
// material, canonical: what its solve reads.
std::vector<Material> exitMaterials(const Material &material);

// The canonical material of men given as codes (the stronger side White),
// in man order; empty codes when the men do not make a material with both
// kings.
Material materialOfMen(const int *codes, int men);

}  // namespace morvexil::builder
