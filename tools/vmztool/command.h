#pragma once
// vmztool subcommands. Each subcommand file registers its commands with a
// file-level object, e.g.
//   const ToolCommandRegistration perftCommand{{"perft", "\"<FEN>\" <depth>", run_perft}};
// and main() dispatches on the first argument. A command receives the
// arguments after its name (argv[0] is the first of them) and returns the
// process exit status.

struct ToolCommand {
    const char *name;
    const char *usage;                  // arguments after the name
    int (*run)(int argc, char **argv);  // the arguments after the name
};

struct ToolCommandRegistration {
    explicit ToolCommandRegistration(const ToolCommand &command);
};

// Parses a whole decimal integer in [low, high]; false on anything else.
bool parse_int_argument(const char *text, long low, long high, long &value);
