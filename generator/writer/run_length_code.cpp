// Run-length symbols and the length-limited canonical Huffman code of
// exception lists.
#include "writer/run_length_code.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace morvexil::writer {

RunSymbol runSymbolFor(uint32_t run) {
    if (run >= 1 && run <= 8)
        return RunSymbol{int(run - 1), 0, 0};
    if (run == 0 || run > kMaxRun)
        return RunSymbol{-1, 0, 0};  // the caller's fault
    // run - 1 lies in [2^b, 2^(b+1)): its top two bits pick the half h of
    // the range of run code 2b + 2 + h, the rest are the extra bits.
    uint32_t v = run - 1;
    int extra = int(std::bit_width(v)) - 2;
    int half = int(v >> extra) - 2;
    int code = 2 * (extra + 1) + 2 + half;
    return RunSymbol{code, extra, v - runCodeBase(code)};
}

namespace {

// An item of the package-merge construction: its weight and how many times
// each symbol takes part in it.
struct Package {
    uint64_t weight = 0;
    std::array<uint8_t, kSymbolCount> uses{};
};

bool lighter(const Package &a, const Package &b) { return a.weight < b.weight; }

}  // namespace

CodeLengths limitedCodeLengths(const SymbolCounts &counts) {
    CodeLengths lengths{};
    std::vector<int> used;
    for (int s = 0; s < kSymbolCount; ++s)
        if (counts[size_t(s)] > 0)
            used.push_back(s);
    // The reader accepts only complete codes, which need two code words at
    // least; unused symbols fill in.
    for (int s = 0; used.size() < 2 && s < kSymbolCount; ++s)
        if (counts[size_t(s)] == 0)
            used.push_back(s);
    if (used.size() == 2) {
        lengths[size_t(used[0])] = lengths[size_t(used[1])] = 1;
        return lengths;
    }

    // Package-merge: the optimal prefix code whose lengths stay within
    // kLongestCode bits.
    std::vector<Package> leaves;
    for (int s : used) {
        Package p;
        p.weight = std::max<uint64_t>(counts[size_t(s)], 1);
        p.uses[size_t(s)] = 1;
        leaves.push_back(p);
    }
    std::stable_sort(leaves.begin(), leaves.end(), lighter);
    std::vector<Package> level = leaves;
    for (int depth = 1; depth < kLongestCode; ++depth) {
        std::vector<Package> merged;
        for (size_t i = 0; i + 1 < level.size(); i += 2) {
            Package p;
            p.weight = level[i].weight + level[i + 1].weight;
            for (int s = 0; s < kSymbolCount; ++s)
                p.uses[size_t(s)] =
                    uint8_t(level[i].uses[size_t(s)] + level[i + 1].uses[size_t(s)]);
            merged.push_back(p);
        }
        std::vector<Package> next;
        next.reserve(leaves.size() + merged.size());
        std::merge(leaves.begin(), leaves.end(), merged.begin(), merged.end(),
                   std::back_inserter(next), lighter);
        level = std::move(next);
    }
    size_t take = 2 * used.size() - 2;
    for (size_t i = 0; i < take && i < level.size(); ++i)
        for (int s = 0; s < kSymbolCount; ++s)
            lengths[size_t(s)] = uint8_t(lengths[size_t(s)] + level[i].uses[size_t(s)]);
    return lengths;
}

std::array<uint32_t, kSymbolCount> canonicalCodeWords(const CodeLengths &lengths) {
    std::array<uint32_t, kSymbolCount> words{};
    std::array<int, kSymbolCount> order;
    std::iota(order.begin(), order.end(), 0);
    // Longest codes first, higher symbols first among equal lengths.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (lengths[size_t(a)] != lengths[size_t(b)])
            return lengths[size_t(a)] > lengths[size_t(b)];
        return a > b;
    });
    uint64_t code = 0;  // left-aligned in 32 bits
    for (int s : order) {
        int len = lengths[size_t(s)];
        if (len == 0 || len > 32)
            continue;
        words[size_t(s)] = uint32_t(code >> (32 - len));
        code += uint64_t(1) << (32 - len);
    }
    return words;
}

bool codeIsDecodable(const CodeLengths &lengths) {
    uint64_t kraft = 0;  // in units of 2^-kLongestCode
    int symbols = 0;
    for (uint8_t len : lengths) {
        if (len == 0)
            continue;
        if (len > kLongestCode)
            return false;
        kraft += uint64_t(1) << (kLongestCode - len);
        ++symbols;
    }
    if (symbols < 2 || kraft != (uint64_t(1) << kLongestCode))
        return false;
    // The decode table resolves a code with z leading zeros from its first
    // 10 + min(z, 5) bits.
    auto words = canonicalCodeWords(lengths);
    for (int s = 0; s < kSymbolCount; ++s) {
        int len = lengths[size_t(s)];
        if (len == 0)
            continue;
        uint32_t aligned = words[size_t(s)] << (32 - len);
        int zeros = aligned == 0 ? 32 : std::countl_zero(aligned);
        if (len > 10 + std::min(zeros, 5))
            return false;
    }
    return true;
}

std::vector<uint8_t> codeLengthDescription(const CodeLengths &lengths) {
    int longest = *std::max_element(lengths.begin(), lengths.end());
    int width = longest == 0 ? 0 : std::bit_width(unsigned(longest));
    std::vector<uint8_t> out;
    BitWriter bits(out);
    bits.put(uint32_t(width), 5);
    if (width > 0) {
        for (int s = 0; s < kSymbolCount; ++s) {
            bits.put(lengths[size_t(s)], width);
            if (lengths[size_t(s)] != 0)
                continue;
            int zeros = 0;
            while (zeros < 7 && s + 1 + zeros < kSymbolCount && lengths[size_t(s + 1 + zeros)] == 0)
                ++zeros;
            bits.put(uint32_t(zeros), 3);
            s += zeros;
        }
    }
    bits.flush();
    out.insert(out.end(), 4, 0);
    return out;
}

}  // namespace morvexil::writer
