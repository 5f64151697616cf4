/*
 * Checks how a scene's light actions are compared with live light state: the notes, the colour
 * distance, the rows per light and the score. Most cases write both sides as JSON actions and read
 * them into drafts, so the reading code runs along with the comparison. The notes table feeds one
 * comparing function, while the colour tests first compute a draft at a wanted distance. The last
 * test needs a whole store, which it takes from the scene test support.
 */
#include <QTest>

#include "pellanor/color/HueColor.h"
#include "pellanor/model/HueScene.h"
#include "pellanor/scenes/SceneDiff.h"
#include "pellanor/scenes/SceneLab.h"
#include "pellanor/scenes/SceneTestSupport.h"
#include "pellanor/scenes/SceneTools.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using scenetest::json;

namespace
{

SceneLightDraft draft(const char *action)
{
    return SceneLightDraft::read("l", json(action));
}

// A colour at the given ΔE from the draft's colour, found along the xy line towards blue.
XY colourAtDistance(const XY &from, double wanted)
{
    const RGB start = HueColor::rgb(from, 1, true);
    double lo = 0;
    double hi = 1;
    // Bisects the position on the line: a midpoint that is too near moves lo up, otherwise hi
    // moves down. With wanted 8 and a distance of 10 at 0.5, hi becomes 0.5 and 0.25 is tried
    // next. This relies on the distance growing along the line; a wanted distance beyond its end
    // would settle on { 0.2, 0.2 }.
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        const XY p = HueColor::lerp(from, { 0.2, 0.2 }, mid);
        const double d = std::sqrt(SceneLab(start).distanceSquared(SceneLab(HueColor::rgb(p, 1, true))));
        (d < wanted ? lo : hi) = mid;
    }
    return HueColor::lerp(from, { 0.2, 0.2 }, (lo + hi) / 2);
}

}

class TestSceneDiff final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and after each row of a data-driven one, so
    // queued events don't carry over into the next case.
    void cleanup() { testsupport::drainPostedEvents(); }
    void notes_data();
    void notes();
    void colourThresholds();
    void gradientsCompareFitted();
    void rowsFollowTheStore();
};

void TestSceneDiff::notes_data()
{
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QString>("live"); // empty: the light is not in the store
    QTest::addColumn<bool>("canDim");
    QTest::addColumn<QStringList>("notes");

    const char *redHalf = R"({"dimming": {"brightness": 50}, "color": {"xy": {"x": 0.68, "y": 0.31}}})";
    // Without a live draft there is nothing else to compare, so this is the sole note even when
    // the scene wants the light off.
    QTest::newRow("unavailable even when off") << R"({"on": {"on": false}})"
                                               << "" << true << QStringList { u"Light unavailable"_qs };
    QTest::newRow("should be off, nothing else")
        << R"({"on": {"on": false}})"
        << R"({"dimming": {"brightness": 10}, "color": {"xy": {"x": 0.2, "y": 0.2}}})" << true
        << QStringList { u"Should be off"_qs };
    QTest::newRow("should be on") << "{}"
                                  << R"({"on": {"on": false}})" << true << QStringList { u"Should be on"_qs };
    QTest::newRow("both off match") << R"({"on": {"on": false}, "dimming": {"brightness": 10}})"
                                    << R"({"on": {"on": false}, "effects": {"effect": "fire"}})" << true
                                    << QStringList {};
    // The tolerance includes 3 points: 50 against 53 gives no note, while the 3.5 points of the
    // next row do.
    QTest::newRow("3 points is no difference") << R"({"dimming": {"brightness": 50}})"
                                               << R"({"dimming": {"brightness": 53}})" << true << QStringList {};
    QTest::newRow("brightness rounded away")
        << R"({"dimming": {"brightness": 50}})"
        << R"({"dimming": {"brightness": 53.5}})" << true << QStringList { u"Brightness 50% \u2192 54%"_qs };
    // The 35 points of difference go unreported because the light record has no dimming block.
    // notes() compares the same pair again without a record and then expects one note.
    QTest::newRow("no dimming block, no brightness note")
        << R"({"dimming": {"brightness": 40}})"
        << R"({"dimming": {"brightness": 75}})" << false << QStringList {};
    QTest::newRow("brightness scene ignores colour")
        << R"({"dimming": {"brightness": 40}})"
        << R"({"dimming": {"brightness": 40}, "color": {"xy": {"x": 0.2, "y": 0.2}}})" << true << QStringList {};
    QTest::newRow("same colour, half brightness")
        << R"({"dimming": {"brightness": 100}, "color": {"xy": {"x": 0.68, "y": 0.31}}})" << redHalf << true
        << QStringList { u"Brightness 100% \u2192 50%"_qs };
    QTest::newRow("effect not running") << R"({"effects_v2": {"action": {"effect": "candle"}}})"
                                        << R"({"color": {"xy": {"x": 0.2, "y": 0.2}}})" << true
                                        << QStringList { u"Effect \u201cCandle\u201d not running"_qs };
    // The live action has no brightness, which counts as 100, hence 30% to 100%. The brightness
    // note comes before the effect note, and the scene's colour adds none while an effect runs.
    QTest::newRow("effect running") << R"({"color": {"xy": {"x": 0.68, "y": 0.31}}, "dimming": {"brightness": 30}})"
                                    << R"({"effects": {"effect": "fire"}})" << true
                                    << QStringList { u"Brightness 30% \u2192 100%"_qs,
                                           u"Effect \u201cFire\u201d running"_qs };
    QTest::newRow("same effect, colour ignored")
        << R"({"effects": {"effect": "candle"}, "color": {"xy": {"x": 0.68, "y": 0.31}}})"
        << R"({"effects": {"effect": "candle"}, "color": {"xy": {"x": 0.2, "y": 0.2}}})" << true << QStringList {};
}

void TestSceneDiff::notes()
{
    QFETCH(QString, scene);
    QFETCH(QString, live);
    QFETCH(bool, canDim);
    QFETCH(QStringList, notes);
    const std::optional<SceneLightDraft> liveDraft
        = live.isEmpty() ? std::nullopt : std::optional(SceneLightDraft::read("l", json(live.toStdString())));
    const Light light = scenetest::light(canDim ? R"({"dimming": {}})" : "{}");
    QStringList actual;
    for (const std::string &note :
        SceneDiff::compare(SceneLightDraft::read("l", json(scene.toStdString())), liveDraft, &light)) {
        actual << QString::fromStdString(note);
    }
    QCOMPARE(actual, notes);
    if (!canDim && liveDraft) { // without a light record, brightness is compared
        QCOMPARE(SceneDiff::compare(SceneLightDraft::read("l", json(scene.toStdString())), liveDraft, nullptr).size(),
            std::size_t(1));
    }
}

void TestSceneDiff::colourThresholds()
{
    const SceneLightDraft scene = draft(R"({"color": {"xy": {"x": 0.45, "y": 0.4}}})");
    // 7.999 lies just under the threshold and gives no note. The other two show that the text
    // rounds the distance: 8.4 is written as 8 and 12.6 as 13.
    const struct
    {
        double distance;
        const char *note;
    } rows[] = { { 7.999, nullptr }, { 8.4, "Colour differs (\u0394E 8)" }, { 12.6, "Colour differs (\u0394E 13)" } };
    for (const auto &row : rows) {
        SceneLightDraft live = scene;
        live.xy = colourAtDistance(scene.xy, row.distance);
        const double d = SceneDiff::colorDistance(scene, live);
        // Ties colorDistance to the helper's own Lab distance, so the notes below are judged at
        // the distance the row asks for.
        QVERIFY(std::abs(d - row.distance) < 1e-6);
        const auto notes = SceneDiff::compare(scene, live, nullptr);
        QCOMPARE(notes.empty(), row.note == nullptr);
        if (row.note) {
            QCOMPARE(notes.front(), std::string(row.note));
        }
    }
    // A draft without a colour counts as distance 0, not as far away.
    QCOMPARE(SceneDiff::colorDistance(scene, draft(R"({"on": {"on": false}})")), 0.0);
}

void TestSceneDiff::gradientsCompareFitted()
{
    const SceneLightDraft three = draft(R"({"gradient": {"points": [{"color": {"xy": {"x": 0.6, "y": 0.3}}},
        {"color": {"xy": {"x": 0.3, "y": 0.6}}}, {"color": {"xy": {"x": 0.2, "y": 0.1}}}]}})");
    SceneLightDraft five = three;
    // Five points fitted from three describe the same gradient, so the different counts alone must
    // not add distance. QCOMPARE's tolerance is relative, so a comparison with 0.0 has to hold
    // exactly.
    five.gradientPoints = SceneTools::fitGradient(three.gradientPoints, 5);
    QCOMPARE(SceneDiff::colorDistance(three, five), 0.0);
    five.gradientPoints[4] = { 0.6, 0.3 };
    const double last = std::sqrt(
        SceneLab(HueColor::rgb({ 0.2, 0.1 }, 1, true)).distanceSquared(SceneLab(HueColor::rgb({ 0.6, 0.3 }, 1, true))));
    // The distance is the mean over the points: four of the five still match and add 0, which
    // leaves a fifth of the last point's distance.
    QCOMPARE(SceneDiff::colorDistance(three, five), last / 5);
    // A gradient against one colour compares its first point.
    QCOMPARE(SceneDiff::colorDistance(three, draft(R"({"color": {"xy": {"x": 0.6, "y": 0.3}}})")), 0.0);
}

void TestSceneDiff::rowsFollowTheStore()
{
    auto bridge = scenetest::offlineHome();
    // Lights sorted by name, the one missing from the store first.
    const JSONValue scene = json(R"({"group": {"rid": "e0ee17b5-3df3-4ef7-a1d9-121b5b5b7850", "rtype": "room"},
        "actions": [
          {"target": {"rid": "4bc57aaf-4bf0-4ce0-8ab9-31ab4201c339"}, "action": {"on": {"on": false}}},
          {"target": {"rid": "4d665e8f-1dfa-460b-a05c-b9983a432e71"}, "action": {"on": {"on": true}, "dimming": {"brightness": 78.66}}},
          {"target": {"rid": "missing"}, "action": {"on": {"on": false}}},
          {"target": {"rid": "7535595d-08e0-4041-9184-cf7347d77905"}, "action": {"on": {"on": false}}}]})");
    const auto rows = SceneDiff::rows(scene, *bridge);
    QStringList order;
    for (const auto &row : rows) {
        // Each row becomes the first four characters of its id and its number of notes, so one
        // list checks both the order and the comparison.
        order << QString::fromStdString(row.id.substr(0, 4)) + u'=' + QString::number(row.notes.size());
    }
    // Missing first, then Living ceiling, Reading bloom, TV gradient by name.
    QCOMPARE(order, (QStringList { u"miss=1"_qs, u"4d66=0"_qs, u"7535=0"_qs, u"4bc5=1"_qs }));
    // QCOMPARE leaves the function on a mismatch, so rows[0] exists here.
    QVERIFY(!rows[0].live);
    QVERIFY(SceneDiff::rows(json(R"({"actions": []})"), *bridge).empty());

    const auto relax = bridge->scene("82919a75-79c9-4a5b-82f3-66dbbef2de3c");
    QVERIFY(relax);
    const double score = SceneDiff::score(*relax, *bridge);
    QVERIFY(score >= 0 && score <= 1);
    // Same content as the stored scene under another id; the score has to be 0 whatever the
    // actions say.
    HueScene gone = *relax;
    gone.id = "gone";
    QCOMPARE(SceneDiff::score(gone, *bridge), 0.0);
}

VRK_TEST_GUILESS_MAIN(TestSceneDiff)
#include "TestSceneDiff.moc"
