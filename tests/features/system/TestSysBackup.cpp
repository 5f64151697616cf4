#include <cmath>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "features/system/SysBackup.h"
#include "features/system/SysDiff.h"
#include "pellanor/core/Clock.h"
#include "pellanor/core/Text.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"
#include "support/Json.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::JSONValue;
using vrktest::json;

namespace
{

const QDateTime backupDate(QDate(2026, 3, 3), QTime(9, 5, 7, 450), Qt::UTC);

JSONValue backupOf(std::string_view v2, std::string_view v1, const std::optional<std::string> &ownKey = std::nullopt)
{
    return SysBackup::assemble(*json(v2).asArray(), json(v1), json(R"({"id": "B1", "name": "Loft"})"), ownKey,
        backupDate);
}

std::string writeTo(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return "could not write";
    }
    return {};
}

QString loadError(const QString &path)
{
    try {
        SysBackup::load(path);
    } catch (const SysBackupError &error) {
        return error.description();
    }
    return u"loaded"_s;
}

}

class TestSysBackup final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }

    void assemblesTheSevenMembers();
    void redacts_data();
    void redacts();
    void hostileFilesGiveOneSentence_data();
    void hostileFilesGiveOneSentence();
    void loadsWhatItWrites();
    void encodesTheFileByteForByte();
    void summary_data();
    void summary();

    void captureAsksTwiceWhenTheListingIsWhole();
    void captureFetchesLeftOutTypesAndTellsNoneFromUnreadable();
};

void TestSysBackup::assemblesTheSevenMembers()
{
    const JSONValue document = backupOf(R"([
        {"id": "b", "type": "light", "n": 1},
        {"id": "a", "type": "light", "n": 2},
        {"type": "light", "n": 3},
        {"id": "a", "type": "light", "n": 4},
        {"id": "z", "n": 5},
        {"id": "r", "type": 7, "n": 6}
    ])",
        R"({"config": {"name": "Loft"}, "rules": {}, "capabilities": {"x": 1}})");
    const JSONValue expected = json(R"({
        "format": "io.zerkavo.vantrelisk.backup", "version": 1, "created": "2026-03-03T09:05:07Z",
        "generator": "Vantrelisk", "bridge": {"id": "B1", "name": "Loft"},
        "v2": {
            "light": [{"type": "light", "n": 3}, {"id": "a", "type": "light", "n": 2},
                      {"id": "a", "type": "light", "n": 4}, {"id": "b", "type": "light", "n": 1}],
            "unknown": [{"id": "r", "type": 7, "n": 6}, {"id": "z", "n": 5}]
        },
        "v1": {"config": {"name": "Loft"}, "rules": {}}
    })");
    QCOMPARE(document, expected);
}

void TestSysBackup::redacts_data()
{
    QTest::addColumn<QString>("v1");
    QTest::addColumn<QString>("ownKey");
    QTest::addColumn<QString>("expectedV1");

    QTest::newRow("own key between two others leaves its number unused")
        << uR"({"config": {"whitelist": {"A": {"name": "a"}, "B": {"name": "me"}, "C": {"name": "c"}}},
               "rules": {"1": {"owner": "C", "actions": [{"address": "/api/A/groups/1/action"}]}}})"_s
        << u"B"_s
        << uR"({"config": {"whitelist": {"<redacted-key-1>": {"name": "a"}, "<redacted-key-this-app>": {"name": "me"},
                                          "<redacted-key-3>": {"name": "c"}}},
               "rules": {"1": {"owner": "<redacted-key-3>",
                               "actions": [{"address": "/api/<redacted-key-1>/groups/1/action"}]}}})"_s;
    QTest::newRow("own key missing from the whitelist is still replaced")
        << uR"({"config": {"whitelist": {"A": {}}}, "schedules": {"1": {"owner": "OWN", "name": "by OWN"}}})"_s
        << u"OWN"_s
        << uR"({"config": {"whitelist": {"<redacted-key-1>": {}}},
               "schedules": {"1": {"owner": "<redacted-key-this-app>", "name": "by OWN"}}})"_s;
    QTest::newRow("owners and addresses the whitelist misses are numbered after it")
        << uR"({"config": {"whitelist": {"B": {}}},
               "rules": {"1": {"owner": "ZZold"}, "2": {"owner": "B"}},
               "schedules": {"1": {"command": {"address": "/api/GONE/lights/1/state"}}}})"_s
        << QString()
        << uR"({"config": {"whitelist": {"<redacted-key-1>": {}}},
               "rules": {"1": {"owner": "<redacted-key-3>"}, "2": {"owner": "<redacted-key-1>"}},
               "schedules": {"1": {"command": {"address": "/api/<redacted-key-2>/lights/1/state"}}}})"_s;
    QTest::newRow("by place only: an owner that reads like other text leaves that text alone")
        << uR"({"config": {"whitelist": {"K1": {}}},
               "rules": {"1": {"owner": "none", "lasttriggered": "none",
                               "actions": [{"address": "/api/none/lights/1/state", "body": {"scene": "none"}}]}},
               "schedules": {"2": {"owner": "K1", "localtime": "none", "command": {"address": "/api/K1/groups/0/action"}}}})"_s
        << QString()
        << uR"({"config": {"whitelist": {"<redacted-key-1>": {}}},
               "rules": {"1": {"owner": "<redacted-key-2>", "lasttriggered": "none",
                               "actions": [{"address": "/api/<redacted-key-2>/lights/1/state", "body": {"scene": "none"}}]}},
               "schedules": {"2": {"owner": "<redacted-key-1>", "localtime": "none",
                                   "command": {"address": "/api/<redacted-key-1>/groups/0/action"}}}})"_s;
    QTest::newRow("a key segment at the end of an address, and paths in lists")
        << uR"({"config": {"whitelist": {"K1": {}, "K2": {}}},
               "resourcelinks": {"7": {"links": ["/api/K2/x", "/lights/1", "/api/K2"], "owner": "K1", "n": 1}},
               "rules": {"3": {"actions": [{"address": "/api/K1"}]}}})"_s
        << QString()
        << uR"({"config": {"whitelist": {"<redacted-key-1>": {}, "<redacted-key-2>": {}}},
               "resourcelinks": {"7": {"links": ["/api/<redacted-key-2>/x", "/lights/1", "/api/<redacted-key-2>"],
                                       "owner": "<redacted-key-1>", "n": 1}},
               "rules": {"3": {"actions": [{"address": "/api/<redacted-key-1>"}]}}})"_s;
    QTest::newRow("nothing to redact")
        << uR"({"config": {"name": "x"}, "rules": {"1": {"owner": ""}}})"_s << QString()
        << uR"({"config": {"name": "x"}, "rules": {"1": {"owner": ""}}})"_s;
}

void TestSysBackup::redacts()
{
    QFETCH(QString, v1);
    QFETCH(QString, ownKey);
    QFETCH(QString, expectedV1);
    const std::optional<std::string> own = ownKey.isEmpty() ? std::nullopt : std::optional(pellanor::toStdString(ownKey));
    const JSONValue document = backupOf("[]", pellanor::toStdString(v1), own);
    QCOMPARE(*document.find("v1"), json(pellanor::toStdString(expectedV1)));
}

void TestSysBackup::hostileFilesGiveOneSentence_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kind"); // how the file is made
    QTest::addColumn<QString>("sentence");

    const QByteArray deep = QByteArray(10'000, '[') + QByteArray(10'000, ']');
    QTest::newRow("not JSON") << QByteArray("hello") << u"file"_s << u"isn't valid JSON"_s;
    QTest::newRow("invalid UTF-8") << QByteArray("{\"format\": \"\xff\xfe\"}") << u"file"_s << u"isn't valid JSON"_s;
    QTest::newRow("truncated") << QByteArray(R"({"format": "io.zerkavo.vantrelisk.backup", "v2": {)") << u"file"_s
                               << u"isn't valid JSON"_s;
    QTest::newRow("10,000 levels deep") << deep << u"file"_s << u"isn't valid JSON"_s;
    QTest::newRow("another format") << QByteArray(R"({"format": "io.example.other"})") << u"file"_s
                                    << u"\u201Cbackup.json\u201D isn't a Vantrelisk backup."_s;
    QTest::newRow("no format") << QByteArray(R"([1, 2])") << u"file"_s
                               << u"\u201Cbackup.json\u201D isn't a Vantrelisk backup."_s;
    QTest::newRow("200 MB sparse") << QByteArray() << u"sparse"_s << u"is too large to be a backup."_s;
    QTest::newRow("FIFO") << QByteArray() << u"fifo"_s << u"\u201Cbackup.json\u201D isn't a file."_s;
    QTest::newRow("directory") << QByteArray() << u"directory"_s << u"\u201Cbackup.json\u201D isn't a file."_s;
    QTest::newRow("gone after it was chosen") << QByteArray() << u"missing"_s
                                              << u"\u201Cbackup.json\u201D couldn't be opened because it doesn't exist."_s;
}

void TestSysBackup::hostileFilesGiveOneSentence()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);
    QFETCH(QString, sentence);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"backup.json"_s);
    if (kind == u"file"_s) {
        QCOMPARE(writeTo(path, bytes), std::string());
    } else if (kind == u"sparse"_s) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(200LL * 1000 * 1000));
    } else if (kind == u"fifo"_s) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); // nobody writes: a blocking read would hang
    } else if (kind == u"directory"_s) {
        QVERIFY(QDir(dir.path()).mkdir(u"backup.json"_s));
    }
    const QString error = loadError(path);
    QVERIFY2(error.contains(sentence), qPrintable(error));
    QVERIFY2(error.startsWith(u"\u201Cbackup.json\u201D"_s), qPrintable(error));
    QCOMPARE(error.count(u'\n'), 0);
}

void TestSysBackup::loadsWhatItWrites()
{
    const JSONValue document = backupOf(R"([{"id": "a/b", "type": "light", "metadata": {"name": "Desk"}}])",
        R"({"config": {"name": "Loft", "whitelist": {"k1": {"name": "Hue#Phone"}}}})", std::string("k1"));
    const QByteArray bytes = SysBackup::encode(document);
    QVERIFY(bytes.contains("\"a/b\"")); // slashes stay plain on disk
    QVERIFY(bytes.indexOf("\"bridge\"") < bytes.indexOf("\"created\"")); // keys sorted
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Loft backup.json"_s);
    QCOMPARE(writeTo(path, bytes), std::string());
    const JSONValue loaded = SysBackup::load(path);
    QCOMPARE(loaded, document);
    QVERIFY(SysDiff::compare(loaded, document, false).empty());

    // Any version of the format loads.
    QCOMPARE(writeTo(path, R"({"format": "io.zerkavo.vantrelisk.backup", "version": 9})"), std::string());
    QCOMPARE(*SysBackup::load(path).find("version"), JSONValue(9));
}

void TestSysBackup::encodesTheFileByteForByte()
{
    const JSONValue document = JSONValue::object({ { "b", JSONValue::array({ 1, 2.5, "x/y" }) },
        { "a", JSONValue::object({ { "\u00e9", "\n\"" } }) }, { "e", JSONValue::array({}) },
        { "o", JSONValue::object({}) }, { "t", true } });
    QCOMPARE(SysBackup::encode(document),
        QByteArray("{\n"
                   "  \"a\" : {\n"
                   "    \"\u00e9\" : \"\\n\\\"\"\n"
                   "  },\n"
                   "  \"b\" : [\n"
                   "    1,\n"
                   "    2.5,\n"
                   "    \"x/y\"\n"
                   "  ],\n"
                   "  \"e\" : [],\n"
                   "  \"o\" : {},\n"
                   "  \"t\" : true\n"
                   "}"));
    QCOMPARE(SysBackup::encode(JSONValue(std::nan(""))), QByteArray()); // a tree no writer can write
}

void TestSysBackup::summary_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no v2, no name, unreadable date")
        << uR"({"created": "yesterday", "bridge": {"name": 4}})"_s << u"Bridge \u00B7 ? \u00B7 0 resources"_s;
    QTest::newRow("non-array values count nothing")
        << uR"({"bridge": {"name": "Loft"}, "v2": {"light": [{}, {}], "scene": [{}], "odd": {"a": 1}}})"_s
        << u"Loft \u00B7 ? \u00B7 3 resources"_s;
}

void TestSysBackup::summary()
{
    QFETCH(QString, document);
    QFETCH(QString, expected);
    QCOMPARE(SysBackup::summary(json(pellanor::toStdString(document))), expected);
    // A readable date stands between the two dots, its time short (no seconds) with no language set too.
    const QLocale saved;
    QLocale::setDefault(QLocale::c());
    const QString dated = SysBackup::summary(json(R"({"created": "2026-03-03T09:05:07Z"})"));
    QLocale::setDefault(saved);
    QVERIFY2(dated.contains(u"2026"_s) && !dated.contains(u" ? "_s), qPrintable(dated));
    QVERIFY2(!dated.contains(u":07"_s), qPrintable(dated));
    // The date is the locale's abbreviated one, day first in British English.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const QString british = SysBackup::summary(json(R"({"created": "2026-03-03T09:05:07Z"})"));
    QLocale::setDefault(saved);
    QVERIFY2(british.startsWith(u"Bridge \u00B7 3 Mar 2026, "_s), qPrintable(british));
}

void TestSysBackup::captureAsksTwiceWhenTheListingIsWhole()
{
    vantrelisk::sim::BridgeSimulator::Options options;
    options.otherApplications = true;
    vrktest::SimulatedBridge bridge(options);
    QVERIFY(bridge.start());
    pellanor::ManualClock clock;
    auto connection = bridge.connect(clock);
    bridge.sim->clearRequests();

    const auto outcome = vrktest::awaitTask(SysBackup::capture(*connection));
    QVERIFY(outcome.done && outcome.value);
    QStringList paths;
    for (const auto &request : bridge.sim->requests()) {
        paths << request.method + u" "_s + request.path;
    }
    QCOMPARE(paths, (QStringList { u"GET /clip/v2/resource"_s, u"GET /api/***"_s }));

    const JSONValue &document = outcome.value->document;
    QVERIFY(outcome.value->unreadable.empty());
    QCOMPARE(document.asObject()->size(), std::size_t(7));
    QCOMPARE(*document.findPath("bridge/id"), JSONValue(connection->info().id));
    QVERIFY(document.findPath("v2/behavior_instance") && document.findPath("v2/smart_scene"));
    // Nine keys, none of them left in the text, the rules' owners and the schedules' addresses included.
    const std::string text = SysBackup::encode(document).toStdString();
    QCOMPARE(document.findPath("v1/config/whitelist")->asObject()->size(), std::size_t(9));
    QVERIFY(document.findPath("v1/config/whitelist/<redacted-key-this-app>"));
    for (const char *key : { "3b1d7c1f9e2a4d6b8c0e1f2a3b4c5d6e", "9f8e7d6c5b4a39281706f5e4d3c2b1a0" }) {
        QVERIFY2(text.find(key) == std::string::npos, key);
    }
    QVERIFY(text.find(pellanor::toStdString(bridge.credentials.username)) == std::string::npos);
    QVERIFY(text.find("\"/api/<redacted-key-") != std::string::npos);
}

void TestSysBackup::captureFetchesLeftOutTypesAndTellsNoneFromUnreadable()
{
    using Absent = vantrelisk::sim::BridgeAdministration::Absent;
    struct Case
    {
        Absent behaviour;
        Absent smart;
        bool behaviourKept;
        std::vector<std::string> unreadable;
    };
    const Case cases[] = {
        { Absent::none, Absent::missing, false, {} },
        { Absent::missing, Absent::failing, false, { "smart_scene" } },
    };
    for (const Case &c : cases) {
        vrktest::SimulatedBridge bridge;
        QVERIFY(bridge.start());
        bridge.sim->administration().leaveOutOfListing(u"behavior_instance"_s, c.behaviour);
        bridge.sim->administration().leaveOutOfListing(u"smart_scene"_s, c.smart);
        pellanor::ManualClock clock;
        auto connection = bridge.connect(clock);
        bridge.sim->clearRequests();

        const auto outcome = vrktest::awaitTask(SysBackup::capture(*connection));
        QVERIFY(outcome.done && outcome.value);
        QStringList paths;
        for (const auto &request : bridge.sim->requests()) {
            paths << request.path;
        }
        QCOMPARE(paths,
            (QStringList { u"/clip/v2/resource"_s, u"/clip/v2/resource/behavior_instance"_s,
                u"/clip/v2/resource/smart_scene"_s, u"/api/***"_s }));
        std::vector<std::string> unreadable;
        for (const auto &[type, why] : outcome.value->unreadable) {
            unreadable.push_back(type);
            QVERIFY2(why.contains(u"500"_s), qPrintable(why));
        }
        QCOMPARE(unreadable, c.unreadable);
        QVERIFY(!outcome.value->document.findPath("v2/behavior_instance"));
        QVERIFY(!outcome.value->document.findPath("v2/smart_scene"));
        QVERIFY(outcome.value->document.findPath("v2/light"));
    }
}

VRK_TEST_MAIN(TestSysBackup)
#include "TestSysBackup.moc"
