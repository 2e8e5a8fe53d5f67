// Assembly of a whole ZTV file: header, image (records, trees, bytecode,
// code descriptions, block tables) and the exception blocks behind it.
#include "writer/file_parts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "base/files.h"

namespace morvexil::writer {

bool ExceptionList::normalise(uint64_t *duplicate) {
    if (!sorted_) {
        std::sort(packed_.begin(), packed_.end());
        sorted_ = true;
    }
    for (size_t i = 1; i < packed_.size(); ++i)
        if ((packed_[i] >> 1) == (packed_[i - 1] >> 1)) {
            if (duplicate)
                *duplicate = packed_[i] >> 1;
            return false;
        }
    return true;
}

namespace {

WriteStatus failure(std::string message) { return WriteStatus{false, std::move(message)}; }

std::string tableName(const TableSpec &t) {
    std::string material = materialForEndgameId(t.endgameId);
    return "table " + std::to_string(t.endgameId) + (material.empty() ? "" : " (" + material + ")");
}

void putWord(std::vector<uint8_t> &bytes, size_t at, uint32_t w) {
    for (int k = 0; k < 4; ++k)
        bytes[at + size_t(k)] = uint8_t(w >> (8 * k));
}

// Appends bytes to the image and pads it to whole words; returns the byte
// offset of the first one.
size_t appendAligned(std::vector<uint8_t> &image, const std::vector<uint8_t> &bytes) {
    size_t at = image.size();
    image.insert(image.end(), bytes.begin(), bytes.end());
    while (image.size() % 4)
        image.push_back(0);
    return at;
}

// Everything one table contributes before the image is laid out.
struct TablePlan {
    std::array<size_t, kRootCount> treeIndex{};  // into the list of distinct trees
    int blockShift = 0, subBlockShift = 0;
    EncodedExceptions exceptions;
    uint32_t size = 0;
};

// Encodes a table's exceptions with each candidate pair of shifts and keeps
// the smallest result (lists plus block table). A candidate whose densest
// block overflows the 16-bit directory offsets tries smaller blocks.
std::string chooseShiftsAndEncode(const TableSpec &t, TablePlan &plan) {
    std::string why = "no block shift fits";
    uint64_t bestBytes = UINT64_MAX;
    EncodedExceptions trial;
    for (auto [blockShift, subBlockShift] :
         blockShiftCandidates(t.exceptions.size(), t.indexCount)) {
        while (true) {
            why = encodeExceptions(t.exceptions, t.indexCount, blockShift, subBlockShift, trial);
            if (why.empty() || blockShift <= 2)
                break;
            --blockShift;
            subBlockShift = std::min(subBlockShift, blockShift);
        }
        if (!why.empty())
            continue;
        uint64_t bytes = trial.data.size() + 4 * trial.blockStarts.size();
        if (bytes < bestBytes) {
            bestBytes = bytes;
            plan.blockShift = blockShift;
            plan.subBlockShift = subBlockShift;
            std::swap(plan.exceptions, trial);
        }
    }
    return bestBytes == UINT64_MAX ? why : std::string();
}

// Every table once, each naming a real material.
WriteStatus checkTableList(const std::vector<TableSpec> &tables) {
    if (tables.empty())
        return failure("a ZTV file needs at least one table");
    if (tables.size() > 0xFFFF)
        return failure("more than 65535 tables in one file");
    std::set<uint32_t> ids;
    for (const TableSpec &t : tables) {
        if (materialForEndgameId(t.endgameId).empty())
            return failure("endgame id " + std::to_string(t.endgameId) + " names no material");
        if (!ids.insert(t.endgameId).second)
            return failure(tableName(t) + " appears twice in the file");
    }
    return {};
}

// The distinct trees of all tables in order of first use, keyed by node
// identity (lone leaves by their value), and their encoding.
struct TreeSet {
    std::vector<Tree> roots;
    std::map<const void *, size_t> byNode;
    std::map<int, size_t> byLeaf;
    EncodedTrees encoded;
};

// Notes which distinct tree each root of the table uses.
void planTrees(const TableSpec &t, TreeSet &trees, TablePlan &plan) {
    for (int r = 0; r < kRootCount; ++r) {
        bool positionRoot = (r % 14) < 2;
        const Tree &tree = t.model.given[size_t(r)] ? t.model.roots[size_t(r)]
                           : positionRoot           ? t.model.roots[0]
                                                    : Tree{};
        const size_t next = trees.roots.size();
        const size_t index = tree.isLeaf()
                                 ? trees.byLeaf.emplace(tree.leaf, next).first->second
                                 : trees.byNode.emplace(tree.node.get(), next).first->second;
        if (index == next)
            trees.roots.push_back(tree);
        plan.treeIndex[size_t(r)] = index;
    }
}

// Checks and encodes the table's exceptions (choosing the block shifts when
// asked to) and works out the record's size field.
WriteStatus planExceptions(TableSpec &t, const std::string &name, TablePlan &plan) {
    uint64_t duplicate = 0;
    if (!t.exceptions.normalise(&duplicate))
        return failure(name + ": index " + std::to_string(duplicate) + " is listed twice");
    if (!t.exceptions.empty() && t.exceptions.index(t.exceptions.size() - 1) >= t.indexCount)
        return failure(name + ": exception index " +
                       std::to_string(t.exceptions.index(t.exceptions.size() - 1)) +
                       " lies beyond the index space of " + std::to_string(t.indexCount));
    plan.blockShift = t.blockShift;
    plan.subBlockShift = t.subBlockShift;
    if (t.blockShift == kAutoBlockShift) {
        if (t.exceptions.empty()) {
            plan.blockShift = kCorrectModel;
            plan.subBlockShift = 0;
        } else {
            std::string why = chooseShiftsAndEncode(t, plan);
            if (!why.empty())
                return failure(name + ": " + why);
        }
    } else if (plan.blockShift < 2) {
        if (plan.blockShift != kUnverifiedModel && plan.blockShift != kCorrectModel)
            return failure(name + ": block shift " + std::to_string(plan.blockShift) +
                           " outside 0..31");
        if (!t.exceptions.empty())
            return failure(name + ": exceptions given but block shift " +
                           std::to_string(plan.blockShift) + " stores none");
    } else {
        std::string why = encodeExceptions(t.exceptions, t.indexCount, plan.blockShift,
                                           plan.subBlockShift, plan.exceptions);
        if (!why.empty())
            return failure(name + ": " + why);
    }
    uint64_t size = t.indexCount;
    if (t.endgameId >= kFirstSixManId)
        size = plan.blockShift >= 2 ? blockCountFor(t.indexCount, plan.blockShift) : 0;
    if (size > 0xFFFFFFFFu)
        return failure(name + ": index count " + std::to_string(t.indexCount) +
                       " does not fit the record's 32-bit size");
    plan.size = uint32_t(size);
    return {};
}

// The image and where its parts landed.
struct Image {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> treeWord;  // word offset of each distinct tree
    size_t treesBegin = 0, treesEnd = 0;
    size_t bytecodeAt = 0, bytecodeEnd = 0;
    std::vector<size_t> descriptionAt, blockTableAt;
    std::vector<uint64_t> firstUnit;  // 16-bit file unit of each table's first block
};

// Lays out everything behind the records: tree words, bytecode, code
// descriptions (shared between tables) and block tables.
WriteStatus layOutImage(const std::vector<TableSpec> &tables, const std::vector<TablePlan> &plans,
                        const TreeSet &trees, Image &out) {
    std::vector<uint8_t> &image = out.bytes;
    image.assign(tables.size() * kTableRecordBytes, 0);
    const EncodedTrees &encoded = trees.encoded;
    std::vector<uint32_t> chunkWord(encoded.chunks.size(), 0);
    out.treesBegin = image.size() / 4;
    for (size_t i = 0; i < encoded.chunks.size(); ++i) {
        chunkWord[i] = uint32_t(image.size() / 4);
        for (uint32_t w : encoded.chunks[i]) {
            image.resize(image.size() + 4);
            putWord(image, image.size() - 4, w);
        }
    }
    for (const EncodedTrees::Jump &jump : encoded.jumps)
        putWord(image, 4 * (chunkWord[jump.chunk] + jump.word), jumpSkip(jump, chunkWord));
    out.treeWord.assign(trees.roots.size(), 0);
    for (size_t r = 0; r < trees.roots.size(); ++r)
        out.treeWord[r] = chunkWord[encoded.rootChunk[r]];
    out.treesEnd = image.size() / 4;
    out.bytecodeAt = appendAligned(image, encoded.programs.bytes());
    out.bytecodeEnd = out.bytecodeAt + encoded.programs.bytes().size();

    std::map<std::vector<uint8_t>, size_t> descriptions;
    out.descriptionAt.assign(tables.size(), 0);
    out.blockTableAt.assign(tables.size(), 0);
    for (size_t ti = 0; ti < tables.size(); ++ti) {
        if (plans[ti].blockShift < 2)
            continue;
        std::vector<uint8_t> d = codeLengthDescription(plans[ti].exceptions.lengths);
        auto found = descriptions.find(d);
        out.descriptionAt[ti] =
            found != descriptions.end() ? found->second : appendAligned(image, d);
        descriptions.emplace(d, out.descriptionAt[ti]);
    }
    // Block tables hold file positions, so their size must be known first.
    size_t tableWords = 0;
    for (size_t ti = 0; ti < tables.size(); ++ti)
        if (plans[ti].blockShift >= 2)
            tableWords += plans[ti].exceptions.blockStarts.size();
    uint64_t imageWords = image.size() / 4 + tableWords;
    if (imageWords > 0x3FFFFFFFu)
        return failure("image larger than 4 GiB");
    uint64_t nextUnit = imageWords * 2;  // blocks start right after the image
    out.firstUnit.assign(tables.size(), 0);
    for (size_t ti = 0; ti < tables.size(); ++ti) {
        const TablePlan &plan = plans[ti];
        if (plan.blockShift < 2)
            continue;
        out.blockTableAt[ti] = image.size() / 4;
        out.firstUnit[ti] = nextUnit;
        for (uint64_t start : plan.exceptions.blockStarts) {
            uint64_t unit = nextUnit + start;
            if (unit > 0xFFFFFFFFu)
                return failure(tableName(tables[ti]) +
                               ": exception blocks end beyond 8 GiB of file");
            image.resize(image.size() + 4);
            putWord(image, image.size() - 4, uint32_t(unit));
        }
        nextUnit += plan.exceptions.data.size() / 2;
    }
    return {};
}

// Fills the records at the front of the image.
void writeRecords(const std::vector<TableSpec> &tables, const std::vector<TablePlan> &plans,
                  Image &image) {
    for (size_t ti = 0; ti < tables.size(); ++ti) {
        const TableSpec &t = tables[ti];
        const TablePlan &plan = plans[ti];
        TableRecord record{};
        record.endgameId = t.endgameId;
        record.size = plan.size;
        record.bytecodeOffset = uint32_t(image.bytecodeAt);
        for (int r = 0; r < kRootCount; ++r)
            record.roots[r] = image.treeWord[plan.treeIndex[size_t(r)]];
        record.codeDescriptionOffset = uint32_t(image.descriptionAt[ti]);
        record.blockTableIndex = uint32_t(image.blockTableAt[ti]);
        record.exceptionMap = t.exceptionMap;
        record.blockShift = uint8_t(plan.blockShift);
        record.subBlockShift = uint8_t(plan.blockShift >= 2 ? plan.subBlockShift : 0);
        std::memcpy(image.bytes.data() + ti * kTableRecordBytes, &record, kTableRecordBytes);
    }
}

FileLayout describeLayout(const std::vector<TableSpec> &tables, const std::vector<TablePlan> &plans,
                          const Image &image, uint32_t imageWords, uint64_t fileBytes) {
    FileLayout layout;
    layout.imageWords = imageWords;
    layout.treeWordsBegin = image.treesBegin;
    layout.treeWordsEnd = image.treesEnd;
    layout.bytecodeBegin = image.bytecodeAt;
    layout.bytecodeEnd = image.bytecodeEnd;
    layout.fileBytes = fileBytes;
    for (size_t ti = 0; ti < tables.size(); ++ti) {
        const TablePlan &plan = plans[ti];
        RecordLayout r;
        r.endgameId = tables[ti].endgameId;
        r.recordByte = ti * kTableRecordBytes;
        for (int k = 0; k < kRootCount; ++k)
            r.rootWord[size_t(k)] = image.treeWord[plan.treeIndex[size_t(k)]];
        r.bytecodeByte = image.bytecodeAt;
        r.codeDescriptionByte = image.descriptionAt[ti];
        r.blockTableWord = image.blockTableAt[ti];
        r.blockShift = uint8_t(plan.blockShift);
        r.subBlockShift = uint8_t(plan.blockShift >= 2 ? plan.subBlockShift : 0);
        r.exceptionCount = tables[ti].exceptions.size();
        if (plan.blockShift >= 2) {
            r.blockCount = plan.exceptions.blockStarts.size() - 1;
            r.firstBlockFileByte = kArchiveHeaderBytes + 2 * image.firstUnit[ti];
            r.codeLengths = plan.exceptions.lengths;
        }
        layout.records.push_back(r);
    }
    return layout;
}

}  // namespace

WriteStatus buildZtvFile(std::vector<TableSpec> &tables, std::vector<uint8_t> &file,
                         FileLayout *layout, const WriteOptions &options) {
    file.clear();
    if (WriteStatus status = checkTableList(tables); !status)
        return status;

    TreeSet trees;
    std::vector<TablePlan> plans(tables.size());
    for (size_t ti = 0; ti < tables.size(); ++ti) {
        TableSpec &t = tables[ti];
        const std::string name = tableName(t);
        if (t.indexCount == 0)
            t.indexCount = indexCountForEndgameId(t.endgameId);
        if (!t.model.given[0])
            return failure(name + ": the rule model has no tree at root 0");
        for (int cls = 0; cls < 2; ++cls)
            for (int v = 0; v < 3; ++v)
                if (mapException(t.exceptionMap, v, cls) == 3)
                    return failure(name + ": exception map holds the value 3");
        planTrees(t, trees, plans[ti]);
        if (WriteStatus status = planExceptions(t, name, plans[ti]); !status)
            return status;
    }
    if (std::string why = encodeTrees(trees.roots, options.checkPrograms, trees.encoded);
        !why.empty()) {
        // Name the first table that uses the tree that failed.
        return failure(tableName(tables[0]) + ", rule model: " + why);
    }

    Image image;
    if (WriteStatus status = layOutImage(tables, plans, trees, image); !status)
        return status;
    writeRecords(tables, plans, image);

    ArchiveHeader header{};
    header.reserved0 = options.headerWord0;
    header.reserved1 = options.headerWord1;
    header.imageWords = uint32_t(image.bytes.size() / 4);
    header.magic = kZtvMagic;
    header.tableCount = uint16_t(tables.size());
    file.resize(kArchiveHeaderBytes);
    std::memcpy(file.data(), &header, kArchiveHeaderBytes);
    file.insert(file.end(), image.bytes.begin(), image.bytes.end());
    for (const TablePlan &plan : plans)
        if (plan.blockShift >= 2)
            file.insert(file.end(), plan.exceptions.data.begin(), plan.exceptions.data.end());

    if (layout)
        *layout = describeLayout(tables, plans, image, header.imageWords, file.size());
    return {};
}

WriteStatus writeZtvFile(const std::string &path, std::vector<TableSpec> &tables,
                         FileLayout *layout, const WriteOptions &options) {
    std::vector<uint8_t> file;
    WriteStatus status = buildZtvFile(tables, file, layout, options);
    if (!status)
        return status;
    const ReplaceResult result = write_through_temporary(path.c_str(), [&](std::FILE *out) {
        return std::fwrite(file.data(), 1, file.size(), out) == file.size();
    });
    const std::string temporary = temporary_name(path.c_str());
    switch (result.failedStep) {
    case ReplaceStep::Done: return {};
    case ReplaceStep::Open: return failure("cannot create " + temporary);
    case ReplaceStep::Rename: return failure("cannot rename " + temporary + " to " + path);
    default: return failure("cannot write " + temporary + " (disk full?)");
    }
}

}  // namespace morvexil::writer
