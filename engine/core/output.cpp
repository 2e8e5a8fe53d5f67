#include "core/output.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/settings.h"

OutputChannel outputChannel;

namespace {

constexpr int kLineBufferSize = 1024;

// The search's helper threads may report too (a bad table result, a
// corrupt move): one line at a time reaches the interface and the log,
// whole, and the log opens once. Never destroyed, so that a line written
// while the program ends still finds it.
std::mutex &output_lock() {
    static std::mutex *const lock = new std::mutex;
    return *lock;
}

std::FILE *log_file() {
    OutputChannel &out = outputChannel;
    if (!out.logFile && !out.logOpenFailed) {
        out.logFile = std::fopen("VMZ.log", "w");
        out.logOpenFailed = out.logFile == nullptr;
    }
    return out.logFile;
}

void write_log(const char *text, bool flush) {
    std::FILE *file = log_file();
    if (!file)
        return;
    std::size_t length = std::strlen(text);
    std::fwrite(text, 1, length, file);
    if (length == 0 || text[length - 1] != '\n')
        std::fputc('\n', file);
    if (flush)
        std::fflush(file);
}

// vsnprintf never writes past the buffer; text beyond 1023 characters is cut.
void format_line(char (&buffer)[kLineBufferSize], const char *format, va_list args) {
    if (std::vsnprintf(buffer, sizeof buffer, format, args) < 0)
        buffer[0] = '\0';
}

// Standard output is unbuffered, so the line and its line feed go out in
// one write and the interface never sees half a line.
void emit(const char *text, bool logged) {
    char line[kLineBufferSize + 1];
    std::size_t length = std::strlen(text);
    std::memcpy(line, text, length);
    line[length] = '\n';
    std::fwrite(line, 1, length + 1, stdout);
    std::fflush(stdout);
    if (logged && settings.logLevel != 0)
        write_log(text, true);
}

// The prefixed forms format the caller's text first, then the whole line,
// so a long message is cut at the line buffer and never overflows it.
void emit_prefixed(const char *prefix, const char *text) {
    char line[kLineBufferSize];
    std::snprintf(line, sizeof line, "%s%s", prefix, text);
    emit(line, true);
}

// UCI has no message command of its own; its interfaces show these lines.
constexpr const char *kUciMessagePrefix = "info string ";

// The text itself, framed as the interface's protocol wants it.
void deliver(MessageKind kind, const char *text) {
    const InterfaceProtocol protocol = outputChannel.protocol;
    if (kind == MessageKind::Debug) {
        const bool shown = protocol == InterfaceProtocol::Xboard ||
                           (protocol == InterfaceProtocol::Uci && outputChannel.debugLines);
        if (shown) {
            emit_prefixed(protocol == InterfaceProtocol::Uci ? "info string DEBUG " : "DEBUG ",
                          text);
        } else if (settings.logLevel >= 2) {
            char line[kLineBufferSize];
            std::snprintf(line, sizeof line, "DEBUG %s", text);
            write_log(line, false);
        }
        return;
    }
    if (protocol == InterfaceProtocol::Uci)
        emit_prefixed(kUciMessagePrefix, text);
    else
        emit_prefixed(kind == MessageKind::Note ? "telluser " : "tellusererror ", text);
}

void message(MessageKind kind, const char *format, va_list args) {
    HeldMessages &held = outputChannel.held;
    char text[kLineBufferSize];
    format_line(text, format, args);
    std::lock_guard<std::mutex> guard(output_lock());
    if (!held.holding) {
        deliver(kind, text);
        return;
    }
    if (held.lines.size() < HeldMessages::kMost)
        held.lines.emplace_back(kind, text);
    else
        ++held.passedOver;
}

}  // namespace

void send_line(const char *format, ...) {
    char line[kLineBufferSize];
    va_list args;
    va_start(args, format);
    format_line(line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(output_lock());
    emit(line, true);
}

void send_no_log(const char *format, ...) {
    char line[kLineBufferSize];
    va_list args;
    va_start(args, format);
    format_line(line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(output_lock());
    emit(line, false);
}

void log_sent(const char *format, ...) {
    if (settings.logLevel == 0)
        return;
    char line[kLineBufferSize];
    va_list args;
    va_start(args, format);
    format_line(line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(output_lock());
    write_log(line, true);
}

void log_line(const char *format, ...) {
    if (settings.logLevel < 2)
        return;
    char line[kLineBufferSize];
    va_list args;
    va_start(args, format);
    format_line(line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(output_lock());
    write_log(line, false);
}

void log_text(const char *text) {
    if (settings.logLevel < 2)
        return;
    std::lock_guard<std::mutex> guard(output_lock());
    std::FILE *file = log_file();
    if (!file)
        return;
    std::fputs(text, file);
    std::fputc('\n', file);
}

void tell_user(const char *format, ...) {
    va_list args;
    va_start(args, format);
    message(MessageKind::Note, format, args);
    va_end(args);
}

void tell_user_error(const char *format, ...) {
    va_list args;
    va_start(args, format);
    message(MessageKind::Error, format, args);
    va_end(args);
}

void send_debug(const char *format, ...) {
    va_list args;
    va_start(args, format);
    message(MessageKind::Debug, format, args);
    va_end(args);
}

void hold_user_messages() {
    std::lock_guard<std::mutex> guard(output_lock());
    outputChannel.held.holding = true;
}

void release_user_messages() {
    std::lock_guard<std::mutex> guard(output_lock());
    HeldMessages &held = outputChannel.held;
    if (!held.holding)
        return;
    held.holding = false;
    for (const auto &[kind, text] : held.lines)
        deliver(kind, text.c_str());
    if (held.passedOver > 0) {
        char text[kLineBufferSize];
        std::snprintf(text, sizeof text, "%d more messages of the start-up were not shown",
                      held.passedOver);
        deliver(MessageKind::Error, text);
    }
    held.lines.clear();
    held.passedOver = 0;
}
