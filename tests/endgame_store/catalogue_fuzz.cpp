// Mutated ZTV files, a few hundred of them, through the catalogue and the
// exception lookup (run under AddressSanitizer and UndefinedBehaviorSanitizer
// in CI): whatever the damage, a file is either refused with a reason in
// the table report, or its tables answer every lookup with a documented
// code, and a table found damaged stays disabled.
//
// Arguments: [files] [first seed]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "damaged_files.h"
#include "store/block_cache.h"
#include "store/catalogue.h"
#include "store/exception_code.h"
#include "store/library_state.h"
#include "writer/ztv_writer.h"

using namespace morvexil;
namespace w = morvexil::writer;

namespace {

int failures = 0;

void fail(uint64_t seed, const char *what, unsigned long long detail) {
    if (failures++ < 20)
        std::fprintf(stderr, "seed %llu: %s (%llu)\n", (unsigned long long)seed, what, detail);
}

w::TableSpec tableWith(const char *material, uint64_t indexCount, uint8_t blockShift,
                       uint8_t subBlockShift, const std::vector<std::pair<uint64_t, int>> &list) {
    w::TableSpec t;
    t.endgameId = uint32_t(w::endgameIdForMaterial(material));
    t.indexCount = indexCount;
    t.model = w::RuleModel::constant(w::positionLeaf(2));
    t.blockShift = blockShift;
    t.subBlockShift = subBlockShift;
    for (auto [index, cls] : list)
        t.exceptions.add(index, cls);
    return t;
}

// A table with exception blocks beside one with a correct model.
std::vector<uint8_t> goodFile() {
    std::vector<std::pair<uint64_t, int>> exceptions;
    for (uint64_t i = 0; i < 200000; i += 97)
        exceptions.push_back({i, int((i / 97) & 1)});
    std::vector<w::TableSpec> tables = {tableWith("KRKP", 400000, 14, 9, exceptions),
                                        tableWith("KQK", 5000, kCorrectModel, 0, {})};
    std::vector<uint8_t> bytes;
    const w::WriteStatus status = w::buildZtvFile(tables, bytes);
    if (!status.ok) {
        std::fprintf(stderr, "fixture: %s\n", status.message.c_str());
        std::exit(2);
    }
    return bytes;
}

bool documented(int32_t answer) {
    return answer == kNoException || answer == 0 || answer == 1 || answer == kNotAvailable ||
           answer == kDamagedData;
}

bool droppedWithReason(const std::string &path) {
    for (const DroppedTable &table : catalogue.dropped)
        if (table.path == path && !table.reason.empty())
            return true;
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 300;
    const uint64_t firstSeed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0;
    char pattern[] = "/tmp/morvexil-catalogue-fuzz-XXXXXX";
    if (!mkdtemp(pattern))
        return 2;
    const std::string path = std::string(pattern) + "/m.ztv";
    const std::vector<uint8_t> good = goodFile();

    int refused = 0, used = 0, disabled = 0;
    for (int i = 0; i < files; ++i) {
        const uint64_t seed = firstSeed + uint64_t(i);
        std::vector<uint8_t> bytes = good;
        w::mutateFile(bytes, seed);
        forgetCatalogue();
        setCacheBudgetBytes(4096);
        library.verboseFlag = 0;
        std::FILE *f = std::fopen(path.c_str(), "wb");
        if (!f)
            return 2;
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);

        if (openZtvFile(path.c_str()) == 0) {
            ++refused;
            if (!droppedWithReason(path))
                fail(seed, "a file refused without a reason in the report", 0);
            continue;
        }
        ++used;
        for (uint32_t id = 0; id < catalogue.egIdTableLength; ++id) {
            EndgameSlot &slot = catalogue.egIdTable[id];
            if (!slot.record)
                continue;
            for (uint64_t index = 0; index < 400000; index += 1009) {
                const int32_t answer = doExceptionDecode(slot, index, 0);
                if (!documented(answer)) {
                    fail(seed, "an exception lookup gave an undocumented answer", index);
                    break;
                }
                if (answer == kDamagedData) {
                    ++disabled;
                    if (!slot.unusable)
                        fail(seed, "damaged data left the table in use", index);
                    if (doExceptionDecode(slot, 0, 0) != kDamagedData)
                        fail(seed, "a disabled table answered again", index);
                    break;
                }
            }
        }
    }
    forgetCatalogue();
    std::system(("rm -rf '" + std::string(pattern) + "'").c_str());
    std::fprintf(stderr,
                 "%d mutated files: %d refused, %d catalogued (%d tables disabled), %d failures\n",
                 files, refused, used, disabled, failures);
    return failures == 0 ? 0 : 1;
}
