// Vellamordaine: program entry. The start-up sequence lives in
// protocol/startup.cpp; this file wires the layers together and hands over.
#include "board/setup.h"
#include "eval/evaluate.h"
#include "protocol/commands.h"
#include "protocol/startup.h"
#include "search/root_search.h"

int main(int argc, char **argv) {
    // The board reaches the layers above it only through these hooks.
    rootHooks.searchNewRoot = search_new_root;
    rootHooks.resetLastPositional = reset_last_positional;
    rootHooks.enginePondering = engine_pondering;
    return run_engine(argc, argv);
}
