#include <QTemporaryDir>
#include <QTest>

#include "support/Json.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/scenes/SceneDraft.h"
#include "pellanor/scenes/SceneTestSupport.h"
#include "pellanor/scenes/SceneTransfer.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using scenetest::json;

class TestSceneTransfer final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void exportsFromTheStore();
    void fileRoundTrip();
    void effectsOnlyPaletteSurvivesImport();
    void fileTextIsTheTreesText_data();
    void fileTextIsTheTreesText();
    void readingRoads_data();
    void readingRoads();
    void entryDraftsAndPreviews();
    void fileNames_data();
    void fileNames();
    void dates_data();
    void dates();
    void documentReadsAndWrites();
};

void TestSceneTransfer::exportsFromTheStore()
{
    auto bridge = scenetest::offlineHome({ scenetest::fixture(QStringLiteral("scenes/every-mode.json")) });
    // The typed record refuses the action without a target and the point without "y"; the export reads the raw
    // JSON in the store, which keeps both.
    JSONValue decodable = scenetest::fixture(QStringLiteral("scenes/every-mode.json"));
    JSONArray &actions = *decodable.asObject()->find("actions")->asArray();
    actions.erase(actions.begin() + 5);
    actions[1].set({ "action", "gradient", "points" }, json(R"([{"color": {"xy": {"x": 0.6, "y": 0.35}}}])"));
    const auto scene = decodable.decode<HueScene>();
    QVERIFY(scene);
    HueScene gone = *scene;
    gone.id = "not-in-the-store";
    const QDateTime now(QDate(2026, 3, 1), QTime(10, 20, 30, 456), Qt::UTC);
    const SceneTransferFile file = SceneTransferFile::fromBridge({ *scene, gone }, *bridge, now);
    QCOMPARE(file.bridgeName, std::optional<std::string>("Home bridge"));
    QCOMPARE(file.exported, std::optional(QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30), Qt::UTC)));
    QCOMPARE(file.scenes.size(), std::size_t(2));
    const auto &entry = file.scenes[0];
    QCOMPARE(entry.name, std::string("Every mode"));
    QCOMPARE(entry.groupName, std::string("Living room"));
    QCOMPARE(entry.groupType, std::string("room"));
    QCOMPARE(entry.lights.size(), std::size_t(7)); // the action without a target is left out
    QCOMPARE(entry.lights[0].name, std::string("Living ceiling"));
    QCOMPARE(entry.lights[0].archetype, std::optional<std::string>("sultan_bulb"));
    QCOMPARE(entry.lights[4].name, std::string("00000000-0000-4000-8000-00000000dead"));
    QCOMPARE(entry.lights[4].archetype, std::nullopt);
    QCOMPARE(*entry.palette->find("effects_v2"),
        *scenetest::fixture(QStringLiteral("scenes/every-mode.json")).findPath("palette/effects_v2"));
    QVERIFY(file.scenes[1].lights.empty() && !file.scenes[1].palette);

    const JSONValue written = file.json();
    QCOMPARE(*written.find("exported"), JSONValue("2026-03-01T10:20:30Z"));
    QCOMPARE(*written.find("format"), JSONValue("tessaloom.scenes"));
    QCOMPARE(*written.findPath("scenes/0/lights/4"),
        json(R"({"name": "00000000-0000-4000-8000-00000000dead", "action": {"on": {"on": false}}})"));
}

void TestSceneTransfer::effectsOnlyPaletteSurvivesImport()
{
    // An exported effect scene whose palette holds nothing but "effects_v2" is recreated with that palette.
    const SceneTransferFile file = SceneTransferFile::read(json(R"({"format": "tessaloom.scenes", "scenes": [
        {"name": "Fire", "group": {"name": "Den", "type": "room"},
         "palette": {"effects_v2": [{"action": {"effect": "fire"}}]}, "lights": []}]})"));
    QVERIFY(file.scenes.front().palette);
    SceneDraft draft;
    draft.name = file.scenes.front().name;
    draft.group = ResourceRef { .rid = "den", .rtype = ResourceType::room };
    draft.palette = ScenePaletteDraft::read(file.scenes.front().palette);
    const JSONValue body = draft.createBody();
    const JSONValue *effects = body.findPath("palette/effects_v2");
    QVERIFY(effects);
    QCOMPARE(*effects, json(R"([{"action": {"effect": "fire"}}])"));
}

void TestSceneTransfer::fileRoundTrip()
{
    auto bridge = scenetest::offlineHome();
    const SceneTransferFile file = SceneTransferFile::fromBridge(*bridge->scenes(), *bridge);
    const JSONValue written = file.json();
    const std::string text = written.prettyString();
    const SceneTransferFile again = SceneTransferFile::read(*JSONValue::parse(text));
    QCOMPARE(again.json(), written);
    QVERIFY(again != file); // fresh entry ids
    SceneTransferFile sameIds = again;
    for (std::size_t i = 0; i < sameIds.scenes.size(); ++i) {
        sameIds.scenes[i].id = file.scenes[i].id;
    }
    QVERIFY(sameIds == file);
    // Handing the tree over gives the same file as reading a copy of it.
    QCOMPARE(SceneTransferFile::read(JSONValue(written)).json(), written);
    QCOMPARE(file.prettyString(), text);
}

void TestSceneTransfer::fileTextIsTheTreesText_data()
{
    QTest::addColumn<QString>("text"); // read, then written both ways

    QTest::newRow("texts that need escapes") << R"({"bridge": "a/b \"q\" \\ \u00e9 \u0001\u001f\u007f",
        "exported": "2026-03-01T10:20:30Z",
        "scenes": [{"name": "t\tn\nr\rb\bf\f", "group": {"name": "\u00fc/\u00e4", "type": "zone"},
            "lights": [{"name": "A", "archetype": "x\"y", "action": {"on": {"on": true}, "dimming": {"brightness": 56.3},
                "gradient": {"points": [{"color": {"xy": {"x": 0.1, "y": 0.2}}}], "mode": "a\nb"}}},
                {"name": "B", "action": []}, {"name": "C", "action": "text"}, {"name": "D", "action": {}}],
            "palette": {"color": [], "dimming": [{"brightness": 12.5}], "nested": [[1, [2, {}]], null, false]},
            "speed": 0.123456789012345, "auto_dynamic": true}]})";
    QTest::newRow("bare entries") << R"({"scenes": [{"lights": []}, {"lights": [], "auto_dynamic": false}]})";
    QTest::newRow("numbers") << R"({"scenes": [{"lights": [], "speed": 1}, {"lights": [], "speed": -0},
        {"lights": [], "speed": 1e21}, {"lights": [], "speed": 1e-7}, {"lights": [], "speed": -12345.678},
        {"lights": [{"action": {"dimming": {"brightness": 9007199254740993}}}], "speed": 0.1}]})";
    QTest::newRow("bridge answer") << R"({"data": [{"metadata": {"name": "R"}, "group": {"rtype": "zone"},
        "actions": [{"target": {"rid": "l1"}, "action": {"on": {"on": false}}}, {"action": {}}]}]})";
}

void TestSceneTransfer::fileTextIsTheTreesText()
{
    QFETCH(QString, text);
    const SceneTransferFile file = SceneTransferFile::read(json(text.toStdString()));
    const std::string written = file.prettyString();
    QVERIFY(!written.empty());
    QCOMPARE(written, file.json().prettyString());

    SceneTransferFile unwritable = file;
    unwritable.scenes.back().speed = qInf(); // as the tree's writer: no text at all
    QCOMPARE(unwritable.prettyString(), std::string());
    QCOMPARE(unwritable.json().prettyString(), std::string());
}

void TestSceneTransfer::readingRoads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("entries"); // 0: the reader throws
    QTest::addColumn<QString>("first"); // name|groupName|groupType|lights

    QTest::newRow("scenes without format")
        << R"({"format": "other", "version": 2, "scenes": [{"lights": [{"name": "A", "archetype": 3}]}, {"nolights": 1}]})"
        << 1 << "Imported||room|1";
    QTest::newRow("format without a scenes array") << R"({"format": "tessaloom.scenes", "scenes": {}})" << 0 << "";
    QTest::newRow("bridge answer") << R"({"data": [{"metadata": {"name": "R"}, "group": {"rtype": "zone"},
        "actions": [{"target": {"rid": "l1"}}, {"action": {"on": {"on": false}}}]}, {"metadata": {"name": "no actions"}}]})"
                                   << 1 << "R||zone|2";
    QTest::newRow("one bridge scene") << R"({"metadata": {"name": "S"}, "actions": []})" << 1 << "S||room|0";
    QTest::newRow("bare array") << R"([{"lights": []}])" << 0 << "";
    QTest::newRow("wrong kinds") << R"({"scenes": [{"name": 5, "group": {"name": "G", "type": "zone"}, "speed": "fast",
        "auto_dynamic": 1, "lights": [{"action": 3}, 7]}]})"
                                 << 1 << "Imported|G|zone|2";
    QTest::newRow("not an object") << R"("scenes")" << 0 << "";
}

void TestSceneTransfer::readingRoads()
{
    QFETCH(QString, text);
    QFETCH(int, entries);
    QFETCH(QString, first);
    const JSONValue value = json(text.toStdString());
    if (entries == 0) {
        QVERIFY_THROWS_EXCEPTION(SceneFileError, SceneTransferFile::read(value));
        QCOMPARE(SceneFileError().description(), u"That file doesn\u2019t contain any scenes."_qs);
        return;
    }
    const SceneTransferFile file = SceneTransferFile::read(value);
    QCOMPARE(int(file.scenes.size()), entries);
    const auto &entry = file.scenes.front();
    QCOMPARE(QString::fromStdString(entry.name + "|" + entry.groupName + "|" + entry.groupType + "|")
            + QString::number(entry.lights.size()),
        first);
    QVERIFY(!entry.speed && !entry.autoDynamic);
    for (const auto &light : entry.lights) {
        QVERIFY(!light.archetype);
    }
}

void TestSceneTransfer::entryDraftsAndPreviews()
{
    const SceneTransferFile file = SceneTransferFile::read(json(R"({"scenes": [
        {"lights": [{"name": "A", "archetype": "hue_go", "action": {"color": {"xy": {"x": 0.6, "y": 0.3}}}},
                    {"name": "B"}, {"action": {"on": {"on": false}}}],
         "palette": {"color": [], "color_temperature": []}},
        {"lights": [{"action": {}}], "palette": {"color_temperature": [{"color_temperature": {"mirek": 300}}]}}]})"));
    const auto drafts = file.scenes[0].draftLights();
    QCOMPARE(drafts.size(), std::size_t(3));
    QCOMPARE(drafts[1].draft, SceneLightDraft::read("import-1", JSONObject {}));
    QCOMPARE(drafts[0].draft.id, std::string("import-0"));
    QCOMPARE(drafts[0].archetype, std::optional<std::string>("hue_go"));
    QCOMPARE(file.scenes[0].previewColors().size(), std::size_t(2)); // the lights': the off one adds none
    QCOMPARE(file.scenes[1].previewColors().size(), std::size_t(1)); // the palette's white
}

void TestSceneTransfer::fileNames_data()
{
    QTest::addColumn<QString>("scenes");
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QString>("safe");
    QTest::newRow("one") << R"([{"name": "Relax", "group": {"name": "Lounge"}, "lights": []}])"
                         << u"Relax \u2013 Lounge.hue-scenes.json"_qs << u"Relax \u2013 Lounge.hue-scenes.json"_qs;
    QTest::newRow("three") << R"([{"lights": []}, {"lights": []}, {"lights": []}])"
                           << "Scenes (3).hue-scenes.json"
                           << "Scenes (3).hue-scenes.json";
    QTest::newRow("path in the name") << R"([{"name": "../../.ssh/x", "group": {"name": "a\\b"}, "lights": []}])"
                                      << u"../../.ssh/x \u2013 a\\b.hue-scenes.json"_qs
                                      << u"---..-.ssh-x \u2013 a-b.hue-scenes.json"_qs;
    QTest::newRow("hidden file and controls")
        << R"([{"name": ".x\u0000\n\u007f", "lights": []}])" << u".x\u0000\n\u007f \u2013 .hue-scenes.json"_qs
        << u"-x--- \u2013 .hue-scenes.json"_qs;
}

void TestSceneTransfer::fileNames()
{
    QFETCH(QString, scenes);
    QFETCH(QString, suggested);
    QFETCH(QString, safe);
    JSONValue value = JSONObject {};
    value.set("scenes", json(scenes.toStdString()));
    const SceneTransferFile file = SceneTransferFile::read(value);
    QCOMPARE(file.suggestedFilename(), suggested);
    QCOMPARE(singleFileName(file.suggestedFilename()), safe);
    QCOMPARE(SceneTransferFile {}.suggestedFilename(), u"Scenes (0).hue-scenes.json"_qs);
}

void TestSceneTransfer::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("date");
    const QDateTime noon(QDate(2025, 6, 30), QTime(12, 0, 5), Qt::UTC);
    QTest::newRow("UTC") << "2025-06-30T12:00:05Z" << noon;
    QTest::newRow("offset") << "2025-06-30T14:00:05+02:00" << noon;
    QTest::newRow("fraction refused") << "2025-06-30T12:00:05.5Z" << QDateTime();
    QTest::newRow("no zone") << "2025-06-30T12:00:05" << QDateTime();
    QTest::newRow("no such day") << "2025-02-30T12:00:05Z" << QDateTime();
    QTest::newRow("lenient forms refused") << "2025-6-30T12:00:05Z" << QDateTime();
    QTest::newRow("trailing text") << "2025-06-30T12:00:05Zx" << QDateTime();
}

void TestSceneTransfer::dates()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, date);
    const auto parsed = parseInternetDateTime(text);
    QCOMPARE(parsed.has_value(), date.isValid());
    if (parsed) {
        QCOMPARE(*parsed, date);
        QCOMPARE(parsed->timeSpec(), Qt::UTC);
    }
    JSONValue file = json(R"({"scenes": [{"lights": []}]})");
    file.set("exported", JSONValue(text.toStdString()));
    QCOMPARE(SceneTransferFile::read(file).exported, parsed); // a bad date is no error
}

void TestSceneTransfer::documentReadsAndWrites()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.hue-scenes.json"));
    const SceneExportDocument document { QByteArrayLiteral("{\"scenes\": []}") };
    QCOMPARE(document.write(path), std::nullopt);
    QCOMPARE(SceneExportDocument::read(path).data, document.data);
    QVERIFY(SceneExportDocument::read(dir.filePath(QStringLiteral("missing"))).data.isEmpty());
}

VRK_TEST_GUILESS_MAIN(TestSceneTransfer)
#include "TestSceneTransfer.moc"
