/*
 * Walks through the main window's sections and the settings window's tabs and presses one arrow
 * key on each slider and spin box it takes up, then checks that the value moved and stayed moved.
 * KeyWalk does the finding, pressing and judging; the test brings each place on screen and hands
 * it over with a name for it. One KeyWalk serves the whole run, so its faults, its count and its
 * record of what was pressed build up from place to place. Its settle function must be set before
 * the first visit, because every judgement waits on it. Faults are gathered and reported together
 * at the end.
 */
#include <functional>

#include <QAbstractSlider>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "WindowOnBridge.h"
#include "app/AppContext.h"
#include "app/FeatureScreens.h"
#include "app/LaunchServices.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/SectionHost.h"
#include "features/integration/ConnectionSource.h"
#include "features/integration/IntegrationSettings.h"
#include "features/integration/MacActionRunner.h"
#include "features/integration/hotkeys/HotkeyCenter.h"
#include "features/integration/triggers/MacTriggerCenter.h"
#include "features/settings/SettingsWindow.h"
#include "pellanor/store/AppSupport.h"
#include "support/AppWorld.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using vantrelisk::AppSection;

namespace
{

// Every slider and spin box a walk comes across, pressed once by keyboard as a user tabbing to it would: the value
// must move the way the key points and stay there once the screen has written and shown it, not round back, and a
// number shown beside it must change with it.
struct KeyWalk
{
    // Answers false when the screen does not come to rest, which press() records as a fault.
    // Calling it while empty would throw.
    std::function<bool()> settle; // lets the write, the watcher's frame and the screen's refresh happen
    QStringList faults;
    // Place and name together, as press() builds them. Two controls with the same name in one
    // place count as one, and only the first is pressed.
    QSet<QString> pressed;
    // Counts a control once it is taken up, even if its range leaves it nowhere to go.
    int controls = 0;

    // Whole numbers are widened to double so that press() can compare all three kinds alike.
    // QSpinBox and QDoubleSpinBox do not derive from each other, so each needs its own cast.
    static std::optional<double> value(QWidget *control)
    {
        if (auto *slider = qobject_cast<QAbstractSlider *>(control)) {
            return slider->value();
        }
        if (auto *spin = qobject_cast<QSpinBox *>(control)) {
            return spin->value();
        }
        if (auto *spin = qobject_cast<QDoubleSpinBox *>(control)) {
            return spin->value();
        }
        return std::nullopt;
    }
    // Precondition: the control is one of the three kinds visitAll() lets through, as the last
    // cast is used without a check.
    static std::pair<double, double> range(QWidget *control)
    {
        if (auto *slider = qobject_cast<QAbstractSlider *>(control)) {
            return { slider->minimum(), slider->maximum() };
        }
        if (auto *spin = qobject_cast<QSpinBox *>(control)) {
            return { spin->minimum(), spin->maximum() };
        }
        auto *spin = qobject_cast<QDoubleSpinBox *>(control);
        return { spin->minimum(), spin->maximum() };
    }
    static QString name(QWidget *control)
    {
        if (!control->accessibleName().isEmpty()) {
            return control->accessibleName();
        }
        return control->objectName().isEmpty() ? QString::fromUtf8(control->metaObject()->className())
                                               : control->objectName();
    }

    void visitAll(QWidget &root, const QString &where)
    {
        // Collected before anything is pressed, and held by QPointer: a press can make the screen
        // rebuild its rows and delete widgets that are still waiting in this list.
        QList<QPointer<QWidget>> found;
        for (QWidget *control : root.findChildren<QWidget *>()) {
            // A scroll bar is a QAbstractSlider too, but it moves the view and holds no setting,
            // so it is left out.
            const bool kind = (qobject_cast<QAbstractSlider *>(control) && !qobject_cast<QScrollBar *>(control))
                || qobject_cast<QSpinBox *>(control) || qobject_cast<QDoubleSpinBox *>(control);
            if (kind && control->isVisible() && control->isEnabled()) {
                found << control;
            }
        }
        for (const QPointer<QWidget> &control : found) {
            // Asked again, since an earlier press may have hidden, disabled or deleted this one.
            if (control && control->isVisible() && control->isEnabled()) {
                press(control, where);
            }
        }
    }

    void press(QPointer<QWidget> control, const QString &where)
    {
        const QString what = where + u": "_s + name(control);
        // The place is part of the key, so a control met on a section's page is pressed once more
        // under "(row 1 selected)", where it may stand for another item.
        if (pressed.contains(what)) {
            return;
        }
        pressed.insert(what);
        ++controls;
        const double before = *value(control);
        const auto [lowest, highest] = range(control);
        // Goes up unless the value is already at the top. In a range of 0 to 100, a value of 100
        // gives up = false, so the key points down and the result must be below 100.
        const bool up = before < highest;
        if (!up && before <= lowest) {
            return; // a range of one value
        }
        const QStringList shownBefore = shownBeside(control);
        const bool slider = qobject_cast<QAbstractSlider *>(control) != nullptr;
        // In a spin box Left and Right only move the text cursor, so it gets Up and Down.
        const Qt::Key key = slider ? (up ? Qt::Key_Right : Qt::Key_Left) : (up ? Qt::Key_Up : Qt::Key_Down);
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, key);
        // The value is read only after this wait, so an old value that comes back late from the
        // bridge is caught as well.
        if (!settle()) {
            faults << what + u": the screen did not come to rest after "_s + QKeySequence(key).toString();
            return;
        }
        if (!control) {
            return; // the screen built its row anew for the new value
        }
        const double after = *value(control);
        // Only the direction is judged, not the size of the step: going up from 50, ending at 50
        // or 49 is a fault and 51 or 55 is not.
        if (up ? after <= before : after >= before) {
            faults
                << u"%1: %2 left it at %3 (from %4)"_s.arg(what, QKeySequence(key).toString()).arg(after).arg(before);
        }
        // The lists are compared whole, so one changed label is enough: "50 %" and "2 lamps"
        // turning into "51 %" and "2 lamps" passes. With no numbers shown before the press there
        // is nothing to judge.
        if (!shownBefore.isEmpty() && shownBeside(control) == shownBefore) {
            faults << u"%1: %2 left \"%3\" shown beside it"_s.arg(
                what, QKeySequence(key).toString(), shownBefore.join(u", "_s));
        }
    }

    // The numbers the labels beside the control show, its value among them.
    static QStringList shownBeside(QWidget *control)
    {
        QStringList shown;
        if (!control->parentWidget()) {
            return shown;
        }
        // Only labels that share the control's direct parent count as beside it, and a caption
        // without a digit is passed over.
        for (const QLabel *label : control->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
            if (label->isVisible() && label->text().contains(QRegularExpression(u"\\d"_s))) {
                shown << label->text();
            }
        }
        return shown;
    }
};

}

// Every section on the test home, with the first rows of its lists selected, and every tab of the settings window:
// each slider and spin box moves by keyboard and keeps the value a key gave it.
class TestKeySteps final : public QObject
{
    Q_OBJECT

private slots:
    void everySliderAndSpinBoxMovesByKeyboard();
};

void TestKeySteps::everySliderAndSpinBoxMovesByKeyboard()
{
    // Declared first and so destroyed last: the window and its model are gone before the simulated
    // bridge is.
    vrktest::SimulatedBridge live;
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    vrktest::WindowOnBridge app;
    vrktest::ModelWorld &world = app.world;
    vantrelisk::AppModel &model = app.model;
    vantrelisk::MainWindow &window = app.window;
    QVERIFY(app.pair(live.info(), live.bridgeCredentials()));

    KeyWalk walk;
    walk.settle = [&app] { return app.settle(); };
    for (const AppSection section : vantrelisk::allSections()) {
        const QString where = vantrelisk::sectionTitle(section);
        QVERIFY(app.open(section));
        QVERIFY(app.settle());
        // Once before any row is chosen, then again for each of the first three rows, since a
        // selection can bring up controls of its own.
        walk.visitAll(window, where);
        for (int row = 0; row < 3; ++row) {
            app.selectRow(row);
            QVERIFY(app.settle());
            walk.visitAll(window, where + u" (row %1 selected)"_s.arg(row + 1));
        }
    }

    // Each of these is built on the ones before it, and the window comes last so that it is
    // destroyed first, while the services it points to still exist.
    vantrelisk::AppModelConnections bridges(model);
    vantrelisk::IntegrationSettings integration(world.settings, bridges);
    QObject runs;
    vantrelisk::MacActionRunner runner(
        bridges, world.clock, [] { return 0; }, &runs);
    vantrelisk::HotkeyCenter hotkeys(nullptr, integration, runner);
    vantrelisk::MacTriggerCenter triggers(integration, runner, bridges, world.clock, [] { return 12 * 60; });
    vantrelisk::SettingsWindow settingsWindow(vantrelisk::SettingsServices {
        .model = &model, .settings = &integration, .hotkeys = &hotkeys, .triggers = &triggers });
    settingsWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&settingsWindow));
    for (int tab = 0; tab < settingsWindow.tabs()->count(); ++tab) {
        // The pages of the other tabs are not visible, and visitAll() skips what is not visible,
        // so each tab has to be brought to the front in turn.
        settingsWindow.tabs()->setCurrentIndex(tab);
        QVERIFY(app.settle());
        walk.visitAll(settingsWindow, u"Settings, "_s + settingsWindow.tabs()->tabText(tab));
    }

    QVERIFY2(walk.faults.isEmpty(), qPrintable(walk.faults.join(u'\n')));
    // Without a lower bound, a walk that found no controls would have no faults and would pass.
    QVERIFY2(walk.controls >= 3, qPrintable(QString::number(walk.controls))); // the Performance tab's at least
    qInfo("pressed %d sliders and spin boxes", walk.controls);
}

VRK_TEST_MAIN(TestKeySteps)
#include "TestKeySteps.moc"
