// The replacement journal at scale: 500 records of 40 changes each loaded from their folder (as every opening of
// the wizard does) against reading the same files' bytes alone, and one write-ahead save of a 50-change record; a
// whole plan on a scaled house (500 lights, 2,000 scenes, the classic datastore at its limits) against filing the
// same resources into a snapshot. Prints the figures against their targets from the medians of the repetitions.
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>

#include "bridge-sim/SimulatorFixture.h"
#include "features/replace/AddDevicesModel.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/replace/BridgeSnapshot.h"
#include "pellanor/replace/LightReplacementPlanner.h"
#include "pellanor/replace/ReplacementJournal.h"
#include "pellanor/store/AtomicFile.h"
#include "support/MedianReporter.h"

namespace
{

using namespace pellanor;

// Odd numbers give a scene change on a V2 target, even ones a rule change on a V1 target, so a
// record holds both kinds of target and body in near equal shares. The number is part of the
// target, so no two changes of one record share a target: 7 ends its scene id in 100000000007, 8
// gives "/rules/8".
ReplacementChange change(int i)
{
    ReplacementChange c;
    c.category = i % 2 ? ReplacementChange::Category::scene : ReplacementChange::Category::rule;
    if (i % 2) {
        // Adding to 100000000000 keeps the last group at twelve digits for whatever small i comes
        // in, so the id has the length of a real UUID without any padding.
        c.target = ReplacementChange::V2Target { "scene", "5c1e0f2a-9d3b-4e7a-8f61-" + std::to_string(100000000000 + i) };
        c.body = JSONObject { { "actions",
            JSONArray { JSONObject { { "target", JSONObject { { "rid", "0d9e8f7a-6b5c-4d4e-9f3a-2b1c0d9e8f13" },
                                                     { "rtype", "light" } } },
                { "action", JSONObject { { "on", JSONObject { { "on", true } } },
                                { "dimming", JSONObject { { "brightness", 55.5 } } } } } } } } };
    } else {
        c.target = ReplacementChange::V1Target { "/rules/" + std::to_string(i) };
        c.body = JSONObject { { "actions",
            JSONArray { JSONObject { { "address", "/lights/9/state" }, { "method", "PUT" },
                { "body", JSONObject { { "on", true }, { "bri", 200 } } } } } } };
    }
    // The id is derived from the category and the target, so both must be set before this line.
    c.id = ReplacementChange::makeID(c.category, c.target);
    c.title = "Change " + std::to_string(i);
    c.summary = "Moves the light";
    // The undo is a full copy of the body, so each change carries its JSON twice and the record's
    // file grows to match.
    c.undo = c.body;
    return c;
}

// Each call draws a new random id, so two calls with equal arguments still give two records. The
// number n only picks the date and the bridge; passing 0 changes gives a record whose applied list
// is empty.
ReplacementRecord record(int changes, int n)
{
    ReplacementRecord r;
    r.id = QUuid::createUuid();
    // Dates lie one second apart, so the records of one folder have distinct dates in the order
    // they were made.
    r.date = QDateTime::fromSecsSinceEpoch(1'790'000'000 + n, Qt::UTC);
    // Odd numbers belong to the bridge ending in 1 and even ones to the bridge ending in 2: of the
    // 500 records in the folder, 250 are for the bridge that BM_JournalLoad500 asks for.
    r.bridgeID = n % 2 ? QStringLiteral("001788fffe000001") : QStringLiteral("001788fffe000002");
    r.oldName = QStringLiteral("Desk");
    r.newName = QStringLiteral("Desk lamp");
    r.oldDeviceID = QStringLiteral("d1");
    r.newDeviceID = QStringLiteral("d2");
    for (int i = 0; i < changes; ++i) {
        r.applied.push_back(change(i));
    }
    return r;
}

// The order of the members matters: the journal is initialised from the directory's path, so the
// directory must be declared first. It is then also destroyed last, and takes the files with it.
struct Folder
{
    QTemporaryDir dir;
    ReplacementJournal journal { dir.path() };
    Folder()
    {
        for (int n = 0; n < 500; ++n) {
            journal.save(record(40, n));
        }
    }
};

// Built at the first call and kept until the process ends, so both journal benchmarks read the
// same 500 files and their ratio compares like with like.
Folder &folder()
{
    static Folder instance;
    return instance;
}

void BM_JournalLoad500(benchmark::State &state)
{
    for (auto _ : state) {
        // DoNotOptimize makes the result count as used, so the compiler can't drop the work being
        // timed. The other benchmarks use it for the same reason.
        benchmark::DoNotOptimize(folder().journal.load(QStringLiteral("001788fffe000001")));
    }
}

void BM_JournalBytesOnly(benchmark::State &state)
{
    for (auto _ : state) {
        const QDir dir(folder().journal.folder());
        qsizetype total = 0;
        // The listing is left unsorted to keep the reference down to opening and reading. The
        // sizes are summed so that every read has a use; a file that can't be opened adds nothing.
        for (const QString &name : dir.entryList(QDir::Files, QDir::NoSort)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly)) {
                total += file.readAll().size();
            }
        }
        benchmark::DoNotOptimize(total);
    }
}

// A save as an apply of 50 changes makes them: over the record's file, the version it replaces held until the apply
// is over, then all 50 let go (untimed, as it happens after the apply; whatever it leaves the disk to do lands in
// the saves that follow, as it would in the next apply's).
void BM_WriteAheadSave(benchmark::State &state)
{
    QTemporaryDir dir;
    const ReplacementJournal journal(dir.path());
    const ReplacementRecord r = record(50, 0);
    // This first save is untimed and puts the record's file in place, so that the timed saves
    // replace a version instead of creating the file.
    journal.save(r);
    ReplacedVersions replaced;
    for (auto _ : state) {
        benchmark::DoNotOptimize(journal.save(r, &replaced));
        // The held versions are let go in batches of 50, the size of one apply. A loop that ends
        // between batches leaves the rest to the destructor of the collection, which runs before
        // the directory's because it was declared later.
        if (replaced.size() == 50) {
            state.PauseTiming();
            replaced.release();
            // The clock stays stopped until the global thread pool is idle, so no release work
            // still running there overlaps with the next timed save.
            QThreadPool::globalInstance()->waitForDone();
            state.ResumeTiming();
        }
    }
}

// The share of a save spent on the processor: the record of 50 changes turned into its file's bytes.
void BM_RecordBytes(benchmark::State &state)
{
    // The record is built once before the loop, so only the serialising is timed. It has the same
    // shape as the records in the save benchmarks, which lets printTargets show the figure as a
    // part of theirs.
    const ReplacementRecord r = record(50, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(r.toJSON());
    }
}

// The same save with the replaced version freed by the rename, as any other file's save.
void BM_SaveFreeingEachVersion(benchmark::State &state)
{
    QTemporaryDir dir;
    const ReplacementJournal journal(dir.path());
    const ReplacementRecord r = record(50, 0);
    journal.save(r);
    for (auto _ : state) {
        // Only the missing second argument sets this apart from BM_WriteAheadSave: with no
        // collection to hold it, the replaced version is not kept.
        benchmark::DoNotOptimize(journal.save(r));
    }
}

// Letting go of the 50 versions an apply of 50 changes held: off the apply's thread, after its last write.
void BM_ReleaseAfterApply(benchmark::State &state)
{
    QTemporaryDir dir;
    const ReplacementJournal journal(dir.path());
    const ReplacementRecord r = record(50, 0);
    journal.save(r);
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh collection is filled by 50 saves while the clock is stopped, so each iteration
        // times the release of exactly one apply's worth.
        ReplacedVersions replaced;
        for (int i = 0; i < 50; ++i) {
            journal.save(r, &replaced);
        }
        state.ResumeTiming();
        replaced.release();
        // The wait is inside the timed part, so the figure covers the work done on the pool and
        // not just handing it over.
        QThreadPool::globalInstance()->waitForDone();
    }
}

// The reference: the same bytes replaced with the file and its folder both flushed, as other files are saved.
void BM_FullySyncedSave(benchmark::State &state)
{
    QTemporaryDir dir;
    const ReplacementJournal journal(dir.path());
    const ReplacementRecord r = record(50, 0);
    const QString path = journal.filePath(r.id);
    // The bytes are made before the loop, so this figure holds the writing and flushing but no
    // serialising. Nothing is saved beforehand: the first iteration creates the file and the later
    // ones replace it.
    const QByteArray bytes = r.toJSON();
    for (auto _ : state) {
        benchmark::DoNotOptimize(pellanor::writeFileAtomically(path, bytes));
    }
}

// A simulator answering every request 50 ms late, its first light, and a client paired with it.
struct SlowBridge
{
    vantrelisk::sim::SimulatorFixture sim;
    std::unique_ptr<HueClient> client;
    std::string light;

    // Must return true before the client or the light is used. It fails both when the simulator
    // doesn't start and when the simulator has no light to write to.
    bool start()
    {
        if (!sim.start()) {
            return false;
        }
        const auto paired = sim.pair();
        // The delay is set only after pairing, so the pairing itself isn't slowed down.
        sim->setResponseDelay(50);
        for (const QJsonValue &value : sim->resources()) {
            if (value.toObject().value(QStringLiteral("type")).toString() == QStringLiteral("light")) {
                light = value.toObject().value(QStringLiteral("id")).toString().toStdString();
                break;
            }
        }
        client = std::make_unique<HueClient>(sim.hostAndPort(), sim->bridgeId(), paired.username, sim.certificateSha256());
        return !light.empty();
    }

    JSONValue body(int i) const
    {
        // Brightness follows the number of the change, from 10 for the first to 59 for the
        // fiftieth, so each write asks for a value different from the one before.
        return JSONObject { { "dimming", JSONObject { { "brightness", 10 + i } } } };
    }
};

// 50 changes applied with the journal written ahead on this disk, against a bridge answering 50 ms late.
void BM_Apply50At50ms(benchmark::State &state)
{
    SlowBridge bridge;
    if (!bridge.start()) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    std::vector<ReplacementChange> changes;
    for (int i = 0; i < 50; ++i) {
        ReplacementChange c;
        c.category = ReplacementChange::Category::newLight;
        c.target = ReplacementChange::V2Target { "light", bridge.light };
        // All 50 changes share one category and one light, which is all that makeID is given. The
        // suffix from "-0" to "-49" keeps their ids apart.
        c.id = ReplacementChange::makeID(c.category, c.target) + "-" + std::to_string(i);
        c.title = "Change " + std::to_string(i);
        c.body = bridge.body(i);
        c.undo = bridge.body(0);
        changes.push_back(c);
    }
    HueClientWriter writer(*bridge.client);
    for (auto _ : state) {
        QTemporaryDir dir;
        // The record starts with an empty applied list; the changes are handed to the apply
        // separately.
        ReplacementRecord r = record(0, 0);
        // waitFor blocks until the coroutine is done, so the temporary journal, which lives until
        // the end of this statement, outlasts the whole apply.
        const auto run = QCoro::waitFor(applyJournaled(changes, r, writer, ReplacementJournal(dir.path()), {}));
        // A run that stopped early would look fast, so it counts only if no save failed, there is
        // an outcome for each change and the last one succeeded.
        if (run.saveError || run.outcomes.size() != changes.size() || !run.outcomes.back().succeeded()) {
            state.SkipWithError("the apply did not finish");
            return;
        }
    }
}

// The reference: the same 50 writes one after another, without a journal.
void BM_Write50At50ms(benchmark::State &state)
{
    SlowBridge bridge;
    if (!bridge.start()) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    for (auto _ : state) {
        // The lambda is a coroutine that reaches its captures through the closure object, a
        // temporary that lasts until the end of this statement. Waiting here keeps it alive; a
        // task stored and awaited later would use a closure that is gone.
        QCoro::waitFor([&]() -> QCoro::Task<> {
            for (int i = 0; i < 50; ++i) {
                // Each write is awaited before the next is sent, so the delays add up: 50 times 50
                // ms makes at least 2.5 s per iteration.
                co_await bridge.client->put(ResourceType::light, bridge.light, bridge.body(i));
            }
        }());
    }
}

// The floor: the same bytes written over an existing file in place and flushed with one fdatasync, the least any
// durable save costs on this disk (in place, so not whole-or-nothing).
void BM_DataSyncFloor(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray bytes = record(50, 0).toJSON();
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("floor")));
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0600);
    // The first write and flush give the file its full size before timing starts. The timed writes
    // then cover the same range again and fdatasync has no new file length to record.
    if (fd < 0 || ::pwrite(fd, bytes.constData(), std::size_t(bytes.size()), 0) != bytes.size() || ::fdatasync(fd) != 0) {
        state.SkipWithError("no file to write");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(::pwrite(fd, bytes.constData(), std::size_t(bytes.size()), 0));
        benchmark::DoNotOptimize(::fdatasync(fd));
    }
    ::close(fd);
}

// The number is padded to twelve digits, so uuid('l', 7) gives
// "l0000000-0000-4000-8000-000000000007". That is 36 characters and fits the buffer with its
// terminator. The letter keeps resources of different types apart when they share a number; it
// need not be a hexadecimal digit, so these are unique labels shaped like UUIDs.
std::string uuid(char kind, int n)
{
    char text[40];
    std::snprintf(text, sizeof text, "%c0000000-0000-4000-8000-%012d", kind, n);
    return text;
}

JSONValue ref(const std::string &rid, const char *rtype)
{
    return JSONObject { { "rid", rid }, { "rtype", rtype } };
}

// 500 colour lights in 50 rooms and 20 zones, 2,000 scenes of 8 actions, 200 automations, and a classic datastore
// with 250 rules, 100 schedules, 64 links, 64 light groups and 200 light scenes. Light 0 is the old light and
// appears in a share of everything; light 1 replaces it.
const std::pair<JSONArray, JSONValue> &scaledHouse()
{
    // The lambda runs once, at the first call, and later callers get a reference to the same data.
    // The first half of the pair holds 3,770 resources: three for each of the 500 lights, 50
    // rooms, 20 zones, 2,000 scenes and 200 automations.
    static const std::pair<JSONArray, JSONValue> house = [] {
        JSONArray resources;
        for (int i = 0; i < 500; ++i) {
            resources.push_back(JSONObject { { "type", "device" }, { "id", uuid('d', i) },
                { "metadata", JSONObject { { "name", "Light " + std::to_string(i) }, { "archetype", "classic_bulb" } } },
                { "services", JSONArray { ref(uuid('l', i), "light"), ref(uuid('e', i), "entertainment") } } });
            // Classic ids start at 1, so light 0 is "/lights/1" and its replacement, light 1, is
            // "/lights/2". The classic tables further down refer to lights by these shifted
            // numbers.
            resources.push_back(JSONObject { { "type", "light" }, { "id", uuid('l', i) },
                { "id_v1", "/lights/" + std::to_string(i + 1) }, { "owner", ref(uuid('d', i), "device") },
                { "dimming", JSONObject { { "brightness", 80 } } },
                { "color", JSONObject { { "xy", JSONObject { { "x", 0.3 }, { "y", 0.3 } } }, { "gamut_type", "C" } } },
                { "color_temperature",
                    JSONObject { { "mirek_schema", JSONObject { { "mirek_minimum", 153 }, { "mirek_maximum", 500 } } } } },
                { "powerup", JSONObject { { "preset", "safety" }, { "color", JSONObject { { "mode", "previous" } } } } } });
            resources.push_back(JSONObject { { "type", "entertainment" }, { "id", uuid('e', i) },
                { "owner", ref(uuid('d', i), "device") } });
        }
        for (int r = 0; r < 50; ++r) {
            JSONArray children;
            // Rooms take ten neighbouring devices each: room 3 holds devices 30 to 39. Their
            // children are devices, while those of the zones are lights.
            for (int i = r * 10; i < r * 10 + 10; ++i) {
                children.push_back(ref(uuid('d', i), "device"));
            }
            resources.push_back(JSONObject { { "type", "room" }, { "id", uuid('r', r) },
                { "metadata", JSONObject { { "name", "Room " + std::to_string(r) } } }, { "children", std::move(children) } });
        }
        for (int z = 0; z < 20; ++z) {
            JSONArray children;
            // Each zone takes every twentieth light, 25 in all: zone 0 holds 0, 20 and so on up to
            // 480. The old light and its replacement therefore sit in different zones.
            for (int i = z; i < 500; i += 20) {
                children.push_back(ref(uuid('l', i), "light"));
            }
            resources.push_back(JSONObject { { "type", "zone" }, { "id", uuid('z', z) }, { "children", std::move(children) } });
        }
        for (int s = 0; s < 2000; ++s) {
            JSONArray actions;
            for (int k = 0; k < 8; ++k) {
                // The steps of 61 give a scene eight different lights: scene 1 starts with 7, 68
                // and 129. As 7 and 500 share no factor, each of the eight positions reaches light
                // 0 once in 500 scenes, so it appears in 4 times 8, or 32, of the 2,000.
                const int light = (s * 7 + k * 61) % 500;
                actions.push_back(JSONObject { { "target", ref(uuid('l', light), "light") },
                    { "action", JSONObject { { "on", JSONObject { { "on", true } } },
                                    { "dimming", JSONObject { { "brightness", 40 + k } } } } } });
            }
            resources.push_back(JSONObject { { "type", "scene" }, { "id", uuid('s', s) },
                { "metadata", JSONObject { { "name", "Scene " + std::to_string(s) } } },
                { "group", ref(uuid('r', s % 50), "room") }, { "actions", std::move(actions) } });
        }
        for (int b = 0; b < 200; ++b) {
            resources.push_back(JSONObject { { "type", "behavior_instance" }, { "id", uuid('b', b) },
                { "configuration", JSONObject { { "where", JSONArray { JSONObject { { "items",
                    JSONArray { ref(uuid('l', (b * 3) % 500), "light"), ref(uuid('d', (b * 5) % 500), "device") } } } } } } } });
        }
        JSONObject rules, schedules, links, groups, scenes;
        for (int i = 1; i <= 250; ++i) {
            rules.insert_or_assign(std::to_string(i), JSONObject { { "name", "Rule " + std::to_string(i) },
                { "conditions", JSONArray { JSONObject { { "address", "/sensors/" + std::to_string(i) + "/state/presence" } } } },
                { "actions", JSONArray { JSONObject { { "address", "/lights/" + std::to_string(i % 12 + 1) + "/state" } },
                                 JSONObject { { "address", "/groups/" + std::to_string(i % 64) + "/action" } } } } });
        }
        for (int i = 1; i <= 100; ++i) {
            schedules.insert_or_assign(std::to_string(i), JSONObject { { "command", JSONObject {
                { "address", "/api/0123456789abcdef/lights/" + std::to_string(i % 9 + 1) + "/state" }, { "method", "PUT" } } } });
        }
        for (int i = 1; i <= 64; ++i) {
            links.insert_or_assign(std::to_string(i), JSONObject { { "links",
                JSONArray { "/lights/" + std::to_string(i % 5 + 1), "/rules/" + std::to_string(i) } } });
            groups.insert_or_assign(std::to_string(i), JSONObject { { "type", "LightGroup" },
                { "lights", JSONArray { "1", std::to_string(i + 2), std::to_string(i + 70) } } });
        }
        for (int i = 0; i < 200; ++i) {
            scenes.insert_or_assign("v1scene" + std::to_string(i), JSONObject { { "type", "LightScene" },
                { "lights", JSONArray { "1", std::to_string(i + 3) } },
                { "lightstates", JSONObject { { "1", JSONObject { { "on", true }, { "bri", 200 }, { "ct", 300 } } } } } });
        }
        JSONValue v1 = JSONObject { { "rules", rules }, { "schedules", schedules }, { "resourcelinks", links },
            { "groups", groups }, { "scenes", scenes } };
        return std::pair { std::move(resources), std::move(v1) };
    }();
    return house;
}

void BM_FullPlan(benchmark::State &state)
{
    // Filed once before the loop, so the plan's figure leaves out the cost that BM_FileSnapshot
    // measures. The same snapshot then serves as both snapshot arguments, as the old and the new
    // device are in one house.
    const BridgeSnapshot snapshot(scaledHouse().first, scaledHouse().second);
    std::size_t changes = 0;
    for (auto _ : state) {
        const auto plan = LightReplacementPlanner::plan(snapshot, snapshot, uuid('d', 0), uuid('d', 1));
        changes = plan.changes.size();
        benchmark::DoNotOptimize(changes);
    }
    // The inputs don't change between iterations, so the count from the last plan stands for them
    // all. It is reported beside the time and shows how much work the plan found.
    state.counters["changes"] = double(changes);
}

// The reference: filing the same resources into a snapshot, which every plan starts from.
void BM_FileSnapshot(benchmark::State &state)
{
    for (auto _ : state) {
        // The snapshot goes out of scope within the iteration, so the figure includes tearing it
        // down as well as building it.
        BridgeSnapshot snapshot(scaledHouse().first, scaledHouse().second);
        benchmark::DoNotOptimize(snapshot);
    }
}

// The add-devices sheet works out its list on every redraw: 500 devices, 20 of them new.
void BM_AddDevicesFound(benchmark::State &state)
{
    std::vector<std::string> ids;
    for (int i = 0; i < 500; ++i) {
        ids.push_back(uuid('d', i));
    }
    vantrelisk::AddDevicesModel model;
    // The model first gets ids 0 to 479 and is then told of all 500, which leaves 480 to 499 as
    // the 20 new ones.
    model.appear({ ids.begin(), ids.end() - 20 });
    model.noteNewDevices(ids, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(model.found(ids));
    }
}

// The reference: one copy of the ids, which the list needs at least.
void BM_CopyDeviceIDs(benchmark::State &state)
{
    std::vector<std::string> ids;
    for (int i = 0; i < 500; ++i) {
        ids.push_back(uuid('d', i));
    }
    for (auto _ : state) {
        // At 36 characters the ids are too long for the inline buffer of the usual standard
        // libraries, so the copy costs an allocation for each string besides the one for the
        // vector.
        std::vector<std::string> copy = ids;
        benchmark::DoNotOptimize(copy);
    }
}

// printTargets looks results up by these function names as plain strings, so renaming a benchmark
// means changing both places. The units here affect only the library's own report, as printTargets
// works in seconds.
BENCHMARK(BM_AddDevicesFound)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_CopyDeviceIDs)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_FullPlan)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FileSnapshot)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_JournalLoad500)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_JournalBytesOnly)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_WriteAheadSave)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_RecordBytes)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_SaveFreeingEachVersion)->Unit(benchmark::kMillisecond)->Repetitions(5);
// The iterations are fixed because each needs 50 untimed saves, which the library doesn't count
// when it picks a number by itself. Three repetitions of four already make 600 saves.
BENCHMARK(BM_ReleaseAfterApply)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(4);
BENCHMARK(BM_FullySyncedSave)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_DataSyncFloor)->Unit(benchmark::kMillisecond)->Repetitions(5);
// One iteration waits for 50 delayed answers, at least 2.5 s, so each repetition runs just one.
BENCHMARK(BM_Apply50At50ms)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Write50At50ms)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void printTargets(const vantrelisk::bench::MedianReporter &reporter)
{
    // A benchmark without a result, for instance one left out by a filter, reads as 0. Most lines
    // below test for a figure above 0 first, which also keeps them from dividing by zero.
    const auto time = [&](const char *name) { return reporter.seconds(name).value_or(0.0); };
    // The target is only printed text, and the caller works out separately whether it was met. A
    // changed limit must be changed in both arguments.
    const auto line = [](const char *what, double value, const char *unit, const char *target, bool met) {
        std::printf("%-44s %9.3f %-3s (target %s) %s\n", what, value, unit, target, met ? "met" : "MISSED");
    };
    std::printf("\nReplacement planner and journal (medians of the repetitions)\n");
    const double plan = time("BM_FullPlan");
    const double filing = time("BM_FileSnapshot");
    if (plan > 0) {
        // Medians come in seconds: they are multiplied by 1,000 for display but compared as they
        // are, so 0.050 is the 50 ms of the label.
        line("full plan, 500 lights and 2,000 scenes:", plan * 1e3, "ms", "< 50 ms", plan < 0.050);
    }
    if (filing > 0) {
        std::printf("%-44s %9.2f x   (filing the same resources into a snapshot: %.3f ms)\n", "  against filing:",
            plan / filing, filing * 1e3);
    }
    if (const double found = time("BM_AddDevicesFound"); found > 0) {
        line("add-devices list of 500 devices:", found * 1e3, "ms", "< 0.5 ms", found < 0.0005);
        if (const double copy = time("BM_CopyDeviceIDs"); copy > 0) {
            std::printf("%-44s %9.2f x   (copying the 500 ids: %.4f ms)\n", "  against a copy of the ids:",
                found / copy, copy * 1e3);
        }
    }
    const double load = time("BM_JournalLoad500");
    const double bytes = time("BM_JournalBytesOnly");
    line("500 journal records loaded:", load * 1e3, "ms", "< 100 ms", load < 0.100);
    if (bytes > 0) {
        std::printf("%-44s %9.2f x   (reading the same files' bytes alone)\n", "  against the bytes alone:", load / bytes);
    }
    const double apply = time("BM_Apply50At50ms");
    const double trips = time("BM_Write50At50ms");
    if (apply > 0 && trips > 0) {
        // This limit is relative to the reference measured in the same run: if the 50 writes alone
        // take 2.6 s, the apply may take up to 2.86 s.
        line("50-change apply at 50 ms latency:", apply * 1e3, "ms", "< 110 % of 50 round trips", apply < trips * 1.1);
        std::printf("%-44s %9.3f x   (the same 50 writes alone: %.1f ms)\n", "  against 50 round trips:", apply / trips,
            trips * 1e3);
    }
    const double save = time("BM_WriteAheadSave");
    line("write-ahead save of 50 changes:", save * 1e3, "ms", "< 5 ms", save < 0.005);
    if (const double floor = time("BM_DataSyncFloor"); floor > 0) {
        // The empty string at the end of the arguments fills the second padded column, which
        // indents the continuation line to match the first.
        std::printf("%-44s %9.2f x   (one fdatasync of the same bytes in place: %.3f ms; the apply saves off the\n"
                    "%-44s              main thread, each beside the write before it)\n",
            "  against the disk's floor:", save / floor, floor * 1e3, "");
    }
    if (const double full = time("BM_FullySyncedSave"); full > 0) {
        std::printf("%-44s %9.2f x   (the file and its folder both flushed: %.3f ms)\n", "  against a fully synced save:",
            save / full, full * 1e3);
    }
    if (const double bytes = time("BM_RecordBytes"); bytes > 0) {
        std::printf("%-44s %9.3f ms  (the record turned into its file's bytes)\n", "  of which serialising:", bytes * 1e3);
    }
    if (const double freeing = time("BM_SaveFreeingEachVersion"); freeing > 0) {
        // A ratio below 1 means that holding the replaced versions makes a save faster than
        // freeing them one by one.
        std::printf("%-44s %9.2f x   (the rename freeing the version it replaces: %.3f ms)\n",
            "  against freeing each version:", save / freeing, freeing * 1e3);
    }
    if (const double release = time("BM_ReleaseAfterApply"); release > 0) {
        std::printf("%-44s %9.1f ms  (after the apply, off its thread)\n", "  letting go of the 50 held versions:",
            release * 1e3);
    }
}

}

int main(int argc, char **argv)
{
    // Must exist before any benchmark runs, since waiting for a coroutine spins a Qt event loop
    // and the simulator's networking depends on it too.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize takes the flags it knows out of argv, so whatever is left is a mistake and ends
    // the run before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    vantrelisk::bench::MedianReporter reporter;
    // The reporter gathers the medians while the benchmarks run, so the targets can be printed
    // only after this call. A missed target shows in the text alone; the exit code stays 0.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printTargets(reporter);
    benchmark::Shutdown();
    return 0;
}
