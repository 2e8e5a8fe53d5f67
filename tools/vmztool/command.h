#pragma once
// vmztool subcommands, one file per topic; main.cpp lists them in its
// command table and dispatches on the first argument. A command receives the
// arguments after its name (argv[0] is the first of them) and returns the
// process exit status.

// Parses a whole decimal integer in [low, high]; false on anything else.
bool parse_int_argument(const char *text, long low, long high, long &value);

// book_commands.cpp
int run_compact_book(int argc, char **argv);
int run_expand_book(int argc, char **argv);
int run_random_games(int argc, char **argv);
// depth_step_sample.cpp
int run_depth_step_sample(int argc, char **argv);
// eval.cpp
int run_eval(int argc, char **argv);
int run_eval_bench(int argc, char **argv);
// eval_tuning.cpp
int run_eval_linearize(int argc, char **argv);
int run_eval_fit(int argc, char **argv);
int run_eval_weights(int argc, char **argv);
// openings.cpp
int run_openings(int argc, char **argv);
// perft.cpp
int run_perft(int argc, char **argv);
int run_divide(int argc, char **argv);
// positions.cpp
int run_positions(int argc, char **argv);
// probe.cpp
int run_probe(int argc, char **argv);
// table_check.cpp
int run_table_check(int argc, char **argv);
// ztv_build.cpp
int run_ztv_build(int argc, char **argv);
// ztv_verify.cpp
int run_ztv_verify(int argc, char **argv);
// ztv_manifest.cpp
int run_ztv_check(int argc, char **argv);
int run_ztv_copy(int argc, char **argv);
