#include "builder/searched_model.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "builder/tree_learner.h"
#include "rules/operators.h"
#include "store/canonical.h"

namespace morvexil::builder {

namespace {

using writer::leaf;
using writer::positionLeaf;
using writer::Tree;

// Colour-absolute values of the library.
constexpr int kBlackWinsValue = 0, kWhiteWinsValue = 1, kDrawValue = 2;
// Move-tree scores: played (above every threshold) or not tried (below
// all of them).
constexpr int kSkippedMove = 0;
// Piece types of the move trees.
constexpr int kKnightType = 2, kQueenType = 5;

// Hint bits asking for a search in which both a win and a draw may turn up
// (so a draw found does not end the search while a win is still possible).
constexpr int kSearchAll = 3;

// Order of the values for White: loss, draw, win.
constexpr int whiteRank(int v) { return v == kBlackWinsValue ? 0 : v == kDrawValue ? 1 : 2; }
constexpr int betterForWhite(int a, int b) { return whiteRank(a) >= whiteRank(b) ? a : b; }

// The model with the exceptions that `answers` imply (none where they are
// the truth), installed so that its answers can be read.
bool installModel(const TableTruth &truth, InstalledTables &tables, const writer::RuleModel &model,
                  const TwoBitValues &answers, std::string *error) {
    std::vector<uint8_t> file;
    return buildProbingFileFromAnswers(truth, model, answers, file, error) &&
           tables.install(truth.material.name(), file, error);
}

constexpr uint64_t kProbeChunk = 4096;

// Probes every index of one side to move through the library, the range
// split among the build's threads, each probing with a scratch of its own.
bool probeSide(const TableTruth &truth, int blackToMove, TwoBitValues &answers,
               std::string *error) {
    const auto started = std::chrono::steady_clock::now();
    const uint64_t size = truth.size(), half = truth.half();
    const uint64_t begin = blackToMove ? half : 0, end = blackToMove ? size : half;
    // Chunks start on whole words of `answers`.
    const uint64_t first = begin / kChunkAlignment * kChunkAlignment;
    const int threads = std::max(1, truth.passes.threads);
    std::vector<std::unique_ptr<ProbeScratch>> scratch(static_cast<size_t>(threads));
    std::mutex failure;
    uint64_t failedAt = UINT64_MAX;
    int32_t failedAnswer = 0;
    std::atomic<uint64_t> probed{0};
    constexpr uint64_t kReportedSize = uint64_t(1) << 24;
    PassTicker ticker(truth.material.name() + ": probe pass with " +
                          (blackToMove ? "Black" : "White") + " to move",
                      end - first, size >= kReportedSize ? truth.passes.progress : ProgressLine{});
    forEachChunk(end - first, threads, kProbeChunk, [&](uint64_t b, uint64_t e, int worker) {
        std::unique_ptr<ProbeScratch> &mine = scratch[size_t(worker)];
        if (!mine)
            mine = std::make_unique<ProbeScratch>();
        uint64_t count = 0;
        for (uint64_t i = std::max(first + b, begin); i < first + e; ++i) {
            if (truth.values.get(i) == kFree)
                continue;
            ProbeBoard board = representativeBoard(truth, i);
            canonicalize(board);
            const int32_t got = InstalledTables::probe(*mine, board);
            ++count;
            if (got < 0 || got > kDrawValue) {
                std::lock_guard<std::mutex> lock(failure);
                if (i < failedAt) {
                    failedAt = i;
                    failedAnswer = got;
                }
                break;
            }
            answers.set(i, uint8_t(got));
        }
        probed += count;
        ticker.add(e - b);
    });
    if (failedAt != UINT64_MAX) {
        if (error)
            *error = truth.material.name() + ": the library answered " +
                     std::to_string(failedAnswer) + " for index " + std::to_string(failedAt);
        return false;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (size >= kReportedSize)
        truth.passes.report(
            truth.material.name() + ": probe pass, " + std::to_string(probed.load()) + " with " +
            (blackToMove ? "Black" : "White") + " to move, " + std::to_string(int(seconds)) + " s");
    return true;
}

// The truth with every free index answered as a loss for White.
TwoBitValues freeAsBlackWins(const TableTruth &truth) {
    TwoBitValues v = truth.values;
    v.replaceThrees(kBlackWinsValue);
    return v;
}

}  // namespace

bool derivesBlack(const Material &material) {
    ProbeBoard board;
    clearProbeBoard(board);
    for (int code : material.codes)
        board.counts[code] += 1;
    return compareMaterial(board) != 0;
}

writer::Program whiteCanCaptureOrPromote(const Material &material) {
    writer::Program program{opOccupiedB, opAttackedByW, opSetAnd, opSetNonEmpty};
    // A white pawn's feature is followed by that of its promotion square.
    int slot = 1;
    for (int code : material.codes) {
        if (code != kWhitePawn)
            continue;
        for (uint8_t op :
             {uint8_t(opSq0 + slot), uint8_t(opSqRank), uint8_t(opIntEq0 + 6), uint8_t(opBoolOr)})
            program.push_back(op);
        slot += 2;
    }
    return program;
}

writer::Program blackMoveHangsMan(const Material &material) {
    // The move's two features follow the men's (a pawn also has its
    // promotion square's); the black king's comes right after White's men.
    int features = 0, blackKing = -1;
    for (int code : material.codes) {
        if (code == kBlackKing)
            blackKing = features;
        features += code % 6 == kWhitePawn ? 2 : 1;
    }
    const uint8_t to = uint8_t(opSq0 + features + 1);
    return {to, opSqAttByW, uint8_t(opSetBB0 + blackKing), to, opSetIsMember, opBoolNot, opBoolAnd};
}

writer::RuleModel searchedModel(const Material &material, const Tree &whiteValues,
                                bool deriveBlack) {
    // Generating moves costs more than the test: White searches only where
    // it has a capture or a promotion. An en-passant capture takes a pawn
    // that no attack set shows, so with pawns on both sides White always
    // searches.
    const bool enPassantPossible =
        std::count(material.codes.begin(), material.codes.end(), kWhitePawn) &&
        std::count(material.codes.begin(), material.codes.end(), kBlackPawn);
    const Tree searchAlways = leaf(positionLeaf(kBlackWinsValue, kSearchAll));
    const Tree lossOnly = leaf(positionLeaf(kBlackWinsValue));
    // With White to move the first stage answers from the tree wherever
    // there is nothing to capture, so most probes walk it once; where the
    // captures are searched, the next stage (pawn moves, or evasions when
    // in check) merges the tree's value in, and the stages after that add
    // nothing. A tree that is a single leaf costs nothing to walk, and every
    // later stage simply names it again.
    Tree whiteFirst = searchAlways, whiteAfterCaptures = whiteValues;
    if (!enPassantPossible) {
        const writer::Program capture = whiteCanCaptureOrPromote(material);
        whiteFirst = writer::node(capture, whiteValues, searchAlways);
        if (!whiteValues.isLeaf())
            whiteAfterCaptures = writer::node(capture, lossOnly, whiteValues);
    }
    // Black is predicted to lose; the search finds the draws and wins.
    const Tree blackSearches = leaf(positionLeaf(kWhiteWinsValue, kSearchAll));
    const writer::Program whiteToMove{opWtm};
    auto eitherSide = [&](const Tree &white) {
        return deriveBlack ? writer::node(whiteToMove, blackSearches, white) : white;
    };
    const Tree first = eitherSide(whiteFirst), second = eitherSide(whiteAfterCaptures);
    const Tree rest = whiteValues.isLeaf() ? second : eitherSide(lossOnly);
    writer::RuleModel model;
    constexpr int kPawnStage = 14, kCheckStage = 28, kQuietStage = 42, kEvasionStage = 56;
    for (const auto &[stage, tree] :
         {std::pair{0, first}, std::pair{kPawnStage, second}, std::pair{kEvasionStage, second},
          std::pair{kCheckStage, rest}, std::pair{kQuietStage, rest}}) {
        model.set(stage + writer::kPositionTree, tree);
        model.set(stage + writer::kPositionTreeDraw, tree);
    }
    // Every move a searching node generates is worth playing, except that
    // Black's quiet moves that leave the moved man where White takes it for
    // nothing are not tried: those lose it, and each one more tried makes
    // the search's cost budget run out sooner for all of them.
    const Tree everyMove = leaf(writer::kMaxLeafValue);
    for (int s : writer::kStageBases)
        for (int type = 0; type < 6; ++type)
            model.set(s + writer::moveTreeSlot(type, 0), everyMove);
    if (deriveBlack) {
        const Tree unlessHanging =
            writer::node(blackMoveHangsMan(material), everyMove, leaf(kSkippedMove));
        for (int type = kKnightType; type <= kQueenType; ++type)
            model.set(kQuietStage + writer::moveTreeSlot(type, 0), unlessHanging);
    }
    return model;
}

bool LearnedModel::build(const TableTruth &truth, writer::RuleModel &model, TwoBitValues &answers,
                         std::string *error) const {
    InstalledTables &tables = tables_;
    const uint64_t size = truth.size(), half = truth.half();
    const bool deriveBlack = derivesBlack(truth.material);

    // What the capture search alone decides with White to move: the model
    // predicting a loss everywhere answers exactly that.
    answers = freeAsBlackWins(truth);
    TwoBitValues searched(size, kFree);
    const writer::RuleModel probeOnly =
        searchedModel(truth.material, leaf(positionLeaf(kBlackWinsValue)), deriveBlack);
    if (!installModel(truth, tables, probeOnly, answers, error) ||
        !probeSide(truth, 0, searched, error))
        return false;

    // The prediction that leaves fewest positions wrong once the search has
    // raised it: positions the search decides take any value up to theirs.
    uint64_t wrong[3] = {};
    for (uint64_t i = 0; i < half; ++i) {
        const uint8_t v = truth.values.get(i);
        if (v == kFree)
            continue;
        const uint8_t s = searched.get(i);
        for (int c = 0; c < 3; ++c)
            wrong[c] += betterForWhite(s, c) != v;
    }
    const int prediction = int(std::min_element(wrong, wrong + 3) - wrong);

    // White's exceptions with one prediction of White's values: the file it
    // gives (Black's values all still right) and the answers.
    auto tryWhiteValues = [&](const Tree &whiteValues, TwoBitValues &tried,
                              std::vector<uint8_t> &triedFile) {
        tried = freeAsBlackWins(truth);
        const writer::RuleModel model = searchedModel(truth.material, whiteValues, deriveBlack);
        TableStats triedStats;
        writer::FileLayout triedLayout;
        return installModel(truth, tables, model, tried, error) &&
               probeSide(truth, 0, tried, error) &&
               buildSmallestFileFromAnswers(truth, model, tried, triedFile, triedStats, triedLayout,
                                            error);
    };
    Tree whiteValues = leaf(positionLeaf(prediction));
    std::vector<uint8_t> whiteFile;
    if (!tryWhiteValues(whiteValues, answers, whiteFile))
        return false;
    // A learned tree where it writes the smaller file.
    if (wrong[prediction] > 0) {
        TreeLearning learning = learningFor(truth);
        uint64_t exceptions = 0;
        for (uint64_t i = 0; i < half; ++i) {
            const uint8_t v = truth.values.get(i);
            exceptions += v != kFree && answers.get(i) != v;
        }
        const uint64_t modelBytes = 20 + 304 + 64;
        if (exceptions > 0 && whiteFile.size() > modelBytes)
            learning.bytesPerException = double(whiteFile.size() - modelBytes) / double(exceptions);
        const Tree learned = learnWhiteTree(truth, searched, learning);
        if (!learned.isLeaf()) {
            TwoBitValues learnedAnswers;
            std::vector<uint8_t> learnedFile;
            if (!tryWhiteValues(learned, learnedAnswers, learnedFile))
                return false;
            if (learnedFile.size() < whiteFile.size()) {
                whiteValues = learned;
                answers = std::move(learnedAnswers);
                whiteFile = std::move(learnedFile);
            }
        }
    }
    model = searchedModel(truth.material, whiteValues, deriveBlack);

    // White's exceptions first: Black's one-ply search reads White's values
    // through them, while White's searches never come back to this table.
    return !deriveBlack || (installModel(truth, tables, model, answers, error) &&
                            probeSide(truth, 1, answers, error));
}

bool buildSearchedTable(const TableTruth &truth, InstalledTables &tables,
                        std::vector<uint8_t> &file, SearchedTableStats &stats,
                        writer::FileLayout &layout, std::string *error) {
    writer::RuleModel model;
    TwoBitValues answers;
    if (!LearnedModel(tables).build(truth, model, answers, error))
        return false;
    const uint64_t size = truth.size(), half = truth.half();
    if (!buildSmallestFileFromAnswers(truth, model, answers, file, stats.table, layout, error))
        return false;
    stats.whiteExceptions = stats.blackExceptions = 0;
    for (uint64_t i = 0; i < size; ++i) {
        const uint8_t v = truth.values.get(i);
        if (v != kFree && answers.get(i) != v)
            ++(i < half ? stats.whiteExceptions : stats.blackExceptions);
    }
    return true;
}

bool consultedByLibrary(const Material &material) {
    if (material.men() < 3)
        return false;
    if (material.men() == 3)
        for (int code : material.codes)
            if (code % 6 == 2 || code % 6 == 3)
                return false;
    return true;
}

std::vector<Material> tablesWithChildren(const std::vector<Material> &materials) {
    std::vector<Material> order;
    std::set<Material> seen;
    std::function<void(const Material &, bool)> visit = [&](const Material &m, bool asked) {
        if ((!asked && !consultedByLibrary(m)) || !seen.insert(m).second)
            return;
        for (size_t i = 0; i < m.codes.size(); ++i) {
            const int code = m.codes[i];
            if (code % 6 == 0)
                continue;
            Material child = m;
            child.codes.erase(child.codes.begin() + long(i));
            visit(child.isCanonical() ? child : child.flipped(), false);
            if (code % 6 == 1) {  // the library promotes to a queen only
                Material promoted = m;
                promoted.codes[i] = code + 4;
                std::sort(promoted.codes.begin(), promoted.codes.end());
                visit(promoted.isCanonical() ? promoted : promoted.flipped(), false);
            }
        }
        order.push_back(m);
    };
    for (const Material &m : materials)
        visit(m, true);
    return order;
}

}  // namespace morvexil::builder
