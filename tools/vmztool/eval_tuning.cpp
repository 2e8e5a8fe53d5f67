// Fitting the evaluation's weights to labelled positions, in two steps.
//
// eval-linearize: every weight is nudged in turn and each position
// evaluated again, which gives the evaluation's slope in every weight at
// the current weights; positions in check, with a tactical best move or
// with a decided score are left out. The slopes of all positions go to a
// file, so the fit itself never evaluates: it works on the linear model
// eval(w) = eval(w0) + slope . (w - w0), fast enough for a million
// positions. Nonlinear terms (king safety, scaling) are followed by
// linearizing again at the fitted weights.
//
// eval-fit: finds the scale that maps the evaluation onto the labels'
// winning chances, then the weights that bring the two closest (mean
// squared error, with a pull towards the current weights so that rarely
// seen entries stay put), and writes them as a weights file.
//
// eval-weights: prints the weights (the built-in ones, or a file's).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "board/init.h"
#include "board/material.h"
#include "board/position.h"
#include "board/setup.h"
#include "command.h"
#include "core/settings.h"
#include "eval/eval_weights.h"
#include "eval/evaluate.h"
#include "eval/pawn_hash.h"

namespace {

// ---------------------------------------------------------------- weights

// One tunable integer, named "span[index]" in weights files.
struct Weight {
    std::string span;
    int index;
    int *value;
    bool placement;  // a piece-square number: the tables are rebuilt after a change
    int pieceType;   // for placement numbers: PST_PAWN.. , and the diagram square
    int square;      // -1 for base values
};

std::vector<Weight> all_weights() {
    std::vector<Weight> weights;
    PieceSquareWeights &p = pieceSquareWeights;
    static const char *const kTypes[PST_PIECES] = {"Pawn", "Knight", "Bishop",
                                                   "Rook", "Queen",  "King"};
    for (int t = 0; t < PST_VALUED_PIECES; ++t)
        weights.push_back({"openingValue", t, &p.openingValue[t], true, t, -1});
    for (int t = 0; t < PST_VALUED_PIECES; ++t)
        weights.push_back({"endgameValue", t, &p.endgameValue[t], true, t, -1});
    for (int t = 0; t < PST_PIECES; ++t)
        for (int s = 0; s < 64; ++s)
            weights.push_back(
                {std::string("opening") + kTypes[t], s, &p.opening[t][s], true, t, s});
    for (int t = 0; t < PST_PIECES; ++t)
        for (int s = 0; s < 64; ++s)
            weights.push_back(
                {std::string("endgame") + kTypes[t], s, &p.endgame[t][s], true, t, s});
    for (const EvalWeightSpan &span : eval_weight_spans(evalWeights))
        for (int i = 0; i < span.count; ++i)
            weights.push_back({span.name, i, &span.values[i], false, -1, -1});
    return weights;
}

// Reads "name index value" lines into the matching weights; names it does
// not know are reported and skipped. Any other line makes the whole file
// unusable: reading on past it would leave the weights half changed.
bool read_weights_file(const char *path, std::vector<Weight> &weights) {
    std::FILE *f = std::fopen(path, "r");
    if (!f) {
        std::fprintf(stderr, "vmztool: cannot open %s\n", path);
        return false;
    }
    char line[256];
    long lineNumber = 0;
    int unknown = 0;
    bool ok = true;
    while (ok && std::fgets(line, sizeof line, f)) {
        ++lineNumber;
        char name[128], rest[2];
        int index = 0, value = 0;
        const bool whole = std::strchr(line, '\n') != nullptr || std::feof(f);
        const int fields = std::sscanf(line, "%127s %d %d %1s", name, &index, &value, rest);
        if (fields <= 0 && whole)
            continue;  // a blank line
        if (fields != 3 || !whole) {
            std::fprintf(stderr, "vmztool: line %ld of %s is not \"name index value\"\n",
                         lineNumber, path);
            ok = false;
            break;
        }
        bool found = false;
        for (Weight &w : weights)
            if (w.index == index && w.span == name) {
                *w.value = value;
                found = true;
                break;
            }
        unknown += !found;
    }
    if (ok && std::ferror(f)) {
        std::fprintf(stderr, "vmztool: cannot read %s\n", path);
        ok = false;
    }
    std::fclose(f);
    if (ok && unknown)
        std::fprintf(stderr, "vmztool: %d unknown weights in %s skipped\n", unknown, path);
    return ok;
}

void print_weights(std::FILE *f, const std::vector<Weight> &weights,
                   const std::vector<int> &values) {
    for (std::size_t j = 0; j < weights.size(); ++j)
        std::fprintf(f, "%s %d %d\n", weights[j].span.c_str(), weights[j].index, values[j]);
}

bool write_weights_file(const char *path, const std::vector<Weight> &weights,
                        const std::vector<int> &values) {
    std::FILE *f = std::fopen(path, "w");
    if (!f) {
        std::fprintf(stderr, "vmztool: cannot write %s\n", path);
        return false;
    }
    print_weights(f, weights, values);
    return std::fclose(f) == 0;
}

// Whether a piece-square number can matter in the current position: its
// base value when a piece of the type stands anywhere, a square entry
// when one stands on it (White's on the square, Black's on its mirror).
bool placement_matters(const Weight &w) {
    static constexpr std::array<PieceType, PST_PIECES> kType = {PAWN, KNIGHT, BISHOP,
                                                                ROOK, QUEEN,  KING};
    const PieceType type = kType[static_cast<std::size_t>(w.pieceType)];
    auto holds = [&](Square sq, int colour) {
        const SquareWord word = position.board[sq];
        return (word & SQ_OCCUPIED) && (word & SQ_TYPE) == type && colour_of(word) == colour;
    };
    if (w.square < 0) {
        for (Square sq = 0; sq < 64; ++sq)
            if (holds(sq, WHITE) || holds(sq, BLACK))
                return true;
        return false;
    }
    return holds(Square(w.square ^ 56), WHITE) || holds(Square(w.square), BLACK);
}

int white_view_eval() {
    EvalBreakdown b{};
    evaluate_with_breakdown(position, evalMemory, current_record(position), b);
    return b.whiteView;
}

// ---------------------------------------------------------------- records

// One labelled position as the fit sees it.
struct Record {
    float target;                // the label's winning chance for White, 0..1
    float base;                  // the evaluation at the linearized weights, White's view
    std::uint32_t first, count;  // its slopes in the shared arrays
};

struct Linearized {
    std::vector<Record> records;
    std::vector<std::uint16_t> weight;
    std::vector<float> slope;
};

constexpr char kMagic[8] = {'V', 'M', 'Z', 'L', 'I', 'N', '0', '1'};

// Stockfish-style centipawns as a winning chance.
constexpr double kLabelScale = 2.302585093 / 400.0;  // ln 10 / 400

int usage(const char *text) {
    std::fprintf(stderr, "usage: vmztool %s\n", text);
    return 2;
}

// The nudge each weight gets: large enough that integer rounding inside
// the terms does not hide the slope.
constexpr int kNudge = 10;
constexpr int kDecidedScore = 2000;

}  // namespace

int run_eval_linearize(int argc, char **argv) {
    const char *use =
        "eval-linearize <labelled.txt> <out.lin> [--weights FILE] [--slice K/N] [--result-share X]";
    if (argc < 2)
        return usage(use);
    const char *weightsPath = nullptr;
    long sliceIndex = 0, sliceCount = 1;
    double resultShare = 0.0;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--weights") && i + 1 < argc) {
            weightsPath = argv[++i];
        } else if (!std::strcmp(argv[i], "--slice") && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%ld/%ld", &sliceIndex, &sliceCount) != 2 ||
                sliceCount < 1 || sliceIndex < 0 || sliceIndex >= sliceCount)
                return usage(use);
        } else if (!std::strcmp(argv[i], "--result-share") && i + 1 < argc) {
            resultShare = std::atof(argv[++i]);
            if (resultShare < 0 || resultShare > 1)
                return usage(use);
        } else {
            return usage(use);
        }
    }
    settings.logLevel = 0;
    init_keys_and_tables();
    use_pawn_hash(evalMemory.pawnHash, false);  // the pawn terms change with their weights
    std::vector<Weight> weights = all_weights();
    if (weightsPath && !read_weights_file(weightsPath, weights))
        return 1;

    std::FILE *in = std::fopen(argv[0], "r");
    std::FILE *out = std::fopen(argv[1], "wb");
    if (!in || !out) {
        std::fprintf(stderr, "vmztool eval-linearize: cannot open %s or %s\n", argv[0], argv[1]);
        return 1;
    }
    std::fwrite(kMagic, 1, sizeof kMagic, out);
    const std::uint32_t weightCount = std::uint32_t(weights.size());
    std::fwrite(&weightCount, sizeof weightCount, 1, out);
    for (const Weight &w : weights)
        std::fwrite(w.value, sizeof(int), 1, out);

    char line[512];
    long lineNumber = 0, kept = 0, skipped = 0;
    std::vector<std::uint16_t> ids;
    std::vector<float> slopes;
    while (std::fgets(line, sizeof line, in)) {
        if (lineNumber++ % sliceCount != sliceIndex)
            continue;
        char *fields[4] = {line, nullptr, nullptr, nullptr};
        for (int k = 1; k < 4; ++k) {
            fields[k] = fields[k - 1] ? std::strchr(fields[k - 1], ';') : nullptr;
            if (fields[k])
                *fields[k]++ = '\0';
        }
        if (!fields[3]) {
            ++skipped;
            continue;
        }
        const double result = std::atof(fields[1]);
        const int score = std::atoi(fields[2]);
        const bool quiet = std::atoi(fields[3]) == 1;
        if (!quiet || std::abs(score) >= kDecidedScore || setup_position(fields[0]) != 0 ||
            in_check(position)) {
            ++skipped;
            continue;
        }
        const int base = white_view_eval();
        ids.clear();
        slopes.clear();
        for (std::size_t j = 0; j < weights.size(); ++j) {
            Weight &w = weights[j];
            if (w.placement && !placement_matters(w))
                continue;
            const int saved = *w.value;
            *w.value = saved + kNudge;
            if (w.placement)
                build_piece_square_table(position);
            const int nudged = white_view_eval();
            *w.value = saved;
            if (w.placement)
                build_piece_square_table(position);
            if (nudged != base) {
                ids.push_back(std::uint16_t(j));
                slopes.push_back(float(nudged - base) / float(kNudge));
            }
        }
        const double label = 1.0 / (1.0 + std::exp(-kLabelScale * score));
        const float target = float(resultShare * result + (1.0 - resultShare) * label);
        const float baseScore = float(base);
        const std::uint32_t count = std::uint32_t(ids.size());
        std::fwrite(&target, sizeof target, 1, out);
        std::fwrite(&baseScore, sizeof baseScore, 1, out);
        std::fwrite(&count, sizeof count, 1, out);
        std::fwrite(ids.data(), sizeof(std::uint16_t), count, out);
        std::fwrite(slopes.data(), sizeof(float), count, out);
        ++kept;
    }
    const bool unread = std::ferror(in) != 0;
    std::fclose(in);
    const bool failed = std::fclose(out) != 0;
    if (unread) {
        std::fprintf(stderr, "vmztool eval-linearize: cannot read %s\n", argv[0]);
        return 1;
    }
    std::fprintf(stderr, "%ld positions linearized, %ld left out, %u weights\n", kept, skipped,
                 weightCount);
    return failed ? 1 : 0;
}

namespace {

// Reads one linearized file into `data`. Every count in the file is held
// against the build's number of weights before anything is sized by it,
// so a damaged file costs no more memory than its own size.
bool read_linearized(const char *path, std::size_t buildWeights, Linearized &data,
                     std::vector<int> &start) {
    std::FILE *f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "vmztool eval-fit: cannot open %s\n", path);
        return false;
    }
    char magic[sizeof kMagic];
    std::uint32_t weightCount = 0;
    if (std::fread(magic, 1, sizeof magic, f) != sizeof magic ||
        std::memcmp(magic, kMagic, sizeof magic) != 0) {
        std::fprintf(stderr, "vmztool eval-fit: %s is not a file of eval-linearize\n", path);
        std::fclose(f);
        return false;
    }
    if (std::fread(&weightCount, sizeof weightCount, 1, f) != 1 || weightCount != buildWeights) {
        std::fprintf(stderr,
                     "vmztool eval-fit: %s is damaged or from another build: it holds %lu "
                     "weights, this build %zu\n",
                     path, static_cast<unsigned long>(weightCount), buildWeights);
        std::fclose(f);
        return false;
    }
    std::vector<int> values(weightCount);
    bool ok = std::fread(values.data(), sizeof(int), weightCount, f) == weightCount;
    if (ok && !start.empty() && values != start) {
        std::fprintf(stderr, "vmztool eval-fit: %s was linearized at other weights\n", path);
        std::fclose(f);
        return false;
    }
    if (ok)
        start = values;
    while (ok) {
        Record r{};
        if (std::fread(&r.target, sizeof r.target, 1, f) != 1)
            break;
        ok = std::fread(&r.base, sizeof r.base, 1, f) == 1 &&
             std::fread(&r.count, sizeof r.count, 1, f) == 1 && r.count <= weightCount;
        if (!ok)
            break;
        r.first = std::uint32_t(data.weight.size());
        data.weight.resize(r.first + r.count);
        data.slope.resize(r.first + r.count);
        ok = std::fread(&data.weight[r.first], sizeof(std::uint16_t), r.count, f) == r.count &&
             std::fread(&data.slope[r.first], sizeof(float), r.count, f) == r.count;
        for (std::uint32_t k = 0; ok && k < r.count; ++k)
            ok = data.weight[r.first + k] < weightCount;
        if (ok)
            data.records.push_back(r);
    }
    std::fclose(f);
    if (!ok)
        std::fprintf(stderr, "vmztool eval-fit: %s is damaged after %zu positions\n", path,
                     data.records.size());
    return ok;
}

double sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// Mean squared error at scale k and weight offsets delta; with gradient
// when `gradient` is given (per weight offset). Split over threads.
double mean_error(const Linearized &data, double k, const std::vector<double> &delta,
                  std::vector<double> *gradient, int threads) {
    const std::size_t n = data.records.size();
    std::vector<double> errors(std::size_t(threads), 0.0);
    std::vector<std::vector<double>> parts(static_cast<std::size_t>(threads));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            std::vector<double> *g = nullptr;
            if (gradient) {
                parts[std::size_t(t)].assign(delta.size(), 0.0);
                g = &parts[std::size_t(t)];
            }
            double sum = 0;
            for (std::size_t i = std::size_t(t); i < n; i += std::size_t(threads)) {
                const Record &r = data.records[i];
                double e = r.base;
                for (std::uint32_t q = r.first; q < r.first + r.count; ++q)
                    e += data.slope[q] * delta[data.weight[q]];
                const double p = sigmoid(k * e);
                const double diff = p - r.target;
                sum += diff * diff;
                if (g) {
                    const double d = 2.0 * diff * p * (1.0 - p) * k;
                    for (std::uint32_t q = r.first; q < r.first + r.count; ++q)
                        (*g)[data.weight[q]] += d * data.slope[q];
                }
            }
            errors[std::size_t(t)] = sum;
        });
    }
    for (std::thread &th : pool)
        th.join();
    double total = 0;
    for (double e : errors)
        total += e;
    if (gradient) {
        gradient->assign(delta.size(), 0.0);
        for (const auto &part : parts)
            for (std::size_t j = 0; j < delta.size(); ++j)
                (*gradient)[j] += part[j] / double(n);
    }
    return total / double(n);
}

}  // namespace

int run_eval_fit(int argc, char **argv) {
    const char *use =
        "eval-fit <out.weights> <in.lin>... [--epochs N] [--pull X] [--rate X] [--threads N] "
        "[--scale K]";
    if (argc < 2)
        return usage(use);
    long epochs = 400, threads = 8;
    double pull = 1e-7, rate = 1.0, fixedScale = 0;
    std::vector<const char *> inputs;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--epochs") && i + 1 < argc) {
            if (!parse_int_argument(argv[++i], 0, 1000000, epochs))
                return usage(use);
        } else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) {
            if (!parse_int_argument(argv[++i], 1, 256, threads))
                return usage(use);
        } else if (!std::strcmp(argv[i], "--pull") && i + 1 < argc) {
            pull = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--rate") && i + 1 < argc) {
            rate = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--scale") && i + 1 < argc) {
            fixedScale = std::atof(argv[++i]);
        } else {
            inputs.push_back(argv[i]);
        }
    }
    if (inputs.empty())
        return usage(use);
    std::vector<Weight> weights = all_weights();
    Linearized data;
    std::vector<int> start;
    for (const char *path : inputs)
        if (!read_linearized(path, weights.size(), data, start))
            return 1;
    const int t = int(threads);
    std::vector<double> delta(weights.size(), 0.0);

    // The scale: golden-section search of the error in k alone.
    double k = fixedScale;
    if (k <= 0) {
        double lo = 0.0005, hi = 0.05;
        const double g = 0.6180339887;
        for (int i = 0; i < 40; ++i) {
            const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
            if (mean_error(data, a, delta, nullptr, t) < mean_error(data, b, delta, nullptr, t))
                hi = b;
            else
                lo = a;
        }
        k = (lo + hi) / 2;
    }
    const double startError = mean_error(data, k, delta, nullptr, t);
    std::fprintf(stderr, "%zu positions, %zu slopes; scale %.6f, error %.7f\n", data.records.size(),
                 data.slope.size(), k, startError);

    // Adam on the full batch; the pull keeps each weight near its start
    // unless the data asks otherwise.
    std::vector<double> m(delta.size(), 0.0), v(delta.size(), 0.0), gradient;
    const double beta1 = 0.9, beta2 = 0.999;
    for (long epoch = 1; epoch <= epochs; ++epoch) {
        const double error = mean_error(data, k, delta, &gradient, t);
        for (std::size_t j = 0; j < delta.size(); ++j) {
            const double g = gradient[j] + 2.0 * pull * delta[j];
            m[j] = beta1 * m[j] + (1 - beta1) * g;
            v[j] = beta2 * v[j] + (1 - beta2) * g * g;
            const double mh = m[j] / (1 - std::pow(beta1, double(epoch)));
            const double vh = v[j] / (1 - std::pow(beta2, double(epoch)));
            delta[j] -= rate * mh / (std::sqrt(vh) + 1e-12);
        }
        if (epoch % 25 == 0 || epoch == epochs)
            std::fprintf(stderr, "epoch %ld: error %.7f\n", epoch, error);
    }
    std::vector<int> fitted(weights.size());
    for (std::size_t j = 0; j < weights.size(); ++j)
        fitted[j] = start[j] + int(std::lround(delta[j]));
    std::vector<double> rounded(weights.size());
    for (std::size_t j = 0; j < weights.size(); ++j)
        rounded[j] = double(fitted[j] - start[j]);
    std::fprintf(stderr, "error with rounded weights %.7f (start %.7f)\n",
                 mean_error(data, k, rounded, nullptr, t), startError);
    return write_weights_file(argv[0], weights, fitted) ? 0 : 1;
}

namespace {

void print_rows(std::FILE *f, const int *values, int count, int rowLength, const char *indent) {
    for (int i = 0; i < count; i += rowLength) {
        std::fputs(indent, f);
        for (int j = i; j < i + rowLength && j < count; ++j)
            std::fprintf(f, rowLength == 8 ? "%4d," : " %d,", values[j]);
        std::fputc('\n', f);
    }
}

void print_list(std::FILE *f, const int *values, int count) {
    std::fputc('{', f);
    for (int i = 0; i < count; ++i)
        std::fprintf(f, i ? ", %d" : "%d", values[i]);
    std::fputc('}', f);
}

constexpr const char *kDataHeader = "// The tables keep their board layout.\n// clang-format off\n";

bool write_evaluation_source(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    std::fprintf(f,
                 "// The fitted weights of the evaluation (see eval_weights.h), as\n"
                 "// `vmztool eval-weights --sources` writes them.\n"
                 "#include \"eval/eval_weights.h\"\n\n%sEvalWeights evalWeights = {\n",
                 kDataHeader);
    for (const EvalWeightSpan &span : eval_weight_spans(evalWeights)) {
        std::fprintf(f, "    .%s = ", span.name);
        if (span.count == 1) {
            std::fprintf(f, "%d,\n", span.values[0]);
        } else if (span.nested) {
            std::fputs("{{\n", f);
            for (int i = 0; i < span.count; i += span.rowLength) {
                std::fputs("        ", f);
                print_list(f, span.values + i, span.rowLength);
                std::fputs(",\n", f);
            }
            std::fputs("    }},\n", f);
        } else if (span.rowLength < span.count) {
            std::fputs("{\n", f);
            print_rows(f, span.values, span.count, span.rowLength, "        ");
            std::fputs("    },\n", f);
        } else {
            print_list(f, span.values, span.count);
            std::fputs(",\n", f);
        }
    }
    std::fputs("};\n// clang-format on\n", f);
    return std::fclose(f) == 0;
}

bool write_placement_source(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    const PieceSquareWeights &p = pieceSquareWeights;
    static const char *const kTypes[PST_PIECES] = {"pawn", "knight", "bishop",
                                                   "rook", "queen",  "king"};
    std::fprintf(f,
                 "// The numbers the piece-square tables are built from (see material.h), as\n"
                 "// `vmztool eval-weights --sources` writes them.\n"
                 "#include \"board/material.h\"\n\n%s"
                 "PieceSquareWeights pieceSquareWeights = {\n    .openingValue = ",
                 kDataHeader);
    print_list(f, p.openingValue.data(), PST_VALUED_PIECES);
    std::fputs(",\n    .endgameValue = ", f);
    print_list(f, p.endgameValue.data(), PST_VALUED_PIECES);
    std::fputs(",\n", f);
    for (int phase = 0; phase < 2; ++phase) {
        std::fprintf(f, "    .%s = {{\n", phase ? "endgame" : "opening");
        const auto &tables = phase ? p.endgame : p.opening;
        for (int t = 0; t < PST_PIECES; ++t) {
            std::fprintf(f, "        {  // %s\n", kTypes[t]);
            print_rows(f, tables[t].data(), 64, 8, "           ");
            std::fputs("        },\n", f);
        }
        std::fputs("    }},\n", f);
    }
    std::fputs("};\n// clang-format on\n", f);
    return std::fclose(f) == 0;
}

}  // namespace

int run_eval_weights(int argc, char **argv) {
    const char *use =
        "eval-weights [FILE] [--sources ROOT]   print the weights (built in, or "
        "FILE's), or write them as the sources under ROOT";
    const char *file = nullptr, *root = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--sources") && i + 1 < argc)
            root = argv[++i];
        else if (!file)
            file = argv[i];
        else
            return usage(use);
    }
    std::vector<Weight> weights = all_weights();
    if (file && !read_weights_file(file, weights))
        return 1;
    if (root) {
        const std::string base(root);
        const std::string eval = base + "/engine/eval/eval_weights.cpp";
        const std::string placement = base + "/engine/board/piece_square_weights.cpp";
        if (!write_evaluation_source(eval) || !write_placement_source(placement)) {
            std::fprintf(stderr, "vmztool eval-weights: cannot write the sources under %s\n", root);
            return 1;
        }
        return 0;
    }
    std::vector<int> values;
    for (const Weight &w : weights)
        values.push_back(*w.value);
    print_weights(stdout, weights, values);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
