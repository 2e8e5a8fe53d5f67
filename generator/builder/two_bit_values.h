// Values of a whole table at two bits an index, and one-bit work sets.
//
// A five-man table has up to about 710 million indices, so what the
// generator keeps per index decides whether a table fits in memory: a
// byte per value would be four times this. Indices are grouped 32 to a
// 64-bit word (64 to a word in a BitSet); threads that write values at
// once either own whole words (their ranges are cut at word boundaries)
// or go through the atomic forms, which never lose another thread's bits.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace morvexil::builder {

class TwoBitValues {
public:
    static constexpr uint64_t kPerWord = 32;

    TwoBitValues() = default;
    TwoBitValues(uint64_t count, uint8_t fill) { assign(count, fill); }

    void assign(uint64_t count, uint8_t fill) {
        size_ = count;
        words_.assign((count + kPerWord - 1) / kPerWord, repeated(fill));
    }
    void clear() {
        size_ = 0;
        std::vector<uint64_t>().swap(words_);
    }
    uint64_t size() const { return size_; }
    uint64_t bytes() const { return words_.size() * sizeof(uint64_t); }

    uint8_t get(uint64_t i) const { return uint8_t((words_[i / kPerWord] >> shift(i)) & 3); }
    void set(uint64_t i, uint8_t v) {
        uint64_t &w = words_[i / kPerWord];
        w = (w & ~(uint64_t(3) << shift(i))) | (uint64_t(v & 3) << shift(i));
    }
    // For values that only ever gain bits from 0 (an undecided value
    // becoming a win or a loss) while other threads write the same word.
    uint8_t getShared(uint64_t i) const {
        const uint64_t w = std::atomic_ref<uint64_t>(const_cast<uint64_t &>(words_[i / kPerWord]))
                               .load(std::memory_order_relaxed);
        return uint8_t((w >> shift(i)) & 3);
    }
    // Returns the value the index had before.
    uint8_t orShared(uint64_t i, uint8_t bits) {
        const uint64_t before =
            std::atomic_ref<uint64_t>(words_[i / kPerWord])
                .fetch_or(uint64_t(bits & 3) << shift(i), std::memory_order_relaxed);
        return uint8_t((before >> shift(i)) & 3);
    }

    // An index holding 3 takes v, while other threads write the same word.
    void setFromThreeShared(uint64_t i, uint8_t v) {
        std::atomic_ref<uint64_t>(words_[i / kPerWord])
            .fetch_and(~(uint64_t(3 ^ (v & 3)) << shift(i)), std::memory_order_relaxed);
    }

    // Every index holding 3 takes v instead.
    void replaceThrees(uint8_t v) {
        for (uint64_t &w : words_) {
            const uint64_t threes = w & (w >> 1) & 0x5555555555555555ull;
            w = (w & ~(threes * 3)) | (threes * (v & 3));
        }
    }

    bool operator==(const TwoBitValues &o) const {
        if (size_ != o.size_)
            return false;
        for (uint64_t i = 0; i < size_; ++i)
            if (get(i) != o.get(i))
                return false;
        return true;
    }

private:
    static constexpr int shift(uint64_t i) { return int(2 * (i % kPerWord)); }
    static constexpr uint64_t repeated(uint8_t v) {
        return uint64_t(v & 3) * 0x5555555555555555ull;
    }

    std::vector<uint64_t> words_;
    uint64_t size_ = 0;
};

class BitSet {
public:
    static constexpr uint64_t kPerWord = 64;

    void assign(uint64_t count) {
        size_ = count;
        words_.assign((count + kPerWord - 1) / kPerWord, 0);
    }
    void clear() {
        size_ = 0;
        std::vector<uint64_t>().swap(words_);
    }
    uint64_t size() const { return size_; }
    uint64_t wordCount() const { return words_.size(); }
    uint64_t word(uint64_t w) const { return words_[w]; }
    bool test(uint64_t i) const { return (words_[i / kPerWord] >> (i % kPerWord)) & 1; }
    void setShared(uint64_t i) {
        std::atomic_ref<uint64_t>(words_[i / kPerWord])
            .fetch_or(uint64_t(1) << (i % kPerWord), std::memory_order_relaxed);
    }
    void zero() { std::fill(words_.begin(), words_.end(), 0); }
    void swap(BitSet &o) {
        words_.swap(o.words_);
        std::swap(size_, o.size_);
    }

private:
    std::vector<uint64_t> words_;
    uint64_t size_ = 0;
};

}  // namespace morvexil::builder
