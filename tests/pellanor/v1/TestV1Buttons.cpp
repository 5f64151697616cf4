/*
 * Checks the number codes for button events and the button layouts of switch models. Codes are
 * tested in both directions, from raw number to button and event and from gesture to number; the
 * model test covers known names and the generic fallback.
 */
#include <QTest>

#include "pellanor/v1/V1Buttons.h"
#include "pellanor/v1/V1TestSupport.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;

class TestV1Buttons : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void codes_data();
    void codes();
    void codesFromGestures();
    void switchModels();
};

void TestV1Buttons::codes_data()
{
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<qint64>("button");
    QTest::addColumn<int>("event"); // -1: none
    QTest::addColumn<QString>("described");
    // A code is the button times 1000 plus an event digit: 4003 is button 4, event 3, the long
    // release. 1004 keeps its button but has no known event. 34 and 16 don't follow this sum and
    // are recognised as whole numbers, for buttons 1 and 2.
    QTest::newRow("short release") << qint64(1002) << qint64(1) << int(ButtonEventKind::shortRelease)
                                   << u"button 1 short"_qs;
    QTest::newRow("long release") << qint64(4003) << qint64(4) << int(ButtonEventKind::longRelease)
                                  << u"button 4 release"_qs;
    QTest::newRow("initial press") << qint64(2000) << qint64(2) << int(ButtonEventKind::initialPress)
                                   << u"button 2 down"_qs;
    QTest::newRow("unknown suffix") << qint64(1004) << qint64(1) << -1 << u"button 1 event 4"_qs;
    QTest::newRow("tap 34") << qint64(34) << qint64(1) << int(ButtonEventKind::initialPress) << u"button 1 down"_qs;
    QTest::newRow("tap 16") << qint64(16) << qint64(2) << int(ButtonEventKind::initialPress) << u"button 2 down"_qs;
    // Without a button in the code, button reads 0 and the description is the bare number.
    QTest::newRow("999") << qint64(999) << qint64(0) << -1 << u"999"_qs;
    QTest::newRow("zero") << qint64(0) << qint64(0) << -1 << u"0"_qs;
    QTest::newRow("negative") << qint64(-5) << qint64(0) << -1 << u"-5"_qs;
}

void TestV1Buttons::codes()
{
    QFETCH(qint64, raw);
    QFETCH(qint64, button);
    QFETCH(int, event);
    QFETCH(QString, described);
    const V1ButtonCode code = V1ButtonCode::fromRaw(raw);
    QCOMPARE(code.button, button);
    QCOMPARE(code.event ? int(*code.event) : -1, event);
    QCOMPARE(code.raw, raw);
    QCOMPARE(QString::fromStdString(code.description()), described);
}

void TestV1Buttons::codesFromGestures()
{
    QCOMPARE(V1ButtonCode::code(3, ButtonEventKind::shortRelease), std::optional<std::int64_t>(3002));
    QVERIFY(!V1ButtonCode::code(3, ButtonEventKind::longPress));
    const V1ButtonCode longPress = V1ButtonCode::make(3, ButtonEventKind::longPress);
    // Long press has no code of its own, so code() gives nothing, while make() writes 3000 and
    // keeps the gesture in event. The raw number can't restore it: 2000 above reads as an initial
    // press.
    QCOMPARE(longPress.raw, std::int64_t(3000));
    QCOMPARE(longPress.event, std::optional<ButtonEventKind>(ButtonEventKind::longPress));
    QVERIFY(!buttonEventKindFromV1Suffix(4));
    QCOMPARE(buttonEventKindFromRaw("double_short_release"),
        std::optional<ButtonEventKind>(ButtonEventKind::doubleShortRelease));
    QCOMPARE(label(ButtonEventKind::longPress), label(ButtonEventKind::longRelease));
}

void TestV1Buttons::switchModels()
{
    const SwitchModel dimmer = SwitchModel::forModel("RWL021", 8);
    QCOMPARE(dimmer.shape, SwitchModel::Shape::dimmer);
    // The model fixes the four buttons, not the 8 passed in. A button past the fourth gets a
    // numbered label and symbol.
    QCOMPARE(dimmer.buttonLabels.size(), std::size_t(4));
    QCOMPARE(dimmer.label(4), std::string("Off"));
    QCOMPARE(dimmer.symbol(4), std::string("poweroff"));
    QCOMPARE(dimmer.label(5), std::string("Button 5"));
    QCOMPARE(dimmer.symbol(5), std::string("5.circle"));

    // A count of 0 still gives one button, so the labels aren't empty.
    const SwitchModel none = SwitchModel::forModel(std::nullopt, 0);
    QCOMPARE(none.shape, SwitchModel::Shape::generic);
    QCOMPARE(none.buttonLabels, (std::map<int, std::string> { { 1, "Button 1" } }));
    QCOMPARE(SwitchModel::forModel("XYZ", 8).buttonLabels.size(), std::size_t(8));
    // Model names are matched with their case, so this one falls back to generic.
    QCOMPARE(SwitchModel::forModel("rwl021", 4).shape, SwitchModel::Shape::generic);
    QCOMPARE(SwitchModel::forModel("ZGPSWITCH", 4).label(1), std::string("1 (dot)"));
}

VRK_TEST_GUILESS_MAIN(TestV1Buttons)
#include "TestV1Buttons.moc"
