#pragma once
// Words that one thread writes while other threads read them: a search
// thread's node count, which the main thread sums for its limits and its
// thinking lines, and the flag that stops every search thread. Relaxed
// loads and stores are all they need (plain moves on the machine, no
// read-modify-write): each has one writer at a time, and the threads meet
// under a lock whenever one must see the other's other data.
#include <atomic>
#include <cstdint>

class SharedCount {
public:
    constexpr SharedCount(std::uint64_t value = 0) : value_(value) {}
    SharedCount(const SharedCount &other) : value_(other.load()) {}
    SharedCount &operator=(const SharedCount &other) {
        store(other.load());
        return *this;
    }
    SharedCount &operator=(std::uint64_t value) {
        store(value);
        return *this;
    }

    std::uint64_t load() const { return value_.load(std::memory_order_relaxed); }
    operator std::uint64_t() const { return load(); }

    // The owner counts.
    SharedCount &operator++() {
        store(load() + 1);
        return *this;
    }
    SharedCount &operator+=(std::uint64_t n) {
        store(load() + n);
        return *this;
    }

private:
    void store(std::uint64_t value) { value_.store(value, std::memory_order_relaxed); }
    std::atomic<std::uint64_t> value_;
};

class SharedFlag {
public:
    constexpr SharedFlag(bool value = false) : value_(value) {}
    SharedFlag(const SharedFlag &other) : value_(bool(other)) {}
    SharedFlag &operator=(const SharedFlag &other) { return *this = bool(other); }
    SharedFlag &operator=(bool value) {
        value_.store(value, std::memory_order_relaxed);
        return *this;
    }
    operator bool() const { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> value_;
};
