#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

namespace vantrelisk::bench
{

// The console reporter, keeping each benchmark's median so that the target lines printed after the run read the
// median of the repetitions (or the one run), whatever the repetition and aggregate flags. A benchmark is named by
// its function and arguments ("BM_Parse/16384"), never by a prefix, so "/manual_time" and "_median" suffixes and
// other benchmarks that share the prefix do not count.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override;

    // Real time per iteration, in seconds.
    std::optional<double> seconds(std::string_view name) const;
    // A user counter as reported (rates already per second).
    std::optional<double> counter(std::string_view name, std::string_view counter) const;

private:
    struct Sample
    {
        double seconds = 0;
        std::map<std::string, double> counters;
    };
    struct Runs
    {
        std::vector<Sample> repetitions;
        std::optional<Sample> median; // the library's own aggregate, when it reported one
    };

    std::map<std::string, Runs, std::less<>> m_runs;
};

// Runs the benchmarks the command line selects into `reporter`; false when it holds flags the library does not know
// (they are reported).
bool runBenchmarks(int &argc, char **argv, MedianReporter &reporter);

// One line of the targets printed after a run: the figure, its ratio to the limit and whether it is under it.
// Nothing when the benchmark did not run.
void printTarget(const char *what, std::optional<double> figure, const char *unit, double limit);

// `value` times `factor` (seconds to milliseconds: 1e3); nullopt stays so.
inline std::optional<double> scaled(std::optional<double> value, double factor)
{
    return value ? std::optional(*value * factor) : std::nullopt;
}

// The median of the values; nullopt for none.
std::optional<double> median(std::vector<double> values);

}
