// eval: the static evaluation of one position with its main terms, so a
// person can see why a position scores as it does. The terms are White's
// view; the last line is the score from the side to move's view.
#include <cstdio>

#include "board/init.h"
#include "board/position.h"
#include "board/setup.h"
#include "command.h"
#include "eval/evaluate.h"

namespace {

int run_eval(int argc, char **argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: vmztool eval \"<FEN>\"\n");
    return 2;
  }
  init_keys_and_tables();
  if (setup_position(argv[0]) != 0) {
    std::fprintf(stderr, "vmztool eval: the position was rejected\n");
    return 1;
  }
  EvalBreakdown b{};
  const int score = evaluate_with_breakdown(current_record(), b);
  const char *result = "none";
  switch (b.probeResult) {
    case 0: result = "Black wins"; break;
    case 1: result = "White wins"; break;
    case 2: result = "draw"; break;
    case 3: result = "Black wins (unverified)"; break;
    case 4: result = "White wins (unverified)"; break;
    case 5: result = "draw (unverified)"; break;
    case 7: result = "none"; break;
    default: result = "library error"; break;
  }
  std::printf("terms, White's view (pawn = 85):\n");
  std::printf("  material and placement %6d\n", b.material);
  std::printf("  pawn structure         %6d\n", b.pawns);
  std::printf("  endgame rules          %6d\n", b.endgame);
  std::printf("  king safety            %6d\n", b.kingSafety);
  std::printf("  pieces                 %6d\n", b.pieces);
  std::printf("  passed pawns           %6d\n", b.passedPawns);
  std::printf("  sum                    %6d\n", b.unscaled);
  std::printf("endgame scaling: damping White %d, damping Black %d, database result %s\n", b.dampingWhite,
              b.dampingBlack, result);
  std::printf("  scaled score           %6d\n", b.whiteView);
  std::printf("score for the side to move (%s):\n", current_record().sideToMove ? "Black" : "White");
  std::printf("%d\n", score);
  return 0;
}

const ToolCommandRegistration evalCommand{{"eval", "\"<FEN>\"", run_eval}};

}  // namespace
