/*
 * Checks gradient editing in layers: reading limits and modes from a light, laying points out over
 * pixels, the operations on a list of points, the request body, and finally the widget on a
 * simulated bridge. The point operations are plain functions that return a new list, often with
 * the new selection, or nullopt when the operation does not apply. The widget tests send a
 * gradient, wait until the bridge or the connection has it, and then pass the updated light to
 * setLight, which decides between the start panel and the full editor.
 */
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QTest>

#include "features/home/inspector/HomeGradientEditor.h"
#include "pellanor/color/HueColor.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/InspectorHome.h"
#include "support/Json.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::Light;
using pellanor::XY;

namespace
{

// Adds the identity fields a light needs around bare JSON members. An empty string gives a light
// with no gradient at all, which the tests use for defaults.
Light lightForGradient(const std::string &members)
{
    return *vrktest::decode<Light>(R"({"id": "l", "type": "light", "owner": {"rid": "d", "rtype": "device"})"
        + (members.empty() ? std::string() : ", " + members) + "}");
}

// The three points must stay distinct, because indices tells them apart by value. The midpoint of
// a and b is (0.35, 0.35), a number several tests below expect.
const XY a { 0.2, 0.3 };
const XY b { 0.5, 0.4 };
const XY c { 0.3, 0.1 };

// Which of the points each pixel shows.
QList<int> indices(const std::vector<XY> &pixels, const std::vector<XY> &points)
{
    QList<int> list;
    for (const XY &pixel : pixels) {
        // The match is exact. A mixed colour equals none of the points and gives points.size(),
        // one past the last index, so this suits only modes that don't blend.
        list.append(int(std::find(points.begin(), points.end(), pixel) - points.begin()));
    }
    return list;
}

}

class TestHomeGradientEditor final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reading();
    void pixels();
    void cellsGlowInTheirColour();
    void pointOperations();
    void startAndFill();
    void bodies();
    void writesAndRefusals();
    void styleFollowsTheModes();
    void drawsTheEditor();

private:
    std::unique_ptr<vrktest::InspectorBridge> m_home;
    Light light(const char *id) { return *m_home->connection->light(id); }
};

void TestHomeGradientEditor::init()
{
    m_home = std::make_unique<vrktest::InspectorBridge>();
    QVERIFY(m_home->start());
}

void TestHomeGradientEditor::cleanup()
{
    m_home.reset();
    testsupport::drainPostedEvents();
}

void TestHomeGradientEditor::reading()
{
    // Without a reported limit five points are allowed. A reported limit is raised to at least
    // two, and one too large for an int is held at the int maximum.
    QCOMPARE(homeGradientPointLimit(lightForGradient(R"("gradient": {})")), 5);
    QCOMPARE(homeGradientPointLimit(lightForGradient(R"("gradient": {"points_capable": 1})")), 2);
    QCOMPARE(homeGradientPointLimit(lightForGradient(R"("gradient": {"points_capable": 90000000000})")),
        std::numeric_limits<int>::max());
    // With no gradient block the mode falls back to the blended palette; otherwise, with no
    // current mode, it comes from the modes the light lists.
    QCOMPARE(homeGradientMode(lightForGradient({})), std::string("interpolated_palette"));
    QCOMPARE(homeGradientMode(lightForGradient(R"("gradient": {"mode_values": ["segmented_palette"]})")),
        std::string("segmented_palette"));
    QCOMPARE(homeGradientModeLabel("interpolated_palette_mirrored"), u"Blended, mirrored"_s);
    QCOMPARE(homeGradientModeLabel("random_pixelated"), u"Scattered"_s);
    // A mode without wording of its own is labelled from its id, with underscores as spaces and
    // the words recased.
    QCOMPARE(homeGradientModeLabel("linear_RAINBOW"), u"Linear Rainbow"_s);
    QCOMPARE(homeGradientCaption(3, 5, lightForGradient(R"("gradient": {})")), u"3 of 5 points · 0 pixels"_s);
}

void TestHomeGradientEditor::pixels()
{
    using P = HomeGradientPreview;
    // Eight pixels over two points make two solid runs of four.
    QCOMPARE(indices(P::pixelPoints({ a, b }, "segmented_palette", 8), { a, b }), (QList<int> { 0, 0, 0, 0, 1, 1, 1, 1 }));
    // Scattered looks random but has to be repeatable: the same points and pixel count give this
    // same sequence, so the preview doesn't change from one paint to the next.
    QCOMPARE(indices(P::pixelPoints({ a, b, c }, "random_pixelated", 10), { a, b, c }),
        (QList<int> { 0, 2, 1, 2, 1, 2, 1, 0, 1, 0 }));
    // Mirrored runs from the last point to the first and back. Eight pixels have no exact centre,
    // so the middle two, 3 and 4, only come near a.
    const auto mirrored = P::pixelPoints({ a, b }, "interpolated_palette_mirrored", 8);
    QCOMPARE(mirrored.front(), b);
    QCOMPARE(mirrored.back(), b);
    QVERIFY(std::abs(mirrored[3].x - a.x) < 0.05 && std::abs(mirrored[4].x - a.x) < 0.05);
    const auto blended = P::pixelPoints({ a, b }, "some_new_mode", 3); // drawn as blended
    QCOMPARE(blended[0], a);
    // The middle of three pixels lies halfway: (0.2 + 0.5) / 2 = 0.35 and (0.3 + 0.4) / 2 = 0.35.
    QVERIFY(std::abs(blended[1].x - 0.35) < 1e-12 && std::abs(blended[1].y - 0.35) < 1e-12);
    QCOMPARE(blended[2], b);
    QCOMPARE(P::pixelPoints({ c }, "segmented_palette", 4), (std::vector<XY>(4, c)));
    // Without points there is still one entry for each pixel, so the strip keeps its cells.
    QCOMPARE(P::pixels({}, "segmented_palette", 8).size(), 8u);
    // A single pixel has no span to blend over and takes the first point.
    QCOMPARE(P::pixelPoints({ a, b }, "interpolated_palette", 1), std::vector<XY> { a });
}

void TestHomeGradientEditor::cellsGlowInTheirColour()
{
    HomeGradientPreview preview;
    preview.setGradient({ XY { 0.64, 0.33 } }, "segmented_palette", 8); // all red
    preview.resize(200, 26);
    // Grabbing renders the widget without showing it, so no window has to be exposed.
    const QImage image = preview.grab().toImage();
    // Between two cells, and in the inset above them, the dark ground takes the cells' red.
    const QColor between = image.pixelColor(QPoint(4 + 23, 13));
    const QColor above = image.pixelColor(QPoint(50, 3));
    for (const QColor &glow : { between, above }) {
        // Red must lead by more than 12, so a neutral ground or a slight rounding difference
        // doesn't pass for glow.
        QVERIFY2(glow.red() > glow.green() + 12 && glow.red() > glow.blue() + 12, qPrintable(glow.name()));
    }
}

void TestHomeGradientEditor::pointOperations()
{
    // Duplicating the last point appends a copy; any other inserts the midpoint with the next.
    auto last = homeGradientInsert({ a, b }, 1, 5);
    QCOMPARE(last->points, (std::vector<XY> { a, b, b }));
    // The selection moves to the new copy.
    QCOMPARE(last->selected, 2);
    auto middle = homeGradientInsert({ a, b }, 0, 5);
    QCOMPARE(middle->points[1], (XY { 0.35, 0.35 }));
    // The list already holds as many points as the limit of 2 allows, so nothing is inserted.
    QCOMPARE(homeGradientInsert({ a, b }, 0, 2), std::nullopt);
    QCOMPARE(homeGradientInsert({}, 0, 5), std::nullopt);
    // Index 9 is taken as the last point, 1, so the copy lands at 2 and is selected.
    QCOMPARE(homeGradientInsert({ a, b }, 9, 5)->selected, 2); // clamped into the list
    // Two points are the least.
    QCOMPARE(homeGradientRemove({ a, b }, 0, 0), std::nullopt);
    auto removed = homeGradientRemove({ a, b, c }, 2, 2);
    QCOMPARE(removed->points, (std::vector<XY> { a, b }));
    // The selected last point is gone, so the selection steps back to the new last one.
    QCOMPARE(removed->selected, 1);
    // Remove and move refuse an index past the end, unlike insert, which clamps it.
    QCOMPARE(homeGradientRemove({ a, b, c }, 3, 0), std::nullopt);
    QCOMPARE(homeGradientMove({ a, b }, 2, c), std::nullopt);
    QCOMPARE(homeGradientMove({ a, b }, 1, c)->points, (std::vector<XY> { a, c }));
    // Two points have nothing between them to blend.
    QCOMPARE(homeGradientBlend({ a, b }), std::nullopt);
    // The ends stay and the middle is recomputed from them: c's x of 0.3 gives way to 0.35.
    const auto blend = homeGradientBlend({ a, c, b });
    QCOMPARE((*blend)[0], a);
    QCOMPARE((*blend)[2], b);
    QVERIFY(std::abs((*blend)[1].x - 0.35) < 1e-12);
    // Rotating moves the first point to the end.
    QCOMPARE(homeGradientRotate({ a, b, c }), (std::vector<XY> { b, c, a }));
    // The index is clamped, so 7 means the last point, and its colour goes to all three.
    QCOMPARE(homeGradientSame({ a, b, c }, 7), (std::vector<XY> { c, c, c }));
}

void TestHomeGradientEditor::startAndFill()
{
    // A new gradient has three points unless the limit is lower, and takes the first mode the
    // light lists. An empty list leaves the mode out.
    const auto [three, mode] = homeGradientStart(lightForGradient(R"("gradient": {"mode_values": ["segmented_palette", "x"]})"));
    QCOMPARE(three.size(), 3u);
    QCOMPARE(mode, std::optional<std::string>("segmented_palette"));
    const auto [two, none] = homeGradientStart(lightForGradient(R"("gradient": {"points_capable": 2, "mode_values": []})"));
    QCOMPARE(two.size(), 2u);
    QCOMPARE(none, std::nullopt);
    // The hue steps by 0.12 turn, saturation at least 0.6.
    const auto first = pellanor::HueColor::rgb(three[0], 1, true).hsv();
    const auto second = pellanor::HueColor::rgb(three[1], 1, true).hsv();
    // Adding 1 before the remainder handles a hue that wraps: from 0.95 to 0.07 gives 0.07 - 0.95
    // + 1 = 0.12. The tolerance allows for the trip through xy and back.
    QVERIFY(std::abs(std::fmod(second.h - first.h + 1, 1) - 0.12) < 0.02);
    QVERIFY(first.s > 0.55);

    // The colours repeat in turn until the count is reached.
    QCOMPARE(homeGradientFill(5, 5, { a, b }), (std::optional<std::vector<XY>>({ a, b, a, b, a })));
    // The count is held between two and the limit: 0 becomes 2 here, and 7 becomes 3 in the next
    // check.
    QCOMPARE(homeGradientFill(0, 5, { c }), (std::optional<std::vector<XY>>({ c, c })));
    QCOMPARE(homeGradientFill(7, 3, { a }), (std::optional<std::vector<XY>>({ a, a, a })));
    QCOMPARE(homeGradientFill(3, 5, {}), std::nullopt);
}

void TestHomeGradientEditor::bodies()
{
    const Light off = lightForGradient(R"("on": {"on": false}, "color": {"gamut_type": "C"}, "gradient": {})");
    // Both points pass through unchanged, and since the light is off the body also turns it on.
    QCOMPARE(QString::fromStdString(homeGradientBody(off, { { 0.25, 0.3 }, { 0.5, 0.4 } }, "segmented_palette").compactString()),
        uR"({"gradient":{"mode":"segmented_palette","points":[{"color":{"xy":{"x":0.25,"y":0.3}}},{"color":{"xy":{"x":0.5,"y":0.4}}}]},"on":{"on":true}})"_s);
    const Light on = lightForGradient(R"("on": {"on": true}, "color": {"gamut_type": "C"}, "gradient": {})");
    const auto body = homeGradientBody(on, { { 0.9, 0.05 }, { 0.5, 0.4 } }, std::nullopt);
    QVERIFY(!body["on"]);
    QVERIFY(!body.at("gradient/mode"));
    const XY outside { 0.9, 0.05 };
    // The point lies outside gamut C, the one the light names, so the body has to carry the
    // clamped x and not 0.9.
    const XY clamped = pellanor::HueColor::clamp(outside, pellanor::HueColor::gamutC);
    QCOMPARE(body.at("gradient/points/0/color/xy/x")->doubleValue(), std::optional(clamped.x));
}

void TestHomeGradientEditor::writesAndRefusals()
{
    HomeGradientEditor strip(*m_home->connection, light("light-strip")); // no points yet
    QVERIFY(strip.findChild<QWidget *>(u"start"_s)->isVisibleTo(&strip));
    strip.startGradient();
    QTRY_COMPARE(m_home->writes().size(), 1);
    // A recorded write reads as method, path and body separated by spaces. Taking everything from
    // the third field on keeps the body whole even if it contains spaces.
    const auto sent = vrktest::json(m_home->writes().last().section(u' ', 2).toStdString());
    QCOMPARE(sent.at("gradient/mode")->stringValue(), std::optional<std::string>("interpolated_palette"));
    QCOMPARE(sent.at("gradient/points")->arrayValue()->size(), 3u);
    strip.setLight(light("light-strip")); // the optimistic points: the full editor
    QVERIFY(!strip.findChild<QWidget *>(u"start"_s)->isVisibleTo(&strip));
    QCOMPARE(strip.findChild<QLabel *>(u"caption"_s)->text(), u"3 of 5 points · 0 pixels"_s);

    // A light that takes fewer points than the editor writes: the bridge refuses, and the refusal is kept.
    QVERIFY(m_home->sim().changeResource(u"light"_s, u"light-strip"_s,
        QJsonObject { { u"gradient"_s, QJsonObject { { u"points_capable"_s, 1 } } } }));
    // The change reaches the connection as an event, so reading the light before this wait could
    // still give the old limit.
    QTRY_COMPARE(m_home->connection->light("light-strip")->gradient->pointsCapable, std::optional<std::int64_t>(1));
    strip.setLight(light("light-strip"));
    // The reported limit of 1 is read as 2 and the strip already has three points, so this stops
    // in the editor.
    strip.insert(0); // limit 2 reached: refused before anything is sent
    // Counted after the insert, so that only an error from the rearrangement can satisfy the wait
    // below.
    const int before = int(m_home->connection->recentErrors().size());
    // Reversing keeps all three points and so isn't stopped by the editor's limit; it is the
    // bridge that turns it down.
    strip.arrange(u"Reverse"_s);
    QTRY_VERIFY(int(m_home->connection->recentErrors().size()) > before);
    QVERIFY(m_home->connection->recentErrors().back().message.contains(u"gradient.points"_s));
}

void TestHomeGradientEditor::styleFollowsTheModes()
{
    // The fragment goes inside the gradient object after the points and brings its own leading
    // comma; an empty one leaves the modes out.
    const auto twoPoints = [](const std::string &modes) {
        return lightForGradient(R"("color": {"xy": {"x": 0.3, "y": 0.3}}, "gradient": {"points": [)"
                                R"({"color": {"xy": {"x": 0.2, "y": 0.3}}}, {"color": {"xy": {"x": 0.5, "y": 0.4}}}])"
            + modes + "}");
    };
    const auto styles = [](HomeGradientEditor &editor) {
        QStringList labels;
        auto *picker = editor.findChild<QComboBox *>(u"style"_s);
        for (int index = 0; index < picker->count(); ++index) {
            labels.append(picker->itemText(index));
        }
        return labels;
    };
    HomeGradientEditor editor(*m_home->connection, twoPoints(R"(, "mode_values": ["interpolated_palette"])"));
    QLabel *label = nullptr;
    for (QLabel *candidate : editor.findChildren<QLabel *>()) {
        // The label is found by its text, and the last match wins.
        label = candidate->text() == u"Style"_s ? candidate : label;
    }
    auto *picker = editor.findChild<QComboBox *>(u"style"_s);
    QVERIFY(label && picker);
    // One mode is no choice: neither the picker nor its label.
    QVERIFY(!picker->isVisibleTo(&editor));
    QVERIFY(!label->isVisibleTo(&editor));

    editor.setLight(
        twoPoints(R"(, "mode": "segmented_palette", "mode_values": ["interpolated_palette", "segmented_palette"])"));
    QVERIFY(picker->isVisibleTo(&editor));
    QVERIFY(label->isVisibleTo(&editor));
    // The entries follow the order of the light's mode_values, while the selection follows its
    // current mode.
    QCOMPARE(styles(editor), (QStringList { u"Blended"_s, u"Segmented"_s }));
    QCOMPARE(picker->currentText(), u"Segmented"_s);

    // Other modes in the same number replace the entries.
    editor.setLight(twoPoints(
        R"(, "mode": "random_pixelated", "mode_values": ["random_pixelated", "interpolated_palette_mirrored"])"));
    QCOMPARE(styles(editor), (QStringList { u"Scattered"_s, u"Blended, mirrored"_s }));
    QCOMPARE(picker->currentText(), u"Scattered"_s);

    editor.setLight(twoPoints({}));
    QVERIFY(!picker->isVisibleTo(&editor));
    QVERIFY(!label->isVisibleTo(&editor));
}

void TestHomeGradientEditor::drawsTheEditor()
{
    HomeGradientEditor strip(*m_home->connection, light("light-strip"));
    strip.setObjectName(u"gradient"_s);
    strip.startGradient();
    // The points must be on the connection's light before it is handed back, or the picture would
    // show the start panel.
    QTRY_VERIFY(m_home->connection->light("light-strip")->gradient->points->size() == 3);
    strip.setLight(light("light-strip"));
    // Wrapped text can need more height at 348 than the size hint gives. heightForWidth returns -1
    // when a widget doesn't use it, and the maximum covers that too.
    strip.resize(348, std::max(strip.sizeHint().height(), strip.heightForWidth(348)));
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    VERIFY_NO_CLIPPED_TEXT(strip);
    vrktest::saveShot(strip, u"home-light-gradient"_s);
}

VRK_TEST_MAIN(TestHomeGradientEditor)
#include "TestHomeGradientEditor.moc"
