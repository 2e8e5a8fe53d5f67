/*
 * Grows a decision tree for the positions with White to move, greedily and from a sample.
 * candidatePrograms lists the yes/no tests a material allows; learnWhiteTree runs each of them
 * once on each sampled position and keeps the answers as a bit matrix, so that growing the tree
 * only counts bits. Open leaves are split in order of gain until the best split no longer pays for
 * its node, and the tree is then assembled from the last split back to the root. Leaves and splits
 * refer to each other by pointers into Split objects, which therefore must not move while the tree
 * grows.
 */
#include "builder/tree_learner.h"

#include <algorithm>
#include <array>
#include <memory>
#include <queue>

#include "rules/operators.h"
#include "rules/probe_board.h"
#include "rules/rule_model.h"
#include "store/canonical.h"

namespace morvexil::builder {

namespace {

constexpr int kBlackWinsValue = 0, kDrawValue = 2;
// Orders the values by how good they are for White, since their numbers do not: 0 (Black wins)
// ranks 0, 2 (draw) ranks 1 and 1 (White wins) ranks 2.
constexpr int whiteRank(int v) { return v == kBlackWinsValue ? 0 : v == kDrawValue ? 1 : 2; }

uint8_t op(int opcode) { return uint8_t(opcode); }
uint8_t sq(int slot) { return uint8_t(opSq0 + slot); }
// Relies on the threshold opcodes being consecutive from opIntGt0, as sq does for the square
// slots.
uint8_t greaterThan(int k) { return uint8_t(opIntGt0 + k); }

// Feature slots of the men in the order the board lists them, and those of
// the promotion squares that follow each pawn.
struct Slots {
    std::vector<int> men, kings, pawns, promotions, blackMen, whiteMen;
};

// A pawn takes two slots, its own and its promotion square's, which shifts all later men. Codes 0,
// 1, 6 give men in slots 0, 1 and 3, with slot 2 as the promotion square.
Slots slotsOf(const Material &material) {
    Slots s;
    int slot = 0;
    for (int code : material.codes) {
        s.men.push_back(slot);
        (code < 6 ? s.whiteMen : s.blackMen).push_back(slot);
        if (code % 6 == 0)
            s.kings.push_back(slot);
        if (code % 6 == 1) {
            s.pawns.push_back(slot);
            s.promotions.push_back(++slot);
        }
        ++slot;
    }
    return s;
}

}  // namespace

// Programs are in postfix order: operands first, then the operator, then a threshold where the
// result is a number. They are returned without the end marker, which the learner adds to its own
// copies.
std::vector<writer::Program> candidatePrograms(const Material &material) {
    const Slots s = slotsOf(material);
    std::vector<writer::Program> programs;
    std::vector<int> squares = s.men;
    squares.insert(squares.end(), s.promotions.begin(), s.promotions.end());
    for (int a : s.men) {
        for (int k = 0; k < 7; ++k) {
            programs.push_back({sq(a), op(opSqRank), greaterThan(k)});
            programs.push_back({sq(a), op(opSqFile), greaterThan(k)});
        }
        for (int k = 0; k < 3; ++k)
            programs.push_back({sq(a), op(opSqEdgeDist), greaterThan(k)});
        programs.push_back({sq(a), op(opSqAttByW)});
        programs.push_back({sq(a), op(opSqAttByB)});
    }
    for (int a : s.men)
        for (int k = 0; k < 4; ++k) {
            programs.push_back({sq(a), op(opSqWSee), greaterThan(k)});
            programs.push_back({sq(a), op(opSqBSee), greaterThan(k)});
        }
    for (size_t i = 0; i < squares.size(); ++i)
        for (size_t j = i + 1; j < squares.size(); ++j) {
            // Each unordered pair appears once, and promotion squares take part like the squares
            // of men.
            const int a = squares[i], b = squares[j];
            for (int k = 0; k < 7; ++k)
                programs.push_back({sq(a), sq(b), op(opSqMaxDist), greaterThan(k)});
            for (int k = 0; k < 6; ++k) {
                programs.push_back({sq(a), sq(b), op(opSqRankDist), greaterThan(k)});
                programs.push_back({sq(a), sq(b), op(opSqFileDist), greaterThan(k)});
            }
            for (int k = 0; k < 4; ++k)
                programs.push_back({sq(a), sq(b), op(opSqKnightDist), greaterThan(k)});
            programs.push_back({sq(a), sq(b), op(opSqSameRank)});
            programs.push_back({sq(a), sq(b), op(opSqSameFile)});
            programs.push_back({sq(a), sq(b), op(opSqSameDiag)});
            programs.push_back({sq(a), sq(b), op(opSqDiffColor)});
        }
    for (int a : squares)
        for (int k = 0; k < 5; ++k) {
            programs.push_back({sq(a), op(opSqKingDistDiff), greaterThan(k)});
            // A threshold only tests one sign, so the negated form covers the other: with k = 2 it
            // holds for values below -2.
            programs.push_back({sq(a), op(opSqKingDistDiff), op(opIntNegate), greaterThan(k)});
        }
    for (int p : s.pawns) {
        for (int k = 0; k < 7; ++k)
            programs.push_back({sq(p), op(opSqPawnPromDist), greaterThan(k)});
        for (int d : s.men) {
            if (d == p)
                continue;
            for (int stop : {opSqPawnStopMarginLow, opSqPawnStopMarginHgh})
                for (int k = 0; k < 4; ++k) {
                    programs.push_back({sq(p), sq(d), op(stop), greaterThan(k)});
                    programs.push_back({sq(p), sq(d), op(stop), op(opIntNegate), greaterThan(k)});
                }
        }
    }
    // Mobility of each king: squares it may step to.
    for (size_t i = 0; i < s.kings.size(); ++i) {
        const int k = s.kings[i];
        // The first king listed is taken as White's and the next as Black's, so the order of the
        // material's codes decides whose attacks and men are removed from the king's squares.
        const uint8_t enemyAttacks = op(i == 0 ? opAttackedByB : opAttackedByW);
        const uint8_t own = op(i == 0 ? opOccupiedW : opOccupiedB);
        for (int n = 0; n < 5; ++n)
            programs.push_back({uint8_t(opSetBB0 + k), enemyAttacks, op(opSetAndNot), own,
                                op(opSetAndNot), op(opSetSize), greaterThan(n)});
    }
    programs.push_back({op(opOccupiedB), op(opAttackedByW), op(opSetAnd), op(opSetNonEmpty)});
    programs.push_back({op(opOccupiedW), op(opAttackedByB), op(opSetAnd), op(opSetNonEmpty)});
    // Sorting brings equal programs together for unique, and also fixes the feature numbers, which
    // decide ties between splits.
    std::sort(programs.begin(), programs.end());
    programs.erase(std::unique(programs.begin(), programs.end()), programs.end());
    return programs;
}

namespace {

// Per sampled position: which values the tree may name (bit v for value v).
struct Sample {
    uint8_t allowed;
};

struct Leaf {
    std::vector<uint32_t> members;  // sample numbers
    int value = 0;
    int wrong = 0;
    // Best split found for this leaf.
    int feature = -1;
    // Sampled errors the split would remove; 0 goes with feature -1, meaning no useful split.
    int gain = 0;
    writer::Tree *place = nullptr;  // where the leaf's tree is to be put
};

struct Counts {
    // How many samples accept each value. One sample may accept several, so the sum can exceed n.
    std::array<int, 3> ok{};
    int n = 0;
    // Picks the value most samples accept and returns how many reject it. Ties go to the value
    // worse for White: with ok = {5, 2, 5} and n = 6 it picks 0 and returns 1.
    int wrong(int &value) const {
        int best = 0;
        for (int v = 1; v < 3; ++v)
            if (ok[size_t(v)] > ok[size_t(best)] ||
                (ok[size_t(v)] == ok[size_t(best)] && whiteRank(v) < whiteRank(best)))
                best = v;
        value = best;
        return n - ok[size_t(best)];
    }
};

void addTo(Counts &c, uint8_t allowed) {
    ++c.n;
    for (int v = 0; v < 3; ++v)
        c.ok[size_t(v)] += (allowed >> v) & 1;
}

}  // namespace

writer::Tree learnWhiteTree(const TableTruth &truth, const std::vector<uint8_t> &searched,
                            const TreeLearning &settings) {
    const uint64_t half = truth.values.size() / 2;
    uint64_t legal = 0;
    for (uint64_t i = 0; i < half; ++i)
        legal += truth.values[i] != kFree;
    if (legal == 0)
        return writer::leaf(writer::positionLeaf(kBlackWinsValue));

    // An even spread of positions over the index space.
    const uint64_t step = std::max<uint64_t>(1, legal / settings.sampleSize);
    std::vector<uint64_t> indices;
    std::vector<Sample> samples;
    uint64_t seen = 0;
    for (uint64_t i = 0; i < half; ++i) {
        const uint8_t v = truth.values[i];
        // Free indices are skipped before seen is advanced, so the step counts legal positions
        // only. The first legal one is always taken, which keeps the sample from being empty when
        // scale is computed.
        if (v == kFree || seen++ % step)
            continue;
        // The mask stays 0 when the search already answers better for White than the truth. No
        // leaf value can then be right, so the sample counts as wrong wherever it lands and no
        // split gains from it.
        uint8_t allowed = 0;
        // A draw the search already finds accepts values 0 and 2 (mask 5), while a found White win
        // accepts all three (mask 7).
        if (searched[i] == v) {
            for (int c = 0; c < 3; ++c)
                if (whiteRank(c) <= whiteRank(v))
                    allowed |= uint8_t(1 << c);
        } else if (whiteRank(searched[i]) < whiteRank(v)) {
            allowed = uint8_t(1 << v);
        }
        indices.push_back(i);
        samples.push_back({allowed});
    }
    // How many legal positions one sample stands for; it turns sampled gains into estimates for
    // the whole half.
    const double scale = double(legal) / double(samples.size());

    const std::vector<writer::Program> programs = candidatePrograms(truth.material);
    const size_t F = programs.size(), S = samples.size();
    // One bit per (feature, sample).
    const size_t rowWords = (S + 63) / 64;
    std::vector<uint64_t> bits(F * rowWords, 0);
    std::vector<std::vector<uint8_t>> ended(F);
    for (size_t f = 0; f < F; ++f) {
        ended[f] = programs[f];
        ended[f].push_back(writer::kProgramEnd);
    }
    for (size_t n = 0; n < S; ++n) {
        // The representative is not canonical yet, while the feature slots follow the canonical
        // order of men, so the board is converted before any test runs.
        ProbeBoard board = representativeBoard(truth, indices[n]);
        canonicalize(board);
        deriveBoard(board);
        // Only a result of exactly 1 sets the bit; any other result counts as false.
        for (size_t f = 0; f < F; ++f)
            if (evaluateTest(ended[f].data(), ended[f].size(), board, nullptr) == 1)
                bits[f * rowWords + n / 64] |= uint64_t(1) << (n % 64);
    }
    auto bit = [&](size_t f, uint32_t n) { return (bits[f * rowWords + n / 64] >> (n % 64)) & 1; };

    auto evaluate = [&](Leaf &leaf) {
        Counts all;
        for (uint32_t n : leaf.members)
            addTo(all, samples[n].allowed);
        leaf.wrong = all.wrong(leaf.value);
        leaf.feature = -1;
        leaf.gain = 0;
        if (leaf.wrong == 0)
            return;
        for (size_t f = 0; f < F; ++f) {
            Counts yes;
            for (uint32_t n : leaf.members)
                if (bit(f, n))
                    addTo(yes, samples[n].allowed);
            // A test that sends all members to one side separates nothing.
            if (yes.n == 0 || yes.n == all.n)
                continue;
            // The false side is what the true side leaves over, which saves a second pass over the
            // members.
            Counts no = all;
            no.n -= yes.n;
            for (int v = 0; v < 3; ++v)
                no.ok[size_t(v)] -= yes.ok[size_t(v)];
            int dummy;
            // With 10 errors in the leaf, 3 left on the true side and 4 on the false side, the
            // gain is 3. The comparison below is strict, so the first of equal features stays.
            const int gain = leaf.wrong - yes.wrong(dummy) - no.wrong(dummy);
            if (gain > leaf.gain) {
                leaf.gain = gain;
                leaf.feature = int(f);
            }
        }
    };

    writer::Tree root;
    std::vector<std::unique_ptr<Leaf>> open;
    auto first = std::make_unique<Leaf>();
    first->members.resize(S);
    for (uint32_t n = 0; n < S; ++n)
        first->members[n] = n;
    first->place = &root;
    evaluate(*first);
    open.push_back(std::move(first));

    // Nodes are built bottom-up once growth stops: keep the splits made.
    struct Split {
        writer::Tree *place;
        size_t feature;
        writer::Tree ifFalse, ifTrue;
    };
    // Held by pointer so that each Split keeps its address when the vector grows: the places of
    // open leaves point into its two subtrees.
    std::vector<std::unique_ptr<Split>> splits;
    int nodes = 0;
    while (nodes < settings.mostNodes) {
        auto best = std::max_element(open.begin(), open.end(), [](const auto &a, const auto &b) {
            return a->gain < b->gain;
        });
        // At the default costs and a scale of 5, a gain of 4 saves about 7 bytes and is worth a
        // node of 3, while a gain of 1 saves 1.75 and ends growth. No other leaf has a larger
        // gain, so stopping here is final.
        if (best == open.end() || (*best)->feature < 0 ||
            double((*best)->gain) * scale * settings.bytesPerException < settings.bytesPerNode)
            break;
        // The leaf is moved out before erase destroys its entry, since its members and place are
        // still needed below.
        std::unique_ptr<Leaf> leaf = std::move(*best);
        open.erase(best);
        auto split = std::make_unique<Split>();
        split->place = leaf->place;
        split->feature = size_t(leaf->feature);
        auto no = std::make_unique<Leaf>(), yes = std::make_unique<Leaf>();
        for (uint32_t n : leaf->members)
            (bit(split->feature, n) ? yes : no)->members.push_back(n);
        no->place = &split->ifFalse;
        yes->place = &split->ifTrue;
        // Both children must be evaluated before they join the open list, because the next round
        // chooses by their gain.
        evaluate(*no);
        evaluate(*yes);
        open.push_back(std::move(no));
        open.push_back(std::move(yes));
        splits.push_back(std::move(split));
        ++nodes;
    }
    // Leaves still open get their values first, so that each subtree is complete when the loop
    // below copies it into its parent.
    for (const auto &leaf : open)
        *leaf->place = writer::leaf(writer::positionLeaf(leaf->value));
    // Children were split after their parents: assemble from the last.
    for (auto it = splits.rbegin(); it != splits.rend(); ++it) {
        Split &s = **it;
        // Two leaves of one value make the test pointless.
        if (s.ifFalse.isLeaf() && s.ifTrue.isLeaf() && s.ifFalse.leaf == s.ifTrue.leaf)
            *s.place = s.ifFalse;
        else
            *s.place = writer::node(programs[s.feature], s.ifFalse, s.ifTrue);
    }
    return root;
}

}  // namespace morvexil::builder
