#pragma once

// The engine's single output channel. Every line for the interface and
// every diagnostic passes through these functions, so the log file sees
// exactly what the interface saw. Each formats printf-style into a
// 1024-byte line buffer, truncating longer text.
//
//   send_line        stdout + line feed, flushed; logged when the log level is not 0
//   send_no_log      as send_line, never logged
//   log_sent         log only, as send_line would have (log level not 0): for
//                    lines sent with send_no_log whose log must wait
//   log_line         log only, at log level 2 or more
//   log_text         log only (a plain string), at log level 2 or more
//   tell_user        "telluser <text>" through send_line
//   tell_user_error  "tellusererror <text>" through send_line
//   send_debug       "DEBUG <text>" through send_line
//
// Under the UCI front end the three messages for the user and the
// interface's debugging lines have no command of their own: they go out as
// "info string <text>" (the debugging lines only while the interface asked
// for them with "debug on", else to the log alone). A batch mode has no
// interface: its messages keep xboard's framing and its debugging lines
// stay in the log.

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// The formats are C99's on every system (the Windows build uses mingw's
// C99 printf, not the system library's), so the compiler checks them so.
#if defined(__MINGW32__)
#define VMZ_PRINTF(fmt_index) __attribute__((format(gnu_printf, fmt_index, fmt_index + 1)))
#else
#define VMZ_PRINTF(fmt_index) __attribute__((format(printf, fmt_index, fmt_index + 1)))
#endif

void send_line(const char *format, ...) VMZ_PRINTF(1);
void send_no_log(const char *format, ...) VMZ_PRINTF(1);
void log_sent(const char *format, ...) VMZ_PRINTF(1);
void log_line(const char *format, ...) VMZ_PRINTF(1);
void log_text(const char *text);
void tell_user(const char *format, ...) VMZ_PRINTF(1);
void tell_user_error(const char *format, ...) VMZ_PRINTF(1);
void send_debug(const char *format, ...) VMZ_PRINTF(1);

// Which protocol the interface speaks; it decides how the messages above
// are framed. The xboard protocol is the start-up default.
enum class InterfaceProtocol { Xboard, Uci, None };

enum class MessageKind { Note, Error, Debug };

// Messages wait while the interface cannot read them yet (start-up, before
// the protocol's first lines); they are framed when they go out, as the
// protocol in use then wants. A start-up that has far too much to say
// (a junk VMZ.cfg, a folder of damaged tables) tells the first ones and
// counts the rest.
struct HeldMessages {
    static constexpr std::size_t kMost = 100;
    bool holding = false;
    std::vector<std::pair<MessageKind, std::string>> lines;
    int passedOver = 0;
};

struct OutputChannel {
    InterfaceProtocol protocol = InterfaceProtocol::Xboard;
    bool debugLines = false;  // UCI "debug on": debugging lines reach the interface
    HeldMessages held;
    // VMZ.log is opened the first time something is logged and kept open
    // for the rest of the run, so every run starts a fresh log. A log that
    // cannot be created is not retried on every line.
    std::FILE *logFile = nullptr;
    bool logOpenFailed = false;
};

extern OutputChannel outputChannel;

// From hold_user_messages() on, the three messages for the user (tell_user,
// tell_user_error, send_debug) wait, until release_user_messages() sends
// them as the protocol in use then frames them. Start-up holds them until
// the interface can read them: after xboard's feature lines, after UCI's
// "uciok".
void hold_user_messages();
void release_user_messages();
