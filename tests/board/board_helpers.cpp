/*
 * Initialises the board code, then sets up a position while capturing what it prints.
 */
#include "board_helpers.h"

#include <gtest/gtest.h>

#include "board/setup.h"

SetupOutcome setup_captured(const std::string &text) {
    init_board_once();
    testing::internal::CaptureStdout();
    int result = setup_position(text.c_str());
    return {result, testing::internal::GetCapturedStdout()};
}
