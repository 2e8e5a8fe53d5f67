// The positions of one material and their table indices, both ways.
//
// The generator works in the library's own index space: a solved value
// sits at the index a probe will ask for, and no position is stored
// anywhere, since an index gives its position back. Encoding follows the
// library's canonical form exactly (stronger side White, the king-pair
// symmetry, sorted lists, the en-passant pawns first) and is tested
// against it; it is only quicker, being made for one material.
//
// One choice goes beyond the library: in a pawnless table whose kings both
// stand on the long diagonal, a position and its mirror image in that
// diagonal have two indices. The solver needs one node per position, so
// its form of the index (`tieBreak`) takes the smaller of the two; the
// other index gets the same value once the table is solved.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "builder/solver.h"

namespace morvexil::builder {

// Men of up to five-man materials (two kings and three others).
inline constexpr int kMostIndexedMen = 5;

// A position of a material: one square per man in the material's order,
// the men of one code in the order the index lists them.
struct IndexedPosition {
    int blackToMove = 0;
    int epSquare = 64;  // 64: none
    int squares[kMostIndexedMen] = {};
};

class MaterialIndex {
public:
    // The material must be canonical and have at most five men.
    explicit MaterialIndex(const Material &canonical);

    const Material &material() const { return material_; }
    int men() const { return material_.men(); }
    uint64_t size() const { return size_; }
    bool hasPawns() const { return pawns_; }
    bool equalMaterial() const { return equal_; }
    // Indices with Black to move start here.
    uint64_t blackToMoveBegin() const { return size_ / 2; }

    // The position an index stands for; false when two men would share a
    // square. The position may still be illegal or, in the library's
    // terms, not canonical (see isCanonical).
    bool decode(uint64_t index, IndexedPosition &p) const;

    // The index of a position of this material or of its colour-exchanged
    // form: men as piece codes and squares in any order.
    uint64_t encode(const int *codes, const int *squares, int men, int blackToMove, int epSquare,
                    bool tieBreak) const;
    uint64_t encode(const IndexedPosition &p, bool tieBreak) const {
        return encode(material_.codes.data(), p.squares, men(), p.blackToMove, p.epSquare,
                      tieBreak);
    }

    // True when an index is the one a probe of its position asks for (its
    // position decodes and encodes back to it).
    bool isCanonical(uint64_t index, bool tieBreak) const;

private:
    struct Lists {
        uint8_t count[12];
        int squares[12][4];
    };
    uint64_t indexOf(const Lists &l, int blackToMove, int epSquare) const;

    Material material_;
    bool pawns_ = false, equal_ = false;
    int counts_[12] = {};
    uint64_t kingPairs_ = 0, pawnSpace_ = 0, plainPawnSpace_ = 0;
    uint64_t pawnFactor_[2] = {1, 1}, enPassantFactor_[2] = {1, 1};  // by colour
    // The non-pawn codes present, in the index's order, with their factors.
    std::vector<std::pair<int, uint64_t>> others_;
    uint64_t size_ = 0;
    // King squares of each king index (representative pairs).
    std::vector<std::array<uint8_t, 2>> kings_;
    // Where each code's men start in the material's man order.
    int firstMan_[12] = {};
};

}  // namespace morvexil::builder
