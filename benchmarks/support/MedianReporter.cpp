/*
 * Collects benchmark results as they are reported and reduces them to one number per name.
 * ReportRuns fills m_runs, which seconds, counter and figures read, so they have nothing to give
 * until runBenchmarks has driven the reporter. Both lookups prefer the library's median aggregate
 * and otherwise take the median of the stored repetitions. figures flattens this into a Figures,
 * which save writes as tab-separated text and load reads back.
 */
#include "support/MedianReporter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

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
    // For 1, 2, 4, 9 middle is 2, giving (2 + 4) / 2 = 3; for three values index 1 is the centre.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void MedianReporter::ReportRuns(const std::vector<Run> &runs)
{
    for (const Run &run : runs) {
        // A zero iteration count would divide by zero below. Skipped runs still reach the console
        // through the base call.
        if (run.error_occurred || run.iterations <= 0) {
            continue;
        }
        Sample sample { .seconds = run.real_accumulated_time / double(run.iterations), .counters = {} };
        for (const auto &[name, counter] : run.counters) {
            sample.counters.emplace(name, counter.value);
        }
        // The name carries no aggregate suffix, so a median lands in the same entry as its
        // repetitions. Other aggregates, such as the mean, are not stored.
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
    // The counter maps lack the transparent comparator m_runs has, so find needs a real string.
    const std::string key(counter);
    // Once a median aggregate exists it alone decides: a counter missing from it gives nullopt,
    // even if the repetitions have it.
    if (found->second.median) {
        const auto value = found->second.median->counters.find(key);
        return value == found->second.median->counters.end() ? std::nullopt : std::optional(value->second);
    }
    std::vector<double> values;
    for (const Sample &sample : found->second.repetitions) {
        // A repetition without the counter is left out, not counted as zero.
        if (const auto value = sample.counters.find(key); value != sample.counters.end()) {
            values.push_back(value->second);
        }
    }
    return median(std::move(values));
}

Figures MedianReporter::figures() const
{
    Figures figures;
    for (const auto &[name, runs] : m_runs) {
        Figures::Figure figure { .seconds = seconds(name).value_or(0), .counters = {} };
        // Gathers the counter names first, with 0 as a placeholder, so that counter() below
        // applies the same median rule to each.
        for (const Sample &sample : runs.repetitions) {
            for (const auto &[counterName, value] : sample.counters) {
                figure.counters.emplace(counterName, 0);
            }
        }
        if (runs.median) {
            for (const auto &[counterName, value] : runs.median->counters) {
                figure.counters.emplace(counterName, 0);
            }
        }
        for (auto &[counterName, value] : figure.counters) {
            value = counter(name, counterName).value_or(0);
        }
        figures.set(name, std::move(figure));
    }
    return figures;
}

std::optional<double> Figures::seconds(std::string_view name) const
{
    const auto found = m_figures.find(name);
    return found == m_figures.end() ? std::nullopt : std::optional(found->second.seconds);
}

std::optional<double> Figures::counter(std::string_view name, std::string_view counter) const
{
    const auto found = m_figures.find(name);
    if (found == m_figures.end()) {
        return std::nullopt;
    }
    const auto value = found->second.counters.find(std::string(counter));
    return value == found->second.counters.end() ? std::nullopt : std::optional(value->second);
}

bool Figures::save(const std::string &path) const
{
    std::ofstream file(path);
    for (const auto &[name, figure] : m_figures) {
        char number[32];
        // Seventeen significant digits let strtod in load restore the exact double.
        std::snprintf(number, sizeof number, "%.17g", figure.seconds);
        file << name << '\t' << number;
        for (const auto &[counterName, value] : figure.counters) {
            std::snprintf(number, sizeof number, "%.17g", value);
            file << '\t' << counterName << '=' << number;
        }
        file << '\n';
    }
    // Flushing first brings out errors still hidden in the buffer; a failed open also ends up
    // false here.
    return bool(file.flush());
}

std::optional<Figures> Figures::load(const std::string &path)
{
    std::ifstream file(path);
    if (!file) {
        return std::nullopt;
    }
    Figures figures;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string name;
        std::string field;
        // A line needs a name and a seconds field to count. "BM_Parse/16384", "0.002" and
        // "bytes=5", separated by tabs, load as 0.002 seconds and a counter bytes of 5.
        if (!std::getline(fields, name, '\t') || !std::getline(fields, field, '\t')) {
            continue;
        }
        Figure figure { .seconds = std::strtod(field.c_str(), nullptr), .counters = {} };
        while (std::getline(fields, field, '\t')) {
            if (const std::size_t equals = field.find('='); equals != std::string::npos) {
                figure.counters[field.substr(0, equals)] = std::strtod(field.c_str() + equals + 1, nullptr);
            }
        }
        figures.set(name, std::move(figure));
    }
    return figures;
}

bool runBenchmarks(int &argc, char **argv, MedianReporter &reporter)
{
    // Initialize removes the flags it recognises from argv and lowers argc, so it must run before
    // the check for leftovers.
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
    // A figure of 1.5 against a limit of 2 prints 0.75x and "met"; one equal to the limit is "NOT
    // MET".
    std::printf("%-52s %10.3f %s = %6.2fx the %g %s target %s\n", what, *figure, unit, *figure / limit, limit, unit,
        *figure < limit ? "met" : "NOT MET");
}

}
