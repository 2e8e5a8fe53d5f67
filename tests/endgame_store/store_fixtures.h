// Temporary folders, fixture files and a fresh library state for the
// store's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "store/block_cache.h"
#include "store/canonical.h"
#include "store/catalogue.h"
#include "store/exception_code.h"
#include "store/library_state.h"
#include "writer/ztv_writer.h"

namespace morvexil::test {

// Owns one folder: the constructor creates it and the destructor removes it with everything
// inside, so the object must outlive every use of the paths from path() and file(). file() only
// joins the name and creates nothing.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the unique name over the X's, so the pattern has to be a writable array,
        // not a string literal.
        char pattern[] = "/tmp/morvexil-store-XXXXXX";
        const char *made = mkdtemp(pattern);
        path_ = made ? made : "/tmp";
    }
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// An empty vector still creates or truncates the file, leaving it at zero bytes. A failed ASSERT
// returns from this helper only; the calling test runs on unless it checks HasFatalFailure().
inline void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
}

// Forgets every table and the ring; verbose so that messages can be checked.
inline void freshStore(uint64_t ringBytes = uint64_t(1) << 20) {
    forgetCatalogue();
    forgetBlockCache();
    setCacheBudgetBytes(ringBytes);
    library.verboseFlag = 1;
}

inline uint32_t idOf(const char *material) {
    return uint32_t(writer::endgameIdForMaterial(material));
}

// One table with a constant model and the given exceptions.
inline writer::TableSpec tableWith(const char *material, uint64_t indexCount, uint8_t blockShift,
                                   uint8_t subBlockShift,
                                   const std::vector<std::pair<uint64_t, int>> &exceptions) {
    writer::TableSpec t;
    t.endgameId = idOf(material);
    t.indexCount = indexCount;
    t.model = writer::RuleModel::constant(writer::positionLeaf(2));
    t.blockShift = blockShift;
    t.subBlockShift = subBlockShift;
    // Exceptions go in as given; nothing here sorts them or drops duplicates.
    for (auto [index, cls] : exceptions)
        t.exceptions.add(index, cls);
    return t;
}

// Takes the tables by value, so the caller's specs stay as they were. A failed write ends only
// this helper, as in writeBytes.
inline void writeTables(const std::string &path, std::vector<writer::TableSpec> tables,
                        writer::FileLayout *layout = nullptr) {
    writer::WriteStatus status = writer::writeZtvFile(path, tables, layout);
    ASSERT_TRUE(status.ok) << status.message;
}

}  // namespace morvexil::test
