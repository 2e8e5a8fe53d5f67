#include "builder/build_estimate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "builder/material_index.h"

namespace morvexil::builder {
namespace {

// Measured CPU microseconds per index of a whole build (solve, probes,
// learning, writing), pawnless and with pawns; four-man tables also carry
// the start-up of each pass, hence a floor.
constexpr double kPawnlessMicroseconds = 3.0;
constexpr double kPawnMicroseconds = 6.0;
constexpr double kFewestSeconds = 0.5;
// How much of the threads' time a build uses while it runs on them.
constexpr double kThreadUse = 0.8;

}  // namespace

double estimatedCpuSeconds(const Material &material) {
    const MaterialIndex index(material);
    const double perIndex = index.hasPawns() ? kPawnMicroseconds : kPawnlessMicroseconds;
    return std::max(kFewestSeconds, double(index.size()) * perIndex / 1e6);
}

std::string durationText(double seconds) {
    char text[64];
    const long s = std::lround(std::max(0.0, seconds));
    if (s < 90)
        std::snprintf(text, sizeof text, "about %ld s", s);
    else if (s < 5400)
        std::snprintf(text, sizeof text, "about %ld min", (s + 30) / 60);
    else
        std::snprintf(text, sizeof text, "about %ld h %ld min", s / 3600, (s % 3600 + 30) / 60);
    return text;
}

BuildClock::BuildClock(int threads, double totalCpuSeconds)
    : threads_(std::max(1, threads)), left_(totalCpuSeconds) {}

void BuildClock::startTable(double cpuSeconds) { current_ = cpuSeconds; }

void BuildClock::finishTable(double wallSeconds) {
    doneCpu_ += current_;
    doneWall_ += wallSeconds;
    left_ = std::max(0.0, left_ - current_);
    current_ = 0;
}

double BuildClock::wallPerCpu() const {
    // The run's own tables say best what an estimated second costs here;
    // until the first is done, the threads at their usual use.
    if (doneCpu_ > 0 && doneWall_ > 0)
        return doneWall_ / doneCpu_;
    return 1.0 / (threads_ * kThreadUse);
}

double BuildClock::tableLeft(double elapsed) const {
    return std::max(0.0, current_ * wallPerCpu() - elapsed);
}

double BuildClock::allLeft(double elapsed) const {
    return tableLeft(elapsed) + std::max(0.0, left_ - current_) * wallPerCpu();
}

double BuildClock::expectedWall() const { return left_ * wallPerCpu(); }

}  // namespace morvexil::builder
