/*
 * Shows an EffectPanel on its own, without a bridge or a screen, and checks what it offers and how
 * it looks. Lights come out of the fixture's JSON and go with a catalogue entry into an
 * EffectPlan, which the tests hand to the panel through present. A data-driven test compares the
 * visible controls, written out as one string, with the expected string, then follows the action
 * button from Play to Stop and back. The other test stands in for the screen: it applies the edits
 * the panel emits and presents the result again.
 */
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "features/effects/EffectCatalog.h"
#include "features/effects/EffectPanel.h"
#include "features/effects/EffectPreview.h"
#include "features/entertainment/PlayControls.h"
#include "pellanor/entertainment/EffectsHome.h"
#include "pellanor/model/Light.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "support/DrainPostedEvents.h"
#include "support/Json.h"
#include "support/Shots.h"
#include "symbols/LightSwatch.h"
#include "support/TestMain.h"

using namespace pellanor;
using namespace vantrelisk;
using namespace Qt::StringLiterals;

namespace
{

// The fixture's lights by id: l1 runs candle, fire and prism itself and the timed sunrise and sunset, l2 only its
// own candle, l3 nothing of its own.
std::vector<Light> panelLights(const QStringList &ids)
{
    std::vector<Light> lights;
    const std::string text = effectstest::effectsHome();
    const JSONValue home = vrktest::json(text.c_str());
    const auto resources = home.arrayValue();
    for (const JSONValue &resource : *resources) {
        const JSONValue *id = resource.findPath("id");
        // The result follows the order of the fixture, not of the ids asked for, and an id the
        // fixture lacks is left out without an error. Each id must be that of a light, since the
        // decoded value is dereferenced unchecked.
        if (id && ids.contains(QString::fromStdString(*id->stringValue()))) {
            lights.push_back(*resource.decode<Light>());
        }
    }
    return lights;
}

// The options the panel offers, in order, by the controls' names (sliders with their titles).
QString offered(const EffectPanel &panel)
{
    QStringList shown;
    // Goes through nested children too, in the order the panel holds them, so the string also pins
    // the order of the options. A name that is neither a slider's nor in the list below is passed
    // over.
    for (QWidget *widget : panel.findChildren<QWidget *>()) {
        if (widget->isHidden()) {
            continue;
        }
        const QString name = widget->objectName();
        if (auto *slider = qobject_cast<PlaySlider *>(widget)) {
            // A slider named "speedSlider" with the accessible name "Speed" gives "speed(Speed)",
            // so a wrong title fails the comparison as well as a missing slider.
            shown << name.chopped(QStringLiteral("Slider").size()) + u'(' + slider->slider()->accessibleName() + u')';
        } else if (QStringList { u"palettePicker"_s, u"ownColour"_s, u"restoreToggle"_s, u"curveChart"_s,
                       u"editDailyCurve"_s, u"onlyOn"_s, u"effectNotice"_s }
                       .contains(name)) {
            shown << name;
        }
    }
    return shown.join(u',');
}

QString chipColour(const QToolButton &swatch)
{
    // Asking for a pixel ratio of 1 keeps the icon to at most 18 by 18 real pixels on any display,
    // so that (9, 9) is the middle of the chip.
    const QImage chip = swatch.icon().pixmap(QSize(18, 18), 1.0).toImage();
    return chip.pixelColor(9, 9).name();
}

}

class TestEffectPanel final : public QObject
{
    Q_OBJECT

private slots:
    void optionsByEffect_data();
    void optionsByEffect();
    void ownColourFollowsThePickedColour();
};

void TestEffectPanel::optionsByEffect_data()
{
    // The options column is the exact string that offered returns. The lights column decides
    // between the built-in and the driven form of an entry, as l3 has no effects of its own.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("lights");
    QTest::addColumn<QString>("options");
    QTest::newRow("candle the lights run themselves")
        << u"candle"_s << QStringList { u"l1"_s, u"l2"_s }
        << u"speed(Speed),brightness(Brightness),ownColour,restoreToggle"_s;
    QTest::newRow("candle driven by the program: no palette, no own colour")
        << u"candle"_s << QStringList { u"l3"_s } << u"speed(Speed),brightness(Brightness),restoreToggle"_s;
    QTest::newRow("colour loop driven by the program")
        << u"colorLoop"_s << QStringList { u"l3"_s }
        << u"speed(Speed),brightness(Brightness),palettePicker,restoreToggle"_s;
    QTest::newRow("breathe driven by the program") << u"breathe"_s << QStringList { u"l3"_s }
                                                  << u"speed(Speed),brightness(Brightness),palettePicker,restoreToggle"_s;
    QTest::newRow("prism where a light has it") << u"prism"_s << QStringList { u"l1"_s, u"l3"_s }
                                              << u"speed(Speed),brightness(Brightness),ownColour,restoreToggle"_s;
    QTest::newRow("prism where none has it") << u"prism"_s << QStringList { u"l3"_s } << u"effectNotice"_s;
    QTest::newRow("sunrise on the bridge") << u"sunrise"_s << QStringList { u"l1"_s } << u"duration(Duration)"_s;
    QTest::newRow("sunrise driven by the program")
        << u"sunrise"_s << QStringList { u"l3"_s } << u"duration(Duration),brightness(Brightness at the end)"_s;
    // One light that can run the sunset itself and one that can't: the driven light is enough to
    // bring the brightness slider, which the sunrise on l1 alone doesn't show.
    QTest::newRow("sunset driven by the program")
        << u"sunset"_s << QStringList { u"l1"_s, u"l3"_s } << u"duration(Duration),brightness(Starting brightness)"_s;
    QTest::newRow("time of day") << u"timeOfDay"_s << QStringList { u"l3"_s }
                                 << u"curveChart,editDailyCurve,onlyOn"_s;
}

void TestEffectPanel::optionsByEffect()
{
    QFETCH(QString, item);
    QFETCH(QStringList, lights);
    QFETCH(QString, options);
    PreviewClock clock;
    EffectPanel panel(&clock);
    const EffectItem &effect = *EffectItem::item(item.toStdString());
    const EffectPlan plan(effect, panelLights(lights));
    panel.present(plan, u"Lights"_s, LightEffectConfig {}, false);
    panel.resize(320, 700);
    panel.show();
    QCOMPARE(offered(panel), options);
    // The preview is a moving picture that names nothing.
    const auto previews = panel.findChildren<EffectPreview *>();
    QVERIFY(!previews.isEmpty());
    for (EffectPreview *preview : previews) {
        QVERIFY(QAccessible::queryAccessibleInterface(preview)->state().invisible);
    }
    // The pointer is kept across the later present calls, so the panel has to restyle this same
    // button rather than make a new one.
    auto *action = panel.findChild<QPushButton *>(u"effectAction"_s);
    QCOMPARE(action->isEnabled(), !plan.isEmpty());
    QCOMPARE(action->text(), u"Play on Lights"_s);
    // The "prism where none has it" row ends here: with no light able to run it there is nothing
    // to play, so no Stop state to look at.
    if (plan.isEmpty()) {
        QCOMPARE(panel.findChild<SymbolView *>(u"effectNoticeSymbol"_s)->symbol(), u"exclamationmark.circle"_s);
        return;
    }
    // Play is the filled, prominent button; while the effect plays, Stop is a bordered one tinted red.
    const auto face = [action] {
        // Six pixels in from the left edge at half height lies on the button's background, beside
        // its centred text. The filled face must exceed a saturation of 80 out of 255 and the
        // bordered one stay under 60.
        const QImage drawn = action->grab().toImage();
        return drawn.pixelColor(6, drawn.height() / 2);
    };
    QVERIFY2(face().hsvSaturation() > 80, qPrintable(face().name()));
    if (item == u"colorLoop"_s) {
        vrktest::saveShot(panel, u"effects-panel-play"_s);
    }
    panel.present(plan, u"Lights"_s, LightEffectConfig {}, true);
    QCOMPARE(action->text(), u"Stop"_s);
    QVERIFY2(face().hsvSaturation() < 60, qPrintable(face().name()));
    for (const QPalette &palette : { QApplication::palette(), vrktest::darkPalette() }) {
        panel.setPalette(palette);
        const QColor symbol = action->icon().pixmap(QSize(16, 16)).toImage().pixelColor(8, 8);
        // Red sits where the hue circle wraps round, so hues just above 0 and just below 360 both
        // count. The comparison after it then asks for the exact red of the button's own palette.
        QVERIFY2(symbol.hsvSaturation() > 120 && (symbol.hsvHue() < 20 || symbol.hsvHue() > 340),
            qPrintable(symbol.name()));
        QCOMPARE(symbol.rgb(), Theme::color(Theme::red, action->palette()).rgb());
    }
    // An empty palette drops the dark one, so that the last check sees the colours the test began
    // with.
    panel.setPalette({});
    panel.present(plan, u"Lights"_s, LightEffectConfig {}, false);
    QVERIFY2(face().hsvSaturation() > 80, qPrintable(face().name()));
}

void TestEffectPanel::ownColourFollowsThePickedColour()
{
    PreviewClock clock;
    EffectPanel panel(&clock);
    const EffectPlan plan(*EffectItem::item("candle"), panelLights({ u"l1"_s }));
    LightEffectConfig config;
    // The panel hands out an edit as a function to apply to the stored options. It changes config
    // here, and the test presents that again, since the panel shows what it is given. A failed
    // comparison in here leaves just the lambda.
    connect(&panel, &EffectPanel::edited, this, [&](const std::string &id, const EffectConfigEdit &change) {
        QCOMPARE(id, std::string("candle"));
        change(config);
        panel.present(plan, u"Lamp"_s, config, false); // as the screen stores and shows it
    });
    panel.present(plan, u"Lamp"_s, config, false);
    panel.show();
    auto *swatch = panel.findChild<QToolButton *>(u"ownColourPicker"_s);
    // Without a colour of its own the swatch is disabled, yet it already shows the colour that
    // ticking the box will store.
    QVERIFY(!swatch->isEnabled());
    QCOMPARE(chipColour(*swatch), colorFromRGB(RGB { 1.0, 0.55, 0.2 }).name());

    panel.findChild<QCheckBox *>(u"ownColour"_s)->click();
    testsupport::drainPostedEvents(); // the rebuilt panel's old rows are gone
    QCOMPARE(config.colorRGB, std::optional(std::vector<double> { 1.0, 0.55, 0.2 }));
    // Ticking the box rebuilt the rows, so the earlier pointer must not be used again.
    swatch = panel.findChild<QToolButton *>(u"ownColourPicker"_s);
    QVERIFY(swatch->isEnabled());

    // Two colours picked one after the other: the chip and the dialog show the last.
    for (const QColor &picked : { QColor(Qt::red), QColor(Qt::blue) }) {
        swatch->click();
        auto *dialog = panel.findChild<QColorDialog *>();
        QVERIFY(dialog);
        // The signal is emitted by hand, which gives the answer of a user without driving the
        // dialog's own controls.
        emit dialog->colorSelected(picked);
        dialog->close();
        // A closed dialog goes a little later. Without this wait the next round's findChild could
        // return the old dialog.
        QTRY_VERIFY(!panel.findChild<QColorDialog *>());
        QCOMPARE(config.colorRGB, std::optional(std::vector<double> { picked.redF(), picked.greenF(), picked.blueF() }));
        QCOMPARE(chipColour(*swatch), picked.name());
    }
    swatch->click();
    auto *dialog = panel.findChild<QColorDialog *>();
    QVERIFY(dialog);
    QCOMPARE(dialog->currentColor(), QColor(Qt::blue));
    dialog->close();
}

VRK_TEST_MAIN(TestEffectPanel)
#include "TestEffectPanel.moc"
