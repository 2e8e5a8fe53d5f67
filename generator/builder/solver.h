// Retrograde solver: the exact win/draw/loss value of every position of a
// material with up to four men.
//
// A solved material keeps one byte per state, a state being the side to
// move and one square per man in the material's man order (an index of
// 2 * 64^men). Moves that capture or promote leave the material; their
// values come from the smaller (or other) materials, which the solver
// builds on demand and keeps for the rest of the run. A double step that
// lets the opponent take en passant leads to the en-passant form of the
// position, whose value is that of the plain form or of the capture,
// whichever is better for the capturer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvexil::builder {

// Value of a state for the side to move.
enum : uint8_t { kDraw = 0, kWin = 1, kLoss = 2, kIllegal = 3 };

inline constexpr int kMostSolvedMen = 4;

// Men of a material: piece codes (0..5 white K P N B R Q, 6..11 black),
// white men first, each side's king first, then by code.
struct Material {
    std::vector<int> codes;

    // "KRKP": white men, then black men, each side starting with its king.
    // Empty codes (and a message) for text that names no material.
    static Material parse(std::string_view text, std::string *error = nullptr);
    std::string name() const;
    int men() const { return int(codes.size()); }
    bool hasPawns() const;
    // The same men with colours exchanged (still in man order).
    Material flipped() const;
    // True when this material is the one tables are kept for: the stronger
    // side is White (equal material counts as canonical).
    bool isCanonical() const;
    bool operator<(const Material &o) const { return codes < o.codes; }
    bool operator==(const Material &o) const { return codes == o.codes; }
};

// One position of a material in the solver's terms.
struct State {
    int blackToMove = 0;
    int squares[kMostSolvedMen] = {};
};

struct SolvedMaterial {
    Material material;
    std::vector<uint8_t> values;  // kDraw, kWin, kLoss or kIllegal per state
    // Win/draw/loss counts of the legal states, by side to move (White, Black).
    uint64_t wins[2] = {}, draws[2] = {}, losses[2] = {};

    uint64_t stateCount() const { return values.size(); }
    uint64_t stateIndex(const State &s) const;
    State stateAt(uint64_t index) const;
};

class Solver {
public:
    // Solves the material (and whatever it needs) once; later calls return
    // the kept result. Null (and a message) for materials of more than
    // four men or without both kings.
    const SolvedMaterial *solve(const Material &material, std::string *error = nullptr);

    // Value for the side to move of any position with up to four men: the
    // men as piece codes and squares, the side to move, an optional
    // en-passant square (64 for none). kIllegal for positions that cannot
    // occur (side not to move in check, two men on a square, pawns on the
    // first or last rank, an en-passant square that fits no double step).
    uint8_t value(const int *codes, const int *squares, int men, int blackToMove,
                  int epSquare = 64);

    // Keeps values solved elsewhere (another process of the same build) as
    // if solved here, so that the solves reaching the material use them.
    // Null when the material is known already or the values do not fit it.
    const SolvedMaterial *adopt(std::unique_ptr<SolvedMaterial> solved);

    // Seconds spent in each material solved so far (for the build report).
    std::map<std::string, double> seconds;

private:
    std::map<Material, std::unique_ptr<SolvedMaterial>> solved_;
    std::vector<std::pair<uint64_t, const SolvedMaterial *>> recent_;  // packed codes -> table
};

}  // namespace morvexil::builder
