/*
 * Checks that scenes, light actions and palettes survive being read into drafts and written back
 * as request bodies. Writing normalises the input: it rounds, clamps, fills in defaults and drops
 * unusable parts, so the tables pair an input with the exact JSON expected from it. A recurring
 * check is the fixed point, where reading a written body and writing it again must change nothing.
 * Other tests cover the summary text, the swatch colours, palettes built from plain colours and
 * equality between drafts.
 */
#include <QTest>

#include "pellanor/json/JSONValue.h"
#include "pellanor/scenes/SceneDraft.h"
#include "pellanor/scenes/SceneTools.h"
#include "support/Json.h"
#include "pellanor/scenes/SceneTestSupport.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using scenetest::json;

class TestSceneDraft final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void readsScene_data();
    void readsScene();
    void actionRoundTrip_data();
    void actionRoundTrip();
    void changedEffectDropsParameters();
    void summaryAndSwatch_data();
    void summaryAndSwatch();
    void paletteBodies_data();
    void paletteBodies();
    void paletteFromColors();
    void fixtureBodiesAreFixedPoints();
    void equalityFollowsPaletteIds();
};

// In rows that yield no draft, the name, speed and lights are placeholders: readsScene returns
// before it fetches them.
void TestSceneDraft::readsScene_data()
{
    QTest::addColumn<QString>("scene");
    QTest::addColumn<bool>("drafted");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("speed");
    QTest::addColumn<QByteArrayList>("lights");

    QTest::newRow("no group") << R"({"actions": []})" << false << "" << 0.0 << QByteArrayList {};
    // The group's rid has to be a string; a number is treated like a missing group.
    QTest::newRow("rid is a number") << R"({"group": {"rid": 4, "rtype": "room"}})" << false << "" << 0.0
                                     << QByteArrayList {};
    // A group is enough for a draft. The name then falls back to "Scene" and the speed to 0.6.
    QTest::newRow("defaults") << R"({"group": {"rid": "g", "rtype": "room"}})" << true << "Scene" << 0.6
                              << QByteArrayList {};
    // The second entry names no light and is dropped. The third is kept although its action is the
    // number 5, because its target is usable, so the ids are a and c in their original order.
    QTest::newRow("action without target skipped")
        << R"({"group": {"rid": "g", "rtype": "zone"}, "metadata": {"name": "N"}, "speed": 0.25,
               "actions": [{"target": {"rid": "a"}}, {"action": {}}, {"target": {"rid": "c"}, "action": 5}]})"
        << true << "N" << 0.25 << QByteArrayList { "a", "c" };
}

void TestSceneDraft::readsScene()
{
    QFETCH(QString, scene);
    QFETCH(bool, drafted);
    const auto draft = SceneDraft::read(json(scene.toStdString()));
    QCOMPARE(draft.has_value(), drafted);
    if (!drafted) {
        return;
    }
    QFETCH(QString, name);
    QFETCH(double, speed);
    QFETCH(QByteArrayList, lights);
    QCOMPARE(QString::fromStdString(draft->name), name);
    QCOMPARE(draft->speed, speed);
    // None of the rows sets auto_dynamic, so this checks its default.
    QCOMPARE(draft->autoDynamic, false);
    QByteArrayList ids;
    for (const auto &light : draft->lights) {
        ids << QByteArray::fromStdString(light.id);
        QCOMPARE(light.actionJSON(), json(R"({"on": {"on": true}})")); // no action, or not an object
    }
    QCOMPARE(ids, lights);
}

void TestSceneDraft::actionRoundTrip_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<SceneLightMode>("mode");
    QTest::addColumn<QString>("written");

    QTest::newRow("empty") << "{}" << SceneLightMode::brightness << R"({"on": {"on": true}})";
    // The mode is still read from the colour key although the light is off; writing then leaves
    // out the brightness, dynamics and colour.
    QTest::newRow("off drops everything")
        << R"({"on": {"on": false}, "dimming": {"brightness": 10}, "dynamics": {"duration": 400}, "color": {"xy": {"x": 0.3, "y": 0.3}}})"
        << SceneLightMode::color << R"({"on": {"on": false}})";
    QTest::newRow("extras kept")
        << R"({"on": {"on": true}, "dimming": {"brightness": 40}, "dynamics": {"duration": 400}})"
        << SceneLightMode::brightness
        << R"({"on": {"on": true}, "dimming": {"brightness": 40}, "dynamics": {"duration": 400}})";
    // A mirek is cut to a whole number, not rounded, so 250.9 becomes 250. The colour is not
    // written, since an action carries one mode.
    QTest::newRow("temperature beats colour")
        << R"({"color": {"xy": {"x": 0.3, "y": 0.3}}, "color_temperature": {"mirek": 250.9}})"
        << SceneLightMode::temperature << R"({"on": {"on": true}, "color_temperature": {"mirek": 250}})";
    // Converting 1e30 to an integer type is undefined in C++, so the value has to be rejected
    // before the cast. With the temperature gone, the colour decides the mode.
    QTest::newRow("mirek beyond the integer range reads as absent")
        << R"({"color": {"xy": {"x": 0.3, "y": 0.3}}, "color_temperature": {"mirek": 1e30}})"
        << SceneLightMode::color << R"({"on": {"on": true}, "color": {"xy": {"x": 0.3, "y": 0.3}}})";
    QTest::newRow("colour rounded to 4 decimals")
        << R"({"color": {"xy": {"x": 0.123456, "y": 0.98765}}})" << SceneLightMode::color
        << R"({"on": {"on": true}, "color": {"xy": {"x": 0.1235, "y": 0.9877}}})";
    QTest::newRow("gradient point without y skipped")
        << R"({"gradient": {"points": [{"color": {"xy": {"x": 0.1, "y": 0.2}}}, {"color": {"xy": {"x": 0.3}}},
               {"color": {"xy": {"x": 0.5, "y": 0.4}}}], "mode": "random_pixelated"}})"
        << SceneLightMode::gradient
        << R"({"on": {"on": true}, "gradient": {"mode": "random_pixelated", "points": [{"color": {"xy": {"x": 0.1, "y": 0.2}}},
               {"color": {"xy": {"x": 0.5, "y": 0.4}}}]}})";
    // The value no_effect neither selects the effect mode nor reaches the written action.
    QTest::newRow("no_effect leaves the mode to the other keys")
        << R"({"color": {"xy": {"x": 0.3, "y": 0.3}}, "effects_v2": {"action": {"effect": "no_effect"}}})"
        << SceneLightMode::color << R"({"on": {"on": true}, "color": {"xy": {"x": 0.3, "y": 0.3}}})";
    // The effect wins over the colour, and the effects_v2 object comes back with its parameters.
    // The next row shows that the older form is also written back as it was read.
    QTest::newRow("effects_v2 with parameters kept")
        << R"({"effects_v2": {"action": {"effect": "candle", "parameters": {"speed": 0.3}}}, "color": {"xy": {"x": 0.3, "y": 0.3}}})"
        << SceneLightMode::effect
        << R"({"on": {"on": true}, "effects_v2": {"action": {"effect": "candle", "parameters": {"speed": 0.3}}}})";
    QTest::newRow("older effects form") << R"({"effects": {"effect": "fire"}})" << SceneLightMode::effect
                                        << R"({"on": {"on": true}, "effects": {"effect": "fire"}})";
    // Brightness is limited to 0 to 100 on writing: 120 becomes 100 and, in the next row, -5
    // becomes 0. The draft itself keeps the larger value, as the 1e300 row of the summary test
    // shows.
    QTest::newRow("brightness over 100") << R"({"dimming": {"brightness": 120}})" << SceneLightMode::brightness
                                         << R"({"on": {"on": true}, "dimming": {"brightness": 100}})";
    QTest::newRow("negative brightness") << R"({"dimming": {"brightness": -5}})" << SceneLightMode::brightness
                                         << R"({"on": {"on": true}, "dimming": {"brightness": 0}})";
    // 0.125 is exact in binary, so this is a true half: 12.5 hundredths become 13. Rounding halves
    // to even would give 0.12.
    QTest::newRow("brightness half rounds away") << R"({"dimming": {"brightness": 0.125}})"
                                                 << SceneLightMode::brightness
                                                 << R"({"on": {"on": true}, "dimming": {"brightness": 0.13}})";
}

void TestSceneDraft::actionRoundTrip()
{
    QFETCH(QString, action);
    QFETCH(SceneLightMode, mode);
    QFETCH(QString, written);
    const SceneLightDraft draft = SceneLightDraft::read("l", json(action.toStdString()));
    QCOMPARE(draft.mode, mode);
    const JSONValue once = draft.actionJSON();
    QCOMPARE(once, json(written.toStdString()));
    // Normalising must be finished after one pass. A mirek of 250.9 is written as 250, for
    // example, and 250 has to stay 250.
    QCOMPARE(SceneLightDraft::read("l", once).actionJSON(), once); // one read and write is a fixed point
}

void TestSceneDraft::changedEffectDropsParameters()
{
    SceneLightDraft draft = SceneLightDraft::read(
        "l", json(R"({"on": {"on": true}, "effects_v2": {"action": {"effect": "candle", "parameters": {"speed": 0.3}}}})"));
    // The draft holds on to the effects_v2 object it was read from, which is how parameters
    // survive a round trip.
    QVERIFY(draft.rawEffectsV2.has_value());
    // The kept object still names candle, so the writer must notice that it no longer matches the
    // effect. Otherwise the old effect and its speed would be sent.
    draft.effect = "fire";
    QCOMPARE(draft.actionJSON(), json(R"({"on": {"on": true}, "effects": {"effect": "fire"}})"));

    // Switched on in an editor, an action that switched its light off writes a brightness.
    SceneLightDraft off = SceneLightDraft::read("l", json(R"({"on": {"on": false}})"));
    // An action that is on and has no brightness is written without one, as the "empty" row shows.
    // For an action that is off the flag is set instead, and the brightness defaults to 100.
    QVERIFY(off.includeDimming);
    off.on = true;
    QCOMPARE(off.actionJSON(), json(R"({"on": {"on": true}, "dimming": {"brightness": 100}})"));
}

void TestSceneDraft::summaryAndSwatch_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<int>("colors");

    QTest::newRow("off") << R"({"on": {"on": false}})" << "Off" << 0;
    // The text shows whole percents, so 49.5 appears as 50%. A light with brightness alone still
    // has one swatch colour.
    QTest::newRow("brightness") << R"({"dimming": {"brightness": 49.5}})" << "50%" << 1;
    QTest::newRow("colour") << R"({"color": {"xy": {"x": 0.3, "y": 0.3}}})" << "Colour \u00b7 100%" << 1;
    // Kelvin is 1000000 divided by the mirek. Counting 0 as 1 avoids a division by zero and gives
    // 1000000 K; in the next row 1000000 / 366 is 2732.2, shown as 2732.
    QTest::newRow("mirek 0 counts as 1") << R"({"color_temperature": {"mirek": 0}})" << "1000000 K \u00b7 100%" << 1;
    QTest::newRow("temperature") << R"({"color_temperature": {"mirek": 366}, "dimming": {"brightness": 20}})"
                                 << "2732 K \u00b7 20%" << 1;
    QTest::newRow("gradient counts points")
        << R"({"gradient": {"points": [{"color": {"xy": {"x": 0.1, "y": 0.2}}}, {"color": {"xy": {"x": 0.1}}},
               {"color": {"xy": {"x": 0.5, "y": 0.4}}}]}})"
        << "Gradient (2) \u00b7 100%" << 2;
    QTest::newRow("effect") << R"({"effects": {"effect": "sun_beam"}})" << "Sun Beam \u00b7 100%" << 1;
    // 1e300 fits no 64-bit integer, so the summary shows the largest signed one instead.
    QTest::newRow("brightness too large to round") << R"({"dimming": {"brightness": 1e300}})"
                                                   << "9223372036854775807%" << 1;
}

void TestSceneDraft::summaryAndSwatch()
{
    QFETCH(QString, action);
    QFETCH(QString, summary);
    QFETCH(int, colors);
    const SceneLightDraft draft = SceneLightDraft::read("l", json(action.toStdString()));
    QCOMPARE(QString::fromStdString(draft.summary()), summary);
    QCOMPARE(int(draft.displayColors().size()), colors);
    // A single swatch colour exists exactly when the list of display colours isn't empty.
    QCOMPARE(draft.displayRGB().has_value(), colors > 0);
}

void TestSceneDraft::paletteBodies_data()
{
    QTest::addColumn<QString>("palette");
    QTest::addColumn<bool>("autoDynamic");
    QTest::addColumn<bool>("created");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("sentDynamic");

    const char *empty = R"({"color": [], "color_temperature": [], "dimming": [], "effects": []})";
    // Without a palette the update body still sends four empty lists, while the create body omits
    // the key. The requested auto_dynamic turns false because there are no colours to move
    // through.
    QTest::newRow("none") << "null" << true << false << empty << false;
    // Here effects_v2 takes the place of the effects key, which is not written even as an empty
    // list. The next row shows that an empty effects_v2 counts as no palette.
    QTest::newRow("only effects_v2")
        << R"({"effects_v2": [{"action": {"effect": "candle"}}]})" << false << true
        << R"({"color": [], "color_temperature": [], "dimming": [], "effects_v2": [{"action": {"effect": "candle"}}]})"
        << false;
    QTest::newRow("empty effects_v2") << R"({"effects_v2": []})" << false << false << empty << false;
    QTest::newRow("only dimming keeps dynamics off")
        << R"({"dimming": [{"brightness": 40.555}]})" << true << true
        << R"({"color": [], "color_temperature": [], "dimming": [{"brightness": 40.56}], "effects": []})" << false;
    // The colour without y and the effect entry without a name are dropped. The white gets a
    // brightness of 100 and its mirek 300.7 becomes 300, but the colour's brightness 150 is not
    // limited. As the effects list is filled, effects_v2 is left out.
    QTest::newRow("colours, whites and effects")
        << R"({"color": [{"color": {"xy": {"x": 0.31234, "y": 0.3}}, "dimming": {"brightness": 150}}, {"color": {"xy": {"x": 1}}}],
               "color_temperature": [{"color_temperature": {"mirek": 300.7}}],
               "effects": [{"effect": "opal"}, {"nothing": 1}], "effects_v2": [{"action": {"effect": "candle"}}]})"
        << true << true
        << R"({"color": [{"color": {"xy": {"x": 0.3123, "y": 0.3}}, "dimming": {"brightness": 150}}],
               "color_temperature": [{"color_temperature": {"mirek": 300}, "dimming": {"brightness": 100}}],
               "dimming": [], "effects": [{"effect": "opal"}]})"
        << true;
}

void TestSceneDraft::paletteBodies()
{
    QFETCH(QString, palette);
    QFETCH(bool, autoDynamic);
    QFETCH(bool, created);
    QFETCH(QString, written);
    QFETCH(bool, sentDynamic);
    JSONValue scene = json(R"({"group": {"rid": "g", "rtype": "room"}, "metadata": {"name": "P"}})");
    // The word null in the table means that the key is left out of the scene, not that a JSON null
    // is stored.
    if (palette != u"null") {
        scene.set("palette", json(palette.toStdString()));
    }
    scene.set("auto_dynamic", JSONValue(autoDynamic));
    const SceneDraft draft = *SceneDraft::read(scene);
    const JSONValue update = draft.updateBody();
    const JSONValue create = draft.createBody();
    QCOMPARE(update["palette"], std::optional(json(written.toStdString())));
    QCOMPARE(create.find("palette") != nullptr, created);
    QCOMPARE(update["auto_dynamic"], std::optional(JSONValue(sentDynamic)));
    QCOMPARE(ScenePaletteDraft::read(update["palette"]).json(), *update["palette"]); // fixed point
}

void TestSceneDraft::paletteFromColors()
{
    std::vector<XY> twelve;
    // The colours are 0.02 apart in x, too far to count as duplicates, so the limit of nine is
    // what shortens the list. The first nine stay in order, which makes index 8 the ninth input.
    for (int i = 0; i < 12; ++i) {
        twelve.push_back({ .x = 0.1 + 0.02 * i, .y = 0.3 });
    }
    const ScenePaletteDraft nine = ScenePaletteDraft::from(twelve, 60);
    QCOMPARE(nine.colors.size(), std::size_t(9));
    QCOMPARE(nine.dimming, std::vector<double> { 60 });
    QCOMPARE(nine.colors[8].xy, twelve[8]);
    QCOMPARE(nine.colors[8].brightness, 60.0);

    // The second colour is off by 0.003 in x and 0.004 in y, a distance of 0.005 from the first.
    const ScenePaletteDraft near = ScenePaletteDraft::from({ { 0.3, 0.3 }, { 0.303, 0.304 }, { 0.31, 0.3 } }, 50);
    QCOMPARE(near.colors.size(), std::size_t(2)); // 0.005 from the first is dropped; 0.01 away is kept
    QCOMPARE(near.colors[1].xy, (XY { 0.31, 0.3 }));
}

void TestSceneDraft::fixtureBodiesAreFixedPoints()
{
    const SceneDraft draft = *SceneDraft::read(scenetest::fixture(QStringLiteral("scenes/every-mode.json")));
    QCOMPARE(draft.lights.size(), std::size_t(7));
    QCOMPARE(draft.lights[1].gradientPoints.size(), std::size_t(2));
    const JSONValue update = draft.updateBody();
    // An update body names neither the group nor the type; both appear in the create body checked
    // below.
    QVERIFY(!update.find("group") && !update.find("type"));
    QCOMPARE(update["auto_dynamic"], std::optional(JSONValue(false))); // a palette of effects only
    // Reading needs a group, so it is put back before the second pass.
    JSONValue again = update;
    again.set("group", draft.group.json());
    QCOMPARE(SceneDraft::read(again)->updateBody(), update);
    const JSONValue create = draft.createBody();
    QCOMPARE(create["palette"], update["palette"]); // effects_v2 alone still is a palette
    QCOMPARE(create["group"], std::optional(json(R"({"rid": "e0ee17b5-3df3-4ef7-a1d9-121b5b5b7850", "rtype": "room"})")));
    QCOMPARE(create["type"], std::optional(JSONValue("scene")));

    SceneDraft renamed = draft;
    // A name of nothing but white space counts as missing and falls back to "Scene". The longer
    // name below is cut from 40 characters to 32.
    renamed.name = "  \n ";
    QCOMPARE(renamed.createBody().findPath("metadata/name")->compactString(), std::string("\"Scene\""));
    renamed.name = std::string(40, 'x');
    QCOMPARE(*renamed.updateBody().findPath("metadata/name"), JSONValue(std::string(32, 'x')));
}

void TestSceneDraft::equalityFollowsPaletteIds()
{
    const JSONValue scene = json(R"({"group": {"rid": "g", "rtype": "room"},
        "palette": {"color": [{"color": {"xy": {"x": 0.3, "y": 0.3}}}]}})");
    const SceneDraft first = *SceneDraft::read(scene);
    // Palette entries get new ids on each read, so two drafts of the same JSON differ while a copy
    // equals its source. To compare content, compare the written bodies, as the fixture test does.
    QVERIFY(first != *SceneDraft::read(scene));
    const SceneDraft copy = first;
    QVERIFY(copy == first);
    // Lights carry no such generated ids: without a palette, two reads are equal.
    const JSONValue plain = json(R"({"group": {"rid": "g", "rtype": "room"}, "actions": [{"target": {"rid": "a"}}]})");
    QVERIFY(*SceneDraft::read(plain) == *SceneDraft::read(plain));
}

VRK_TEST_GUILESS_MAIN(TestSceneDraft)
#include "TestSceneDraft.moc"
