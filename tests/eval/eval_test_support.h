#pragma once
// Fixtures of the evaluation tests beyond the shared ones of tests/support.
#include <string>

#include "positions.h"

// Keys and tables built and the evaluation's root hook wired, once per
// test program.
void init_eval_tests();

// The static evaluation of the current position with a full window.
int evaluate_current();
