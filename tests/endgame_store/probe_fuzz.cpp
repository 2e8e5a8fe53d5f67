// Loads mutated ZTV files and probes them (run under AddressSanitizer and
// UndefinedBehaviorSanitizer in CI): whatever the damage, nothing reads
// outside its data, every probe returns one of the documented codes, a file
// the catalogue refuses has its reason in the table report, every
// exception lookup of a catalogued table gives a documented answer, and a
// table found damaged stays disabled.
//
// Arguments: [iterations] [first seed]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "damaged_files.h"
#include "morvexil.h"
#include "store/block_cache.h"
#include "store/catalogue.h"
#include "store/exception_code.h"
#include "store/library_state.h"
#include "writer/ztv_writer.h"

using namespace morvexil;
namespace w = morvexil::writer;

namespace {

constexpr uint8_t kWtm = 12;          // opcode: White to move
constexpr uint8_t kAttackedByW = 18;  // opcode: squares White attacks

// Models with tests and both subtree forms, some with hint bits that make
// the probe look at successor positions in the other tables.
w::RuleModel modelFor(int variant) {
    w::RuleModel m;
    w::Tree position = w::node({kWtm}, w::leaf(w::positionLeaf(2, variant & 1 ? 3 : 0)),
                               w::node({kAttackedByW}, w::leaf(w::positionLeaf(1, 0)),
                                       w::leaf(w::positionLeaf(1, variant & 2 ? 6 : 0)), true));
    m.setAllPositionTrees(position);
    for (int stage : w::kStageBases)
        for (int type = 0; type < 6; ++type)
            m.set(stage + w::moveTreeSlot(type, 0), w::leaf(variant & 1 ? 16 : 0));
    return m;
}

w::TableSpec table(const char *material, uint8_t blockShift, uint8_t subBlockShift, int variant) {
    w::TableSpec t;
    t.endgameId = uint32_t(w::endgameIdForMaterial(material));
    t.model = modelFor(variant);
    t.blockShift = blockShift;
    t.subBlockShift = subBlockShift;
    return t;
}

std::vector<uint8_t> goodFile() {
    std::vector<w::TableSpec> tables;
    tables.push_back(table("KRK", kCorrectModel, 0, 1));
    tables.push_back(table("KQK", kUnverifiedModel, 0, 2));
    w::TableSpec krkp = table("KRKP", 12, 7, 3);
    w::TableSpec kqkr = table("KQKR", 14, 8, 0);
    std::mt19937_64 random(1);
    std::vector<uint8_t> bytes;
    // The writer fills the index count from the material; exceptions are
    // spread over the first part of each table.
    for (w::TableSpec *t : {&krkp, &kqkr}) {
        for (int i = 0; i < 3000; ++i)
            t->exceptions.add(random() % 200000, int(random() & 1));
        uint64_t duplicate;
        if (!t->exceptions.normalise(&duplicate)) {
            w::ExceptionList unique;
            for (size_t k = 0; k < t->exceptions.size(); ++k)
                if (k == 0 || t->exceptions.index(k) != t->exceptions.index(k - 1))
                    unique.add(t->exceptions.index(k), t->exceptions.cls(k));
            t->exceptions = unique;
        }
    }
    tables.push_back(std::move(krkp));
    tables.push_back(std::move(kqkr));
    w::WriteStatus status = w::buildZtvFile(tables, bytes);
    if (!status.ok) {
        std::fprintf(stderr, "fixture: %s\n", status.message.c_str());
        std::exit(2);
    }
    return bytes;
}

bool knownCode(int32_t r) { return (r >= 0 && r <= 5) || (r >= 7 && r <= 10); }

bool documentedLookup(int32_t answer) {
    return answer == kNoException || answer == 0 || answer == 1 || answer == kNotAvailable ||
           answer == kDamagedData;
}

bool droppedWithReason(const std::string &path) {
    for (const DroppedTable &table : catalogue.dropped)
        if (table.path == path && !table.reason.empty())
            return true;
    return false;
}

// The catalogue's side of one mutated file: the outcomes above that the
// probes alone would not show. Returns the number of faults found.
int checkCatalogue(uint64_t seed, const std::string &path, int32_t largest) {
    int faults = 0;
    auto fault = [&](const char *what, uint64_t where) {
        std::fprintf(stderr, "seed %llu: %s (%llu)\n", (unsigned long long)seed, what,
                     (unsigned long long)where);
        ++faults;
    };
    if (largest == 0 && !droppedWithReason(path))
        fault("a file refused without a reason in the table report", 0);
    for (uint32_t id = 0; id < catalogue.egIdTableLength; ++id) {
        EndgameSlot &slot = catalogue.egIdTable[id];
        if (!slot.record)
            continue;
        for (uint64_t index = 0; index < 400000; index += 1009) {
            const int32_t answer = doExceptionDecode(slot, index, 0);
            if (!documentedLookup(answer)) {
                fault("an exception lookup gave an undocumented answer", index);
                break;
            }
            if (answer == kDamagedData) {
                if (!slot.unusable)
                    fault("damaged data left the table in use", index);
                if (doExceptionDecode(slot, 0, 0) != kDamagedData)
                    fault("a disabled table answered again", index);
                break;
            }
        }
    }
    return faults;
}

// A random position of one of the fixture materials; kings apart.
void randomPosition(std::mt19937_64 &random, std::vector<int32_t> &pieces,
                    std::vector<int32_t> &squares) {
    static const std::vector<std::vector<int32_t>> materials = {
        {0, 6, 4}, {0, 6, 5}, {0, 6, 4, 7}, {0, 6, 5, 10}, {0, 6, 10, 1}, {0, 6}, {0, 6, 2}};
    pieces = materials[random() % materials.size()];
    squares.clear();
    uint64_t used = 0;
    for (int32_t code : pieces) {
        int32_t s;
        do {
            s = int32_t(random() % 64);
            if ((code == 1 || code == 7) && (s < 8 || s >= 56))
                continue;
            if (!((used >> s) & 1))
                break;
        } while (true);
        used |= uint64_t(1) << s;
        squares.push_back(s);
    }
    pieces.push_back(12);
    squares.push_back(0);
}

}  // namespace

int main(int argc, char **argv) {
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 150;
    const uint64_t firstSeed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0;
    char pattern[] = "/tmp/morvexil-fuzz-XXXXXX";
    if (!mkdtemp(pattern))
        return 2;
    const std::string dir = pattern, path = dir + "/fuzz.ztv";
    const std::vector<uint8_t> good = goodFile();

    // The library's verbose lines would flood the test log.
    if (!std::freopen("/dev/null", "w", stdout))
        return 2;
    int failures = 0;
    int64_t byCode[11] = {};
    for (int i = 0; i < iterations; ++i) {
        const uint64_t seed = firstSeed + uint64_t(i);
        std::vector<uint8_t> bytes = good;
        if (i > 0)
            w::mutateFile(bytes, seed);
        std::FILE *f = std::fopen(path.c_str(), "wb");
        if (!f)
            return 2;
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);

        // A fresh library for each file.
        forgetCatalogue();
        forgetBlockCache();
        library.initializationResult = 0;
        const int32_t largest =
            initializeZtv(dir.c_str(), int32_t(seed % 3 == 0), 1, int32_t(seed % 2) * 2);
        setCacheBudgetBytes(2048 + 512 * (seed % 8));

        std::mt19937_64 random(seed);
        std::vector<int32_t> pieces, squares;
        for (int p = 0; p < 24; ++p) {
            randomPosition(random, pieces, squares);
            const int32_t r = probeZTV(pieces.data(), squares.data(), 64, int32_t(random() & 1),
                                       int32_t(random() % 4 == 0));
            if (r >= 0 && r <= 10)
                ++byCode[r];
            if (!knownCode(r)) {
                std::fprintf(stderr, "seed %llu: probe returned %d\n", (unsigned long long)seed, r);
                ++failures;
            }
        }
        failures += checkCatalogue(seed, path, largest);
        makeProbeSummary();
        makeZtvSummary();
    }
    std::system(("rm -rf '" + dir + "'").c_str());
    std::fprintf(stderr, "%d mutated files probed, %d failures; results by code:", iterations,
                 failures);
    for (int code = 0; code <= 10; ++code)
        std::fprintf(stderr, " %d:%lld", code, (long long)byCode[code]);
    std::fprintf(stderr, "\n");
    return failures == 0 ? 0 : 1;
}
