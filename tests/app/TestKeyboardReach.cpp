#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTabBar>
#include <QTest>

#include "WindowOnBridge.h"
#include "shared/ControlAccessibility.h"
#include "shell/AppSection.h"
#include "support/Events.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using vantrelisk::AppSection;

namespace
{

// Parts of Qt's own composite controls, which the composite stands for: a field's clear button, a tab bar's
// scroll arrows, a spin box's steps, a calendar's navigation.
bool insideQtComposite(const QWidget &widget)
{
    if (widget.objectName().startsWith(u"qt_"_s)) {
        return true;
    }
    for (const QWidget *up = widget.parentWidget(); up; up = up->parentWidget()) {
        if (qobject_cast<const QLineEdit *>(up) || qobject_cast<const QTabBar *>(up)
            || qobject_cast<const QAbstractSpinBox *>(up) || qobject_cast<const QComboBox *>(up)
            || qobject_cast<const QCalendarWidget *>(up)) {
            return true;
        }
    }
    return false;
}

// What a click acts on: a button of any drawing, or a widget that shows the pointing hand for its own clicks.
bool actsOnAClick(const QWidget &widget)
{
    if (qobject_cast<const QAbstractButton *>(&widget)) {
        return true;
    }
    return widget.testAttribute(Qt::WA_SetCursor) && widget.cursor().shape() == Qt::PointingHandCursor
        && !widget.testAttribute(Qt::WA_TransparentForMouseEvents) && !qobject_cast<const QAbstractItemView *>(&widget)
        && !qobject_cast<const QAbstractItemView *>(widget.parentWidget());
}

// Space pressed on a button starts its press, as the platform's buttons do; Return then counts as well. The button's
// signals are held meanwhile, so nothing it would do is done.
bool takesSpaceOrReturn(QAbstractButton &button)
{
    const bool held = button.blockSignals(true);
    const bool wasDown = button.isDown();
    const bool wasChecked = button.isChecked();
    // Straight to the button: the application would hand a key it ignores on to its parents (a dialog presses
    // its default button on Return).
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, u" "_s);
    static_cast<QObject &>(button).event(&space);
    bool acts = button.isDown() != wasDown;
    button.setDown(wasDown);
    if (!acts) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_s);
        static_cast<QObject &>(button).event(&enter);
        acts = enter.isAccepted() && (button.isDown() != wasDown || button.isChecked() != wasChecked);
        button.setDown(wasDown);
        button.setChecked(wasChecked);
    }
    button.blockSignals(held);
    return acts;
}

// A field, a picker, a slider or a step box: a control that takes the keyboard for a value of its own.
bool takesInput(const QWidget &widget)
{
    return (widget.focusPolicy() & Qt::TabFocus)
        && (qobject_cast<const QComboBox *>(&widget) || qobject_cast<const QAbstractSlider *>(&widget)
            || qobject_cast<const QLineEdit *>(&widget) || qobject_cast<const QAbstractSpinBox *>(&widget)
            || dynamic_cast<const vantrelisk::AccessibleControl *>(&widget));
}

// A mark that draws no text of its own: a picture in a label, or one of the painted symbols, dots and spinners.
bool showsNoText(const QWidget &widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(&widget)) {
        return label->text().trimmed().isEmpty();
    }
    const QString kind = QString::fromLatin1(widget.metaObject()->className());
    return !(widget.focusPolicy() & Qt::TabFocus) && widget.findChildren<QWidget *>().isEmpty()
        && (kind.contains(u"Symbol"_s) || kind.contains(u"Glyph"_s) || kind.contains(u"Dot"_s)
            || kind.contains(u"Busy"_s) || kind.contains(u"Badge"_s) || kind.contains(u"Indicator"_s));
}

// A row of a list is reached through its list, which Tab reaches and whose arrows move among the rows.
bool listReached(const QWidget &row)
{
    for (const QWidget *up = row.parentWidget(); up; up = up->parentWidget()) {
        if (up->focusPolicy() & Qt::TabFocus) {
            return true;
        }
    }
    return false;
}

// A control drawn by itself says it acts on Space by taking the key, where a widget passes it on. A menu it opens
// is closed again.
bool takesSpace(QWidget &widget)
{
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, u" "_s);
    // Straight to the widget: the application would hand a key it ignores on to its parents.
    static_cast<QObject &>(widget).event(&space);
    while (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
    }
    return space.isAccepted();
}

QString describe(const QWidget &widget)
{
    const auto *button = qobject_cast<const QAbstractButton *>(&widget);
    return QString::fromLatin1(widget.metaObject()->className()) + u" \""_s + widget.objectName() + u"\" (text \""_s
        + (button ? button->text() : QString()) + u"\", tooltip \""_s + widget.toolTip() + u"\")"_s;
}

// Every control under `root` that acts on a click and is shown and enabled: reached by Tab, acting on Space or
// Return, named for assistive tools. A fault for each miss, told with where it was met.
int judgeKeys(QWidget &root, const QString &where, QStringList &faults, QSet<QString> &told)
{
    QList<QPointer<QWidget>> widgets { &root };
    for (QWidget *widget : root.findChildren<QWidget *>()) {
        widgets << widget;
    }
    int judged = 0;
    for (const QPointer<QWidget> &held : std::as_const(widgets)) {
        QWidget *widget = held.data();
        if (!widget || !widget->isVisible() || !widget->isEnabled() || insideQtComposite(*widget)) {
            continue;
        }
        if (!actsOnAClick(*widget)) {
            // A field, a picker or a slider the keyboard reaches is named too: by its own name or by its help.
            // A mark that shows no text (a symbol, a spinner) says what it means by its help; readers need it
            // as its name, since nothing else names it.
            if (!widget->toolTip().isEmpty() && showsNoText(*widget)) {
                ++judged;
                QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
                if (!face || face->text(QAccessible::Name).trimmed().isEmpty()) {
                    const QString what = describe(*widget) + u": its help is not its accessible name"_s;
                    if (!told.contains(what)) {
                        told.insert(what);
                        faults << where + u": "_s + what;
                    }
                }
            }
            if (takesInput(*widget)) {
                ++judged;
                QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
                if (!face || face->text(QAccessible::Name).trimmed().isEmpty()) {
                    const QString what = describe(*widget) + u": it has no accessible name"_s;
                    if (!told.contains(what)) {
                        told.insert(what);
                        faults << where + u": "_s + what;
                    }
                }
            }
            continue;
        }
        ++judged;
        QStringList misses;
        const QWidget *focused = widget->focusProxy() ? widget->focusProxy() : widget;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
        if (!(focused->focusPolicy() & Qt::TabFocus)
            && !(face && face->role() == QAccessible::ListItem && listReached(*widget))) {
            misses << u"Tab never reaches it"_s;
        }
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            if (!takesSpaceOrReturn(*button)) {
                misses << u"Space and Return do nothing"_s;
            }
        } else if (!takesSpace(*widget)) {
            misses << u"Space does nothing"_s;
        }
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty()) {
            misses << u"it has no accessible name"_s;
        }
        if (misses.isEmpty()) {
            continue;
        }
        // Told once, where it was first met: the same control shows on many pages.
        const QString what = describe(*widget) + u": "_s + misses.join(u", "_s);
        if (!told.contains(what)) {
            told.insert(what);
            faults << where + u": "_s + what;
        }
    }
    return judged;
}

}

// Every section of the main window, with its first rows and cards chosen so its inspectors and editors show, and
// every sheet its "…" buttons open, on a bridge whose older interface still lets other apps' keys be removed: each
// control a click acts on is one the keyboard reaches and presses, and one a screen reader can name.
class TestKeyboardReach final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { vrktest::drainEvents(); }
    void everyClickableTakesTheKeyboard();
};

void TestKeyboardReach::everyClickableTakesTheKeyboard()
{
    vantrelisk::sim::BridgeSimulator::Options options;
    options.otherApplications = true;
    options.apiVersion = u"1.30.0"_s;
    vrktest::SimulatedBridge live(options);
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    vrktest::WindowOnBridge app;
    QVERIFY(app.pair(live.info(), live.bridgeCredentials()));
    QStringList faults;
    QSet<QString> told;
    int judged = 0;
    for (const AppSection section : vantrelisk::allSections()) {
        const QString where = vantrelisk::sectionTitle(section);
        QVERIFY(app.openShown(section));
        vrktest::drainEvents();
        judged += judgeKeys(app.window, where, faults, told);
        // A page that offers another way to lay its items out (the Lights grid beside its table) is met in each.
        QList<QPointer<QAbstractButton>> layouts;
        for (QAbstractButton *button : app.window.findChildren<QAbstractButton *>()) {
            layouts << button;
        }
        for (const QPointer<QAbstractButton> &layout : std::as_const(layouts)) {
            if (layout && layout->objectName().startsWith(u"layout"_s) && layout->isCheckable() && !layout->isChecked()
                && layout->isVisible()) {
                layout->click();
                vrktest::drainEvents();
                judged += judgeKeys(app.window, where + u", laid out as "_s + layout->text(), faults, told);
            }
        }
        const QStringList chose = app.chooseFirst();
        if (!chose.isEmpty()) {
            app.settle();
            vrktest::drainEvents();
            judged += judgeKeys(app.window, where + u", choosing "_s + chose.join(u", "_s), faults, told);
        }
        vrktest::forEachSheet(app.window, [&](QWidget &sheet, const QString &title) {
            judged += judgeKeys(sheet, where + u" (\u201C"_s + title + u"\u201D)"_s, faults, told);
        });
    }
    QVERIFY(judged > 0);
    for (const QString &fault : std::as_const(faults)) {
        qWarning("%s", qPrintable(fault)); // each whole: a failure's message is cut short
    }
    QVERIFY2(faults.isEmpty(), qPrintable(u"%1 controls the keyboard cannot use"_s.arg(faults.size())));
}

VRK_TEST_MAIN(TestKeyboardReach)
#include "TestKeyboardReach.moc"
