#include <QTest>

#include "pellanor/color/HueColor.h"
#include "pellanor/scenes/SceneMapping.h"
#include "pellanor/scenes/SceneTestSupport.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using scenetest::json;

namespace
{

Light named(const std::string &id, const std::string &name, const std::string &archetype, const char *abilities)
{
    JSONValue value = json(abilities);
    value.set("id", JSONValue(id));
    if (!name.empty() || !archetype.empty()) {
        JSONValue metadata = JSONObject {};
        if (!name.empty()) {
            metadata.set("name", JSONValue(name));
        }
        if (!archetype.empty()) {
            metadata.set("archetype", JSONValue(archetype));
        }
        value.set("metadata", metadata);
    }
    return scenetest::light(value.compactString());
}

SceneSourceAction source(
    const std::string &name, std::optional<std::string> archetype, const char *action, const std::string &id = "src")
{
    return { .name = name, .archetype = std::move(archetype), .draft = SceneLightDraft::read(id, json(action)) };
}

const char *colour = R"({"color": {}, "dimming": {}})";
const char *white
    = R"({"dimming": {}, "color_temperature": {"mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 454}}})";
const char *colourAction = R"({"color": {"xy": {"x": 0.6, "y": 0.3}}})";
const char *whiteAction = R"({"color_temperature": {"mirek": 300}})";

QStringList hows(const std::vector<SceneMappedAction> &mapped)
{
    QStringList result;
    for (const auto &m : mapped) {
        result << QString::fromStdString(m.how) + u':' + (m.source ? QString::number(*m.source) : QStringLiteral("-"));
    }
    return result;
}

}

class TestSceneMapping final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void choosesByLightNameTypeAndSpread();
    void spreadPrefersWhitesForWhiteLights();
    void defaultsAndEmpties();
    void distributeRotatesAndFits();
};

void TestSceneMapping::choosesByLightNameTypeAndSpread()
{
    const std::vector<SceneSourceAction> actions {
        source("KITCHEN", std::nullopt, colourAction),
        source("L\u00e1mpara", std::nullopt, colourAction),
        source("Other", "hue_bloom", whiteAction),
        source("Light", std::nullopt, whiteAction, "same-id"),
    };
    const std::vector<Light> lights {
        named("a", "Kitchen", "", colour), named("b", "kitchen ", "hue_bloom", colour), // cannot reuse KITCHEN by name
        named("c", " lampara\t", "", colour), named("d", "", "", colour), // no name counts as "Light"
        named("same-id", "Whatever", "", colour), // takes its own action although already used
    };
    const auto mapped = SceneTools::mapWithSources(actions, lights);
    QCOMPARE(
        hows(mapped), (QStringList { u"name:0"_qs, u"type:2"_qs, u"name:1"_qs, u"name:3"_qs, u"same light:3"_qs }));
    QCOMPARE(mapped[4].draft.id, std::string("same-id"));
    QCOMPARE(mapped[0].draft.id, std::string("a"));
    QCOMPARE(SceneTools::map(actions, lights).size(), lights.size());
}

void TestSceneMapping::spreadPrefersWhitesForWhiteLights()
{
    const std::vector<SceneSourceAction> actions { source("x", std::nullopt, colourAction),
        source("y", std::nullopt, colourAction), source("z", std::nullopt, whiteAction) };
    QCOMPARE(hows(SceneTools::mapWithSources(actions, { named("w", "W", "", white) })), QStringList { u"spread:2"_qs });
    QCOMPARE(hows(SceneTools::mapWithSources(actions,
                 { named("1", "1", "", colour), named("2", "2", "", colour), named("3", "3", "", colour),
                     named("4", "4", "", colour), named("5", "5", "", white) })),
        (QStringList { u"spread:0"_qs, u"spread:1"_qs, u"spread:2"_qs, u"spread:0"_qs, u"spread:2"_qs }));
    // Only colours left for a white light: the spread counter picks among all of them.
    const std::vector<SceneSourceAction> colours { source("x", std::nullopt, colourAction),
        source("y", std::nullopt, colourAction) };
    QCOMPARE(hows(SceneTools::mapWithSources(
                 colours, { named("1", "1", "", white), named("2", "2", "", white), named("3", "3", "", white) })),
        (QStringList { u"spread:0"_qs, u"spread:1"_qs, u"spread:0"_qs }));
    const auto fitted = SceneTools::mapWithSources(colours, { named("1", "1", "", white) });
    QCOMPARE(fitted[0].draft.mode, SceneLightMode::temperature);
}

void TestSceneMapping::defaultsAndEmpties()
{
    QVERIFY(SceneTools::mapWithSources({ source("x", std::nullopt, colourAction) }, {}).empty());
    const auto defaults = SceneTools::mapWithSources({}, { named("a", "A", "", colour) });
    QCOMPARE(hows(defaults), QStringList { u"default:-"_qs });
    QCOMPARE(defaults[0].draft, SceneLightDraft::fresh("a", 100));
    QVERIFY(SceneTools::distribute({ { 0.3, 0.3 } }, {}, 50, 0).empty());
    const auto plain = SceneTools::distribute({}, { named("p", "P", "", "{}") }, 40, 3);
    QCOMPARE(plain, std::vector<SceneLightDraft> { SceneLightDraft::fresh("p", 40) });
}

void TestSceneMapping::distributeRotatesAndFits()
{
    const XY a { 0.3, 0.3 };
    const XY b { 0.4, 0.4 };
    const XY c { 0.2, 0.2 };
    const std::vector<Light> three { named("1", "", "", colour), named("2", "", "", colour),
        named("3", "", "", colour) };
    for (const auto &[offset, first] : std::vector<std::pair<std::int64_t, XY>> { { 0, a }, { 1, b }, { 3, a } }) {
        const auto drafts = SceneTools::distribute({ a, b, c }, three, 70, offset);
        QCOMPARE(drafts[0].xy, first);
        QCOMPARE(drafts[0].mode, SceneLightMode::color);
        QCOMPARE(drafts[0].brightness, 70.0);
    }
    const auto shifted = SceneTools::distribute({ a, b, c }, three, 70, 1);
    QCOMPARE(shifted[2].xy, a);

    const auto gradients = SceneTools::distribute({ a, b },
        { named("g7", "", "", R"({"gradient": {"points_capable": 7}, "color": {}})"),
            named("g1", "", "", R"({"gradient": {"points_capable": 1}})") },
        50, 0);
    QCOMPARE(gradients[0].gradientPoints, (std::vector<XY> { a, b, a, b, a }));
    QCOMPARE(gradients[1].gradientPoints, (std::vector<XY> { b, a }));
    QCOMPARE(gradients[1].xy, b);
    QCOMPARE(gradients[1].brightness, 100.0); // no dimming block
    QVERIFY(!gradients[1].includeDimming);

    const XY outside { 0.1, 0.9 };
    const auto edges
        = SceneTools::distribute({ outside }, { named("b", "", "", R"({"color": {"gamut_type": "B"}})") }, 50, 0);
    QCOMPARE(edges[0].xy, HueColor::clamp(outside, HueColor::gamutB));
    QVERIFY(edges[0].xy != outside);

    const auto whites = SceneTools::distribute({ { 0.5, 0.4 } }, { named("w", "", "", white) }, 50, 0);
    QCOMPARE(whites[0].mode, SceneLightMode::temperature);
    QCOMPARE(whites[0].mirek, std::int64_t(454));
}

VRK_TEST_GUILESS_MAIN(TestSceneMapping)
#include "TestSceneMapping.moc"
