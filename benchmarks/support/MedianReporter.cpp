#include "support/MedianReporter.h"

#include <algorithm>
#include <cstdio>

namespace vantrelisk::bench
{

namespace
{

std::string nameOf(const benchmark::BenchmarkReporter::Run &run)
{
    const std::string &args = run.run_name.args;
    return args.empty() ? run.run_name.function_name : run.run_name.function_name + "/" + args;
}

}

std::optional<double> median(std::vector<double> values)
{
    if (values.empty()) {
        return std::nullopt;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void MedianReporter::ReportRuns(const std::vector<Run> &runs)
{
    for (const Run &run : runs) {
        if (run.error_occurred || run.iterations <= 0) {
            continue;
        }
        Sample sample { .seconds = run.real_accumulated_time / double(run.iterations), .counters = {} };
        for (const auto &[name, counter] : run.counters) {
            sample.counters.emplace(name, counter.value);
        }
        Runs &entry = m_runs[nameOf(run)];
        if (run.run_type == Run::RT_Iteration) {
            entry.repetitions.push_back(std::move(sample));
        } else if (run.aggregate_name == "median") {
            entry.median = std::move(sample);
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

std::optional<double> MedianReporter::seconds(std::string_view name) const
{
    const auto found = m_runs.find(name);
    if (found == m_runs.end()) {
        return std::nullopt;
    }
    if (found->second.median) {
        return found->second.median->seconds;
    }
    std::vector<double> values;
    for (const Sample &sample : found->second.repetitions) {
        values.push_back(sample.seconds);
    }
    return median(std::move(values));
}

std::optional<double> MedianReporter::counter(std::string_view name, std::string_view counter) const
{
    const auto found = m_runs.find(name);
    if (found == m_runs.end()) {
        return std::nullopt;
    }
    const std::string key(counter);
    if (found->second.median) {
        const auto value = found->second.median->counters.find(key);
        return value == found->second.median->counters.end() ? std::nullopt : std::optional(value->second);
    }
    std::vector<double> values;
    for (const Sample &sample : found->second.repetitions) {
        if (const auto value = sample.counters.find(key); value != sample.counters.end()) {
            values.push_back(value->second);
        }
    }
    return median(std::move(values));
}

bool runBenchmarks(int &argc, char **argv, MedianReporter &reporter)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return false;
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return true;
}

void printTarget(const char *what, std::optional<double> figure, const char *unit, double limit)
{
    if (!figure) {
        return;
    }
    std::printf("%-52s %10.3f %s = %6.2fx the %g %s target %s\n", what, *figure, unit, *figure / limit, limit, unit,
        *figure < limit ? "met" : "NOT MET");
}

}
