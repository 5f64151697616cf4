// The event stream's parser on a stream of the events a busy home sends (lights dragged, sensors reporting,
// buttons pressed, keep-alive comments), and the write scheduler's cost per queued patch. Prints after the run the
// parser's rate against its target of 100,000 events per second on one core, and against two references of the
// same run, which a busy or slow host slows alike: the plain memchr line split of the same chunks (a fixed
// yardstick: the parser's own code never changes it) and simdjson alone reading the same messages; and the cost of
// one queued patch against its target of 150 ns.
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "pellanor/network/SSEParser.h"
#include "pellanor/network/WriteScheduler.h"
#include "support/MedianReporter.h"

using pellanor::HueEvent;
using pellanor::JSONValue;
using pellanor::ManualClock;
using pellanor::ResourceType;
using pellanor::SSEParser;
using pellanor::WriteScheduler;

namespace
{

std::string uuid(std::mt19937 &random)
{
    static const char *digits = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 36; ++i) {
        id += (i == 8 || i == 13 || i == 18 || i == 23) ? '-' : digits[random() % 16];
    }
    return id;
}

// One event object as the bridge writes it.
std::string eventObject(
    std::mt19937 &random, const std::vector<std::string> &lights, const std::vector<std::string> &devices, int second)
{
    const std::string time = "2024-03-01T12:" + std::to_string(10 + second / 60 % 50) + ":"
        + (second % 60 < 10 ? "0" : "") + std::to_string(second % 60) + "Z";
    const std::string head
        = R"({"creationtime":")" + time + R"(","id":")" + uuid(random) + R"(","type":"update","data":[)";
    const std::size_t n = random() % lights.size();
    const std::string owner = R"("owner":{"rid":")" + devices[n] + R"(","rtype":"device"})";
    switch (random() % 6) {
    case 0:
    case 1:
        return head + R"({"dimming":{"brightness":)" + std::to_string(random() % 10000 / 100.0) + R"(},"id":")"
            + lights[n] + R"(","id_v1":"/lights/)" + std::to_string(n + 1) + R"(",)" + owner + R"(,"type":"light"}]})";
    case 2:
        return head + R"({"color":{"xy":{"x":0.)" + std::to_string(1000 + random() % 6000) + R"(,"y":0.)"
            + std::to_string(1000 + random() % 6000) + R"(}},"id":")" + lights[n] + R"(",)" + owner
            + R"(,"type":"light"},{"color":{"xy":{"x":0.4,"y":0.38}},"id":")" + uuid(random)
            + R"(","type":"grouped_light"}]})";
    case 3:
        return head + R"({"id":")" + uuid(random) + R"(","id_v1":"/sensors/5","motion":{"motion":)"
            + (random() % 2 ? "true" : "false") + R"(,"motion_report":{"changed":")" + time
            + R"(","motion":true},"motion_valid":true},)" + owner + R"(,"type":"motion"}]})";
    case 4:
        return head + R"({"button":{"button_report":{"event":"short_release","updated":")" + time
            + R"("},"last_event":"short_release"},"id":")" + uuid(random) + R"(",)" + owner + R"(,"type":"button"}]})";
    default:
        return head + R"({"id":")" + uuid(random) + R"(","temperature":{"temperature":)"
            + std::to_string(18 + random() % 600 / 100.0) + R"(,"temperature_report":{"changed":")" + time
            + R"(","temperature":21.5},"temperature_valid":true},)" + owner + R"(,"type":"temperature"}]})";
    }
}

struct Recording
{
    std::string bytes;
    std::size_t events = 0;
    std::vector<std::string> messages; // each message's data, for the reference
};

// About `messages` server-sent messages of one to three events each, as "id:" and "data:" lines.
Recording record(int messages)
{
    std::mt19937 random(7);
    std::vector<std::string> lights;
    std::vector<std::string> devices;
    for (int i = 0; i < 30; ++i) {
        lights.push_back(uuid(random));
        devices.push_back(uuid(random));
    }
    Recording recording;
    recording.bytes = ": hi\n\n";
    for (int m = 0; m < messages; ++m) {
        if (m % 50 == 0) {
            recording.bytes += ": hi\n\n";
        }
        const int count = 1 + int(random() % 3);
        std::string data = "[";
        for (int e = 0; e < count; ++e) {
            if (e > 0) {
                data += ',';
            }
            data += eventObject(random, lights, devices, m);
        }
        data += ']';
        recording.bytes += "id: " + std::to_string(1709294405 + m) + ":0\ndata: " + data + "\n\n";
        recording.messages.push_back(std::move(data));
        recording.events += std::size_t(count);
    }
    return recording;
}

const Recording &recording()
{
    static const Recording stream = record(5000);
    return stream;
}

void BM_ParseRecordedStream(benchmark::State &state)
{
    const Recording &stream = recording();
    const auto chunk = std::size_t(state.range(0));
    std::size_t events = 0;
    for (auto _ : state) {
        SSEParser parser;
        std::vector<HueEvent> out;
        out.reserve(stream.events);
        for (std::size_t at = 0; at < stream.bytes.size(); at += chunk) {
            parser.feedBytes(std::string_view(stream.bytes).substr(at, chunk), out);
        }
        events += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(std::int64_t(events));
    state.SetBytesProcessed(std::int64_t(stream.bytes.size() * state.iterations()));
    state.counters["events/s"] = benchmark::Counter(double(events), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseRecordedStream)->Arg(16384)->Arg(1400)->Unit(benchmark::kMillisecond);

// The fixed reference: the same chunks cut into lines with memchr, a line split over two chunks joined first, and
// the lines counted; nothing is parsed.
void BM_ReferenceLineSplit(benchmark::State &state)
{
    const Recording &stream = recording();
    const auto chunk = std::size_t(state.range(0));
    std::size_t lines = 0;
    for (auto _ : state) {
        std::string partial;
        for (std::size_t at = 0; at < stream.bytes.size(); at += chunk) {
            const std::string_view bytes = std::string_view(stream.bytes).substr(at, chunk);
            const char *from = bytes.data();
            const char *const end = from + bytes.size();
            while (const auto *lineEnd = static_cast<const char *>(std::memchr(from, '\n', std::size_t(end - from)))) {
                if (!partial.empty()) {
                    partial.append(from, lineEnd);
                    benchmark::DoNotOptimize(partial.data());
                    partial.clear();
                }
                ++lines;
                from = lineEnd + 1;
            }
            partial.append(from, end);
        }
    }
    benchmark::DoNotOptimize(lines);
}
BENCHMARK(BM_ReferenceLineSplit)->Arg(16384)->Unit(benchmark::kMillisecond);

// The reference: simdjson alone reads each message's data in its reused parser, with room for its padding, and
// counts the events; no lines, no tree.
void BM_ReferenceSimdjson(benchmark::State &state)
{
    const Recording &stream = recording();
    std::vector<std::string> padded;
    for (const std::string &message : stream.messages) {
        padded.push_back(message + std::string(simdjson::SIMDJSON_PADDING, ' '));
    }
    simdjson::dom::parser parser;
    std::size_t events = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < padded.size(); ++i) {
            simdjson::dom::array array;
            if (parser.parse(padded[i].data(), stream.messages[i].size(), false).get(array) == simdjson::SUCCESS) {
                events += array.size();
            }
        }
    }
    benchmark::DoNotOptimize(events);
    state.counters["events/s"] = benchmark::Counter(double(events), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReferenceSimdjson)->Unit(benchmark::kMillisecond);

// One large array split over many "data:" lines: the cost must grow with the text, not with its square.
void BM_ParseSplitArray(benchmark::State &state)
{
    std::mt19937 random(11);
    std::vector<std::string> lights { uuid(random) };
    std::vector<std::string> devices { uuid(random) };
    const int fragments = int(state.range(0));
    std::vector<std::string> lines;
    lines.push_back("data: [");
    for (int i = 0; i < fragments; ++i) {
        std::string line = "data: ";
        line += eventObject(random, lights, devices, i);
        if (i + 1 < fragments) {
            line += ',';
        }
        lines.push_back(std::move(line));
    }
    lines.push_back("data: ]");
    for (auto _ : state) {
        SSEParser parser;
        std::size_t events = 0;
        for (const std::string &line : lines) {
            events += parser.feed(line).size();
        }
        benchmark::DoNotOptimize(events);
    }
    state.SetItemsProcessed(std::int64_t(fragments) * state.iterations());
}
BENCHMARK(BM_ParseSplitArray)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

struct Held
{
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<>) const { }
    void await_resume() const { }
};

QCoro::Task<> neverAnswered(WriteScheduler::Key, JSONValue)
{
    co_await Held {}; // a bridge that never answers keeps every later patch waiting (the frame is dropped at exit)
}

QCoro::Task<> answeredAtOnce(WriteScheduler::Key, JSONValue)
{
    co_return;
}

JSONValue brightnessPatch(int i)
{
    return JSONValue::object({ { "dimming", JSONValue::object({ { "brightness", double(i % 100) } }) } });
}

// Queuing while a send is in flight: the merge and the bookkeeping alone, as a dragged slider produces them.
void BM_SchedulerQueuePatch(benchmark::State &state)
{
    ManualClock clock;
    WriteScheduler scheduler({}, neverAnswered, {}, clock);
    const int resources = int(state.range(0));
    std::vector<std::string> ids;
    for (int i = 0; i < resources; ++i) {
        ids.push_back("light-" + std::to_string(i));
    }
    int i = 0;
    for (auto _ : state) {
        scheduler.enqueue(ResourceType::light, ids[std::size_t(i % resources)], brightnessPatch(i));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SchedulerQueuePatch)->Arg(1)->Arg(50);

// Queue, scan and send: the whole path of one patch through the worker, intervals set to zero.
void BM_SchedulerQueueAndSend(benchmark::State &state)
{
    ManualClock clock;
    WriteScheduler scheduler(
        { .globalInterval = {}, .lightInterval = {}, .groupInterval = {} }, answeredAtOnce, {}, clock);
    int i = 0;
    for (auto _ : state) {
        scheduler.enqueue(ResourceType::light, "light", brightnessPatch(i++));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SchedulerQueueAndSend);

}

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vantrelisk::bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (const std::optional<double> rate = reporter.counter("BM_ParseRecordedStream/16384", "events/s")) {
        std::printf("\nEvent stream (median): %.0f events/s on one core (target >= 100,000): %s\n", *rate,
            *rate >= 100000 ? "met" : "NOT MET");
        const std::optional<double> parse = reporter.seconds("BM_ParseRecordedStream/16384");
        if (const std::optional<double> split = reporter.seconds("BM_ReferenceLineSplit/16384"); parse && split) {
            std::printf("Reference, the plain memchr line split of the same chunks: %.3f ms a stream; the parser takes "
                        "%.1fx its time\n",
                *split * 1e3, *parse / *split);
        }
        if (const std::optional<double> reference = reporter.counter("BM_ReferenceSimdjson", "events/s")) {
            std::printf("Reference, simdjson alone on the same messages: %.0f events/s; the parser reaches %.2f of it\n",
                *reference, *rate / *reference);
        }
    }
    for (const char *name : { "BM_SchedulerQueuePatch/1", "BM_SchedulerQueuePatch/50" }) {
        if (const std::optional<double> seconds = reporter.seconds(name)) {
            std::printf("%s: %.0f ns a queued change (target <= 150 ns): %s\n", name, *seconds * 1e9,
                *seconds * 1e9 <= 150 ? "met" : "NOT MET");
        }
    }
    return 0;
}
