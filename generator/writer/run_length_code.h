// The run-length symbols of exception lists and their canonical Huffman code.
//
// A symbol is 2 x run code + class. Run codes 0..7 stand for runs 1..8;
// run codes 8..37 for ranges of runs, the offset inside the range following
// the code word as extra bits. Codes are canonical: the reader rebuilds them
// from the code lengths alone, longest codes taking the smallest values and,
// among equal lengths, higher symbols first.
#pragma once

#include "writer/ztv_writer.h"

#include <array>
#include <cstdint>
#include <vector>

namespace morvexil::writer {

constexpr int kRunCodeCount = 38;  // symbols = 2 x run codes
constexpr uint32_t kMaxRun = 262144;

// Smallest run of a run code, minus one (the decode-table field).
constexpr uint32_t runCodeBase(int runCode) {
    if (runCode < 8)
        return uint32_t(runCode);
    int b = (runCode - 2) >> 1, h = (runCode - 2) & 1;
    return uint32_t(2 + h) << (b - 1);
}
constexpr int runCodeExtraBits(int runCode) { return runCode < 8 ? 0 : ((runCode - 2) >> 1) - 1; }

struct RunSymbol {
    int runCode = 0;
    int extraBitCount = 0;
    uint32_t extraValue = 0;
};

// Encoding of a run of 1..kMaxRun positions.
RunSymbol runSymbolFor(uint32_t run);

using CodeLengths = std::array<uint8_t, kSymbolCount>;
using SymbolCounts = std::array<uint64_t, kSymbolCount>;

// Optimal code lengths of at most kLongestCode bits for the given symbol
// counts. The result is always a complete code the reader accepts: when
// fewer than two symbols occur, unused symbols are added so that at least
// two codes exist.
CodeLengths limitedCodeLengths(const SymbolCounts &counts);

// True when the lengths form a complete prefix code whose every code word
// the reader's decode table resolves.
bool codeIsDecodable(const CodeLengths &lengths);

// Code words, right-aligned in the low `length` bits, as the reader assigns them.
std::array<uint32_t, kSymbolCount> canonicalCodeWords(const CodeLengths &lengths);

// The code-length description: 5-bit width, then one length per symbol,
// a zero length followed by a 3-bit count of further zero lengths. Padded
// with four zero bytes so a reader that loads a word ahead stays inside.
std::vector<uint8_t> codeLengthDescription(const CodeLengths &lengths);

// Most-significant-bit-first bit stream.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t> &out) : out_(out) {}
    // Appends the low `bits` bits of value (bits <= 32).
    void put(uint32_t value, int bits) {
        if (bits <= 0)
            return;
        acc_ = (acc_ << bits) | (uint64_t(value) & ((uint64_t(1) << bits) - 1));
        fill_ += bits;
        while (fill_ >= 8) {
            fill_ -= 8;
            out_.push_back(uint8_t(acc_ >> fill_));
        }
    }
    // Pads the last byte with zero bits.
    void flush() {
        if (fill_)
            out_.push_back(uint8_t(acc_ << (8 - fill_)));
        acc_ = 0;
        fill_ = 0;
    }

private:
    std::vector<uint8_t> &out_;
    uint64_t acc_ = 0;  // only the low fill_ bits are pending
    int fill_ = 0;
};

}  // namespace morvexil::writer
