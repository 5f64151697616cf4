#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QWheelEvent>

#include "WindowOnBridge.h"
#include "shared/ControlAccessibility.h"
#include "shared/WheelGuard.h"
#include "shell/AppSection.h"
#include "support/Events.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using vantrelisk::AppSection;

namespace
{

// What a control shows as its value, as one text to compare before and after.
QString valueOf(QWidget &control)
{
    if (auto *combo = qobject_cast<QComboBox *>(&control)) {
        return QString::number(combo->currentIndex()) + u' ' + combo->currentText();
    }
    if (auto *slider = qobject_cast<QAbstractSlider *>(&control)) {
        return QString::number(slider->value());
    }
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(&control)) {
        return spin->text();
    }
    if (auto *drawn = dynamic_cast<vantrelisk::AccessibleControl *>(&control)) {
        const auto range = drawn->accessibleRange();
        return drawn->accessibleValueText() + u' ' + (range ? QString::number(range->current) : QString());
    }
    return {};
}

// The scroll bars of the scroll areas around `control`, outermost last.
QList<QPointer<QScrollBar>> barsAround(QWidget &control)
{
    QList<QPointer<QScrollBar>> bars;
    for (QWidget *up = control.parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(up)) {
            bars << area->verticalScrollBar();
        }
    }
    return bars;
}

// One notch down, where the pointer stands over the middle of `control`: to the deepest widget there, as the
// window system hands a wheel over.
void turnTheWheel(QWidget &control)
{
    const QPoint middle = control.rect().center();
    QWidget *under = control.childAt(middle);
    QWidget *target = under ? under : &control;
    const QPoint at = target->mapFrom(&control, middle);
    QWheelEvent wheel(QPointF(at), QPointF(target->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

// Every value control shown under `root` without the focus, one wheel notch over each: its value stays, the bridge
// takes no write, and where a scroll area around it could scroll down, it did. Returns the controls judged.
int judgeWheel(QWidget &root, vrktest::SimulatedBridge &live, const QString &where, QStringList &faults, int &scrolled)
{
    QList<QPointer<QWidget>> controls;
    for (QWidget *widget : root.findChildren<QWidget *>()) {
        if (vantrelisk::takesTheWheel(*widget) && widget->isVisible() && widget->isEnabled()) {
            controls << widget;
        }
    }
    int judged = 0;
    for (const QPointer<QWidget> &control : std::as_const(controls)) {
        if (!control || !control->isVisible() || control->hasFocus()) {
            continue;
        }
        ++judged;
        const QString before = valueOf(*control);
        const int writes = int(vrktest::recordedWrites(live.sim).size());
        const QList<QPointer<QScrollBar>> bars = barsAround(*control);
        QList<int> places;
        const QScrollBar *movable = nullptr;
        for (const QPointer<QScrollBar> &bar : bars) {
            places << bar->value();
            if (!movable && bar->isVisible() && bar->value() < bar->maximum()) {
                movable = bar;
            }
        }
        const QString what = QString::fromLatin1(control->metaObject()->className()) + u" \""_s + control->objectName()
            + u"\" (\""_s + control->accessibleName() + u"\")"_s;
        turnTheWheel(*control);
        vrktest::drainEvents();
        if (!control) {
            faults << where + u": the wheel over "_s + what + u" changed the page so far that it went"_s;
            continue;
        }
        if (valueOf(*control) != before) {
            faults << where + u": the wheel changed "_s + what + u" from \u201C"_s + before + u"\u201D to \u201C"_s
                    + valueOf(*control) + u"\u201D"_s;
        }
        const QStringList now = vrktest::recordedWrites(live.sim);
        if (now.size() != writes) {
            faults << where + u": the wheel over "_s + what + u" wrote "_s + now.mid(writes).join(u", "_s);
        }
        if (control->hasFocus()) {
            faults << where + u": the wheel gave the focus to "_s + what;
        }
        bool moved = false;
        for (qsizetype i = 0; i < bars.size(); ++i) {
            if (bars.at(i) && bars.at(i)->value() != places.at(i)) {
                moved = true;
                bars.at(i)->setValue(places.at(i)); // back where it was, so the next control stands where it did
            }
        }
        if (movable && !moved) {
            faults << where + u": the wheel over "_s + what + u" did not scroll the page around it"_s;
        }
        scrolled += moved ? 1 : 0;
    }
    return judged;
}

}

// Every section of the main window, with its first rows and cards chosen and its other layouts, and every sheet
// its "…" buttons open: a wheel turned over a pop-up, a slider, a step box or a drawn slider that does not hold the
// focus scrolls the page, and changes and writes nothing.
class TestWheelLeavesValues final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { vrktest::drainEvents(); }
    void aPassingWheelChangesNothing();
};

void TestWheelLeavesValues::aPassingWheelChangesNothing()
{
    vantrelisk::sim::BridgeSimulator::Options options;
    options.otherApplications = true;
    options.apiVersion = u"1.30.0"_s;
    vrktest::SimulatedBridge live(options);
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    vrktest::WindowOnBridge app;
    QVERIFY(app.pair(live.info(), live.bridgeCredentials()));
    QStringList faults;
    int judged = 0;
    int scrolled = 0;
    QSet<QString> pagesWithControls;
    const auto judge = [&](QWidget &root, const QString &where) {
        // The focus in the sidebar, as after a click there: no control of the page holds it.
        if (auto *sections = app.window.findChild<QWidget *>(u"sections"_s)) {
            sections->setFocus(Qt::OtherFocusReason);
        }
        const int here = judgeWheel(root, live, where, faults, scrolled);
        judged += here;
        if (here > 0) {
            pagesWithControls.insert(where);
        }
    };
    for (const AppSection section : vantrelisk::allSections()) {
        const QString where = vantrelisk::sectionTitle(section);
        QVERIFY(app.openShown(section));
        vrktest::drainEvents();
        judge(app.window, where);
        const QStringList chose = app.chooseFirst();
        if (!chose.isEmpty()) {
            app.settle();
            vrktest::drainEvents();
            judge(app.window, where + u", choosing "_s + chose.join(u", "_s));
        }
        vrktest::forEachSheet(app.window,
            [&](QWidget &sheet, const QString &title) { judge(sheet, where + u" (\u201C"_s + title + u"\u201D)"_s); });
    }
    for (const QString &fault : std::as_const(faults)) {
        qWarning("%s", qPrintable(fault)); // each whole: a failure's message is cut short
    }
    QVERIFY2(faults.isEmpty(), qPrintable(u"%1 wheel turns changed what they passed over"_s.arg(faults.size())));
    // The walk met pop-ups and sliders on many pages and scrolled past some; a walk that met none proves nothing.
    QVERIFY2(pagesWithControls.size() >= 5, qPrintable(QStringList(pagesWithControls.values()).join(u", "_s)));
    QVERIFY(scrolled > 0);
}

VRK_TEST_MAIN(TestWheelLeavesValues)
#include "TestWheelLeavesValues.moc"
