#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/MedianReporter.h"

namespace vantrelisk::bench
{

// A benchmark program measured where its users run it: once on the offscreen platform and once on xcb, on an X
// server started for the run (Xvfb on a display of its own), each in a child process that is this program again
// with QT_QPA_PLATFORM set; the children's own output passes through. VRK_BENCH_PLATFORMS ("offscreen", "xcb" or
// both, comma-separated) narrows the runs. In the child the X server's process id is in VRK_BENCH_XSERVER_PID, so a
// case can read what the server spent beside it (xServerSeconds).
struct PlatformRun
{
    std::string platform;
    Figures figures;
};

// True in the child: run the benchmarks in this process, then hand the figures back with finishPlatformChild().
bool isPlatformChild();
void finishPlatformChild(const MedianReporter &reporter);

// Runs the children, one after the other, with the program's arguments. `xcbFilter`, unless empty or the command line
// names its own filter, narrows the xcb run to the cases that put frames on a display. A platform that could not run
// is said on stderr and left out.
std::vector<PlatformRun> runOnPlatforms(int argc, char **argv, const std::string &xcbFilter = {});

// CPU seconds the X server of an xcb run has used so far; nullopt elsewhere.
std::optional<double> xServerSeconds();

// While it lives, a profiler started with `perf record --control=fifo:<ctl>,<ack> -D -1` and VRK_BENCH_PERF_CTL and
// VRK_BENCH_PERF_ACK naming those fifos records; so a profile holds the measured window alone, not the set-up.
class ProfiledSpan
{
public:
    ProfiledSpan();
    ~ProfiledSpan();
    ProfiledSpan(const ProfiledSpan &) = delete;
    ProfiledSpan &operator=(const ProfiledSpan &) = delete;

private:
    bool m_on = false;
};

// One target line: a figure read from a platform's figures (nullopt when its benchmark did not run there).
struct Target
{
    std::string what;
    std::function<std::optional<double>(const Figures &)> figure;
    std::string unit;
    double limit;
};

// A target on a benchmark's time per iteration, scaled (seconds to milliseconds: 1e3).
Target timeTarget(std::string what, std::string benchmark, double factor, std::string unit, double limit);
// A target on one of a benchmark's counters, as reported.
Target counterTarget(std::string what, std::string benchmark, std::string counter, std::string unit, double limit);

// Each target with its figure on every platform beside it: the figure, its ratio to the limit and whether it is met.
void printTargets(const std::vector<PlatformRun> &runs, const std::vector<Target> &targets);

}
