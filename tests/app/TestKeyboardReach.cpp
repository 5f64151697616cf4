#include <algorithm>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTest>

#include "WindowOnBridge.h"
#include "shared/ControlAccessibility.h"
#include "shell/AppSection.h"
#include "support/Events.h"
#include "support/Simulator.h"
#include "support/TabWalk.h"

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
    if (qobject_cast<const QScrollBar *>(&widget)) {
        return false; // its area is what the keyboard scrolls
    }
    // A drawn control takes input when assistive tools can act on it; a drawn figure or divider does not.
    const auto *drawn = dynamic_cast<const vantrelisk::AccessibleControl *>(&widget);
    return qobject_cast<const QComboBox *>(&widget) || qobject_cast<const QAbstractSlider *>(&widget)
        || qobject_cast<const QLineEdit *>(&widget) || qobject_cast<const QAbstractSpinBox *>(&widget)
        || (drawn && (!drawn->accessibleActionNames().isEmpty() || drawn->accessibleRange()));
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

// What the walks judge at each place: the widgets one round of Tab stood on, and what the accessibility tree holds.
struct Reach
{
    QSet<const QWidget *> tabbed;
    QHash<QObject *, QAccessibleInterface *> tree;
};

Reach reachOf(QWidget &window, const QString &where, QStringList &faults, QSet<QString> &told)
{
    Reach reach;
    // The main window's round starts in its sidebar, where the screen starts; a sheet's at its first control.
    QWidget *start = window.findChild<QWidget *>(u"sections"_s);
    if (!start || !start->isVisible()) {
        start = nullptr;
    }
    for (QWidget *next = window.nextInFocusChain(); !start && next != &window; next = next->nextInFocusChain()) {
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled()) {
            start = next;
        }
    }
    if (!start) {
        return reach;
    }
    QStringList tabFaults;
    for (const QPointer<QWidget> &stop : vrktest::tabRound(window, *start, where, tabFaults)) {
        if (stop) {
            reach.tabbed.insert(stop.data());
        }
    }
    for (const QString &fault : std::as_const(tabFaults)) {
        const QString what = fault.mid(where.size());
        if (!told.contains(what)) {
            told.insert(what);
            faults << fault;
        }
    }
    vrktest::walkAccessibleTree(QAccessible::queryAccessibleInterface(&window), reach.tree);
    return reach;
}

// A table's, tree's or list's rows read by their first cell: a row whose first cell says nothing is read as a blank.
bool firstCellSaysNothing(QAccessibleInterface &face)
{
    QAccessibleTableInterface *table = face.tableInterface();
    if (!table || table->columnCount() == 0) {
        return false;
    }
    for (int row = 0; row < table->rowCount(); ++row) {
        QAccessibleInterface *cell = table->cellAt(row, 0);
        if (cell && cell->text(QAccessible::Name).trimmed().isEmpty()) {
            return true;
        }
    }
    return false;
}

// Every control under `root` that acts on a click and is shown and enabled: reached by Tab, acting on Space or
// Return, and in the accessibility tree with a role and a name. Fields, pickers and sliders are reached and named
// too; a pop-up is named apart from its value; views, scroll areas and charts are named. A fault for each miss,
// told with where it was met.
int judgeKeys(QWidget &root, const Reach &reach, const QString &where, QStringList &faults, QSet<QString> &told)
{
    QList<QPointer<QWidget>> widgets { &root };
    for (QWidget *widget : root.findChildren<QWidget *>()) {
        widgets << widget;
    }
    int judged = 0;
    QMap<QString, QList<QWidget *>> actingNames;
    const auto tell = [&](const QWidget &widget, const QStringList &misses) {
        if (misses.isEmpty()) {
            return;
        }
        // Told once, where it was first met: the same control shows on many pages.
        const QString what = describe(widget) + u": "_s + misses.join(u", "_s);
        if (!told.contains(what)) {
            told.insert(what);
            faults << where + u": "_s + what;
        }
    };
    const auto inTree
        = [&](const QWidget &widget, QStringList &misses, bool needsRole = true) -> QAccessibleInterface * {
        QAccessibleInterface *face = reach.tree.value(const_cast<QWidget *>(&widget));
        if (!face) {
            misses << u"the accessibility tree does not hold it"_s;
            face = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(&widget));
        }
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty()) {
            misses << u"it has no accessible name"_s;
        }
        if (needsRole && face && (face->role() == QAccessible::NoRole || face->role() == QAccessible::Client)) {
            misses << u"it has no accessible role"_s;
        }
        return face;
    };
    const auto tabbed = [&](const QWidget &widget) {
        const QWidget *focused = widget.focusProxy() ? widget.focusProxy() : &widget;
        if (reach.tabbed.contains(focused)) {
            return true;
        }
        // One of a set of exclusive choices: one Tab stop for the set, the arrow keys move among them.
        const auto *button = qobject_cast<const QAbstractButton *>(&widget);
        if (!button || !button->isCheckable()) {
            return false;
        }
        QList<QAbstractButton *> choices;
        if (button->group() && button->group()->exclusive()) {
            choices = button->group()->buttons();
        } else if (button->autoExclusive() && button->parentWidget()) {
            choices = button->parentWidget()->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly);
        }
        return std::any_of(choices.begin(), choices.end(),
            [&](const QAbstractButton *choice) { return reach.tabbed.contains(choice); });
    };
    for (const QPointer<QWidget> &held : std::as_const(widgets)) {
        QWidget *widget = held.data();
        if (!widget || !widget->isVisible() || !widget->isEnabled() || insideQtComposite(*widget)) {
            continue;
        }
        QStringList misses;
        if (qobject_cast<QHeaderView *>(widget)) {
            continue; // read as its view's header cells
        }
        if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
            ++judged;
            if ((view->focusPolicy() & Qt::TabFocus) && !tabbed(*view)) {
                misses << u"Tab never reaches it"_s;
            }
            QAccessibleInterface *face = inTree(*view, misses);
            if (face && firstCellSaysNothing(*face)) {
                misses << u"a row's first cell has no accessible name"_s;
            }
            tell(*widget, misses);
            continue;
        }
        const QString kind = QString::fromLatin1(widget->metaObject()->className());
        if (qobject_cast<QScrollArea *>(widget) || kind.endsWith(u"Chart"_s) || kind.endsWith(u"ChartView"_s)) {
            ++judged;
            inTree(*widget, misses, false); // a frame round what it shows: named, in the role Qt gives it
            tell(*widget, misses);
            continue;
        }
        if (!actsOnAClick(*widget)) {
            // A mark that shows no text (a symbol, a spinner) says what it means by its help; readers need it
            // as its name, since nothing else names it.
            if (!widget->toolTip().isEmpty() && showsNoText(*widget)) {
                ++judged;
                QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
                if (!face || face->text(QAccessible::Name).trimmed().isEmpty()) {
                    misses << u"its help is not its accessible name"_s;
                }
            }
            // A field, a picker or a slider: reached by Tab and named.
            if (takesInput(*widget)) {
                ++judged;
                if (!tabbed(*widget)) {
                    misses << u"Tab never reaches it"_s;
                }
                QAccessibleInterface *face = inTree(*widget, misses);
                if (face && qobject_cast<QComboBox *>(widget) && !face->text(QAccessible::Value).isEmpty()
                    && face->text(QAccessible::Name) == face->text(QAccessible::Value)) {
                    misses << u"it is read by its value, not its name"_s;
                }
            }
            tell(*widget, misses);
            continue;
        }
        ++judged;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
        if (!tabbed(*widget) && !(face && face->role() == QAccessible::ListItem && listReached(*widget))) {
            misses << u"Tab never reaches it"_s;
        }
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            if (!takesSpaceOrReturn(*button)) {
                misses << u"Space and Return do nothing"_s;
            }
        } else if (!takesSpace(*widget)) {
            misses << u"Space does nothing"_s;
        }
        QAccessibleInterface *named = inTree(*widget, misses);
        if (named && qobject_cast<QAbstractButton *>(widget) && !widget->toolTip().trimmed().isEmpty()
            && named->text(QAccessible::Name).trimmed() == widget->toolTip().trimmed()) {
            actingNames[named->text(QAccessible::Name).trimmed()] << widget; // named by its help alone
        }
        tell(*widget, misses);
    }
    // A button named by its help alone is one of a kind: where many show alike ("Turn on" on every tile),
    // each says what it acts on, so a reader tells them apart.
    for (auto each = actingNames.cbegin(); each != actingNames.cend(); ++each) {
        if (each.value().size() > 1 && !each.key().isEmpty()) {
            const QString what = u"%1 controls are all named \u201C%2\u201D"_s.arg(each.value().size()).arg(each.key());
            if (!told.contains(what)) {
                told.insert(what);
                faults << where + u": "_s + what + u" (first "_s + describe(*each.value().first()) + u")"_s;
            }
        }
    }
    return judged;
}

// One round of Tab through the window that shows `root`, then every control under `root` judged by it.
int judgePlace(QWidget &root, const QString &where, QStringList &faults, QSet<QString> &told)
{
    const Reach reach = reachOf(*root.window(), where, faults, told);
    return judgeKeys(root, reach, where, faults, told);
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
        judged += judgePlace(app.window, where, faults, told);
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
                judged += judgePlace(app.window, where + u", laid out as "_s + layout->text(), faults, told);
            }
        }
        const QStringList chose = app.chooseFirst();
        if (!chose.isEmpty()) {
            app.settle();
            vrktest::drainEvents();
            judged += judgePlace(app.window, where + u", choosing "_s + chose.join(u", "_s), faults, told);
        }
        vrktest::forEachSheet(app.window, [&](QWidget &sheet, const QString &title) {
            judged += judgePlace(sheet, where + u" (\u201C"_s + title + u"\u201D)"_s, faults, told);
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
