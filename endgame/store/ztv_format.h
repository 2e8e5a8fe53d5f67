// Byte layout of a ZTV file.
//
//   offset 0         ArchiveHeader (20 bytes)
//   offset 20        the image: N little-endian 32-bit words, read at start-up;
//                    it begins with the table records, 304 bytes each
//   offset 20 + 2k   exception blocks, addressed in 16-bit units k from byte 20
//
// Everything a record refers to (trees, bytecode, code-length description,
// block offset table) lies inside the image and may be shared by records.
#ifndef MORVEXIL_STORE_ZTV_FORMAT_H
#define MORVEXIL_STORE_ZTV_FORMAT_H

#include <bit>
#include <cstdint>
#include <cstring>

namespace morvexil {

inline constexpr uint32_t kZtvMagic = 0xA7EF72C5u;
inline constexpr int32_t kArchiveHeaderBytes = 20;
// Exception blocks are addressed, and read, in 16-bit units.
inline constexpr uint64_t kBlockUnitBytes = 2;
inline constexpr int32_t kTableRecordBytes = 304;
inline constexpr int32_t kTreeRoots = 70;        // five stages of 14 trees
inline constexpr uint32_t kFirstSixManId = 625;  // ids from here count blocks, not indices
inline constexpr uint32_t kFirstFiveManId = 125;

// Block shift values below 2 mark tables without exception data.
inline constexpr uint8_t kUnverifiedModel = 0;
inline constexpr uint8_t kCorrectModel = 1;

// The image is read and addressed in little-endian 32-bit words.
inline constexpr uint64_t kImageWordBytes = 4;

#pragma pack(push, 1)
struct ArchiveHeader {
    uint32_t reserved0;  // free for the writer (version, sizes)
    uint32_t reserved1;
    uint32_t imageWords;  // N
    uint32_t magic;
    uint16_t tableCount;  // records at the start of the image
    uint16_t reserved2;
};

struct TableRecord {
    uint32_t endgameId;
    uint32_t size;                   // ids < 625: position indices; else exception blocks
    uint32_t bytecodeOffset;         // byte offset in the image
    uint32_t roots[kTreeRoots];      // word index in the image of each tree's root node
    uint32_t codeDescriptionOffset;  // byte offset in the image
    uint32_t blockTableIndex;        // word index in the image of (blocks + 1) offsets
    uint16_t exceptionMap;
    uint8_t blockShift;
    uint8_t subBlockShift;
};
#pragma pack(pop)

static_assert(sizeof(ArchiveHeader) == kArchiveHeaderBytes);
static_assert(sizeof(TableRecord) == kTableRecordBytes);

// The library runs on little-endian hosts only; the structs above are the
// file's bytes as they lie.
static_assert(std::endian::native == std::endian::little);

// Whether a record's table has exception blocks (block shift 2 or more)
// rather than a model the file marks correct or unverified.
constexpr bool hasExceptionBlocks(const TableRecord &record) {
    return record.blockShift > kCorrectModel;
}

// Number of exception blocks of a record with block shift 2 or more.
constexpr uint64_t blockCount(const TableRecord &record) {
    if (record.endgameId >= kFirstSixManId)
        return record.size;
    return ((uint64_t(record.size) - 1) >> record.blockShift) + 1;
}

// A mapped value that no sound file gives.
inline constexpr int32_t kImpossibleValue = 3;

// True value of an exceptional position from the model's value (0..2) and
// the exception class (0 or 1); kImpossibleValue never occurs in a sound
// file.
constexpr int32_t mapException(uint16_t map, int32_t modelValue, int32_t exceptionClass) {
    return (map >> (2 * (modelValue + 4 * exceptionClass))) & 3;
}

// Little-endian reads from the image at arbitrary byte offsets.
inline uint32_t readWord(const uint8_t *bytes) {
    uint32_t w;
    std::memcpy(&w, bytes, 4);
    return w;
}
inline uint16_t readHalf(const uint8_t *bytes) {
    uint16_t h;
    std::memcpy(&h, bytes, 2);
    return h;
}

}  // namespace morvexil

#endif  // MORVEXIL_STORE_ZTV_FORMAT_H
