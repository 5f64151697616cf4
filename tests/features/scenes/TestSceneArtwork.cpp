#include <QPainter>
#include <QTest>
#include <QTimeZone>

#include "features/scenes/SceneArtwork.h"
#include "pellanor/model/HueScene.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::HueScene;
using pellanor::RGB;

namespace
{

HueScene artScene(const std::string &json)
{
    const auto decoded = vrktest::decode<HueScene>(json);
    return decoded ? *decoded : HueScene {};
}

std::string withActions(const std::string &actions, const std::string &extra = {})
{
    return R"({"id": "s", "group": {"rid": "r", "rtype": "room"}, "actions": [)" + actions + "]" + extra + "}";
}

std::string lightAction(const std::string &id, const std::string &action)
{
    return R"({"target": {"rid": ")" + id + R"(", "rtype": "light"}, "action": )" + action + "}";
}

std::string xyAction(double x, double y, const std::string &more = {})
{
    return R"({"on": {"on": true}, "color": {"xy": {"x": )" + std::to_string(x) + R"(, "y": )" + std::to_string(y)
        + "}}" + more + "}";
}

}

class TestSceneArtwork : public QObject
{
    Q_OBJECT

private slots:
    void artColors_data();
    void artColors();
    void brightnessAndCounts_data();
    void brightnessAndCounts();
    void slotColors();
    void meshMovesOnlyWhenAnimated();
    void lastRecalled_data();
    void lastRecalled();
    void statusText();
    void stillPicturesAreKept();
    void finishedPicturesRoundTheTopCorners();
};

void TestSceneArtwork::artColors_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("count");
    QTest::addColumn<std::optional<RGB>>("first");
    const std::string red = lightAction("a", xyAction(0.68, 0.31));
    QTest::newRow("a palette of dimming alone counts as none")
        << QString::fromStdString(withActions(red, R"(, "palette": {"dimming": [{"brightness": 40}], "color": []})"))
        << 1 << std::optional<RGB>();
    QTest::newRow("all lights off") << QString::fromStdString(withActions(lightAction("a", R"({"on": {"on": false}})")))
                                    << 0 << std::optional<RGB>();
    QTest::newRow("the same colour twice is one")
        << QString::fromStdString(withActions(red + "," + lightAction("b", xyAction(0.68, 0.31)))) << 1
        << std::optional<RGB>();
    std::string twelve;
    for (int i = 0; i < 12; ++i) {
        twelve += (i ? "," : "") + lightAction("l" + std::to_string(i), xyAction(0.15 + i * 0.045, 0.06 + i * 0.03));
    }
    QTest::newRow("twelve light colours give nine")
        << QString::fromStdString(withActions(twelve)) << 9 << std::optional<RGB>();
    std::string palette = R"(, "palette": {"color": [)";
    for (int i = 0; i < 12; ++i) {
        palette += std::string(i ? "," : "") + R"({"color": {"xy": {"x": 0.3, "y": 0.3}}})";
    }
    palette += "]}";
    QTest::newRow("a palette is taken whole")
        << QString::fromStdString(withActions(red, palette)) << 12 << std::optional<RGB>();
    QTest::newRow("a gradient gives every point, never its effect")
        << QString::fromStdString(withActions(lightAction("a",
               R"({"gradient": {"points": [{"color": {"xy": {"x": 0.68, "y": 0.31}}},
                   {"color": {"xy": {"x": 0.17, "y": 0.7}}}]}, "effects": {"effect": "candle"}})")))
        << 2 << std::optional<RGB>();
    QTest::newRow("an unlisted effect is warm")
        << QString::fromStdString(withActions(lightAction("a", R"({"effects": {"effect": "aurora"}})"))) << 1
        << std::optional(RGB { 1.0, 0.8, 0.5 });
    QTest::newRow("candle") << QString::fromStdString(
        withActions(lightAction("a", R"({"effects": {"effect": "candle"}})")))
                            << 1 << std::optional(RGB { 1.0, 0.62, 0.25 });
    QTest::newRow("no_effect falls back to the display colour")
        << QString::fromStdString(withActions(lightAction("a", R"({"effects": {"effect": "no_effect"}})"))) << 1
        << std::optional<RGB>();
}

void TestSceneArtwork::artColors()
{
    QFETCH(QString, json);
    QFETCH(int, count);
    QFETCH(std::optional<RGB>, first);
    const HueScene scene = artScene(json.toStdString());
    const std::vector<RGB> colors = SceneMetrics::artColors(scene);
    QCOMPARE(int(colors.size()), count);
    if (first) {
        QCOMPARE(colors.front(), *first);
    }
    if (QByteArray(QTest::currentDataTag()).startsWith("no_effect")) {
        QVERIFY(colors.front() != (RGB { 1.0, 0.8, 0.5 }));
    }
}

void TestSceneArtwork::brightnessAndCounts_data()
{
    QTest::addColumn<QString>("actions");
    QTest::addColumn<double>("average");
    QTest::addColumn<int>("on");
    QTest::newRow("zero counts zero, no dimming counts 100") << QString::fromStdString(
        lightAction("a", R"({"dimming": {"brightness": 0}})") + "," + lightAction("b", R"({"on": {"on": true}})"))
                                                             << 50.0 << 2;
    QTest::newRow("off lights are left out")
        << QString::fromStdString(lightAction("a", R"({"on": {"on": false}, "dimming": {"brightness": 10}})") + ","
               + lightAction("b", R"({"dimming": {"brightness": 30}})"))
        << 30.0 << 1;
    QTest::newRow("none on") << QString::fromStdString(lightAction("a", R"({"on": {"on": false}})")) << 0.0 << 0;
}

void TestSceneArtwork::brightnessAndCounts()
{
    QFETCH(QString, actions);
    QFETCH(double, average);
    QFETCH(int, on);
    const HueScene scene = artScene(withActions(actions.toStdString()));
    QCOMPARE(SceneMetrics::averageBrightness(scene), average);
    QCOMPARE(SceneMetrics::lightsOn(scene), on);
}

void TestSceneArtwork::slotColors()
{
    const RGB red { 1, 0, 0 };
    const RGB blue { 0, 0, 1 };
    const auto single = sceneSlotColors({ red }, 100);
    QCOMPARE(single[0], QColor::fromRgbF(0.82f, 0, 0));
    QCOMPARE(single[1], QColor::fromRgbF(1, 0, 0));
    QCOMPARE(single[7], QColor::fromRgbF(0.8f, 0, 0));
    const auto dark = sceneSlotColors({ red }, 0);
    QCOMPARE(dark[1], QColor::fromRgbF(0.5f, 0, 0)); // half strength, never black
    const auto two = sceneSlotColors({ red, blue }, 100);
    for (int i = 0; i < 9; ++i) {
        QCOMPARE(two[i], (i % 2 == 0 ? QColor::fromRgbF(1, 0, 0) : QColor::fromRgbF(0, 0, 1))); // a checkerboard
    }
    QVERIFY(!sceneSlotColors({}, 100)[0].isValid());
}

void TestSceneArtwork::meshMovesOnlyWhenAnimated()
{
    const auto still = sceneMeshPoints(std::nullopt);
    QCOMPARE(still[4], QPointF(0.5, 0.5));
    QCOMPARE(still[1], QPointF(0.5, 0));
    const double now = sceneArtworkPhase();
    const auto a = sceneMeshPoints(now);
    const auto b = sceneMeshPoints(now + 1.0 / 12);
    QVERIFY(a[4] != b[4]);
    QVERIFY((a[4] - b[4]).manhattanLength() < 0.05); // drifts, does not jump
    QCOMPARE(a[0], QPointF(0, 0));
    QCOMPARE(a[8], QPointF(1, 1));
    const std::vector<RGB> colors { { 1, 0, 0 }, { 0, 0, 1 }, { 0, 1, 0 } };
    QVERIFY(sceneMeshImage(colors, 100, now, QSize(48, 18)) != sceneMeshImage(colors, 100, now + 3, QSize(48, 18)));
    QCOMPARE(sceneMeshImage(colors, 100, std::nullopt, QSize(48, 18)),
        sceneMeshImage(colors, 100, std::nullopt, QSize(48, 18)));
}

void TestSceneArtwork::lastRecalled_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("date");
    QTest::newRow("fractional") << u"2026-12-17T20:15:00.250Z"_s
                                << QDateTime(QDate(2026, 12, 17), QTime(20, 15, 0, 250), QTimeZone::utc());
    QTest::newRow("whole seconds") << u"2026-12-17T20:15:00Z"_s
                                   << QDateTime(QDate(2026, 12, 17), QTime(20, 15), QTimeZone::utc());
    QTest::newRow("malformed") << u"yesterday"_s << QDateTime();
}

void TestSceneArtwork::lastRecalled()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, date);
    const HueScene scene = artScene(
        withActions({}, R"(, "status": {"active": "static", "last_recall": ")" + text.toStdString() + R"("})"));
    const std::optional<QDateTime> read = SceneMetrics::lastRecalled(scene);
    QCOMPARE(read.has_value(), date.isValid());
    if (read) {
        QCOMPARE(*read, date);
    }
    QCOMPARE(SceneMetrics::lastRecalled(artScene(withActions({}))), std::nullopt);
}

void TestSceneArtwork::statusText()
{
    QCOMPARE(sceneStatusText(std::string("dynamic_palette")), u"Dynamic"_s);
    QCOMPARE(sceneStatusText(std::string("static")), u"Active"_s);
    QCOMPARE(sceneStatusText(std::string("inactive")), QString());
    QCOMPARE(sceneStatusText(std::nullopt), QString());
}

void TestSceneArtwork::stillPicturesAreKept()
{
    SceneArtworkPainter artwork;
    QImage target(240, 92, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    const std::vector<RGB> colors { { 1, 0.5, 0 } };
    artwork.paint(painter, QRectF(0, 0, 240, 92), colors, 80, std::nullopt, 0);
    artwork.paint(painter, QRectF(0, 0, 240, 92), colors, 80, std::nullopt, 0);
    QCOMPARE(artwork.cachedImages(), std::size_t(1));
    artwork.paint(painter, QRectF(0, 0, 240, 92), colors, 80, sceneArtworkPhase(), 0);
    QCOMPARE(artwork.cachedImages(), std::size_t(1)); // frames of an animation are not kept
    artwork.paint(painter, QRectF(0, 0, 240, 92), {}, 80, std::nullopt, 0);
    QCOMPARE(artwork.cachedImages(), std::size_t(1));
}

void TestSceneArtwork::finishedPicturesRoundTheTopCorners()
{
    SceneArtworkPainter artwork;
    const std::vector<RGB> colors { { 1, 0.5, 0 } };
    const QImage &still = artwork.still(QSizeF(120, 40), 2, colors, 80, 12);
    QCOMPARE(still.size(), QSize(240, 80)); // device pixels
    QCOMPARE(still.devicePixelRatio(), 2.0);
    QCOMPARE(&artwork.still(QSizeF(120, 40), 2, colors, 80, 12), &still); // kept
    QCOMPARE(qAlpha(still.pixel(0, 0)), 0); // outside both top corners
    QCOMPARE(qAlpha(still.pixel(239, 0)), 0);
    QCOMPARE(qAlpha(still.pixel(0, 79)), 255); // the bottom corners stay square
    QCOMPARE(qAlpha(still.pixel(120, 0)), 255);
    const int edge = qAlpha(still.pixel(1, 14)); // on the curve: partly covered
    QVERIFY2(edge > 0 && edge < 255, qPrintable(QString::number(edge)));

    const QImage frame = artwork.frame(QSizeF(120, 40), 1, colors, 80, sceneArtworkPhase(), 12);
    QCOMPARE(frame.size(), QSize(120, 40));
    QCOMPARE(qAlpha(frame.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(frame.pixel(60, 20)), 255);
}

VRK_TEST_MAIN(TestSceneArtwork)
#include "TestSceneArtwork.moc"
