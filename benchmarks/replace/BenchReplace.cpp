// The replacement journal at scale: 500 records of 40 changes each loaded from their folder (as every opening of
// the wizard does) against reading the same files' bytes alone, and one write-ahead save of a 50-change record.
// Prints the figures against their targets from the medians of the repetitions.
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include "pellanor/replace/ReplacementJournal.h"
#include "pellanor/store/AtomicFile.h"
#include "support/MedianReporter.h"

namespace
{

using namespace pellanor;

ReplacementChange change(int i)
{
    ReplacementChange c;
    c.category = i % 2 ? ReplacementChange::Category::scene : ReplacementChange::Category::rule;
    if (i % 2) {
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
    c.id = ReplacementChange::makeID(c.category, c.target);
    c.title = "Change " + std::to_string(i);
    c.summary = "Moves the light";
    c.undo = c.body;
    return c;
}

ReplacementRecord record(int changes, int n)
{
    ReplacementRecord r;
    r.id = QUuid::createUuid();
    r.date = QDateTime::fromSecsSinceEpoch(1'790'000'000 + n, Qt::UTC);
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

Folder &folder()
{
    static Folder instance;
    return instance;
}

void BM_JournalLoad500(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(folder().journal.load(QStringLiteral("001788fffe000001")));
    }
}

void BM_JournalBytesOnly(benchmark::State &state)
{
    for (auto _ : state) {
        const QDir dir(folder().journal.folder());
        qsizetype total = 0;
        for (const QString &name : dir.entryList(QDir::Files, QDir::NoSort)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly)) {
                total += file.readAll().size();
            }
        }
        benchmark::DoNotOptimize(total);
    }
}

void BM_WriteAheadSave(benchmark::State &state)
{
    QTemporaryDir dir;
    const ReplacementJournal journal(dir.path());
    const ReplacementRecord r = record(50, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(journal.save(r));
    }
}

// The reference: the same bytes replaced with the file and its folder both flushed, as other files are saved.
void BM_FullySyncedSave(benchmark::State &state)
{
    QTemporaryDir dir;
    const ReplacementJournal journal(dir.path());
    const ReplacementRecord r = record(50, 0);
    const QString path = journal.filePath(r.id);
    const QByteArray bytes = r.toJSON();
    for (auto _ : state) {
        benchmark::DoNotOptimize(pellanor::writeFileAtomically(path, bytes));
    }
}

BENCHMARK(BM_JournalLoad500)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_JournalBytesOnly)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_WriteAheadSave)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FullySyncedSave)->Unit(benchmark::kMillisecond)->Repetitions(5);

void printTargets(const vantrelisk::bench::MedianReporter &reporter)
{
    const auto time = [&](const char *name) { return reporter.seconds(name).value_or(0.0); };
    const auto line = [](const char *what, double value, const char *unit, const char *target, bool met) {
        std::printf("%-44s %9.3f %-3s (target %s) %s\n", what, value, unit, target, met ? "met" : "MISSED");
    };
    std::printf("\nReplacement journal (medians of the repetitions)\n");
    const double load = time("BM_JournalLoad500");
    const double bytes = time("BM_JournalBytesOnly");
    line("500 journal records loaded:", load * 1e3, "ms", "< 100 ms", load < 0.100);
    if (bytes > 0) {
        std::printf("%-44s %9.2f x   (reading the same files' bytes alone)\n", "  against the bytes alone:", load / bytes);
    }
    const double save = time("BM_WriteAheadSave");
    line("write-ahead save of 50 changes:", save * 1e3, "ms", "< 5 ms", save < 0.005);
    if (const double full = time("BM_FullySyncedSave"); full > 0) {
        std::printf("%-44s %9.2f x   (the file and its folder both flushed: %.3f ms)\n", "  against a fully synced save:",
            save / full, full * 1e3);
    }
}

}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    vantrelisk::bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printTargets(reporter);
    benchmark::Shutdown();
    return 0;
}
