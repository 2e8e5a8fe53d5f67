#include "eval_test_support.h"

#include "board/position.h"
#include "board/setup.h"
#include "eval/evaluate.h"

void init_eval_tests() {
    static bool done = false;
    if (!done) {
        init_board_once();
        rootHooks.resetLastPositional = reset_last_positional;
    }
    done = true;
}

int evaluate_current() {
    init_eval_tests();
    return evaluate(position, evalMemory, current_record(position), -32768, 32767);
}
