/*
 * Tests the editor for a light's colour and white: which modes a light offers and which one opens,
 * the texts for colours and temperatures, the handling of extreme numbers, and the writes. Helper
 * functions are fed lights decoded from JSON fragments; the widget tests use a simulated bridge
 * together with a settings file in a temporary folder. Those settings matter to the results, since
 * they hold both the picker mode last chosen and the transition time added to a write. init
 * therefore empties them before each test.
 */
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "features/home/HomeSettings.h"
#include "features/home/HomeSupport.h"
#include "features/home/inspector/HomeLightColorEditor.h"
#include "pellanor/color/HueColor.h"
#include "shared/GamutChart.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/InspectorHome.h"
#include "support/Json.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::Light;

namespace
{

// Takes bare JSON members, without a leading comma, and adds the identity fields a light needs to
// decode.
Light lightForColorEditor(const std::string &members)
{
    return *vrktest::decode<Light>(R"({"id": "l", "type": "light", "owner": {"rid": "d", "rtype": "device"})"
        + (members.empty() ? std::string() : ", " + members) + "}");
}

// The xy is the D65 white point, close to 6500 K, while mirek_valid is false, so the light counts
// as showing a colour. Tests switch that flag by replacing text, so its spelling and spacing here
// matter.
const std::string colourAndWhite = R"("color": {"xy": {"x": 0.3127, "y": 0.329}}, "color_temperature": {"mirek": 250, "mirek_valid": false, "mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 500}})";

}

class TestHomeLightColorEditor final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void modes_data();
    void modes();
    void readouts();
    void numbersNeverWrap();
    void writes();
    void storedModeIsNeverWhite();
    void drawsTheEditor();

private:
    std::unique_ptr<vrktest::InspectorBridge> m_home;
    // One folder serves the whole test object, so the settings file outlives a single test.
    QTemporaryDir m_folder;
    std::unique_ptr<QSettings> m_settings;
    Light light(const char *id) { return *m_home->connection->light(id); }
};

void TestHomeLightColorEditor::init()
{
    m_settings = std::make_unique<QSettings>(m_folder.filePath(u"settings.ini"_s), QSettings::IniFormat);
    // Without this a mode or transition stored by an earlier test would carry over into the next.
    m_settings->clear();
    m_home = std::make_unique<vrktest::InspectorBridge>();
    QVERIFY(m_home->start());
}

void TestHomeLightColorEditor::cleanup()
{
    m_home.reset();
    m_settings.reset();
    testsupport::drainPostedEvents();
}

void TestHomeLightColorEditor::modes_data()
{
    QTest::addColumn<QString>("members");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("opens");
    const QString both = QString::fromStdString(colourAndWhite);
    QTest::newRow("colour and white, xy, stored cie") << both << u"cie"_s << QStringList { u"wheel"_s, u"cie"_s, u"white"_s } << u"cie"_s;
    // A light that is showing a white opens in white mode, whatever picker was stored.
    QTest::newRow("showing a white") << QString(both).replace(u"\"mirek_valid\": false"_s, u"\"mirek_valid\": true"_s)
                                     << u"cie"_s << QStringList { u"wheel"_s, u"cie"_s, u"white"_s } << u"white"_s;
    // With no mirek schema white isn't offered, so a stored white falls back to the wheel. An
    // empty color block is enough to offer both colour pickers.
    QTest::newRow("stored white, no schema") << uR"("color": {})"_s << u"white"_s << QStringList { u"wheel"_s, u"cie"_s } << u"wheel"_s;
    QTest::newRow("stored junk") << both << u"Wheel"_s << QStringList { u"wheel"_s, u"cie"_s, u"white"_s } << u"wheel"_s;
    // Without a color block the stored picker can't be used, and white is the only mode left.
    QTest::newRow("white ambiance") << uR"("color_temperature": {"mirek_schema": {"mirek_minimum": 153, "mirek_maximum": 454}})"_s
                                    << u"cie"_s << QStringList { u"white"_s } << u"white"_s;
    QTest::newRow("colour only") << uR"("color": {})"_s << u"cie"_s << QStringList { u"wheel"_s, u"cie"_s } << u"cie"_s;
}

void TestHomeLightColorEditor::modes()
{
    QFETCH(QString, members);
    QFETCH(QString, stored);
    QFETCH(QStringList, offered);
    QFETCH(QString, opens);
    const Light light = lightForColorEditor(members.toStdString());
    QStringList modes;
    // The order is compared too, since the helper's order is part of the expected list.
    for (HomeColorMode mode : homeColorModes(light)) {
        modes.append(rawValue(mode));
    }
    QCOMPARE(modes, offered);
    QCOMPARE(rawValue(homeInitialColorMode(light, stored)), opens);
}

void TestHomeLightColorEditor::readouts()
{
    // Both coordinates are padded to four decimals, so 0.329 reads 0.3290.
    QCOMPARE(homeXYText({ 0.3127, 0.329 }), u"x 0.3127  y 0.3290"_s);
    QCOMPARE(homeApproximateKelvinText(lightForColorEditor(colourAndWhite)), std::optional(u"≈ 6500 K"_s));
    QCOMPARE(homeApproximateKelvinText(lightForColorEditor(R"("color": {"xy": {"x": 0.4573, "y": 0.41}})")),
        std::optional(u"≈ 2700 K"_s)); // about 2730 K, truncated to a multiple of 50
    // This red is too far from any white for a temperature to mean something, so no text is given.
    QCOMPARE(homeApproximateKelvinText(lightForColorEditor(R"("color": {"xy": {"x": 0.7, "y": 0.3}})")), std::nullopt);
    // Turning the fixture's only false to true makes the white valid, and the estimate from xy is
    // then left out.
    QCOMPARE(homeApproximateKelvinText(lightForColorEditor(QString::fromStdString(colourAndWhite)
                                                     .replace(u"false"_s, u"true"_s)
                                                     .toStdString())),
        std::nullopt);
    // Kelvin is 1,000,000 divided by mirek, so the ends swap: 500 gives 2000 and 153 gives 6535.9,
    // rounded to 6536.
    QCOMPARE(homeMirekRangeCaption({ 153, 500 }), u"2000–6536 K"_s);
    QCOMPARE(homeMirekRangeCaption({ 153, 454 }), u"2203–6536 K"_s);
    const QStringList helps { u"Nightlight — 2000 K"_s, u"Relax — 2237 K"_s, u"Read — 2890 K"_s,
        u"Concentrate — 4292 K"_s, u"Energise — 6410 K"_s };
    QStringList found;
    for (const HomeWhitePreset &preset : HomeWhitePresets::all()) {
        found.append(homeWhitePresetHelp(preset.mirek, preset.name));
    }
    QCOMPARE(found, helps);
    // A color block without xy gives an empty text and not a made-up colour.
    QCOMPARE(homeHexText(lightForColorEditor(R"("color": {})")), QString());
    // Hex: the same colour however it is typed; anything but six hex digits is nothing.
    const auto orange = homeHexXY(u"ff8800"_s);
    // Checked first, so that the comparisons below can't pass with every result empty.
    QVERIFY(orange);
    QCOMPARE(homeHexXY(u"#FF8800"_s), orange);
    QCOMPARE(homeHexXY(u"  #ff8800\t"_s), orange);
    QCOMPARE(homeHexXY(u"#ff880"_s), std::nullopt);
    QCOMPARE(homeHexXY(u"#gg8800"_s), std::nullopt);
}

void TestHomeLightColorEditor::numbersNeverWrap()
{
    // A schema that does not fit an int, or whose maximum is below its minimum, still gives a range one wide.
    const HomeMirekRange huge = homeMirekRange(lightForColorEditor(
        R"("color_temperature": {"mirek": 5000000000000, "mirek_schema": {"mirek_minimum": 4000000000000, "mirek_maximum": -4000000000000}})"));
    // Only the order is checked: the minimum is already beyond the int range, so adding one to the
    // clamped value must not overflow.
    QVERIFY(huge.upper > huge.lower);
    QCOMPARE(homeCurrentMirek(lightForColorEditor(R"("color_temperature": {"mirek": 5000000000000})")),
        std::numeric_limits<int>::max());
    const HomeMirekRange flat = homeMirekRange(
        lightForColorEditor(R"("color_temperature": {"mirek_schema": {"mirek_minimum": 300, "mirek_maximum": 200}})"));
    QCOMPARE(flat.lower, 300);
    // The minimum is kept and the maximum is moved to one above it: 300 and 200 become 300 and
    // 301.
    QCOMPARE(flat.upper, 301);
    // Plain truncation would keep the low 32 bits, which are all zero here, and give 0; the value
    // has to stop at the int minimum instead.
    QCOMPARE(homeClampedInt(std::numeric_limits<std::int64_t>::min()), std::numeric_limits<int>::min());
}

void TestHomeLightColorEditor::writes()
{
    settings::homeTransitionMs.write(*m_settings, 250);
    HomeLightColorEditor editor(*m_home->connection, *m_settings, light("light-desk"));
    editor.submitHex(u"#gg8800"_s); // not a colour: nothing is sent
    editor.submitHex(u" ff8800 "_s);
    // A count of one also shows that the text refused above sent nothing.
    QTRY_COMPARE(m_home->writes().size(), 1);
    const auto sent = vrktest::json(m_home->writes().last().section(u' ', 2).toStdString());
    // The expected value goes through the light's own gamut, as a typed colour can lie outside
    // what it can show.
    const pellanor::XY expected = pellanor::HueColor::clamp(*homeHexXY(u"ff8800"_s), light("light-desk").gamut());
    // A missing coordinate becomes -1, which fails the comparison instead of dereferencing
    // nothing.
    QVERIFY(std::abs(sent.at("color/xy/x")->doubleValue().value_or(-1) - expected.x) < 1e-6);
    QVERIFY(std::abs(sent.at("color/xy/y")->doubleValue().value_or(-1) - expected.y) < 1e-6);
    QVERIFY(!sent.at("dimming")); // the hex sets hue and saturation only
    QCOMPARE(sent.at("dynamics/duration")->intValue(), 250);

    // A negative transition leaves the duration out. The whole text is compared below, so a stray
    // dynamics member would fail it.
    settings::homeTransitionMs.write(*m_settings, -1);
    HomeLightColorEditor hall(*m_home->connection, *m_settings, light("light-hall")); // off
    // The hall light is off, so writing a white has to switch it on in the same request.
    hall.writeMirek(447);
    QTRY_COMPARE(m_home->writes().size(), 2);
    QCOMPARE(m_home->writes().last(), uR"(PUT light/light-hall {"color_temperature":{"mirek":447},"on":{"on":true}})"_s);
}

void TestHomeLightColorEditor::storedModeIsNeverWhite()
{
    homeColorPickerMode.write(*m_settings, u"cie"_s);
    HomeLightColorEditor desk(*m_home->connection, *m_settings, light("light-desk")); // showing a white
    QCOMPARE(desk.mode(), HomeColorMode::white);
    // Opening on white because of the light's state must leave the stored picker alone.
    QCOMPARE(homeColorPickerMode.read(*m_settings), u"cie"_s);
    desk.setMode(HomeColorMode::wheel);
    QCOMPARE(homeColorPickerMode.read(*m_settings), u"wheel"_s);
    // White is chosen for this editor only. The stored value stays on the wheel, so the next
    // colour light still opens with a picker.
    desk.setMode(HomeColorMode::white);
    QCOMPARE(homeColorPickerMode.read(*m_settings), u"wheel"_s);
    HomeLightColorEditor hall(*m_home->connection, *m_settings, light("light-hall")); // white only: no picker
    QCOMPARE(hall.mode(), HomeColorMode::white);
    QCOMPARE(homeColorPickerMode.read(*m_settings), u"wheel"_s);
}

void TestHomeLightColorEditor::drawsTheEditor()
{
    QWidget page;
    page.setObjectName(u"colour"_s);
    auto *column = new QVBoxLayout(&page);
    column->setSpacing(24);
    auto *wheel = new HomeLightColorEditor(*m_home->connection, *m_settings, light("light-strip"));
    // The layout belongs to the page, so adding a widget gives it the page as parent and it is
    // deleted with it.
    column->addWidget(wheel);
    auto *chart = new HomeLightColorEditor(*m_home->connection, *m_settings, light("light-strip"));
    column->addWidget(chart);
    column->addWidget(new HomeLightColorEditor(*m_home->connection, *m_settings, light("light-desk")));
    page.resize(348, 1000);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Choosing a mode also stores it, so the switch waits until all the editors are built;
    // otherwise one built later could open on the chart.
    chart->setMode(HomeColorMode::cie);
    // Sized again because the chart may need another height than the wheel it replaced.
    page.resize(348, std::max(page.sizeHint().height(), page.heightForWidth(348)));
    // The chart's image can arrive after the widget is shown, and without the wait the picture
    // could have an empty chart.
    QTRY_VERIFY(chart->findChild<GamutChart *>(u"chart"_s)->hasImage());
    VERIFY_NO_CLIPPED_TEXT(page);
    vrktest::saveShot(page, u"home-light-colour-editor"_s);
}

VRK_TEST_MAIN(TestHomeLightColorEditor)
#include "TestHomeLightColorEditor.moc"
