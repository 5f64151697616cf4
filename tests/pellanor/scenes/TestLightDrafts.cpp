/*
 * Table-driven checks of SceneLightDraft on its three paths: captured from a light's state,
 * written as the body of a command to a light, and fitted to a different light. Rows give lights,
 * scene actions and expected bodies as JSON text. Results are compared as parsed values, so
 * spacing in the rows doesn't matter.
 */
#include <QTest>

#include "pellanor/color/HueColor.h"
#include "support/Json.h"
#include "pellanor/scenes/SceneDraft.h"
#include "pellanor/scenes/SceneTestSupport.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using scenetest::json;
using scenetest::light;

// Lets the mode be a column of a test table. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(SceneLightMode)

namespace
{

// Shared by several rows, which rely on its numbers: a minimum level of 2, gamut A, a range of 153
// to 454 and a mirek marked as not valid. No effect is running, and the ones on offer are candle
// and fire.
const char *colourLight = R"({"on": {"on": true}, "dimming": {"brightness": 50, "min_dim_level": 2},
    "color": {"xy": {"x": 0.3, "y": 0.3}, "gamut_type": "A"},
    "color_temperature": {"mirek": 250, "mirek_valid": false, "mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 454}},
    "effects_v2": {"action": {"effect_values": ["candle", "fire"]}, "status": {"effect": "no_effect"}}})";

}

class TestLightDrafts final : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every row, so events still queued by one don't reach the next.
    void cleanup() { testsupport::drainPostedEvents(); }
    void capturing_data();
    void capturing();
    void lightBody_data();
    void lightBody();
    void adapted_data();
    void adapted();
};

// Shows which part of a light's state decides the mode when several are present: a running effect
// comes before a valid mirek, and a valid mirek before a colour.
void TestLightDrafts::capturing_data()
{
    QTest::addColumn<QString>("light");
    QTest::addColumn<QString>("action"); // the captured draft written as a scene action

    QTest::newRow("off without dimming") << R"({"on": {"on": false}})"
                                         << R"({"on": {"on": false}})";
    // A light that doesn't say it is on counts as off, and its brightness of 20 is left out of the
    // action.
    QTest::newRow("no on state is off") << R"({"dimming": {"brightness": 20}})"
                                        << R"({"on": {"on": false}})";
    QTest::newRow("valid mirek")
        << R"({"on": {"on": true}, "dimming": {"brightness": 20},
        "color": {"xy": {"x": 0.3, "y": 0.3}}, "color_temperature": {"mirek": 250, "mirek_valid": true}})"
        << R"({"on": {"on": true}, "dimming": {"brightness": 20}, "color_temperature": {"mirek": 250}})";
    // The light reports mirek 250 but marks it as not valid, so its xy is taken instead.
    QTest::newRow("invalid mirek gives colour")
        << colourLight
        << R"({"on": {"on": true}, "dimming": {"brightness": 50}, "color": {"xy": {"x": 0.3, "y": 0.3}}})";
    QTest::newRow("effect wins over a valid mirek")
        << R"({"on": {"on": true}, "color_temperature": {"mirek": 250, "mirek_valid": true},
               "effects_v2": {"status": {"effect": "candle"}}})"
        << R"({"on": {"on": true}, "effects": {"effect": "candle"}})";
    // A gradient needs at least two points. With one, the light's own colour is used, not the
    // colour of that point.
    QTest::newRow("single gradient point is no gradient")
        << R"({"on": {"on": true}, "color": {"xy": {"x": 0.2, "y": 0.3}}, "gradient": {"points": [{"color": {"xy": {"x": 0.5, "y": 0.4}}}]}})"
        << R"({"on": {"on": true}, "color": {"xy": {"x": 0.2, "y": 0.3}}})";
    QTest::newRow("gradient")
        << R"({"on": {"on": true}, "gradient": {"mode": "interpolated_palette", "points": [{"color": {"xy": {"x": 0.5, "y": 0.4}}}, {"color": {"xy": {"x": 0.2, "y": 0.1}}}]}})"
        << R"({"on": {"on": true}, "gradient": {"mode": "interpolated_palette", "points": [{"color": {"xy": {"x": 0.5, "y": 0.4}}}, {"color": {"xy": {"x": 0.2, "y": 0.1}}}]}})";
    // Dimming that is present without a level counts as full brightness.
    QTest::newRow("brightness only") << R"({"on": {"on": true}, "dimming": {}})"
                                     << R"({"on": {"on": true}, "dimming": {"brightness": 100}})";
}

void TestLightDrafts::capturing()
{
    QFETCH(QString, light);
    QFETCH(QString, action);
    // The namespace is spelled out because the fetched column "light" hides the helper of that
    // name.
    const SceneLightDraft draft = SceneLightDraft::capturing(scenetest::light(light.toStdString()));
    QCOMPARE(draft.actionJSON(), json(action.toStdString()));
    QCOMPARE(draft.id, std::string("light-under-test"));
    QVERIFY(draft.extras.empty() && !draft.rawEffectsV2);
}

// The expected bodies show what the target light changes: values are limited to its range, parts
// it can't take are left out, and a running effect is ended. With no light known, fallback limits
// apply.
void TestLightDrafts::lightBody_data()
{
    QTest::addColumn<QString>("action"); // the draft, read as a scene action
    QTest::addColumn<QString>("light"); // empty: no light known
    QTest::addColumn<int>("transition");
    QTest::addColumn<QString>("body");

    const char *whiteOnly
        = R"({"dimming": {}, "color_temperature": {"mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 454}},
        "effects": {"status": "fire"}})";
    QTest::newRow("off with a transition") << R"({"on": {"on": false}})"
                                           << "" << 400 << R"({"on": {"on": false}, "dynamics": {"duration": 400}})";
    // 0.1 is below what this light can do and is raised to its minimum of 2. With no light, in the
    // next row, the floor is 0.4.
    QTest::newRow("minimum dim level") << R"({"dimming": {"brightness": 0.1}})" << colourLight << -1
                                       << R"({"on": {"on": true}, "dimming": {"brightness": 2}})";
    QTest::newRow("fallback minimum") << R"({"dimming": {"brightness": 0.1}})"
                                      << "" << -1 << R"({"on": {"on": true}, "dimming": {"brightness": 0.4}})";
    QTest::newRow("brightness limited") << R"({"dimming": {"brightness": 150}})"
                                        << "" << -1 << R"({"on": {"on": true}, "dimming": {"brightness": 100}})";
    // This light has no colour, so the colour is dropped. The running fire still has to be
    // stopped, and it is stopped through the older "effects" block because the light has no newer
    // one.
    QTest::newRow("colour on a white light ends its effect")
        << R"({"color": {"xy": {"x": 0.3, "y": 0.3}}})" << whiteOnly << -1
        << R"({"on": {"on": true}, "dimming": {"brightness": 100}, "effects": {"effect": "no_effect"}})";
    // With no schema to go by, 600 is limited to 500; the colour light in the next row brings it
    // down to 454.
    QTest::newRow("temperature, no light")
        << R"({"color_temperature": {"mirek": 600}})"
        << "" << -1 << R"({"on": {"on": true}, "dimming": {"brightness": 100}, "color_temperature": {"mirek": 500}})";
    QTest::newRow("temperature within the schema")
        << R"({"color_temperature": {"mirek": 600}})" << colourLight << -1
        << R"({"on": {"on": true}, "dimming": {"brightness": 100}, "color_temperature": {"mirek": 454}})";
    // The ends are put in order first, giving 153 to 500, so 600 becomes 500. The light has no
    // dimming, so none is sent.
    QTest::newRow("reversed schema")
        << R"({"color_temperature": {"mirek": 600}})"
        << R"({"color_temperature": {"mirek_schema": {"mirek_minimum": 500, "mirek_maximum": 153}}})" << -1
        << R"({"on": {"on": true}, "color_temperature": {"mirek": 500}})";
    // Without gradient support the light gets one colour, that of the first point. (0.1, 0.9) lies
    // outside gamut A and is moved to its green corner.
    QTest::newRow("gradient on a colour light sends its first point clamped")
        << R"({"gradient": {"points": [{"color": {"xy": {"x": 0.1, "y": 0.9}}}, {"color": {"xy": {"x": 0.3, "y": 0.3}}}, {"color": {"xy": {"x": 0.3, "y": 0.3}}}]}})"
        << colourLight << -1
        << R"({"on": {"on": true}, "dimming": {"brightness": 100}, "color": {"xy": {"x": 0.2151, "y": 0.7106}}})";
    // A colour doesn't end an effect by itself, so "no_effect" goes along with it, here in the
    // newer block where candle is running.
    QTest::newRow("colour with a running newer effect")
        << R"({"color": {"xy": {"x": 0.3, "y": 0.3}}})"
        << R"({"color": {}, "effects_v2": {"status": {"effect": "candle"}}})" << -1
        << R"({"on": {"on": true}, "color": {"xy": {"x": 0.3, "y": 0.3}}, "effects_v2": {"action": {"effect": "no_effect"}}})";
    // Opal is sent though the light lists just candle and fire: the body doesn't check what is on
    // offer. The speed from the action isn't passed on.
    QTest::newRow("effect through the newer block")
        << R"({"effects": {"effect": "opal"}, "dynamics": {"speed": 1}})" << colourLight << -1
        << R"({"on": {"on": true}, "dimming": {"brightness": 100}, "effects_v2": {"action": {"effect": "opal"}}})";
}

void TestLightDrafts::lightBody()
{
    QFETCH(QString, action);
    QFETCH(QString, light);
    QFETCH(int, transition);
    QFETCH(QString, body);
    const SceneLightDraft draft = SceneLightDraft::read("d", json(action.toStdString()));
    std::optional<Light> target;
    if (!light.isEmpty()) {
        target = scenetest::light(light.toStdString());
    }
    // -1 in the table stands for no transition. A duration of 0 would still be sent as one.
    const auto transitionMs = transition < 0 ? std::nullopt : std::optional<std::int64_t>(transition);
    QCOMPARE(draft.lightBody(target ? &*target : nullptr, transitionMs), json(body.toStdString()));
}

// The last column counts the gradient points left in the fitted draft, which can be more than none
// even when its mode is not gradient.
void TestLightDrafts::adapted_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("light");
    QTest::addColumn<SceneLightMode>("mode");
    QTest::addColumn<int>("points");

    const char *gradient7 = R"({"color": {}, "gradient": {"points_capable": 7}})";
    // One colour is spread over 5 points, fewer than the 7 the light could take. The rows below
    // show the other limits: a capacity of 1 still gives 2 points, and an unknown capacity gives
    // 5.
    QTest::newRow("colour onto 7-point gradient")
        << R"({"color": {"xy": {"x": 0.3, "y": 0.3}}})" << gradient7 << SceneLightMode::gradient << 5;
    QTest::newRow("colour onto 1-point gradient")
        << R"({"color": {"xy": {"x": 0.3, "y": 0.3}}})"
        << R"({"gradient": {"points_capable": 1}})" << SceneLightMode::gradient << 2;
    QTest::newRow("colour onto gradient of no capacity") << R"({"color": {"xy": {"x": 0.3, "y": 0.3}}})"
                                                         << R"({"gradient": {}})" << SceneLightMode::gradient << 5;
    QTest::newRow("colour onto white ambiance")
        << R"({"color": {"xy": {"x": 0.5, "y": 0.4}}})"
        << R"({"color_temperature": {"mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 454}}})"
        << SceneLightMode::temperature << 0;
    QTest::newRow("colour onto a plug") << R"({"color": {"xy": {"x": 0.5, "y": 0.4}}})"
                                        << "{}" << SceneLightMode::brightness << 0;
    QTest::newRow("effect not offered, colour-only light") << R"({"effects": {"effect": "prism"}})"
                                                           << R"({"color": {}})" << SceneLightMode::brightness << 0;
    // A mirek alone doesn't make the light fit for temperature here. Without a schema there is no
    // range, and the draft falls back to brightness.
    QTest::newRow("effect not offered, white without schema")
        << R"({"effects": {"effect": "prism"}})"
        << R"({"color_temperature": {"mirek": 300}})" << SceneLightMode::brightness << 0;
    QTest::newRow("temperature onto colour only") << R"({"color_temperature": {"mirek": 250}})"
                                                  << R"({"color": {"gamut_type": "B"}})" << SceneLightMode::color << 0;
    QTest::newRow("effect offered") << R"({"effects": {"effect": "candle"}})" << colourLight << SceneLightMode::effect
                                    << 0;
    // The mode changes to temperature, yet both points stay in the draft.
    QTest::newRow("gradient onto a white light")
        << R"({"gradient": {"points": [{"color": {"xy": {"x": 0.5, "y": 0.4}}}, {"color": {"xy": {"x": 0.2, "y": 0.1}}}]}})"
        << R"({"color_temperature": {"mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 500}}})"
        << SceneLightMode::temperature << 2;
}

void TestLightDrafts::adapted()
{
    QFETCH(QString, action);
    QFETCH(QString, light);
    QFETCH(SceneLightMode, mode);
    QFETCH(int, points);
    // No row sets a brightness of its own, so every source draft starts at 40.
    const SceneLightDraft draft = SceneLightDraft::read("source",
        json(R"({"dynamics": {"duration": 1}, "dimming": {"brightness": 40}})").merging(json(action.toStdString())));
    const Light target = scenetest::light(light.toStdString());
    const SceneLightDraft fitted = draft.adapted(target);
    QCOMPARE(fitted.mode, mode);
    QCOMPARE(int(fitted.gradientPoints.size()), points);
    QCOMPARE(fitted.id, target.id);
    QVERIFY(fitted.extras.empty() && !fitted.rawEffectsV2);
    // Where the light has dimming, the source's 40 carries over. Otherwise the level goes to 100
    // and is left out of what is sent.
    QCOMPARE(fitted.brightness, target.dimming ? 40.0 : 100.0);
    QCOMPARE(fitted.includeDimming, target.dimming.has_value());
    if (mode == SceneLightMode::temperature && draft.mode == SceneLightMode::color) {
        QCOMPARE(fitted.mirek, std::int64_t(454)); // estimate 472 within the light's 153…454
    }
    if (mode == SceneLightMode::color && draft.mode == SceneLightMode::temperature) {
        // Mirek is a million divided by kelvin, so 250 stands for 4000 K. The resulting point is
        // then moved into the gamut B that the light names.
        QCOMPARE(fitted.xy, HueColor::clamp(HueColor::xyFromKelvin(4000), HueColor::gamutB));
    }
    // Applies in every mode, so the two points kept for the white light are held to its gamut as
    // well. Rows without points pass through.
    for (const XY &point : fitted.gradientPoints) {
        QVERIFY(HueColor::isInside(point, target.gamut()));
    }
}

VRK_TEST_GUILESS_MAIN(TestLightDrafts)
#include "TestLightDrafts.moc"
