// How long tables take to build, said before they are built and corrected
// while they are: a build's work grows with its table's index space, and
// what one index costs was measured on this project's machine, by kind of
// table. A running build scales the rest of its estimate by how its own
// finished tables compared with theirs.
#pragma once

#include <cstdint>
#include <string>

#include "builder/solver.h"

namespace morvexil::builder {

// CPU seconds (one thread) a searched table of this material takes, its
// solve included.
double estimatedCpuSeconds(const Material &material);

// "about 3 h 20 min", "about 40 s".
std::string durationText(double seconds);

class BuildClock {
public:
    BuildClock(int threads, double totalCpuSeconds);
    // A table starts; what it was expected to cost.
    void startTable(double cpuSeconds);
    // The table just finished, after `wallSeconds`.
    void finishTable(double wallSeconds);
    // Wall seconds left for the table under way (after `elapsed`), and
    // for everything left including it.
    double tableLeft(double elapsed) const;
    double allLeft(double elapsed) const;
    // Wall seconds everything is expected to take, before it starts.
    double expectedWall() const;

private:
    double wallPerCpu() const;
    int threads_;
    double left_;  // CPU seconds of the tables not finished, the one under way included
    double current_ = 0;
    double doneCpu_ = 0, doneWall_ = 0;
};

}  // namespace morvexil::builder
