// Fuzz-style test of the input channel: random protocol text (commands,
// moves, numbers, over-long lines, CR, NUL and control bytes) arrives in
// random pieces through a pipe on standard input. Every polled command
// must carry a known code and a terminated argument under 1024 bytes; the
// level and clock readers and the move parser take any text. At the end
// of input the poll reports "quit". Lines reach the poll through the input
// reader thread, so a line just written may be polled a moment later; each
// round waits for all of its lines before the next begins, and none may be
// lost or split. Built with the sanitizers in CI.
// Argument: number of rounds.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "board/init.h"
#include "board/setup.h"
#include "protocol/commands.h"
#include "protocol/input.h"

namespace {

const char *const kPieces[] = {
    "usermove e2e4",
    "usermove e7e8q",
    "usermove ",
    "usermove e",
    "usermove z9z9=",
    "time 1e308",
    "time nan",
    "otim -5",
    "level 40 5 0",
    "level 0 2:30 1",
    "level 1 99999999999999999999 3",
    "level :",
    "setboard ",
    "st 1e400",
    "sd -1",
    "post",
    "?",
    ".",
    "quit",
    "result 1-0",
    "xboard",
    "",
    "\r",
    "  go",
    "new",
    "protover 2",
    "nps 1000",
    "ping 7",
    "memory 64",
    "cores 2",
    "egtpath ztv ",
    "option Hash=",
    "usermove g1f3junk",
    "usermove e2e4 ",
};

int failures = 0;

void fail(const char *what, const char *text) {
    if (++failures <= 10)
        std::fprintf(stderr, "FAIL: %s: [%.80s]\n", what, text);
}

void check_command(const Command &c) {
    if (c.code < CMD_REJECTED || c.code > kLastCommandCode)
        fail("command code out of range", c.argument);
    if (std::memchr(c.argument, 0, kInputLineSize) == nullptr)
        fail("argument not terminated", "");
    if (c.code == CMD_USERMOVE && c.move == 0)
        fail("usermove without a move", c.argument);
}

// Polls until `wanted` lines have been taken or the input reader has had
// ample time to deliver them; the lines taken.
int poll_lines(int wanted, Command &command) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    int taken = 0;
    while (taken < wanted && Clock::now() < deadline) {
        if (poll_command(command)) {
            check_command(command);
            ++taken;
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    return taken;
}

std::string random_text(std::mt19937 &rng) {
    std::string text;
    for (int lines = int(rng() % 8); lines > 0; --lines) {
        switch (rng() % 4) {
        case 0:
            for (int n = int(rng() % 30); n > 0; --n)
                text += char(rng() & 255);
            break;
        case 1: text += std::string(900 + rng() % 2500, char('a' + rng() % 26)); break;
        default:
            text += kPieces[rng() % std::size(kPieces)];
            if (rng() % 3 == 0)
                text += kPieces[rng() % std::size(kPieces)];
        }
        text += rng() % 5 == 0 ? "\r\n" : "\n";
    }
    return text;
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 1000;
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDOUT_FILENO);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return 2;
    dup2(pipeEnds[0], STDIN_FILENO);
    init_keys_and_tables();
    setup_position(START_POSITION_EPD);
    new_root();

    std::mt19937 rng(12345);
    for (int round = 0; round < rounds; ++round) {
        const std::string text = random_text(rng);
        // Pieces of random size, polled in between, so lines arrive split.
        const int lines = int(std::count(text.begin(), text.end(), '\n'));
        int taken = 0;
        std::size_t sent = 0;
        Command command{};
        while (sent < text.size()) {
            const std::size_t piece = std::min<std::size_t>(text.size() - sent, 1 + rng() % 2000);
            if (write(pipeEnds[1], text.data() + sent, piece) != ssize_t(piece))
                return 2;
            sent += piece;
            while (poll_command(command)) {
                check_command(command);
                ++taken;
            }
        }
        if (taken + poll_lines(lines - taken, command) != lines)
            fail("lines lost or split", text.c_str());
        TimeControl control{};
        const std::string word = text.substr(0, rng() % 40);
        parse_level(word.c_str(), control);
        if (!(control.baseTime >= 0 && control.baseTime < 1e9 && control.increment >= 0 &&
              control.movesPerSession >= 0))
            fail("level out of range", word.c_str());
        parse_coordinate_move(word.c_str());
    }
    close(pipeEnds[1]);
    Command command{};
    if (poll_lines(1, command) != 1 || command.code != CMD_QUIT)
        fail("end of input does not read as quit", "");
    std::fprintf(stderr, "input fuzz: %d rounds, %d failures\n", rounds, failures);
    return failures == 0 ? 0 : 1;
}
