/*
 * Drives the bulk power-on editor against a simulated bridge that init starts for each test and
 * cleanup tears down. The tests build an editor from lights read off the connection, find its
 * child widgets by object name, and check the labels, the setting it holds, its result and the
 * writes the simulator recorded. Saving is asynchronous: refusals and delays are set on the
 * simulator before apply, and the outcome is awaited with QTRY macros, which keep the event loop
 * running. The exact wording and the object names are therefore part of what is pinned here.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "features/home/inspector/HomeBulkPowerOnEditor.h"
#include "shared/LineLimitedLabel.h"
#include "shared/Theme.h"
#include "support/AccessibleGroup.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/InspectorHome.h"
#include "support/KeySteps.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::Light;

class TestHomeBulkPowerOnEditor final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void summarisesAndCountsSupportedLights();
    void customRowsFollowTheChoices();
    void keysMoveTheCustomSliders();
    void reportsFailuresInItsOwnWords();
    void failuresAfterTheEditorWentAreAToast();
    void drawsTheEditor();

private:
    std::vector<Light> lights(std::initializer_list<const char *> ids);
    // Editors are built on this home's connection as locals of a test, so they are gone by the
    // time cleanup resets it.
    std::unique_ptr<vrktest::InspectorBridge> m_home;
};

void TestHomeBulkPowerOnEditor::init()
{
    m_home = std::make_unique<vrktest::InspectorBridge>();
    // When this check fails Qt Test skips the test body, so the tests can read lights without
    // checking again that the bridge is up.
    QVERIFY(m_home->start());
}

void TestHomeBulkPowerOnEditor::cleanup()
{
    // The home goes first and the drain second, so that events posted during the teardown are
    // handled here and not in the next test.
    m_home.reset();
    testsupport::drainPostedEvents();
}

// Ids must exist on the simulated bridge, because the lookup is dereferenced unchecked. The order
// given is kept, and failure messages name the lights in it.
std::vector<Light> TestHomeBulkPowerOnEditor::lights(std::initializer_list<const char *> ids)
{
    std::vector<Light> list;
    for (const char *id : ids) {
        list.push_back(*m_home->connection->light(id));
    }
    return list;
}

void TestHomeBulkPowerOnEditor::summarisesAndCountsSupportedLights()
{
    // One light of each kind. The lamp has no powerup object, so it is counted as unchangeable and
    // the button offers 4 - 1 = 3 lights.
    HomeBulkPowerOnEditor editor(*m_home->connection, lights({ "light-desk", "light-hall", "light-lamp", "light-strip" }));
    QCOMPARE(editor.findChild<QLabel *>(u"summary"_s)->text(),
        u"1 Power-loss recovery · 1 Bright white · 1 Last on state · 1 can't be changed"_s);
    auto *apply = editor.findChild<QPushButton *>(u"apply"_s);
    QCOMPARE(apply->text(), u"Apply to 3 Lights"_s);
    QVERIFY(apply->isEnabled());

    // With only the unsupported lamp the count falls to zero, and the button must be disabled
    // rather than start an empty run.
    HomeBulkPowerOnEditor none(*m_home->connection, lights({ "light-lamp" }));
    QCOMPARE(none.findChild<QPushButton *>(u"apply"_s)->text(), u"Apply to 0 Lights"_s);
    QVERIFY(!none.findChild<QPushButton *>(u"apply"_s)->isEnabled());

    // The summary follows the bridge's events.
    QVERIFY(m_home->sim().changeResource(u"light"_s, u"light-hall"_s,
        QJsonObject { { u"powerup"_s, QJsonObject { { u"preset"_s, u"powerfail"_s } } } }));
    // The hall light moves from Bright white to Power-loss recovery, so that count goes from 1 to
    // 2, and the emptied group leaves the text instead of showing a zero.
    QTRY_COMPARE(editor.findChild<QLabel *>(u"summary"_s)->text(),
        u"2 Power-loss recovery · 1 Last on state · 1 can't be changed"_s);
}

void TestHomeBulkPowerOnEditor::customRowsFollowTheChoices()
{
    HomeBulkPowerOnEditor editor(*m_home->connection, lights({ "light-desk" }));
    editor.findChild<QAbstractButton *>(u"preset-custom"_s)->click();
    QCOMPARE(editor.setting().preset, PowerOnPreset::custom);
    // The custom panel is set in callout type, its row titles and pickers with it.
    const qreal callout = textFont(TextStyle::callout).pointSizeF();
    auto *panel = editor.findChild<QWidget *>(u"customPanel"_s);
    QCOMPARE(panel->font().pointSizeF(), callout);
    QCOMPARE(panel->findChild<QComboBox *>(u"power"_s)->font().pointSizeF(), callout);
    auto *kelvin = editor.findChild<QSlider *>(u"kelvin"_s);
    // The setting rounds down to whole hundreds of kelvin: 2799 becomes 2700, in the label as
    // well.
    kelvin->setValue(2799);
    QCOMPARE(editor.setting().kelvin, 2700);
    QCOMPARE(editor.findChild<QLabel *>(u"kelvinText"_s)->text(), u"2700 K"_s);
    // This slider counts hundredths of a percent. 5470 is kept as 54.7, while the label drops the
    // fraction and shows 54%.
    editor.findChild<QSlider *>(u"brightness"_s)->setValue(5470);
    QCOMPARE(editor.setting().brightness, 54.7);
    QCOMPARE(editor.findChild<QLabel *>(u"brightnessText"_s)->text(), u"54%"_s);

    auto *fixed = editor.findChild<QCheckBox *>(u"fixed"_s);
    // Clearing the box removes the brightness from the setting altogether. Ticking it again starts
    // from 100, not from the earlier 54.7.
    fixed->click();
    QCOMPARE(editor.setting().brightness, std::nullopt);
    QCOMPARE(editor.findChild<QLabel *>(u"brightnessText"_s)->text(), u"as before"_s);
    fixed->click();
    QCOMPARE(editor.setting().brightness, 100.0);

    PowerOnSetting off = editor.setting();
    off.power = "off";
    editor.setSetting(off);
    // The editor has not been shown, so isVisible would be false for every child; isVisibleTo asks
    // whether the slider would appear along with the editor.
    QVERIFY(!editor.findChild<QSlider *>(u"kelvin"_s)->isVisibleTo(&editor));
    off.power = "on";
    editor.setSetting(off);
    QCOMPARE(editor.setting().kelvin, 2700); // kept while hidden
}

void TestHomeBulkPowerOnEditor::keysMoveTheCustomSliders()
{
    HomeBulkPowerOnEditor editor(*m_home->connection, lights({ "light-desk" }));
    editor.show();
    editor.findChild<QAbstractButton *>(u"preset-custom"_s)->click();
    editor.findChild<QSlider *>(u"kelvin"_s)->setValue(2799);
    editor.findChild<QSlider *>(u"brightness"_s)->setValue(5470);
    auto *kelvin = editor.findChild<QSlider *>(u"kelvin"_s);
    // One arrow press is 100 K, counted from the 2700 that the setting holds: the result is 2800.
    QTest::keyClick(kelvin, Qt::Key_Right);
    QCOMPARE(editor.setting().kelvin, 2800);
    // The two callbacks give the macro the visible text and the value that would be saved, so a
    // key step can be checked in both. A missing value reads as 0 instead of throwing.
    VERIFY_KEY_STEPS(*kelvin,
        vrktest::KeyStepWatch { .shown = [&] { return editor.findChild<QLabel *>(u"kelvinText"_s)->text(); },
            .written = [&] { return QString::number(editor.setting().kelvin.value_or(0)); } });
    auto *brightness = editor.findChild<QSlider *>(u"brightness"_s);
    // One press adds a whole percentage point and keeps the fraction: 54.7 becomes 55.7, shown as
    // 55%.
    QTest::keyClick(brightness, Qt::Key_Right);
    QCOMPARE(editor.setting().brightness, 55.7);
    QCOMPARE(editor.findChild<QLabel *>(u"brightnessText"_s)->text(), u"55%"_s);
    VERIFY_KEY_STEPS(*brightness,
        vrktest::KeyStepWatch { .shown = [&] { return editor.findChild<QLabel *>(u"brightnessText"_s)->text(); },
            .written = [&] { return QString::number(editor.setting().brightness.value_or(0)); } });
}

void TestHomeBulkPowerOnEditor::reportsFailuresInItsOwnWords()
{
    HomeBulkPowerOnEditor editor(*m_home->connection,
        lights({ "light-desk", "light-hall", "light-porch", "light-attic", "light-strip", "light-lamp" }));
    // Five of the six lights can be written, so four refusals leave one success. The message
    // counts all four failures but names only the first three.
    m_home->sim().refuseNextWrites(503, 4);
    editor.apply();
    // Applying returns before the answers arrive, and the button stays disabled meanwhile so that
    // a click can't start a second run.
    QVERIFY(editor.isApplying());
    QVERIFY(!editor.findChild<QPushButton *>(u"apply"_s)->isEnabled());
    QTRY_VERIFY(!editor.isApplying());
    QCOMPARE(editor.result(), (PowerOnResult { u"4 failed: Desk, Hall, Porch"_s, true }));
    QCOMPARE(editor.findChild<LineLimitedLabel *>(u"result"_s)->text(), u"4 failed: Desk, Hall, Porch"_s);
    QCOMPARE(m_home->writes().size(), 5); // the lamp has no powerup object

    // The four refusals are used up, so the same editor can apply again and its new result
    // replaces the failure.
    editor.apply();
    QTRY_VERIFY(!editor.isApplying());
    QCOMPARE(editor.result(), (PowerOnResult { u"Saved to 5 lights"_s, false }));

    // An answer that carries the bridge's sentences beside its data is a failed light, not a saved one.
    m_home->sim().answerNextWritesWithErrors({ u"device (light-desk) is unreachable"_s });
    editor.apply();
    QTRY_VERIFY(!editor.isApplying());
    QCOMPARE(editor.result(), (PowerOnResult { u"1 failed: Desk"_s, true }));
}

void TestHomeBulkPowerOnEditor::failuresAfterTheEditorWentAreAToast()
{
    // Held by pointer so that the test can destroy the editor while its writes are still under
    // way.
    auto editor = std::make_unique<HomeBulkPowerOnEditor>(
        *m_home->connection, lights({ "light-desk", "light-hall", "light-strip" }));
    // The delay keeps the answers outstanding until after the reset below; without it the run
    // could finish while the editor still exists.
    m_home->sim().setResponseDelay(30);
    m_home->sim().refuseNextWrites(503, 1);
    editor->apply();
    editor.reset();
    QTRY_COMPARE(m_home->writes().size(), 3); // the rest still goes
    // With no editor left to show the result, the failure has to reach the connection's error
    // list, once for the whole run and with the feature's name as context.
    QTRY_COMPARE(m_home->connection->recentErrors().size(), std::size_t(1));
    QCOMPARE(m_home->connection->recentErrors().front().message, u"1 failed: Desk"_s);
    QCOMPARE(m_home->connection->recentErrors().front().context, u"Power-On Behaviour"_s);
}

void TestHomeBulkPowerOnEditor::drawsTheEditor()
{
    HomeBulkPowerOnEditor editor(*m_home->connection,
        lights({ "light-desk", "light-hall", "light-porch", "light-attic", "light-strip", "light-lamp" }));
    // Custom mode and a failed run put the extra rows and the result line on screen, so the
    // clipping check and the picture cover them too.
    editor.findChild<QAbstractButton *>(u"preset-custom"_s)->click();
    m_home->sim().refuseNextWrites(503, 4);
    editor.apply();
    QTRY_VERIFY(!editor.isApplying());
    // The height is asked for only now, after the result line has its text, so that the hint
    // includes it.
    editor.resize(320, editor.sizeHint().height());
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    VERIFY_NO_CLIPPED_TEXT(editor);
    // The radios' caption is not drawn, but assistive tools read them as one named group.
    QVERIFY(vrktest::verifyAccessibleGroup(*editor.findChild<QWidget *>(u"presets"_s), u"When power returns"_s,
        QAccessible::RadioButton,
        { u"Bright white"_s, u"Power-loss recovery"_s, u"Last on state"_s, u"Custom"_s }));
    vrktest::saveShot(editor, u"home-bulk-power-on"_s);
}

// The Q_OBJECT class is defined in this source file, so its moc output has to be included here as
// well.
VRK_TEST_MAIN(TestHomeBulkPowerOnEditor)
#include "TestHomeBulkPowerOnEditor.moc"
