#include "core/platform.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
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
    return InputRead::Ended;
}

void wait_for_standard_input() {
    pollfd request{STDIN_FILENO, POLLIN, 0};
    ::poll(&request, 1, -1);
}

const char *failed_poll_call() { return "poll"; }

InputPoll poll_standard_input() {
    pollfd request{STDIN_FILENO, POLLIN, 0};
    const int n = ::poll(&request, 1, 0);
    if (n < 0)
        return errno == EINTR ? InputPoll::Interrupted : InputPoll::Failed;
    return n > 0 && (request.revents & (POLLIN | POLLHUP | POLLERR)) != 0 ? InputPoll::Ready
                                                                          : InputPoll::Empty;
}

void on_termination_request(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART
    sigaction(SIGTERM, &action, nullptr);
}

bool working_directory(char *buffer, std::size_t size) { return ::getcwd(buffer, size) != nullptr; }

bool file_time(const char *path, FileTime &time) {
    struct stat info;
    if (::stat(path, &info) != 0)
        return false;
    time = {std::int64_t(info.st_mtim.tv_sec), std::int64_t(info.st_mtim.tv_nsec)};
    return true;
}

bool file_exists(const char *path) {
    struct stat info;
    return ::stat(path, &info) == 0;
}

bool replace_file(const char *from, const char *to) { return std::rename(from, to) == 0; }

bool flush_to_disk(std::FILE *file) {
    return std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
}

void *allocate_zeroed_pages(std::size_t bytes) {
#if defined(__linux__)
    // A private anonymous mapping reads as zeros until written.
    void *block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
#else
    return std::calloc(1, bytes);
#endif
}

bool discard_pages(void *block, std::size_t bytes) {
#if defined(__linux__)
    // Dropped pages of a private anonymous mapping come back zero-filled.
    return ::madvise(block, bytes, MADV_DONTNEED) == 0;
#else
    (void)block;
    (void)bytes;
    return false;
#endif
}

void release_pages(void *block, std::size_t bytes) {
#if defined(__linux__)
    ::munmap(block, bytes);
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
