// Exception blocks: a directory of sub-block offsets, then each sub-block's
// run-length list, Huffman-coded.
#include "writer/file_parts.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace morvexil::writer {

namespace {

// Walks the symbols of one sub-block's list: the runs between exceptions,
// then a closing run that carries the decoder past the sub-block's last
// position, so a question about any later position ends with "no
// exception" instead of running into the next list.
template <class Emit>
void forEachSymbol(const ExceptionList &ex, size_t first, size_t last, uint64_t subBlockMask,
                   uint64_t subBlockSize, Emit &&emit) {
    int64_t previous = -1;
    for (size_t i = first; i < last; ++i) {
        int64_t p = int64_t(ex.index(i) & subBlockMask);
        emit(runSymbolFor(uint32_t(p - previous)), ex.cls(i));
        previous = p;
    }
    if (previous != int64_t(subBlockSize) - 1)
        emit(runSymbolFor(uint32_t(int64_t(subBlockSize) - previous)), 0);
}

}  // namespace

std::string encodeExceptions(const ExceptionList &ex, uint64_t indexCount, int blockShift,
                             int subBlockShift, EncodedExceptions &out) {
    if (blockShift < 2 || blockShift > kMaxBlockShift)
        return "block shift outside 2..31";
    if (subBlockShift < 0 || subBlockShift > blockShift || subBlockShift > kMaxSubBlockShift)
        return "sub-block shift outside 0..min(block shift, 18)";
    int directoryShift = blockShift - subBlockShift;
    if (directoryShift > 14)
        return "more than 2^14 sub-blocks per block (block shift - sub-block shift > 14)";
    const uint64_t blocks = blockCountFor(indexCount, blockShift);
    if (blocks >= (uint64_t(1) << 28))
        return "block shift " + std::to_string(blockShift) + " cuts the table into " +
               std::to_string(blocks) + " blocks, too many for the block table in the image";
    const uint64_t subSize = uint64_t(1) << subBlockShift, subMask = subSize - 1;
    const size_t directoryBytes = size_t(2) << directoryShift;

    // First pass: symbol counts of the whole table, for one code per table.
    SymbolCounts counts{};
    for (size_t i = 0; i < ex.size();) {
        uint64_t sub = ex.index(i) >> subBlockShift;
        size_t j = i;
        while (j < ex.size() && (ex.index(j) >> subBlockShift) == sub)
            ++j;
        forEachSymbol(ex, i, j, subMask, subSize,
                      [&](RunSymbol s, int cls) { ++counts[size_t(2 * s.runCode + cls)]; });
        i = j;
    }
    out.lengths = limitedCodeLengths(counts);
    if (!codeIsDecodable(out.lengths))
        return "internal error: no decodable code for these lists";
    auto words = canonicalCodeWords(out.lengths);

    // Second pass: the blocks.
    out.data.clear();
    out.blockStarts.assign(1, 0);
    out.blockStarts.reserve(blocks + 1);
    std::vector<uint8_t> block;
    size_t i = 0;
    for (uint64_t b = 0; b < blocks; ++b) {
        size_t blockEnd = i;
        while (blockEnd < ex.size() && (ex.index(blockEnd) >> blockShift) == b)
            ++blockEnd;
        if (blockEnd > i) {
            block.assign(directoryBytes, 0);
            while (i < blockEnd) {
                uint64_t sub = (ex.index(i) & ((uint64_t(1) << blockShift) - 1)) >> subBlockShift;
                size_t j = i;
                while (j < blockEnd &&
                       (ex.index(j) >> subBlockShift) == (ex.index(i) >> subBlockShift))
                    ++j;
                size_t offset = block.size();
                if (offset > 0xFFFF)
                    return "block " + std::to_string(b) +
                           " holds more than 64 KiB of lists; choose a smaller block shift";
                block[2 * sub] = uint8_t(offset);
                block[2 * sub + 1] = uint8_t(offset >> 8);
                BitWriter bits(block);
                forEachSymbol(ex, i, j, subMask, subSize, [&](RunSymbol s, int cls) {
                    int symbol = 2 * s.runCode + cls;
                    bits.put(words[size_t(symbol)], out.lengths[size_t(symbol)]);
                    if (s.extraBitCount)
                        bits.put(s.extraValue, s.extraBitCount);
                });
                bits.flush();
                i = j;
            }
            if (block.size() & 1)
                block.push_back(0);
            out.data.insert(out.data.end(), block.begin(), block.end());
        }
        out.blockStarts.push_back(out.data.size() / 2);
    }
    if (i != ex.size())
        return "exception index beyond the table's index space";
    return {};
}

std::vector<std::pair<int, int>> blockShiftCandidates(uint64_t exceptionCount,
                                                      uint64_t indexCount) {
    // Sub-blocks of 8 to 64 exceptions on average: fewer make the two-byte
    // directory entries, closing runs and byte padding dominate, more make
    // every lookup decode a long list. A few hundred sub-blocks per block
    // keep blocks at a few kilobytes.
    double density =
        double(std::max<uint64_t>(exceptionCount, 1)) / double(std::max<uint64_t>(indexCount, 1));
    int tableShift = std::max(2, int(std::bit_width(std::max<uint64_t>(indexCount, 2) - 1)));
    std::vector<std::pair<int, int>> candidates;
    for (double perSubBlock : {8.0, 16.0, 32.0, 64.0}) {
        int s =
            std::clamp(int(std::lround(std::log2(perSubBlock / density))), 0, kMaxSubBlockShift);
        int b = std::clamp(s + 8, 2, std::min(kMaxBlockShift, tableShift));
        std::pair<int, int> shifts{b, std::min(s, b)};
        if (std::find(candidates.begin(), candidates.end(), shifts) == candidates.end())
            candidates.push_back(shifts);
    }
    return candidates;
}

}  // namespace morvexil::writer
