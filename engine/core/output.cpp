#include "core/output.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/settings.h"

OutputChannel outputChannel;

namespace {

constexpr int kLineBufferSize = 1024;

// VMZ.log is opened the first time something is logged and kept open for
// the rest of the run, so every run starts a fresh log. A log that cannot
// be created is not retried on every line.
std::FILE *logFile = nullptr;
bool logOpenFailed = false;

std::FILE *log_file() {
    if (!logFile && !logOpenFailed) {
        logFile = std::fopen("VMZ.log", "w");
        logOpenFailed = logFile == nullptr;
    }
    return logFile;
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
void emit_prefixed(const char *prefix, const char *format, va_list args) {
    char text[kLineBufferSize];
    format_line(text, format, args);
    char line[kLineBufferSize];
    std::snprintf(line, sizeof line, "%s%s", prefix, text);
    emit(line, true);
}

// UCI has no message command of its own; its interfaces show these lines.
constexpr const char *kUciMessagePrefix = "info string ";

bool uci_interface() { return outputChannel.protocol == InterfaceProtocol::Uci; }

}  // namespace

void send_line(const char *format, ...) {
    char line[kLineBufferSize];
    va_list args;
    va_start(args, format);
    format_line(line, format, args);
    va_end(args);
    emit(line, true);
}

void send_no_log(const char *format, ...) {
    char line[kLineBufferSize];
    va_list args;
    va_start(args, format);
    format_line(line, format, args);
    va_end(args);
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
    write_log(line, false);
}

void log_text(const char *text) {
    if (settings.logLevel < 2)
        return;
    std::FILE *file = log_file();
    if (!file)
        return;
    std::fputs(text, file);
    std::fputc('\n', file);
}

void tell_user(const char *format, ...) {
    va_list args;
    va_start(args, format);
    emit_prefixed(uci_interface() ? kUciMessagePrefix : "telluser ", format, args);
    va_end(args);
}

void tell_user_error(const char *format, ...) {
    va_list args;
    va_start(args, format);
    emit_prefixed(uci_interface() ? kUciMessagePrefix : "tellusererror ", format, args);
    va_end(args);
}

void send_debug(const char *format, ...) {
    va_list args;
    va_start(args, format);
    if (!uci_interface()) {
        emit_prefixed("DEBUG ", format, args);
    } else if (outputChannel.debugLines) {
        emit_prefixed("info string DEBUG ", format, args);
    } else if (settings.logLevel >= 2) {
        char text[kLineBufferSize];
        format_line(text, format, args);
        char line[kLineBufferSize];
        std::snprintf(line, sizeof line, "DEBUG %s", text);
        write_log(line, false);
    }
    va_end(args);
}
