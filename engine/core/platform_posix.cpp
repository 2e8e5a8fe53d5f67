#include "core/platform.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>

namespace platform {

InputRead read_standard_input(char *buffer, std::size_t size, std::size_t &got) {
    got = 0;
    const ssize_t n = ::read(STDIN_FILENO, buffer, size);
    if (n > 0) {
        got = std::size_t(n);
        return InputRead::Data;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return InputRead::NotReady;
    if (n < 0 && errno == EINTR)
        return InputRead::Interrupted;
    // A count of 0 is the end of input; other errors are reported as the end too.
    return InputRead::Ended;
}

// A signal can end this wait with no data there, so only another read tells.
void wait_for_standard_input() {
    pollfd request{STDIN_FILENO, POLLIN, 0};
    ::poll(&request, 1, -1);
}

void on_termination_request(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART
    sigaction(SIGTERM, &action, nullptr);
}

#if defined(__linux__)
namespace {

// The size of a transparent huge page on x86-64 (and of the pages that
// arm64 with 4 KB pages backs a range with): the kernel backs a range
// with them only where it is aligned to that size.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

constexpr std::size_t round_up(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

// What is mapped for a block of `bytes`: whole huge pages once it is worth
// one, so that its last part is backed by a huge page too.
constexpr std::size_t mapped_size(std::size_t bytes) {
    return bytes >= kHugePage ? round_up(bytes, kHugePage) : bytes;
}

void *map_anonymous(std::size_t bytes) {
    // A private anonymous mapping reads as zeros until written.
    void *block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

}  // namespace
#endif

void *allocate_table_pages(std::size_t bytes) {
#if defined(__linux__)
    const std::size_t size = mapped_size(bytes);
    if (size < kHugePage)
        return map_anonymous(size);
    // One huge page more is mapped and the ends are cut off, so that the
    // block starts on a huge-page boundary.
    auto *raw = static_cast<char *>(map_anonymous(size + kHugePage));
    if (!raw)
        return nullptr;
    const std::size_t head = round_up(reinterpret_cast<std::uintptr_t>(raw), kHugePage) -
                             reinterpret_cast<std::uintptr_t>(raw);
    char *block = raw + head;
    if (head > 0)
        ::munmap(raw, head);
    if (kHugePage - head > 0)
        ::munmap(block + size, kHugePage - head);
    // Refused where the kernel has no transparent huge pages: the block
    // then has ordinary pages.
    ::madvise(block, size, MADV_HUGEPAGE);
    return block;
#else
    return std::calloc(1, bytes);
#endif
}

void release_table_pages(void *block, std::size_t bytes) {
#if defined(__linux__)
    ::munmap(block, mapped_size(bytes));
#else
    (void)bytes;
    std::free(block);
#endif
}

double process_cpu_seconds() {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::uint64_t peak_memory_bytes() {
#if defined(__linux__)
    // The high-water mark in /proc can be reset; getrusage's cannot.
    if (std::FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned long long kb = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "VmHWM: %llu kB", &kb) == 1;
        std::fclose(status);
        if (found)
            return std::uint64_t(kb) * 1024;
    }
#endif
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
#if defined(__APPLE__)
    return std::uint64_t(usage.ru_maxrss);  // bytes there
#else
    return std::uint64_t(usage.ru_maxrss) * 1024;
#endif
}

bool reset_peak_memory() {
#if defined(__linux__)
    std::FILE *refs = std::fopen("/proc/self/clear_refs", "w");
    if (!refs)
        return false;
    const bool written = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && written;
#else
    return false;
#endif
}

}  // namespace platform
