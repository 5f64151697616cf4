// The switch and motion compilers, readers and planners on a classic state at the bridge's limits (250 rules
// holding 1,000 conditions and 1,500 actions, 250 sensors): one switch read, a switch of 8 buttons with two slots
// and a cycle each planned, a takeover planned, a motion set-up planned, and every switch and motion sensor read
// back. The screens redo these at every redraw, so each figure is also given as a share of a 60 Hz frame.
#include <cstdio>
#include <map>
#include <string>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "pellanor/v1/MotionSetup.h"
#include "pellanor/v1/SwitchCompiler.h"
#include "pellanor/v1/SwitchReader.h"
#include "pellanor/v1/V1Snapshot.h"
#include "support/MedianReporter.h"
#include "support/Numbered.h"

namespace
{

using namespace pellanor;
using vantrelisk::bench::numbered;

// With the id functions below, the switches take sensor ids 100 to 119 and the motion sensors 150
// to 152. Raising either count must keep the ranges apart from each other and from the status
// sensors at 200.
constexpr int switches = 20;
constexpr int motionSensors = 3;

QUuid fixedUuid()
{
    // A constant in place of a random id, handed to the compilers as their id source, so every run
    // works on the same input and pays nothing for randomness.
    return QUuid(0x01234567, 0x89ab, 0xcdef, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef);
}

std::string switchID(int i)
{
    return std::to_string(100 + i);
}

std::string motionID(int i)
{
    return std::to_string(150 + i);
}

// The busy switch: 8 buttons, two slots each, a cycle in each slot, counters 200 on.
SwitchConfiguration busySwitch()
{
    SwitchConfiguration config { .sensorID = switchID(0), .switchName = "Living dimmer", .bindings = {} };
    // Taken once per slot, so 8 buttons of two slots use state sensors 200 to 215, which the
    // snapshot holds as status sensors.
    int counter = 200;
    for (int button = 1; button <= 8; ++button) {
        SwitchBinding binding { .button = button, .event = ButtonEventKind::shortRelease, .timeSlots = {} };
        for (int s = 0; s < 2; ++s) {
            binding.timeSlots.push_back(SwitchTimeSlot { .id = fixedUuid(),
                .interval = s ? V1TimeInterval::parse("T22:00:00/T06:00:00") : std::nullopt,
                .actions = { SceneCycle { .group = std::to_string(button),
                    .scenes = { numbered("a", std::size_t(button)), numbered("b", std::size_t(button)) },
                    .includeOff = false,
                    .resetAfter = 30,
                    .restartWhenOff = true,
                    .stateSensor = std::to_string(counter++) } } });
        }
        config.setBinding(std::move(binding));
    }
    return config;
}

MotionSetup motion(int i)
{
    MotionSetup setup
        = MotionSetup::suggested(motionID(i), "Motion " + std::to_string(i), "1", std::to_string(1 + i), std::nullopt);
    // 220 to 222 for the three sensors: above the switch's 200 to 215 and still within the status
    // sensors up to 229.
    setup.stateSensorID = std::to_string(220 + i);
    return setup;
}

V1Sensor sensor(std::string id, std::string name, std::string type)
{
    V1Sensor made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.type = std::move(type);
    return made;
}

const V1Snapshot &snapshot()
{
    // Built on the first call and shared by all the benchmarks and the printed summary, which
    // therefore describe one and the same state.
    static const V1Snapshot state = [] {
        V1Snapshot made;
        // The rules of the busy switch and the motion sensors come from the compilers themselves,
        // so the readers below have real compiled rules to find among the filler.
        std::vector<V1Rule> rules = SwitchCompiler::compile(busySwitch(), fixedUuid).rules;
        for (int i = 0; i < motionSensors; ++i) {
            for (V1Rule &rule : MotionCompiler::compile(motion(i), fixedUuid).rules) {
                rules.push_back(std::move(rule));
            }
        }
        // What the compiled rules already use is counted first, so that the filler adds only what
        // is left up to the totals.
        std::size_t conditions = 0;
        std::size_t actions = 0;
        for (const V1Rule &rule : rules) {
            conditions += rule.conditions.size();
            actions += rule.actions.size();
        }
        // Other applications' rules on the other switches and on the busy one fill the bridge to its limits.
        for (int i = 0; rules.size() < 250; ++i) {
            // At least 1 here, because the loop runs only below 250 rules; the divisions below
            // rely on it.
            const std::size_t left = 250 - rules.size();
            // The remaining conditions are spread evenly over the remaining rules, and the share
            // is worked out anew each time so that remainders are caught up: 10 conditions over 3
            // rules go out as 3, 3 and 4. The clamp keeps each rule between 1 and 8. Actions are
            // shared out in the same way.
            const std::size_t conditionCount = std::clamp<std::size_t>((1000 - conditions) / left, 1, 8);
            const std::size_t actionCount = std::clamp<std::size_t>((1500 - actions) / left, 1, 8);
            const std::string sensorID = switchID(i % switches);
            // Rule i watches switch i % 20, so every twentieth one lands on the busy switch. The
            // event value joins a button from 1 to 8 with a last digit from 0 to 3: i = 9 gives
            // 2001.
            std::vector<V1Condition> made { V1Condition("/sensors/" + sensorID + "/state/buttonevent", V1Operator::eq,
                std::to_string(1000 * (1 + i % 8) + i % 4)) };
            while (made.size() < conditionCount) {
                made.push_back(
                    V1Condition("/sensors/" + sensorID + "/state/lastupdated", V1Operator::dx, std::nullopt));
            }
            std::vector<V1Action> acts;
            while (acts.size() < actionCount) {
                // Actions alternate by position: even ones recall a scene, odd ones set on and
                // brightness, each on the group numbered one above its position.
                acts.push_back(V1Action::make("/groups/" + std::to_string(1 + acts.size()) + "/action", "PUT",
                    acts.size() % 2 ? JSONValue(JSONObject { { "on", true }, { "bri", 200 } })
                                    : JSONValue(JSONObject { { "scene", numbered("s", std::size_t(i)) } })));
            }
            conditions += made.size();
            actions += acts.size();
            V1Rule rule = V1Rule::make(
                {}, "Other app " + std::to_string(i), "enabled", false, std::move(made), std::move(acts));
            rule.owner = V1Text("0123456789abcdef");
            rules.push_back(std::move(rule));
        }
        // Numbered only once all rules are in one list, so the ids run from 1 without gaps or
        // duplicates across the compiled and the filler rules.
        for (std::size_t i = 0; i < rules.size(); ++i) {
            rules[i].id = std::to_string(i + 1);
        }
        made.rules = std::move(rules);
        for (int i = 1; i <= 250; ++i) {
            const std::string id = std::to_string(i);
            // The ranges mirror the ids used above: switches from 100, motion sensors from 150,
            // status sensors 200 to 229. The other ids become temperature sensors, which only
            // bring the list to 250.
            if (i >= 100 && i < 100 + switches) {
                made.sensors.push_back(sensor(id, "Switch " + id, "ZLLSwitch"));
            } else if (i >= 150 && i < 150 + motionSensors) {
                made.sensors.push_back(sensor(id, "Motion " + id, "ZLLPresence"));
            } else if (i >= 200 && i < 230) {
                made.sensors.push_back(sensor(id, "VRK:Status " + id, "CLIPGenericStatus"));
            } else {
                made.sensors.push_back(sensor(id, "Sensor " + id, "ZLLTemperature"));
            }
        }
        return made;
    }();
    return state;
}

void BM_ReadSwitch(benchmark::State &state)
{
    for (auto _ : state) {
        // The result goes to DoNotOptimize so that the compiler cannot drop the call as unused.
        // The snapshot is built once, on first use, and later calls just return it.
        benchmark::DoNotOptimize(SwitchReader::read(switchID(0), snapshot(), fixedUuid));
    }
}

void BM_PlanSwitch(benchmark::State &state)
{
    // Made outside the loop, so only the planning is timed and not the building of the
    // configuration.
    const SwitchConfiguration config = busySwitch();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SwitchCompiler::plan(config, snapshot(), fixedUuid));
    }
}

void BM_PlanTakeover(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            SwitchTakeover::plan(switchID(0), "Living dimmer", { 1, 2, 3, 4, 5, 6, 7, 8 }, snapshot(), fixedUuid));
    }
}

void BM_PlanMotion(benchmark::State &state)
{
    // As with the switch, the set-up is prepared beforehand and stays out of the time.
    const MotionSetup setup = motion(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(MotionCompiler::plan(setup, snapshot(), fixedUuid));
    }
}

void BM_ReadBackEverySensor(benchmark::State &state)
{
    for (auto _ : state) {
        // One iteration covers all 20 switches and 3 motion sensors, so the figure is the cost of
        // 23 read-backs together, not of one.
        for (int i = 0; i < switches; ++i) {
            benchmark::DoNotOptimize(SwitchCompiler::decompile(switchID(i), "Switch", snapshot(), fixedUuid));
        }
        for (int i = 0; i < motionSensors; ++i) {
            benchmark::DoNotOptimize(
                MotionCompiler::decompile(motionID(i), "Motion", std::nullopt, snapshot(), fixedUuid));
        }
    }
}

// Five repetitions give the reporter a set of times to take the median from, which a single
// disturbed run hardly moves.
BENCHMARK(BM_ReadSwitch)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_PlanSwitch)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_PlanTakeover)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_PlanMotion)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_ReadBackEverySensor)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void printTargets(const vantrelisk::bench::MedianReporter &reporter)
{
    // A frame at 60 Hz is 16.67 ms, so 0.5 ms is printed as 3.00% of a frame.
    constexpr double frame = 1.0 / 60;
    const auto line = [&](const char *what, const char *name, double target) {
        const double seconds = reporter.seconds(name).value_or(0.0);
        std::printf("%-44s %9.3f ms (target < %.1f ms, %5.2f%% of a frame) %s\n", what, seconds * 1e3, target * 1e3,
            100 * seconds / frame, seconds < target ? "met" : "MISSED");
    };
    // Counted from the finished state and not from the limits, so the summary line shows what the
    // benchmarks really ran on.
    std::size_t conditions = 0;
    std::size_t actions = 0;
    for (const V1Rule &rule : snapshot().rules) {
        conditions += rule.conditions.size();
        actions += rule.actions.size();
    }
    std::printf("\nClassic state: %zu rules, %zu conditions, %zu actions, %zu sensors (medians of the repetitions)\n",
        snapshot().rules.size(), conditions, actions, snapshot().sensors.size());
    // Targets are in seconds, like the reporter's figures, and are turned into milliseconds when
    // printed: 0.0002 appears as 0.2 ms.
    line("read one switch:", "BM_ReadSwitch", 0.0002);
    line("plan 8 buttons, two slots and a cycle each:", "BM_PlanSwitch", 0.0005);
    line("plan a takeover of 8 buttons:", "BM_PlanTakeover", 0.001);
    line("plan a motion set-up:", "BM_PlanMotion", 0.0001);
    line("read back every switch and motion sensor:", "BM_ReadBackEverySensor", 0.005);
}

}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // Initialize takes the flags it knows out of argc and argv, so whatever remains is reported as
    // unrecognised and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    vantrelisk::bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Must follow the run, as the reporter has no figures before it.
    printTargets(reporter);
    benchmark::Shutdown();
    return 0;
}
