// vmztool: the developer's command-line tool. Subcommands register
// themselves (see command.h); this file only dispatches.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board/setup.h"
#include "command.h"
#include "eval/evaluate.h"

namespace {

std::vector<ToolCommand> &commands() {
    static std::vector<ToolCommand> list;
    return list;
}

int usage() {
    std::fprintf(stderr, "usage: vmztool <command> [arguments]\ncommands:\n");
    for (const ToolCommand &c : commands())
        std::fprintf(stderr, "  %s %s\n", c.name, c.usage);
    return 2;
}

}  // namespace

ToolCommandRegistration::ToolCommandRegistration(const ToolCommand &command) {
    commands().push_back(command);
}

bool parse_int_argument(const char *text, long low, long high, long &value) {
    if (!text || !*text)
        return false;
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (errno || *end || v < low || v > high)
        return false;
    value = v;
    return true;
}

int main(int argc, char **argv) {
    // As in the engine: every new position forgets the last evaluation's
    // positional part.
    rootHooks.resetLastPositional = reset_last_positional;
    if (argc < 2)
        return usage();
    for (const ToolCommand &c : commands())
        if (std::strcmp(c.name, argv[1]) == 0)
            return c.run(argc - 2, argv + 2);
    std::fprintf(stderr, "vmztool: unknown command '%s'\n", argv[1]);
    return usage();
}
