#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

namespace vantrelisk::bench
{

// The medians of one run of a benchmark program, by benchmark name ("BM_Parse/16384"): what its target lines read.
// Saved by a run on one platform and read back by the program that started it.
class Figures
{
public:
    struct Figure
    {
        double seconds = 0; // real time per iteration
        std::map<std::string, double> counters;
    };

    void set(const std::string &name, Figure figure) { m_figures[name] = std::move(figure); }
    std::optional<double> seconds(std::string_view name) const;
    std::optional<double> counter(std::string_view name, std::string_view counter) const;

    // One line per benchmark; false when the file could not be written.
    bool save(const std::string &path) const;
    static std::optional<Figures> load(const std::string &path);

private:
    std::map<std::string, Figure, std::less<>> m_figures;
};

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
    // The median of every benchmark that ran.
    Figures figures() const;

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
