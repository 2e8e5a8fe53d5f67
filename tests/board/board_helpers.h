#pragma once
// Fixtures of the board tests beyond the shared ones of tests/support.
#include <string>

#include "positions.h"
#include "test_setup.h"

// setup_position with everything it sends to the interface captured.
struct SetupOutcome {
    int result;
    std::string output;
};
SetupOutcome setup_captured(const std::string &text);
