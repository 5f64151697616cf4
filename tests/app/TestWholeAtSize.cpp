#include <limits>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QUuid>

#include "WindowOnBridge.h"
#include "features/integration/ConnectionSource.h"
#include "features/integration/HotkeyBinding.h"
#include "features/integration/IntegrationSettings.h"
#include "features/integration/MacAction.h"
#include "features/integration/MacActionRunner.h"
#include "features/integration/hotkeys/HotkeyCenter.h"
#include "features/integration/triggers/MacTriggerCenter.h"
#include "features/settings/SettingsWindow.h"
#include "features/system/SysEventSummary.h"
#include "home-gen/HomeGen.h"
#include "shared/CheckedButtonStyle.h"
#include "shared/HomeInspectorSection.h"
#include "shared/NameList.h"
#include "shell/AppRequests.h"
#include "support/Animations.h"
#include "support/ClippedText.h"
#include "support/Contrast.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using vantrelisk::AppSection;

namespace wholewalk
{

// What does not hold its size in a window: text cut without an ellipsis, a child wider than its place, a table
// whose columns run past it, a window pushed past the size it was given, a menu that leaves the screen or spreads
// into columns.
QStringList unfitting(QWidget &window, QSize given)
{
    QStringList found;
    if (window.size() != given) {
        found << u"the window is %1\u00D7%2, not %3\u00D7%4"_s.arg(window.width())
                     .arg(window.height())
                     .arg(given.width())
                     .arg(given.height());
    }
    if (const QSize least = window.minimumSizeHint(); least.width() > given.width()) {
        found << u"the window needs %1 px of width"_s.arg(least.width());
    }
    found << vrktest::cutTexts(window) << vrktest::clippedTexts(window);
    for (QWidget *child : window.findChildren<QWidget *>()) {
        QWidget *parent = child->parentWidget();
        if (!child->isVisible() || child->isWindow() || !parent) {
            continue;
        }
        // A scroll area's content is as large as it likes; the area shows it through its viewport.
        if (auto *area = qobject_cast<QAbstractScrollArea *>(parent->parentWidget());
            area && area->viewport() == parent) {
            continue;
        }
        if (child->geometry().right() > parent->rect().right() + 1) {
            found << u"%1 reaches %2 px past the right edge of %3"_s.arg(vrktest::widgetPath(child))
                         .arg(child->geometry().right() - parent->rect().right())
                         .arg(vrktest::widgetPath(parent));
        }
    }
    // A table scrolls sideways only once every column has given up its width down to its heading.
    for (QAbstractItemView *view : window.findChildren<QAbstractItemView *>()) {
        if (!view->isVisible() || view->inherits("QHeaderView") || view->horizontalScrollBar()->maximum() == 0) {
            continue;
        }
        QHeaderView *header = nullptr;
        if (auto *table = qobject_cast<QTableView *>(view)) {
            header = table->horizontalHeader();
        } else if (auto *tree = qobject_cast<QTreeView *>(view)) {
            header = tree->header();
        }
        QStringList wide;
        for (int logical = 0; header && logical < header->count(); ++logical) {
            // The least the view names for the column, else its heading.
            const QVariantList named = header->property("leastSectionSizes").toList();
            const int least = std::max({ header->minimumSectionSize(), header->sectionSizeHint(logical),
                logical < named.size() ? named[logical].toInt() : 0 });
            if (!header->isSectionHidden(logical) && header->sectionSize(logical) > least + 1) {
                wide << u"\u201C"_s + view->model()->headerData(logical, Qt::Horizontal).toString() + u"\u201D"_s;
            }
        }
        if (!header || !wide.isEmpty()) {
            found << u"%1 runs %2 px past its width, with %3 wider than their headings"_s
                         .arg(vrktest::widgetPath(view))
                         .arg(view->horizontalScrollBar()->maximum())
                         .arg(wide.join(u", "_s));
        }
    }
    return found;
}

// Each menu the window's buttons open, filled as it is when it opens: on the screen, in one column that scrolls.
QStringList menusOffTheScreen(QWidget &window)
{
    QStringList found;
    const QRect screen = window.screen()->availableGeometry();
    for (QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
        QMenu *menu = nullptr;
        if (auto *tool = qobject_cast<QToolButton *>(button)) {
            menu = tool->menu();
        } else if (auto *push = qobject_cast<QPushButton *>(button)) {
            menu = push->menu();
        }
        if (!menu || !button->isVisible() || !button->isEnabled()) {
            continue;
        }
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        if (!QTest::qWaitForWindowExposed(menu)) {
            found << u"the menu of %1 did not open"_s.arg(vrktest::widgetPath(button));
            continue;
        }
        const QString where = u"the menu of %1 (%2 entries)"_s.arg(vrktest::widgetPath(button)).arg(menu->actions().size());
        // As tall as the screen at most, where it scrolls: every entry is reachable. (The test's screen may be
        // narrower than the window, and Qt may place a full-height menu a pixel or two low.)
        if (menu->height() > screen.height()) {
            found << where + u" is %1 px tall on a screen of %2"_s.arg(menu->height()).arg(screen.height());
        }
        QSet<int> columns;
        for (QAction *action : menu->actions()) {
            if (action->isVisible()) {
                columns.insert(menu->actionGeometry(action).left());
            }
        }
        if (columns.size() > 1) {
            found << where + u" spreads into %1 columns"_s.arg(columns.size());
        }
        menu->hide();
    }
    return found;
}

// The devices waiting for an update, hundreds of them: a few lines of names that hold their size with the count on
// the button under them, and the whole list, on the screen, one click away.
QStringList waitingDevicesFault(QWidget &window, QSize given, const QString &where)
{
    auto *pending = window.findChild<vantrelisk::NameList *>(u"pendingDevices"_s);
    if (!pending || pending->names().size() < 500) {
        return { where + u": no list of the hundreds of devices waiting for an update"_s };
    }
    for (QWidget *up = pending->parentWidget(); up; up = up->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(up)) {
            area->ensureWidgetVisible(pending);
        }
    }
    vrktest::drainEvents();
    const QString at = where + u", the devices with updates"_s;
    QStringList found;
    for (const QString &fault : unfitting(window, given)) {
        found << at + u": "_s + fault;
    }
    const qsizetype names = pending->names().size();
    const int lines = pending->label()->height() / pending->label()->fontMetrics().lineSpacing();
    if (pending->shownCount() >= names || lines > vantrelisk::NameList::maximumLines) {
        found << at + u": %1 of %2 names shown in %3 lines"_s.arg(pending->shownCount()).arg(names).arg(lines);
    }
    QPushButton *all = pending->showAllButton();
    if (!all->isVisible() || all->text() != u"Show All "_s + QString::number(names)) {
        found << at + u": no \u201CShow All %1\u201D under the names"_s.arg(names);
        return found;
    }
    all->click();
    QWidget *popup = pending->popup();
    if (!popup || !QTest::qWaitForWindowExposed(popup)) {
        return found << at + u": \u201CShow All\u201D opens nothing"_s;
    }
    auto *list = popup->findChild<QAbstractItemView *>();
    if (!list || list->model()->rowCount() != names) {
        found << at + u": the whole list holds %1 of %2 names"_s.arg(list ? list->model()->rowCount() : 0).arg(names);
    }
    // (The test's platform may set a window a pixel or two past where it was asked to go.)
    if (!window.screen()->availableGeometry().adjusted(-2, -2, 2, 2).contains(popup->frameGeometry())) {
        const QRect shown = popup->frameGeometry();
        found << at + u": the whole list, at %1,%2 %3\u00D7%4, leaves the screen"_s.arg(shown.x())
                     .arg(shown.y())
                     .arg(shown.width())
                     .arg(shown.height());
    }
    popup->close();
    return found;
}

// The devices whose services' one-line summaries are the longest, one by the longest line and one by the most text
// over all of its lines, with what makes each the longest.
std::vector<std::pair<QString, QString>> longestSummaries(pellanor::BridgeConnection &bridge)
{
    QString longestLine;
    QString mostText;
    qsizetype line = 0;
    qsizetype most = 0;
    for (const pellanor::Device &device : *bridge.devices()) {
        qsizetype total = 0;
        for (const pellanor::ResourceRef &service : device.services) {
            const pellanor::JSONValue *json = bridge.bucket(service.rtype).find(service.rid);
            const qsizetype length = json ? vantrelisk::SysEventSummary::detail(*json).value_or(QString()).size() : 0;
            total += length;
            if (length > line) {
                line = length;
                longestLine = QString::fromStdString(device.id);
            }
        }
        if (total > most) {
            most = total;
            mostText = QString::fromStdString(device.id);
        }
    }
    std::vector<std::pair<QString, QString>> found;
    if (!longestLine.isEmpty()) {
        found.emplace_back(longestLine, u"the longest service summary (%1 characters)"_s.arg(line));
    }
    if (!mostText.isEmpty() && mostText != longestLine) {
        found.emplace_back(mostText, u"the most summary text (%1 characters)"_s.arg(most));
    }
    return found;
}

// Chooses the device's row in the Devices table, as a click on it does.
bool chooseDevice(QWidget &window, const QString &id)
{
    auto *table = window.findChild<QTreeView *>(u"devicesTable"_s);
    if (!table || !table->model()) {
        return false;
    }
    const QModelIndexList rows = table->model()->match(
        table->model()->index(0, 0), Qt::UserRole, id, 1, Qt::MatchExactly | Qt::MatchRecursive);
    if (rows.isEmpty()) {
        return false;
    }
    table->scrollTo(rows.front());
    table->setCurrentIndex(rows.front());
    return true;
}
}

using namespace wholewalk;

// The program on a home of two thousand lights at its default size, under Qt's font and a desktop's larger one: every
// section (its first items chosen, its pop-ups showing their longest entries, the devices with the longest service
// summaries inspected), the sheets a user meets first and the settings window hold their texts whole, their panes
// and columns in their places and their menus on the screen.
class TestWholeAtSize final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        vantrelisk::installCheckedButtonStyle();
        m_font = QApplication::font();
    }
    void cleanup()
    {
        vrktest::drainEvents();
        QApplication::setFont(m_font);
    }
    void everyScreenHoldsItsSizeOnALargeHome_data();
    void everyScreenHoldsItsSizeOnALargeHome();

private:
    QFont m_font;
};

void TestWholeAtSize::everyScreenHoldsItsSizeOnALargeHome_data()
{
    QTest::addColumn<bool>("larger");
    QTest::newRow("Qt's font") << false;
    // A desktop's own interface font: qt6ct's 12 points, at least two above Qt's 9.
    QTest::newRow("a desktop's larger font") << true;
}

void TestWholeAtSize::everyScreenHoldsItsSizeOnALargeHome()
{
    QFETCH(bool, larger);
    QFont font = m_font;
    if (larger) {
        font.setPointSizeF(std::max(12.0, font.pointSizeF() + 2));
    }
    QApplication::setFont(font);
    const QString shots = larger ? u"-larger-font"_s : QString();
    std::string error;
    // Hundreds of its devices wait for a software update.
    const std::string home = vantrelisk::homegen::scaledFixture(
        { .lights = 2000, .scenes = 300, .updatesReady = 600, .seed = 11 }, &error);
    QVERIFY2(!home.empty(), error.c_str());
    QTemporaryDir dir;
    vrktest::SimulatedBridge live(vrktest::homeInFile(dir, home));
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    vrktest::WindowOnBridge app;
    QVERIFY(app.pair(live.info(), live.bridgeCredentials(), 60000));
    pellanor::BridgeConnection *bridge = app.model.current();
    const QSize given(1100, 720);
    QStringList faults;
    const auto judge = [&](QWidget &window, QSize size, const QString &where) {
        // A pane on its way in is judged where it comes to rest.
        vrktest::finishAnimations(window);
        QStringList found = unfitting(window, size);
        found << menusOffTheScreen(window);
        for (const QString &fault : std::as_const(found)) {
            faults << where + u": "_s + fault;
        }
    };
    // Every pop-up's list as it opens: each entry whole, or ended with an ellipsis.
    const auto judgeOpenLists = [&](QWidget &page, const QString &where) {
        for (const QString &shut : vrktest::forEachOpenPopUp(page, [&](QWidget &list, const QString &name) {
                 const QString open = where + u", the pop-up \u201C"_s + name + u"\u201D open: "_s;
                 for (const QString &fault : vrktest::cutTexts(list) + vrktest::clippedTexts(list)) {
                     faults << open + fault;
                 }
                 // An entry ended with an ellipsis is cut too: the list is the place its whole text is read.
                 // The style measures every entry at least as wide as a floor of its own (the shortest entry's);
                 // one above it asks for its text.
                 if (const auto *entries = list.findChild<QAbstractItemView *>(); entries && entries->model()) {
                     const int rows = entries->model()->rowCount(entries->rootIndex());
                     int floor = std::numeric_limits<int>::max();
                     for (int row = 0; row < rows; ++row) {
                         floor = std::min(floor,
                             entries->sizeHintForIndex(entries->model()->index(row, 0, entries->rootIndex())).width());
                     }
                     for (int row = 0; row < rows; ++row) {
                         const QModelIndex entry = entries->model()->index(row, 0, entries->rootIndex());
                         if (const int needs = entries->sizeHintForIndex(entry).width();
                             needs > floor && needs > entries->viewport()->width()) {
                             faults << open + u"\u201C%1\u201D needs %2 px, shown in %3"_s.arg(entry.data().toString())
                                                  .arg(needs)
                                                  .arg(entries->viewport()->width());
                         }
                     }
                 }
             })) {
            faults << where + u": "_s + shut;
        }
    };
    for (const AppSection section : vantrelisk::allSections()) {
        const QString where = vantrelisk::sectionTitle(section);
        QVERIFY(app.openShown(section));
        judge(app.window, given, where);
        const QStringList chose = app.chooseFirst();
        vrktest::drainEvents();
        if (!chose.isEmpty()) {
            judge(app.window, given, where + u", choosing "_s + chose.join(u", "_s));
        }
        // A tree's first item chosen where its first rows are headings, and a closed inspector opened.
        bool chosen = false;
        for (QTreeView *tree : app.window.findChildren<QTreeView *>()) {
            if (tree->isVisible() && tree->model() && tree->model()->rowCount() > 0) {
                if (const QModelIndex first = tree->model()->index(0, 0); tree->model()->rowCount(first) > 0) {
                    tree->setCurrentIndex(tree->model()->index(0, 0, first));
                    chosen = true;
                }
            }
        }
        for (QAbstractButton *button : app.window.findChildren<QAbstractButton *>()) {
            if (button->isVisible() && button->objectName() == u"inspectorButton" && button->isCheckable()
                && !button->isChecked()) {
                button->click();
                chosen = true;
            }
        }
        if (chosen) {
            vrktest::drainEvents();
            judge(app.window, given, where + u", its first item chosen in its inspector"_s);
        }
        // The inspector's folded sections (a device's services among them), opened.
        bool unfolded = false;
        for (vantrelisk::HomeInspectorSection *folded : app.window.findChildren<vantrelisk::HomeInspectorSection *>()) {
            if (folded->isVisible() && folded->isCollapsed()) {
                folded->toggle();
                unfolded = true;
            }
        }
        if (unfolded) {
            vrktest::drainEvents();
            judge(app.window, given, where + u", its inspector\u2019s sections open"_s);
        }
        if (section == AppSection::devices) {
            for (const auto &[id, why] : longestSummaries(*bridge)) {
                if (!chooseDevice(app.window, id)) {
                    faults << where + u": no row for the device with "_s + why;
                    continue;
                }
                vrktest::drainEvents();
                for (auto *folded : app.window.findChildren<vantrelisk::HomeInspectorSection *>()) {
                    if (folded->isVisible() && folded->isCollapsed()) {
                        folded->toggle();
                    }
                }
                vrktest::drainEvents();
                judge(app.window, given, where + u", the device with "_s + why);
                vrktest::saveShot(app.window, u"whole-at-size-devices-longest"_s + shots);
            }
        }
        // Each pop-up showing its longest entry, as a user may leave it.
        QList<std::pair<QPointer<QComboBox>, int>> longest;
        for (QComboBox *box : app.window.findChildren<QComboBox *>()) {
            if (!box->isVisible() || !box->isEnabled() || box->count() < 2) {
                continue;
            }
            int widest = box->currentIndex();
            for (int i = 0; i < box->count(); ++i) {
                if (box->itemText(i).size() > box->itemText(std::max(widest, 0)).size()) {
                    widest = i;
                }
            }
            if (widest != box->currentIndex()) {
                longest.append({ box, box->currentIndex() });
                const QSignalBlocker quiet(box); // shown, not chosen: nothing is filtered or written
                box->setCurrentIndex(widest);
            }
        }
        if (!longest.isEmpty()) {
            vrktest::drainEvents();
            judge(app.window, given, where + u", its pop-ups showing their longest entries"_s);
            for (const auto &[box, index] : longest) {
                if (box) {
                    const QSignalBlocker quiet(box.data());
                    box->setCurrentIndex(index);
                }
            }
        }
        judgeOpenLists(app.window, where);
        if (section == AppSection::bridge) {
            faults << waitingDevicesFault(app.window, given, where);
        }
        vrktest::saveShot(app.window, u"whole-at-size-"_s + vantrelisk::rawValue(section) + shots);
        // The sheets and editors the section opens with a "…" button.
        vrktest::forEachSheet(app.window, [&](QWidget &sheet, const QString &title) {
            judge(sheet, sheet.size(), where + u" (\u201C"_s + title + u"\u201D)"_s);
            judgeOpenLists(sheet, where + u" (\u201C"_s + title + u"\u201D)"_s);
        });
    }
    for (const QString &sheetName : { u"Add Lights"_s, u"Replace Light"_s }) {
        const QSet<QWidget *> before = vrktest::shownWindows();
        if (sheetName == u"Add Lights") {
            app.model.setAddingDevices(true);
        } else {
            app.model.setReplaceRequest(vantrelisk::ReplaceLightRequest {
                .id = QUuid::createUuid(), .oldDeviceID = std::nullopt, .newDeviceID = std::nullopt });
        }
        QVERIFY(QTest::qWaitFor([&] { return !vrktest::newWindows(before).isEmpty(); }));
        vrktest::drainEvents();
        for (const QPointer<QWidget> &sheet : vrktest::newWindows(before)) {
            judge(*sheet, sheet->size(), sheetName);
            judgeOpenLists(*sheet, sheetName);
            vrktest::saveShot(*sheet, u"whole-at-size-"_s + sheetName.toLower().replace(u' ', u'-') + shots);
        }
        app.model.setAddingDevices(false);
        app.model.setReplaceRequest(std::nullopt);
        for (const QPointer<QWidget> &sheet : vrktest::newWindows(before)) {
            if (sheet) {
                sheet->close();
            }
        }
        vrktest::drainEvents();
    }

    // The settings window with a hot key aimed at a room: its target menu offers every light of the home.
    vantrelisk::AppModelConnections bridges(app.model);
    vantrelisk::IntegrationSettings integration(app.model.settings(), bridges);
    QObject runs;
    vantrelisk::MacActionRunner runner(bridges, app.world.clock, [] { return 0; }, &runs);
    vantrelisk::HotkeyCenter hotkeys(nullptr, integration, runner);
    vantrelisk::MacTriggerCenter triggers(integration, runner, bridges, app.world.clock, [] { return 12 * 60; });
    vantrelisk::HotkeyBinding key;
    key.action = vantrelisk::MacAction { .kind = vantrelisk::MacAction::Kind::toggle, .bridgeID = bridge->id() };
    key.action.target = vantrelisk::MacActionTarget { .type = "room", .id = bridge->rooms()->front().id };
    integration.setHotkeys({ key });
    vantrelisk::SettingsWindow settingsWindow(vantrelisk::SettingsServices {
        .model = &app.model, .settings = &integration, .hotkeys = &hotkeys, .triggers = &triggers });
    settingsWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&settingsWindow));
    for (int tab = 0; tab < settingsWindow.tabs()->count(); ++tab) {
        settingsWindow.tabs()->setCurrentIndex(tab);
        vrktest::drainEvents();
        const QString where = u"Settings, "_s + settingsWindow.tabs()->tabText(tab);
        judge(settingsWindow, settingsWindow.size(), where);
        vrktest::saveShot(settingsWindow, u"whole-at-size-settings-"_s + QString::number(tab) + shots);
    }
    faults.removeDuplicates();
    for (const QString &fault : std::as_const(faults)) {
        qWarning("%s", qPrintable(fault));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(u"%1 places do not hold their size (each told above)"_s.arg(faults.size())));
}

VRK_TEST_MAIN(TestWholeAtSize)
#include "TestWholeAtSize.moc"
