#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMessageBox>
#include <QShortcut>
#include <QTest>

#include "WindowOnBridge.h"
#include "app/Sidebar.h"
#include "shared/PageShortcut.h"
#include "support/Events.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using vantrelisk::AppSection;

namespace pagekeys
{

// Every key a page of some section offers: each is pressed on every page, where it must act only if that page
// offers it. A page that offers another key has it pressed too.
const QList<QKeySequence> knownKeys { QKeySequence(Qt::Key_Space), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N),
    QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P),
    QKeySequence(Qt::CTRL | Qt::Key_E), QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_S) };

// Keys some pages must offer, as their buttons' tooltips say.
const QMap<AppSection, QList<QKeySequence>> mustOffer {
    { AppSection::entertainment, { QKeySequence(Qt::Key_Space) } },
    { AppSection::rules,
        { QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I) } },
    { AppSection::rooms, { QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N), QKeySequence(Qt::CTRL | Qt::Key_E) } },
    { AppSection::lights, { QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I), QKeySequence(Qt::Key_Space) } },
    { AppSection::schedules, { QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I) } },
    { AppSection::events, { QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P) } },
};

// What a press can change, as far as a person sees it: the windows shown, the texts and states of the detail
// column's visible widgets, and the writes the bridge took.
struct Seen
{
    QSet<QWidget *> windows;
    QStringList widgets;
    int writes = 0;
    bool operator==(const Seen &) const = default;
};

Seen seen(vrktest::WindowOnBridge &app, vrktest::SimulatedBridge &live)
{
    Seen now;
    now.windows = vrktest::shownWindows();
    QWidget *detail = app.window.rootView()->splitView()->detail();
    for (QWidget *widget : detail->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(detail)) {
            continue;
        }
        QString line = QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName();
        if (const auto *label = qobject_cast<QLabel *>(widget)) {
            line += u' ' + label->text();
        } else if (const auto *button = qobject_cast<QAbstractButton *>(widget)) {
            line += u' ' + button->text() + (button->isChecked() ? u" on"_s : u""_s)
                + (button->isEnabled() ? u""_s : u" off"_s);
        }
        now.widgets << line;
    }
    now.widgets.sort();
    for (const auto &request : live.sim->requests()) {
        now.writes += request.method == u"GET"_s ? 0 : 1;
    }
    return now;
}

// The keys the page offers now: its page shortcuts that can act.
QList<QKeySequence> offeredKeys(QWidget &detail)
{
    QList<QKeySequence> keys;
    for (const QShortcut *shortcut :
        detail.findChildren<QShortcut *>(QString::fromLatin1(vantrelisk::pageShortcutName))) {
        const auto *page = qobject_cast<const QWidget *>(shortcut->parent());
        if (shortcut->isEnabled() && page && page->isVisibleTo(&detail) && !keys.contains(shortcut->key())) {
            keys << shortcut->key();
        }
    }
    return keys;
}

// Lets what a press started end: writes are paced on the screens' clock, which moves only when told to.
bool settle(vrktest::WindowOnBridge &app)
{
    for (int step = 0; step < 40; ++step) {
        if (app.settle(step == 0 ? 2000 : 250)) {
            return true;
        }
        app.world.clock.advance(std::chrono::milliseconds(250));
    }
    return app.settle();
}

void press(const QKeySequence &keys)
{
    const QKeyCombination key = keys[0];
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : QApplication::activeWindow(), key.key(), key.keyboardModifiers());
}

// Puts back what a press did: closes the windows it opened, or presses again what switches; then waits until the
// page looks as it did (a stream takes a while to stop).
void undo(vrktest::WindowOnBridge &app, vrktest::SimulatedBridge &live, const Seen &before, const QKeySequence &keys)
{
    const QList<QPointer<QWidget>> opened = vrktest::newWindows(before.windows);
    if (opened.isEmpty()) {
        press(keys);
    }
    for (const QPointer<QWidget> &window : opened) {
        if (auto *dialog = qobject_cast<QDialog *>(window.data())) {
            dialog->reject();
        } else if (window) {
            window->close();
        }
    }
    (void)settle(app);
    const auto restored = [&] {
        const Seen now = seen(app, live);
        return now.windows == before.windows && now.widgets == before.widgets;
    };
    for (int step = 0; step < 40 && !restored(); ++step) {
        app.world.clock.advance(std::chrono::milliseconds(250));
        (void)app.settle(250);
    }
}

}

// A section's keys act whenever the section is current, wherever the focus is in the main window: chosen in the
// sidebar with the mouse (the focus stays in the sidebar), each key the page offers acts, again after an alert over
// the window closed, and no key of another section acts.
class TestPageKeys final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { vrktest::drainEvents(); }
    void everySectionsKeysActFromTheSidebar();
};

void TestPageKeys::everySectionsKeysActFromTheSidebar()
{
    vrktest::SimulatedBridge live;
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    vrktest::WindowOnBridge app;
    QVERIFY(app.pair(live.info(), live.bridgeCredentials()));
    QVERIFY(QTest::qWaitForWindowActive(&app.window));
    QListWidget *sidebar = app.window.rootView()->splitView()->sidebar()->list();
    QWidget &detail = *app.window.rootView()->splitView()->detail();
    QStringList faults;
    int acted = 0;
    for (const AppSection section : vantrelisk::allSections()) {
        const QString page = vantrelisk::sectionTitle(section);
        QListWidgetItem *row = nullptr;
        for (int i = 0; i < sidebar->count() && !row; ++i) {
            if (sidebar->item(i)->text() == page) {
                row = sidebar->item(i);
            }
        }
        QVERIFY2(row, qPrintable(page + u" has no row in the sidebar"_s));
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualItemRect(row).center());
        QVERIFY2(app.openShown(section), qPrintable(page));
        QVERIFY(app.settle());
        sidebar->setFocus(Qt::MouseFocusReason); // as the click left it, whatever the page did as it was made
        QCOMPARE(QApplication::focusWidget(), sidebar);

        const QList<QKeySequence> offered = pagekeys::offeredKeys(detail);
        for (const QKeySequence &key : pagekeys::mustOffer.value(section)) {
            if (!offered.contains(key)) {
                faults << page + u" does not offer "_s + key.toString(QKeySequence::NativeText);
            }
        }
        QList<QKeySequence> keys = pagekeys::knownKeys;
        for (const QKeySequence &key : offered) {
            if (!keys.contains(key)) {
                keys << key;
            }
        }
        for (const QKeySequence &key : keys) {
            const QString name = key.toString(QKeySequence::NativeText);
            QVERIFY2(QApplication::activeWindow() == &app.window && QApplication::focusWidget() == sidebar,
                qPrintable(page + u", before "_s + name + u": the focus left the sidebar"_s));
            const pagekeys::Seen before = pagekeys::seen(app, live);
            pagekeys::press(key);
            QVERIFY2(pagekeys::settle(app), qPrintable(page + u", after "_s + name));
            const pagekeys::Seen after = pagekeys::seen(app, live);
            const bool changed = !(after == before);
            if (offered.contains(key) && !changed) {
                faults << page + u": " + name + u" did nothing, pressed with the focus in the sidebar"_s;
            } else if (!offered.contains(key) && changed) {
                faults << page + u": " + name + u", a key of another section, acted"_s;
            }
            if (changed) {
                ++acted;
                pagekeys::undo(app, live, before, key);
                // The desktop gives the window back its activation once a sheet closes; the offscreen one does not.
                app.window.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&app.window));
                sidebar->setFocus(Qt::MouseFocusReason);
            }
        }

        // A text field of the page keeps its Space: it types a blank, and the page's Space does nothing.
        QLineEdit *field = nullptr;
        for (QLineEdit *candidate : detail.findChildren<QLineEdit *>()) {
            if (!field && candidate->isVisibleTo(&detail) && candidate->isEnabled() && !candidate->isReadOnly()) {
                field = candidate;
            }
        }
        if (field && offered.contains(QKeySequence(Qt::Key_Space))) {
            field->setFocus(Qt::MouseFocusReason);
            const int writes = pagekeys::seen(app, live).writes;
            pagekeys::press(QKeySequence(Qt::Key_Space));
            QVERIFY(pagekeys::settle(app));
            if (field->text() != u" "_s || pagekeys::seen(app, live).writes != writes) {
                faults << page + u": Space in the text field \u201C"_s + field->objectName()
                        + u"\u201D did not type a blank, or acted on the page"_s;
            }
            field->clear();
            QVERIFY(pagekeys::settle(app));
            sidebar->setFocus(Qt::MouseFocusReason);
        }

        // An alert over the window, closed: the page's keys act again.
        if (!offered.isEmpty()) {
            auto *alert = new QMessageBox(
                QMessageBox::Warning, u"Alert"_s, u"Something failed."_s, QMessageBox::Ok, &app.window);
            alert->setAttribute(Qt::WA_DeleteOnClose);
            alert->open();
            QVERIFY(QTest::qWaitForWindowExposed(alert));
            alert->accept();
            app.window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&app.window));
            const pagekeys::Seen before = pagekeys::seen(app, live);
            pagekeys::press(offered.front());
            QVERIFY(pagekeys::settle(app));
            if (pagekeys::seen(app, live) == before) {
                faults << page + u": "_s + offered.front().toString(QKeySequence::NativeText)
                        + u" did nothing after an alert closed"_s;
            } else {
                pagekeys::undo(app, live, before, offered.front());
                app.window.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&app.window));
            }
        }
    }
    for (const QString &fault : faults) {
        qWarning("%s", qPrintable(fault)); // each in full: the failure's own message is cut short
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    QVERIFY2(acted >= 6, "too few keys acted for the walk to say anything");
}

VRK_TEST_MAIN(TestPageKeys)
#include "TestPageKeys.moc"
