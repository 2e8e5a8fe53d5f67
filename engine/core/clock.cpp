/*
 * Reads the steady clock in seconds; its epoch is arbitrary, so only differences mean anything.
 */
#include "core/clock.h"

#include <chrono>

double wall_seconds() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<double>(ms) / 1000.0;
}
