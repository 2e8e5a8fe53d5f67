#include "builder/tree_learner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <queue>
#include <vector>

#include "builder/parallel_ranges.h"
#include "rules/operators.h"
#include "rules/probe_board.h"
#include "rules/rule_model.h"
#include "store/canonical.h"

namespace morvexil::builder {

namespace {

constexpr int kBlackWinsValue = 0, kWhiteWinsValue = 1, kDrawValue = 2;
constexpr int kValues = 3;
constexpr int whiteRank(int v) { return v == kBlackWinsValue ? 0 : v == kDrawValue ? 1 : 2; }

// Which values a leaf may name for a position (bit v for value v): every
// value up to the truth where the capture search already reaches it, else
// only the truth. All values: the search decides alone, the tree does not
// matter there. None: the search overshoots (it cannot; kept for safety).
constexpr uint8_t kAnyValue = 7, kNoValue = 0;

uint8_t allowedValues(uint8_t truth, uint8_t searched) {
    if (searched == truth) {
        uint8_t allowed = 0;
        for (int c = 0; c < kValues; ++c)
            if (whiteRank(c) <= whiteRank(truth))
                allowed |= uint8_t(1 << c);
        return allowed;
    }
    return whiteRank(searched) < whiteRank(truth) ? uint8_t(1 << truth) : kNoValue;
}

// The class a sample counts in when judging how pure a split leaves its
// halves: a position that a draw and a loss both serve counts as a draw.
int purityClass(uint8_t allowed) {
    if (allowed & (1 << kDrawValue))
        return kDrawValue;
    return allowed & (1 << kWhiteWinsValue) ? kWhiteWinsValue : kBlackWinsValue;
}

uint8_t op(int opcode) { return uint8_t(opcode); }
uint8_t sq(int slot) { return uint8_t(opSq0 + slot); }
uint8_t setOf(int slot) { return uint8_t(opSetBB0 + slot); }

// The intGt operators compare with 0..8 only.
constexpr int kLargestThreshold = 8;

// Feature slots of the men in the order the board lists them, and those of
// the promotion squares that follow each pawn.
struct Slots {
    std::vector<int> men, kings, pawns, promotions;
    std::vector<bool> white;  // by slot
};

Slots slotsOf(const Material &material) {
    Slots s;
    int slot = 0;
    for (int code : material.codes) {
        s.men.push_back(slot);
        s.white.push_back(code < 6);
        if (code % 6 == 0)
            s.kings.push_back(slot);
        if (code % 6 == 1) {
            s.pawns.push_back(slot);
            s.white.push_back(code < 6);
            s.promotions.push_back(++slot);
        }
        ++slot;
    }
    return s;
}

// Programs sharing one computed value: an integer compared with several
// thresholds ("value > k" and "value < -k"), or a single truth value.
struct FeatureGroup {
    writer::Program base;
    bool integer = false;
    std::vector<int> above, below;
};

std::vector<int> upTo(int last) {
    std::vector<int> k;
    for (int i = 0; i <= std::min(last, kLargestThreshold); ++i)
        k.push_back(i);
    return k;
}

std::vector<FeatureGroup> featureGroups(const Material &material) {
    const Slots s = slotsOf(material);
    std::vector<FeatureGroup> groups;
    auto measure = [&](writer::Program base, int aboveLast, int belowLast = -1) {
        groups.push_back({std::move(base), true, upTo(aboveLast), upTo(belowLast)});
    };
    auto truth = [&](writer::Program base) { groups.push_back({std::move(base), false, {}, {}}); };

    std::vector<int> squares = s.men;
    squares.insert(squares.end(), s.promotions.begin(), s.promotions.end());
    for (int a : s.men) {
        measure({sq(a), op(opSqRank)}, 6);
        measure({sq(a), op(opSqFile)}, 6);
        measure({sq(a), op(opSqEdgeDist)}, 2);
        measure({sq(a), op(opSqCornerDist)}, 5);
        truth({sq(a), op(opSqAttByW)});
        truth({sq(a), op(opSqAttByB)});
        measure({sq(a), op(opSqWSee)}, 3, 0);
        measure({sq(a), op(opSqBSee)}, 3, 0);
    }
    // What each man may move to, and to where the enemy does not attack.
    for (int a : s.men) {
        const bool white = s.white[size_t(a)];
        const uint8_t own = op(white ? opOccupiedW : opOccupiedB);
        const uint8_t enemyAttacks = op(white ? opAttackedByB : opAttackedByW);
        const bool king = std::find(s.kings.begin(), s.kings.end(), a) != s.kings.end();
        if (!king)
            measure({setOf(a), own, op(opSetAndNot), op(opSetSize)}, 8);
        measure({setOf(a), own, op(opSetAndNot), enemyAttacks, op(opSetAndNot), op(opSetSize)},
                king ? 5 : 6);
    }
    // The black king's neighbourhood under White's attack.
    if (s.kings.size() == 2)
        measure({setOf(s.kings[1]), op(opAttackedByW), op(opSetAnd), op(opSetSize)}, 5);
    for (size_t i = 0; i < squares.size(); ++i)
        for (size_t j = i + 1; j < squares.size(); ++j) {
            const int a = squares[i], b = squares[j];
            measure({sq(a), sq(b), op(opSqMaxDist)}, 6);
            measure({sq(a), sq(b), op(opSqMinDist)}, 5);
            measure({sq(a), sq(b), op(opSqRankDist)}, 5);
            measure({sq(a), sq(b), op(opSqFileDist)}, 5);
            measure({sq(a), sq(b), op(opSqKnightDist)}, 3);
            truth({sq(a), sq(b), op(opSqSameRank)});
            truth({sq(a), sq(b), op(opSqSameFile)});
            truth({sq(a), sq(b), op(opSqSameDiagLDRU)});
            truth({sq(a), sq(b), op(opSqSameDiagLURD)});
            truth({sq(a), sq(b), op(opSqDiffColor)});
        }
    // Which man attacks which (blocked lines included).
    for (int a : s.men)
        for (int b : s.men)
            if (a != b)
                truth({setOf(b), sq(a), op(opSetIsMember)});
    // A slider's line through one man onto another: pins and skewers.
    for (size_t i = 0; i < material.codes.size(); ++i) {
        const int type = material.codes[i] % 6;
        if (type < 3)  // bishops, rooks and queens slide
            continue;
        const int slider = s.men[i];
        for (int t : s.men)
            for (int c : s.men)
                if (t != slider && c != slider && t != c)
                    truth({sq(t), sq(slider), op(opSqPieceXRay), sq(c), op(opSetIsMember)});
    }
    for (int a : squares)
        measure({sq(a), op(opSqKingDistDiff)}, 4, 4);
    for (int p : s.pawns) {
        measure({sq(p), op(opSqPawnPromDist)}, 6);
        for (int d : s.men) {
            if (d == p)
                continue;
            for (int stop : {opSqPawnStopMarginLow, opSqPawnStopMarginHgh})
                measure({sq(p), sq(d), op(stop)}, 3, 3);
        }
    }
    truth({op(opOccupiedB), op(opAttackedByW), op(opSetAnd), op(opSetNonEmpty)});
    truth({op(opOccupiedW), op(opAttackedByB), op(opSetAnd), op(opSetNonEmpty)});
    return groups;
}

// The complete programs of the groups, in the order of their bits.
std::vector<writer::Program> programsOf(const std::vector<FeatureGroup> &groups) {
    std::vector<writer::Program> programs;
    for (const FeatureGroup &g : groups) {
        if (!g.integer) {
            programs.push_back(g.base);
            continue;
        }
        for (int k : g.above) {
            writer::Program p = g.base;
            p.push_back(uint8_t(opIntGt0 + k));
            programs.push_back(p);
        }
        for (int k : g.below) {
            writer::Program p = g.base;
            p.push_back(op(opIntNegate));
            p.push_back(uint8_t(opIntGt0 + k));
            programs.push_back(p);
        }
    }
    return programs;
}

// Evaluates every group on a derived board into one bit per program.
class FeatureEvaluator {
public:
    explicit FeatureEvaluator(std::vector<FeatureGroup> groups) : groups_(std::move(groups)) {
        for (const FeatureGroup &g : groups_) {
            ended_.push_back(g.base);
            ended_.back().push_back(writer::kProgramEnd);
        }
        count_ = programsOf(groups_).size();
    }
    size_t count() const { return count_; }
    size_t words() const { return (count_ + 63) / 64; }

    void evaluate(const ProbeBoard &board, uint64_t *row) const {
        std::fill(row, row + words(), 0);
        size_t bit = 0;
        auto set = [&](bool on) {
            if (on)
                row[bit / 64] |= uint64_t(1) << (bit % 64);
            ++bit;
        };
        for (size_t g = 0; g < groups_.size(); ++g) {
            const FeatureGroup &group = groups_[g];
            const std::vector<uint8_t> &program = ended_[g];
            if (!group.integer) {
                set(evaluateTest(program.data(), program.size(), board, nullptr) == 1);
                continue;
            }
            uint64_t bottom = 0;
            int32_t type = 0;
            const int32_t value =
                runProgram(program.data(), program.size(), board, bottom, type, nullptr)
                    ? int32_t(uint32_t(bottom))
                    : 0;
            for (int k : group.above)
                set(value > k);
            for (int k : group.below)
                set(-value > k);
        }
    }

private:
    std::vector<FeatureGroup> groups_;
    std::vector<std::vector<uint8_t>> ended_;
    size_t count_ = 0;
};

// Entropy in bits of a class count, times the count: what describing the
// classes of these samples would cost.
double entropyBits(const std::array<uint32_t, kValues> &c) {
    const double n = double(c[0]) + double(c[1]) + double(c[2]);
    double bits = 0;
    for (uint32_t k : c)
        if (k)
            bits += double(k) * std::log2(n / double(k));
    return bits;
}

// The grown tree: node 0 is the root, children come after their parents.
struct GrownNode {
    int feature = -1;  // -1: a leaf
    int child[2] = {-1, -1};
    // Over every position routed to the node: how many, and how many of
    // them each value would serve.
    uint64_t reached = 0;
    std::array<uint64_t, kValues> served{};
    // After pruning.
    bool leaf = true;
    int value = kBlackWinsValue;
    double cost = 0;
};

struct OpenLeaf {
    int node;
    std::vector<uint32_t> members;
    int feature = -1;
    double gain = 0;
};

struct ByGain {
    bool operator()(const OpenLeaf *a, const OpenLeaf *b) const { return a->gain < b->gain; }
};

}  // namespace

std::vector<writer::Program> candidatePrograms(const Material &material) {
    return programsOf(featureGroups(material));
}

TreeLearning learningFor(const TableTruth &truth) {
    TreeLearning learning;
    // One sample for every 16 White-to-move indices, up to 20 million and
    // 2.5 GB of feature rows; the node limit grows alike. Tables of four
    // men stay below the first sample count.
    constexpr uint64_t kIndicesPerSample = 16, kMostSamples = 20000000;
    constexpr uint64_t kRowBytes = uint64_t(2500) << 20;
    const uint64_t rowBytes = (candidatePrograms(truth.material).size() + 63) / 64 * 8;
    const uint64_t wanted = std::min({truth.half() / kIndicesPerSample, kMostSamples,
                                      kRowBytes / std::max<uint64_t>(1, rowBytes)});
    if (wanted > learning.sampleSize) {
        learning.mostNodes = int(uint64_t(learning.mostNodes) * wanted / learning.sampleSize);
        learning.sampleSize = wanted;
    }
    return learning;
}

writer::Tree learnWhiteTree(const TableTruth &truth, const TwoBitValues &searched,
                            const TreeLearning &settings) {
    const uint64_t half = truth.half();
    const int threads = std::max(1, truth.passes.threads);
    // What a leaf may name for each position, worked out where it is needed
    // (a five-man table has hundreds of millions of them).
    auto allowedAt = [&](uint64_t i) {
        const uint8_t v = truth.values.get(i);
        return v == kFree ? kAnyValue : allowedValues(v, searched.get(i));
    };
    auto decides = [](uint8_t allowed) { return allowed != kAnyValue && allowed != kNoValue; };
    uint64_t open = 0;
    for (uint64_t i = 0; i < half; ++i)
        open += decides(allowedAt(i));
    if (open == 0)
        return writer::leaf(writer::positionLeaf(kBlackWinsValue));

    const std::vector<FeatureGroup> groups = featureGroups(truth.material);
    const std::vector<writer::Program> programs = programsOf(groups);
    const FeatureEvaluator evaluator(groups);
    const size_t words = evaluator.words(), F = evaluator.count();

    auto boardAt = [&](uint64_t index) {
        ProbeBoard board = representativeBoard(truth, index);
        canonicalize(board);
        deriveBoard(board);
        return board;
    };

    // An even spread of the positions the tree decides; their features are
    // worked out on the build's threads, each sample in its own row.
    const uint64_t step = std::max<uint64_t>(
        1, (open + settings.sampleSize - 1) / std::max<uint64_t>(1, settings.sampleSize));
    std::vector<uint8_t> classes;
    std::vector<uint64_t> sampled;
    uint64_t seen = 0;
    for (uint64_t i = 0; i < half; ++i) {
        const uint8_t allowed = allowedAt(i);
        if (!decides(allowed) || seen++ % step)
            continue;
        classes.push_back(uint8_t(purityClass(allowed)));
        sampled.push_back(i);
    }
    const uint32_t S = uint32_t(classes.size());
    std::vector<uint64_t> rows(size_t(S) * words);
    forEachChunk(S, threads, 256, [&](uint64_t begin, uint64_t end, int) {
        for (uint64_t n = begin; n < end; ++n)
            evaluator.evaluate(boardAt(sampled[n]), rows.data() + n * words);
    });
    std::vector<uint64_t>().swap(sampled);

    // The split of a leaf that leaves its halves purest.
    std::vector<std::array<uint32_t, kValues>> counts(F);
    auto chooseSplit = [&](OpenLeaf &leaf) {
        leaf.feature = -1;
        leaf.gain = 0;
        std::array<uint32_t, kValues> all{};
        for (uint32_t n : leaf.members)
            ++all[classes[n]];
        const double before = entropyBits(all);
        if (leaf.members.size() < settings.fewestToSplit || before <= 0)
            return;
        std::fill(counts.begin(), counts.end(), std::array<uint32_t, kValues>{});
        for (uint32_t n : leaf.members) {
            const uint8_t c = classes[n];
            const uint64_t *row = rows.data() + size_t(n) * words;
            for (size_t w = 0; w < words; ++w)
                for (uint64_t b = row[w]; b; b &= b - 1)
                    ++counts[w * 64 + size_t(std::countr_zero(b))][c];
        }
        for (size_t f = 0; f < F; ++f) {
            const std::array<uint32_t, kValues> &yes = counts[f];
            const uint32_t y = yes[0] + yes[1] + yes[2];
            if (y == 0 || y == leaf.members.size())
                continue;
            std::array<uint32_t, kValues> no{};
            for (int v = 0; v < kValues; ++v)
                no[size_t(v)] = all[size_t(v)] - yes[size_t(v)];
            const double gain = before - entropyBits(yes) - entropyBits(no);
            if (gain > leaf.gain + 1e-9) {
                leaf.gain = gain;
                leaf.feature = int(f);
            }
        }
    };

    std::vector<GrownNode> nodes(1);
    std::vector<std::unique_ptr<OpenLeaf>> leaves;
    std::priority_queue<OpenLeaf *, std::vector<OpenLeaf *>, ByGain> queue;
    auto addLeaf = [&](int node, std::vector<uint32_t> members) {
        auto leaf = std::make_unique<OpenLeaf>();
        leaf->node = node;
        leaf->members = std::move(members);
        chooseSplit(*leaf);
        if (leaf->feature >= 0)
            queue.push(leaf.get());
        leaves.push_back(std::move(leaf));
    };
    {
        std::vector<uint32_t> everyone(S);
        for (uint32_t n = 0; n < S; ++n)
            everyone[n] = n;
        addLeaf(0, std::move(everyone));
    }
    int grown = 0;
    while (!queue.empty() && grown < settings.mostNodes) {
        OpenLeaf *leaf = queue.top();
        queue.pop();
        const size_t f = size_t(leaf->feature);
        std::vector<uint32_t> halves[2];
        for (uint32_t n : leaf->members)
            halves[(rows[size_t(n) * words + f / 64] >> (f % 64)) & 1].push_back(n);
        std::vector<uint32_t>().swap(leaf->members);
        const int at = leaf->node;
        nodes[size_t(at)].feature = int(f);
        for (int side = 0; side < 2; ++side) {
            nodes[size_t(at)].child[side] = int(nodes.size());
            nodes.emplace_back();
            addLeaf(nodes[size_t(at)].child[side], std::move(halves[side]));
        }
        ++grown;
    }
    leaves.clear();
    rows.clear();
    rows.shrink_to_fit();

    // Every position the tree decides, routed down the grown tree: a pass
    // over the table in chunks, each thread counting into its own copy of
    // the tallies, added up at the end (so the order of chunks changes no
    // count).
    std::vector<std::vector<uint8_t>> ended(programs.size());
    for (const GrownNode &n : nodes)
        if (n.feature >= 0 && ended[size_t(n.feature)].empty()) {
            ended[size_t(n.feature)] = programs[size_t(n.feature)];
            ended[size_t(n.feature)].push_back(writer::kProgramEnd);
        }
    // Counts of one half of a table fit 32 bits; a thread's tallies of a
    // tree of millions of nodes then take half the memory.
    struct Tally {
        uint32_t reached = 0;
        std::array<uint32_t, kValues> served{};
    };
    std::vector<std::vector<Tally>> tallies(static_cast<size_t>(threads));
    constexpr uint64_t kReportedSize = uint64_t(1) << 24;
    PassTicker ticker(truth.material.name() + ": pruning pass of the learned tree", half,
                      truth.size() >= kReportedSize ? truth.passes.progress : ProgressLine{});
    forEachChunk(half, threads, 4096, [&](uint64_t begin, uint64_t end, int worker) {
        std::vector<Tally> &mine = tallies[size_t(worker)];
        if (mine.empty())
            mine.resize(nodes.size());
        for (uint64_t i = begin; i < end; ++i) {
            const uint8_t mask = allowedAt(i);
            if (!decides(mask))
                continue;
            const ProbeBoard board = boardAt(i);
            int at = 0;
            while (true) {
                Tally &t = mine[size_t(at)];
                ++t.reached;
                for (int v = 0; v < kValues; ++v)
                    t.served[size_t(v)] += (mask >> v) & 1;
                const GrownNode &n = nodes[size_t(at)];
                if (n.feature < 0)
                    break;
                const std::vector<uint8_t> &p = ended[size_t(n.feature)];
                at = n.child[evaluateTest(p.data(), p.size(), board, nullptr) == 1];
            }
        }
        ticker.add(end - begin);
    });
    for (const std::vector<Tally> &mine : tallies)
        for (size_t k = 0; k < mine.size(); ++k) {
            nodes[k].reached += mine[k].reached;
            for (int v = 0; v < kValues; ++v)
                nodes[k].served[size_t(v)] += mine[k].served[size_t(v)];
        }

    // Cut back from the leaves: a subtree stays only where its nodes cost
    // less than the exceptions it saves. Children come after parents, so a
    // walk from the end meets every child before its parent.
    for (size_t k = nodes.size(); k-- > 0;) {
        GrownNode &n = nodes[k];
        int best = kBlackWinsValue;
        for (int v = 1; v < kValues; ++v)
            if (n.served[size_t(v)] > n.served[size_t(best)])
                best = v;
        n.value = best;
        const double asLeaf =
            double(n.reached - n.served[size_t(best)]) * settings.bytesPerException;
        n.leaf = true;
        n.cost = asLeaf;
        if (n.feature < 0)
            continue;
        const GrownNode &no = nodes[size_t(n.child[0])], &yes = nodes[size_t(n.child[1])];
        const double asNode = no.cost + yes.cost + settings.bytesPerNode +
                              (!no.leaf && !yes.leaf ? settings.bytesPerSkip : 0.0);
        if (asNode < asLeaf) {
            n.leaf = false;
            n.cost = asNode;
        }
    }

    auto build = [&](auto &&self, int at) -> writer::Tree {
        const GrownNode &n = nodes[size_t(at)];
        if (n.leaf)
            return writer::leaf(writer::positionLeaf(n.value));
        return writer::node(programs[size_t(n.feature)], self(self, n.child[0]),
                            self(self, n.child[1]));
    };
    return build(build, 0);
}

}  // namespace morvexil::builder
