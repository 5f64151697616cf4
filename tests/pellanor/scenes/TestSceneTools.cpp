#include <QTest>

#include "support/Json.h"
#include "pellanor/scenes/SceneDraft.h"
#include "pellanor/scenes/SceneTestSupport.h"
#include "pellanor/scenes/SceneTools.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using scenetest::json;
using scenetest::light;

class TestSceneTools final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void clampName_data();
    void clampName();
    void xyJSONRounds();
    void effectTextsAndTints();
    void fitGradient();
    void mirekNearest_data();
    void mirekNearest();
    void modesAndCapabilities_data();
    void modesAndCapabilities();
};

void TestSceneTools::clampName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sent");
    QTest::newRow("spaces and newlines") << " \n\t \r\n"
                                         << "Scene";
    QTest::newRow("trimmed, inner spaces kept") << "  Movie  night\n"
                                                << "Movie  night";
    QTest::newRow("40 characters") << QString(40, u'a') << QString(32, u'a');
    QTest::newRow("accents and emoji count as one") << u"\u00e9\u0301" + QString(31, u'b')
            + u"\U0001F469\u200D\U0001F4BBxyz" << u"\u00e9\u0301" + QString(31, u'b');
    QTest::newRow("no-break space trimmed") << u"\u00a0Relax\u3000"_qs << "Relax";
}

void TestSceneTools::clampName()
{
    QFETCH(QString, name);
    QFETCH(QString, sent);
    const std::string once = SceneTools::clampName(name.toStdString());
    QCOMPARE(QString::fromStdString(once), sent);
    QCOMPARE(SceneTools::clampName(once), once); // idempotent
}

void TestSceneTools::xyJSONRounds()
{
    QCOMPARE(SceneTools::xyJSON({ .x = 0.12345, .y = 0.5 }), json(R"({"x": 0.1235, "y": 0.5})"));
    QCOMPARE(SceneTools::xyJSON({ .x = -0.00005, .y = 0.67891 }), json(R"({"x": -0.0001, "y": 0.6789})"));
}

void TestSceneTools::effectTextsAndTints()
{
    const struct
    {
        const char *value;
        const char *name;
    } names[] = { { "no_effect", "No Effect" }, { "candle", "Candle" }, { "_a__b_", "A B" }, { "", "" },
        { "\u00df_x", "SS X" }, { "interpolated_palette", "Interpolated Palette" } };
    for (const auto &row : names) {
        QCOMPARE(SceneTools::effectName(row.value), std::string(row.name));
    }
    QCOMPARE(SceneTools::effectTint("candle"), (RGB { 1.0, 0.62, 0.25 }));
    QCOMPARE(SceneTools::effectTint("glisten"), SceneTools::effectTint("sparkle"));
    QCOMPARE(SceneTools::effectTint("Candle"), (RGB { 1.0, 0.8, 0.5 }));
    QCOMPARE(SceneTools::effectTint("no_effect"), (RGB { 1.0, 0.8, 0.5 }));
}

void TestSceneTools::fitGradient()
{
    const XY a { 0.1, 0.2 };
    const XY b { 0.5, 0.6 };
    const XY c { 0.3, 0.1 };
    using List = std::vector<XY>;
    QCOMPARE(SceneTools::fitGradient({}, 5), List {});
    QCOMPARE(SceneTools::fitGradient({ a }, 3), (List { a, a, a }));
    const XY middle { a.x + (b.x - a.x) * 0.5, a.y + (b.y - a.y) * 0.5 }; // as the resampling computes it
    QCOMPARE(SceneTools::fitGradient({ a, b }, 3), (List { a, middle, b }));
    QCOMPARE(SceneTools::fitGradient({ a, b, c }, 1), List { a });
    QCOMPARE(SceneTools::fitGradient({ a, b, c }, 3), (List { a, b, c }));
    QCOMPARE(SceneTools::fitGradient({ a, b }, 0), List {});
    QCOMPARE(SceneTools::fitGradient({ a, b }, -2), List {});
    for (std::int64_t count = 2; count < 9; ++count) { // length and ends kept
        const List fitted = SceneTools::fitGradient({ a, c, b }, count);
        QCOMPARE(std::int64_t(fitted.size()), count);
        QCOMPARE(fitted.front(), a);
        QCOMPARE(fitted.back(), b);
    }
}

void TestSceneTools::mirekNearest_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<qint64>("mirek");
    QTest::newRow("daylight") << 0.313 << 0.329 << "" << qint64(154);
    QTest::newRow("default white") << 0.4573 << 0.41 << "" << qint64(366);
    QTest::newRow("warm") << 0.5 << 0.4 << "" << qint64(472);
    QTest::newRow("green clamped up") << 0.17 << 0.7 << "" << qint64(153);
    QTest::newRow("blue clamped down") << 0.15 << 0.06 << "" << qint64(500);
    QTest::newRow("division by zero") << 0.4 << 0.1858 << "" << qint64(366);
    QTest::newRow("light schema clamps") << 0.313 << 0.329 << "200,454" << qint64(200);
    QTest::newRow("empty schema falls back") << 0.15 << 0.06 << "153,153" << qint64(500);
    QTest::newRow("white-ambiance light") << 0.5 << 0.4 << "153,454" << qint64(454);
}

void TestSceneTools::mirekNearest()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(QString, schema);
    QFETCH(qint64, mirek);
    if (schema.isEmpty()) {
        QCOMPARE(SceneTools::mirekNearest({ x, y }, nullptr), mirek);
        return;
    }
    const QStringList bounds = schema.split(u',');
    const Light white
        = light(QStringLiteral(R"({"color_temperature": {"mirek_schema": {"mirek_minimum": %1, "mirek_maximum": %2}}})")
                    .arg(bounds[0], bounds[1])
                    .toStdString());
    QCOMPARE(SceneTools::mirekNearest({ x, y }, &white), mirek);
}

void TestSceneTools::modesAndCapabilities_data()
{
    QTest::addColumn<QString>("light");
    QTest::addColumn<QString>("modes");
    QTest::addColumn<QString>("capabilities");
    QTest::newRow("plug") << "{}"
                          << "brightness"
                          << "On/off";
    QTest::newRow("dimmable") << R"({"dimming": {"brightness": 10}})"
                              << "brightness"
                              << "Dimmable white";
    QTest::newRow("white ambiance")
        << R"({"dimming": {}, "color_temperature": {"mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 454}}})"
        << "brightness temperature" << u"2203\u20136536 K"_qs;
    QTest::newRow("schema without range")
        << R"({"color_temperature": {"mirek_schema": {"mirek_minimum": 300, "mirek_maximum": 300}}})"
        << "brightness temperature" << u"2000\u20136536 K"_qs;
    QTest::newRow("temperature block without schema") << R"({"color_temperature": {"mirek": 300}})"
                                                      << "brightness"
                                                      << "On/off";
    QTest::newRow("gradient strip with effects")
        << R"({"color": {"gamut_type": "B"}, "gradient": {},
               "color_temperature": {"mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 500}},
               "effects": {"effect_values": ["no_effect", "candle"]}})"
        << "brightness color temperature gradient effect"
        << u"Colour (gamut B) \u00b7 2000\u20136536 K \u00b7 Gradient (5 pts)"_qs;
    QTest::newRow("only no_effect offered") << R"({"color": {}, "effects": {"effect_values": ["no_effect"]}})"
                                            << "brightness color"
                                            << "Colour (gamut C)";
}

void TestSceneTools::modesAndCapabilities()
{
    QFETCH(QString, light);
    QFETCH(QString, modes);
    QFETCH(QString, capabilities);
    const Light decoded = scenetest::light(light.toStdString());
    QStringList names;
    for (SceneLightMode mode : SceneTools::modes(&decoded)) {
        names << QString::fromUtf8(sceneLightModeText(mode).data(), qsizetype(sceneLightModeText(mode).size()));
    }
    QCOMPARE(names.join(u' '), modes);
    QCOMPARE(QString::fromStdString(SceneTools::capabilities(decoded)), capabilities);
    QCOMPARE(SceneTools::modes(nullptr).size(), std::size_t(5));
}

VRK_TEST_GUILESS_MAIN(TestSceneTools)
#include "TestSceneTools.moc"
