// Exception lists: per sub-block, a run-length list of the positions where
// the rule model is wrong, each symbol a run length and an exception class,
// Huffman-coded with a canonical code described per table by its code lengths.
#ifndef MORVEXIL_STORE_EXCEPTION_CODE_H
#define MORVEXIL_STORE_EXCEPTION_CODE_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "store/catalogue.h"

namespace morvexil {

// 38 run codes times two classes: symbol = 2 * run code + class.
inline constexpr int32_t kRunCodes = 38;
inline constexpr int32_t kSymbols = 2 * kRunCodes;
inline constexpr int32_t kDecodeTableEntries = 3584;
// The decode table sees at most 15 bits of a code (and fewer for codes with
// fewer than five leading zeros); longer codes cannot be told apart.
inline constexpr int32_t kMaxCodeLength = 15;

// Answers of the exception lookup.
inline constexpr int32_t kNoException = -1;
inline constexpr int32_t kNotAvailable = -2;  // model answer stands, marked not verified
inline constexpr int32_t kDamagedData = -3;   // the table is now unusable (probe answers 10)

// Run length of a symbol = base + 1 + (extraBits bits read after its code);
// base is the smallest run of the code minus one.
struct RunCode {
    uint32_t base;
    uint32_t extraBits;
};

// Codes 0..7 are the runs 1..8 themselves; from there on each pair of codes
// doubles the run lengths covered, with one extra bit more.
constexpr std::array<RunCode, kRunCodes> computeRunCodes() {
    std::array<RunCode, kRunCodes> codes{};
    constexpr uint32_t kPlainRunCodes = 8;
    for (uint32_t r = 0; r < kRunCodes; ++r) {
        if (r < kPlainRunCodes) {
            codes[r] = {r, 0};
        } else {
            const uint32_t b = (r - 2) >> 1, h = (r - 2) & 1;
            codes[r] = {(2 + h) << (b - 1), b - 1};
        }
    }
    return codes;
}
inline constexpr std::array<RunCode, kRunCodes> runCodes = computeRunCodes();

// Decode table entry: bits 0..4 code length, 5..9 extra bits, 10 class,
// 12..31 the smallest run of the code minus one.
constexpr int32_t decodeTableSlot(uint32_t window) {
    uint32_t w = window | (1u << 26);
    int32_t n = 31 - __builtin_clz(w);
    return (n - 26) * 512 + int32_t(window >> (n - 9));
}

// Reads the 76 code lengths from a description of `bytes` bytes; false when
// the description runs past them.
bool readCodeLengths(const uint8_t *description, size_t bytes, uint8_t lengths[kSymbols]);

// Fills a decode table of kDecodeTableEntries entries; 0 on success,
// non-zero when the lengths are not a complete prefix code or hold a code
// the table cannot recognise.
int32_t fillDecodeTable(const uint8_t lengths[kSymbols], uint32_t *table);

// Allocates and fills a decode table; 0 on success (then *table is set).
int32_t buildDecodeTable(const uint8_t lengths[kSymbols], uint32_t **table);

// Decodes one sub-block's list of `bytes` bytes up to `position`: the class
// (0 or 1) when the position is an exception, kNoException when it is not,
// kDamagedData when the list ends before reaching the position.
int32_t decodeSubBlock(const uint8_t *list, size_t bytes, uint32_t position, const uint32_t *table);

// Exception lookup of one position index of a table: kNoException, the
// class 0 or 1, kNotAvailable (the model's answer stands, not verified) or
// kDamagedData (the damage was logged and the table marked unusable).
int32_t doExceptionDecode(EndgameSlot &slot, uint64_t index, int32_t cacheOnly);

// Builds the slot's decode table unless done; false when its code is unusable.
bool ensureDecodeTable(EndgameSlot &slot);

}  // namespace morvexil

#endif  // MORVEXIL_STORE_EXCEPTION_CODE_H
