#include <algorithm>
#include <functional>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "WindowOnBridge.h"
#include "app/AppContext.h"
#include "app/FeatureScreens.h"
#include "app/LaunchServices.h"
#include "app/MainWindow.h"
#include "app/RootView.h"
#include "app/SectionHost.h"
#include "features/integration/ConnectionSource.h"
#include "features/integration/HotkeyBinding.h"
#include "features/integration/IntegrationSettings.h"
#include "features/integration/MacAction.h"
#include "features/integration/MacActionRunner.h"
#include "features/integration/hotkeys/HotkeyCenter.h"
#include "features/integration/triggers/MacTriggerCenter.h"
#include "features/settings/MacTriggerApps.h"
#include "features/settings/MacTriggersTab.h"
#include "features/settings/SettingsWindow.h"
#include "pellanor/replace/ReplacementJournal.h"
#include "pellanor/store/AppSupport.h"
#include "shell/AppRequests.h"
#include "support/AppWorld.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using vantrelisk::AppSection;
using vantrelisk::MacAction;

namespace
{

// Whether Qt takes the text to mark a mnemonic: an "&" that is not one of a pair "&&".
bool marksMnemonic(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

// The menu bar's own titles, whose mnemonics are meant.
const QSet<QString> meantMnemonics { u"&File"_s, u"&Edit"_s };

// A name as this home holds it: with an "&" inside, where a mnemonic would take the letter after it.
QString withAmpersand(const QString &name)
{
    return name.isEmpty() ? name : name + u" &Co"_s;
}


// Whether a menu entry destroys something, so that it reads in red. Most are told by their text alone; a bare
// "Delete" or "Remove" only in the menus where it destroys (a saved request, a palette's colour), not where it takes
// an item out of a list the user edits (a gradient's point).
bool destroysSomething(const QString &text, const QStringList &menu)
{
    static const QSet<QString> byText { u"Delete\u2026"_s, u"Delete Light\u2026"_s, u"Delete Scene\u2026"_s,
        u"Delete Device\u2026"_s, u"Remove Bridge\u2026"_s, u"Remove from Scene"_s, u"Clear Log"_s,
        u"Clear Everything"_s };
    static const std::pair<QString, QStringList> byMenu[] = {
        { u"Delete"_s, { u"Load"_s, u"Load and Send"_s, u"Delete"_s } },
        { u"Remove"_s, { u"Remove"_s } },
    };
    if (byText.contains(text)) {
        return true;
    }
    return std::ranges::any_of(byMenu, [&](const auto &entry) { return entry.first == text && entry.second == menu; });
}

// Running applications as the desktop session would list them, named with "&".
class AmpersandApps final : public vantrelisk::RunningApplications
{
public:
    std::vector<vantrelisk::RunningApp> list() const override
    {
        return { { .instance = u"1"_s, .desktopID = u"mail.desktop"_s, .name = u"Mail &Co"_s },
            { .instance = u"2"_s, .desktopID = u"x&y.desktop"_s, .name = std::nullopt } };
    }
};

// Every action and button text alive in the program, each checked once; menus are asked to fill themselves as
// before they show, and context menus are opened and closed again.
class TextWalk
{
public:
    QStringList faults;

    void visitAll(const QString &where)
    {
        m_where = where;
        // A menu that fills itself may delete what it held before.
        QList<QPointer<QWidget>> widgets;
        for (QWidget *widget : QApplication::allWidgets()) {
            widgets << widget;
        }
        for (const QPointer<QWidget> &widget : widgets) {
            if (widget) {
                visit(widget);
            }
        }
    }

    // Asks every shown widget of the window for its context menu, as a right click in its middle (and on the first
    // row of a list) does; each menu is read while it is open and closed at once.
    void openContextMenus(QWidget &window, const QString &where)
    {
        m_where = where + u" (context menu)"_s;
        QTimer closer;
        closer.setInterval(0);
        QObject::connect(&closer, &QTimer::timeout, [this] { readOpenPopup(); });
        closer.start();
        QList<QPointer<QWidget>> targets;
        for (QWidget *widget : window.findChildren<QWidget *>()) {
            // Text fields offer Qt's own editing menu, whose mnemonics are Qt's.
            const auto textField = [](const QWidget *field) {
                return qobject_cast<const QLineEdit *>(field) || qobject_cast<const QAbstractSpinBox *>(field)
                    || qobject_cast<const QTextEdit *>(field) || qobject_cast<const QPlainTextEdit *>(field);
            };
            const bool standardEditMenu = widget->contextMenuPolicy() == Qt::DefaultContextMenu
                && (textField(widget) || (widget->parentWidget() && textField(widget->parentWidget())));
            if (widget->isVisible() && widget->contextMenuPolicy() != Qt::NoContextMenu && !standardEditMenu) {
                targets << widget;
            }
        }
        for (const QPointer<QWidget> &widget : targets) {
            if (!widget || !widget->isVisible()) {
                continue;
            }
            QList<QPoint> points { widget->rect().center() };
            auto *view = qobject_cast<QAbstractItemView *>(widget->parentWidget());
            view = view && view->viewport() == widget ? view : qobject_cast<QAbstractItemView *>(widget.data());
            if (view && view->model() && view->model()->rowCount() > 0) {
                const QPoint row = view->visualRect(view->model()->index(0, 0)).center();
                points << (widget == view->viewport() ? row : view->viewport()->mapTo(view, row));
            }
            for (const QPoint &point : points) {
                if (!widget) {
                    break;
                }
                if (widget->contextMenuPolicy() == Qt::CustomContextMenu) {
                    emit widget->customContextMenuRequested(point);
                } else {
                    QContextMenuEvent event(QContextMenuEvent::Mouse, point, widget->mapToGlobal(point));
                    QApplication::sendEvent(widget, &event);
                }
                readOpenPopup();
            }
        }
        closer.stop();
    }

    // Presses each shown button of the window whose title ends in "…" (it opens a sheet or a dialog), reads what
    // opened and closes it again. What a press wrote to the bridge is returned, named by the button. `settle` waits
    // until the screens have come to rest.
    QStringList openSheets(QWidget &window, const QString &where, vrktest::SimulatedBridge &bridge,
        const std::function<bool()> &settle)
    {
        QStringList wrote;
        QList<QPointer<QAbstractButton>> buttons;
        for (QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
            if (button->isVisible() && button->isEnabled() && button->text().endsWith(u'\u2026')) {
                buttons << button;
            }
        }
        for (const QPointer<QAbstractButton> &button : buttons) {
            if (!button || !button->isVisible()) {
                continue;
            }
            const QString title = button->text();
            QSet<QWidget *> before;
            for (QWidget *shown : QApplication::topLevelWidgets()) {
                before.insert(shown);
            }
            button->click();
            (void)settle(); // warns when the screens never rest
            visitAll(where + u" (after \u201C"_s + title + u"\u201D)"_s);
            readOpenPopup();
            for (QWidget *shown : QApplication::topLevelWidgets()) {
                if (!before.contains(shown) && shown->isVisible()) {
                    shown->close();
                }
            }
            (void)settle(); // every write the sheet asked for sent and answered
            const QStringList writes = vrktest::recordedWrites(bridge.sim);
            if (!writes.isEmpty()) {
                wrote << title + u": "_s + writes.join(u", "_s);
                bridge.sim->clearRequests();
            }
        }
        return wrote;
    }

private:
    void check(const QObject *object, const QString &kind, const QString &text)
    {
        if (!marksMnemonic(text) || meantMnemonics.contains(text)) {
            return;
        }
        const QString fault = m_where + u": "_s + kind + u" "_s + QString::fromUtf8(object->metaObject()->className())
            + u" \""_s + object->objectName() + u"\" shows \""_s + text + u"\""_s;
        if (!m_reported.contains(text)) {
            m_reported.insert(text);
            faults << fault;
        }
    }

    // Each entry of the menu is marked destructive exactly when it is one of the entries that destroy something.
    void checkDestructive(const QMenu &menu)
    {
        QStringList entries;
        for (const QAction *action : menu.actions()) {
            if (!action->isSeparator() && !action->menu()) {
                entries << action->text();
            }
        }
        for (const QAction *action : menu.actions()) {
            if (action->isSeparator() || action->menu()) {
                continue;
            }
            const bool destroys = destroysSomething(action->text(), entries);
            if (vantrelisk::isDestructive(action) == destroys) {
                continue;
            }
            const QString fault = m_where + u": menu entry \""_s + action->text() + u"\" in ["_s
                + entries.join(u" | "_s) + (destroys ? u"] is not marked destructive"_s : u"] is marked destructive"_s);
            const QString key = action->text() + u'\n' + entries.join(u'\n');
            if (!m_reportedMarks.contains(key)) {
                m_reportedMarks.insert(key);
                faults << fault;
            }
        }
    }

    void visit(QWidget *widget)
    {
        if (auto *menu = qobject_cast<QMenu *>(widget); menu && !m_filled.contains(menu)) {
            m_filled.insert(menu);
            emit menu->aboutToShow(); // menus that build their items as they open
        }
        // Qt's own dialogs and standard buttons ("&Save") keep Qt's mnemonics.
        if (qobject_cast<QFileDialog *>(widget->window())) {
            return;
        }
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            const auto *box = qobject_cast<const QDialogButtonBox *>(button->parentWidget());
            if (!box || box->standardButton(button) == QDialogButtonBox::NoButton) {
                check(button, u"button"_s, button->text());
            }
        }
        if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
            for (int tab = 0; tab < tabs->count(); ++tab) {
                check(tabs, u"tab"_s, tabs->tabText(tab));
            }
        }
        if (auto *menu = qobject_cast<QMenu *>(widget)) {
            checkDestructive(*menu);
        }
        for (QAction *action : widget->actions()) {
            check(action, u"action"_s, action->text());
            if (QMenu *submenu = action->menu(); submenu && !m_filled.contains(submenu)) {
                m_filled.insert(submenu);
                emit submenu->aboutToShow();
                visit(submenu);
            }
        }
    }

    void readOpenPopup()
    {
        while (QWidget *popup = QApplication::activePopupWidget()) {
            for (QMenu *menu : popup->findChildren<QMenu *>()) {
                visit(menu);
            }
            visit(popup);
            popup->close();
        }
    }

    QString m_where;
    QSet<QString> m_reported;
    QSet<QString> m_reportedMarks;
    QSet<const QMenu *> m_filled;
};

}

// A home whose every name holds "&", walked section by section with the sheets and menus a user reaches without
// changing anything on the bridge: no text of an action, a menu or a button marks a mnemonic, and every menu entry
// that destroys something, and no other, is marked to read in red.
class TestMenuTexts final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { vrktest::drainEvents(); }
    void marksMnemonic_data();
    void marksMnemonic();
    void noNameMarksAMnemonic();
};

void TestMenuTexts::marksMnemonic_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("marks");
    QTest::newRow("plain") << u"Living room"_s << false;
    QTest::newRow("doubled") << u"Bed && Study"_s << false;
    QTest::newRow("a name as it stands") << u"Bed & Study"_s << true;
    QTest::newRow("before a letter") << u"R&D"_s << true;
    QTest::newRow("three in a row") << u"a &&& b"_s << true;
    QTest::newRow("at the end") << u"Rock &"_s << true;
}

void TestMenuTexts::marksMnemonic()
{
    QFETCH(QString, text);
    QFETCH(bool, marks);
    QCOMPARE(::marksMnemonic(text), marks);
}

void TestMenuTexts::noNameMarksAMnemonic()
{
    QTemporaryDir dir;
    vrktest::SimulatedBridge live(vrktest::renamedHome(dir, withAmpersand));
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    vrktest::WindowOnBridge app;
    vrktest::ModelWorld &world = app.world;
    vantrelisk::AppModel &model = app.model;
    vantrelisk::MainWindow &window = app.window;
    pellanor::BridgeInfo info = live.info();
    info.name = "Hue Bridge &Co";
    QVERIFY(app.pair(info, live.bridgeCredentials()));
    BridgeConnection *bridge = model.current();
    live.sim->clearRequests();

    TextWalk walk;
    QStringList sheetWrites;
    for (const AppSection section : vantrelisk::allSections()) {
        const QString where = vantrelisk::sectionTitle(section);
        QVERIFY(app.open(section));
        QVERIFY(app.settle()); // the screen has read what it shows (classic state, histories)
        walk.visitAll(where);
        walk.openContextMenus(window, where);
        sheetWrites << walk.openSheets(window, where, live, [&app] { return app.settle(); });
        // The first rows of each list, one at a time, as a click selects them: inspectors and detail panes show
        // their menus.
        for (int row = 0; row < 3; ++row) {
            app.selectRow(row);
            QVERIFY(app.settle());
            walk.visitAll(where + u" (row %1 selected)"_s.arg(row + 1));
        }
        if (section == AppSection::overview || section == AppSection::lights || section == AppSection::devices) {
            vrktest::saveShot(window, u"menu-texts-"_s + vantrelisk::rawValue(section));
        }
    }

    // The sheets that open without a write: a device's name and room, and light replacement.
    const std::string deviceID = bridge->devices()->front().id;
    model.setEditDeviceRequest(vantrelisk::DeviceEditRequest { .deviceID = deviceID, .lightID = std::nullopt });
    QVERIFY(app.settle());
    walk.visitAll(u"Edit Name & Room"_s);
    model.setEditDeviceRequest(std::nullopt);
    // A replacement of the home's names, so the sheet offers to undo it in its Recent menu.
    pellanor::ReplacementRecord replaced { .id = QUuid::createUuid(),
        .date = QDateTime::currentDateTimeUtc(),
        .bridgeID = QString::fromStdString(bridge->id()),
        .oldName = u"Desk & Shelf"_s,
        .newName = u"Bed & Bath"_s,
        .oldDeviceID = QString::fromStdString(bridge->lights()->front().owner.rid),
        .newDeviceID = QString::fromStdString(bridge->lights()->back().owner.rid),
        .applied = {},
        .failed = std::nullopt,
        .undone = false,
        .file = {} };
    QVERIFY(!pellanor::ReplacementJournal::of(app.support).save(replaced));
    model.setReplaceRequest(vantrelisk::ReplaceLightRequest {
        .id = QUuid::createUuid(), .oldDeviceID = std::nullopt, .newDeviceID = std::nullopt });
    QVERIFY(app.settle());
    walk.visitAll(u"Replace Light"_s);
    model.setReplaceRequest(std::nullopt);

    // The settings window, with a hot key of each kind whose editor offers the home's names.
    vantrelisk::AppModelConnections bridges(model);
    vantrelisk::IntegrationSettings integration(world.settings, bridges);
    QObject runs;
    vantrelisk::MacActionRunner runner(
        bridges, world.clock, [] { return 0; }, &runs);
    vantrelisk::HotkeyCenter hotkeys(nullptr, integration, runner);
    vantrelisk::MacTriggerCenter triggers(integration, runner, bridges, world.clock, [] { return 12 * 60; });
    // Each with a target and, to recall, a scene chosen: their buttons show the home's names.
    const vantrelisk::MacActionTarget room { .type = "room", .id = bridge->rooms()->front().id };
    const std::string sceneID = bridge->scenes()->front().id;
    std::vector<vantrelisk::HotkeyBinding> keys;
    for (const MacAction::Kind kind :
        { MacAction::Kind::toggle, MacAction::Kind::recallScene, MacAction::Kind::setColor }) {
        vantrelisk::HotkeyBinding key;
        key.action = MacAction { .kind = kind, .bridgeID = bridge->id() };
        keys.push_back(key);
        key.action.target = room;
        key.action.sceneID = kind == MacAction::Kind::recallScene ? std::optional(sceneID) : std::nullopt;
        keys.push_back(key);
    }
    integration.setHotkeys(keys);
    // Triggers on applications named with "&", known by name or only by their desktop file.
    std::vector<vantrelisk::MacTriggerRule> rules;
    for (const auto &[id, name] : { std::pair { "notes.desktop", std::optional<std::string>("Notes &Co") },
             std::pair { "r&d.desktop", std::optional<std::string>() } }) {
        vantrelisk::MacTriggerRule rule;
        rule.event = vantrelisk::MacTriggerEvent::appLaunched;
        rule.appBundleID = id;
        rule.appName = name;
        rule.action = MacAction {
            .kind = MacAction::Kind::recallScene, .bridgeID = bridge->id(), .target = room, .sceneID = sceneID
        };
        rules.push_back(rule);
    }
    integration.setTriggers(rules);
    vantrelisk::SettingsWindow settingsWindow(vantrelisk::SettingsServices {
        .model = &model, .settings = &integration, .hotkeys = &hotkeys, .triggers = &triggers });
    settingsWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&settingsWindow));
    for (int tab = 0; tab < settingsWindow.tabs()->count(); ++tab) {
        settingsWindow.tabs()->setCurrentIndex(tab);
        QVERIFY(app.settle());
        const QString where = u"Settings, "_s + settingsWindow.tabs()->tabText(tab);
        walk.visitAll(where);
        walk.openContextMenus(settingsWindow, where);
    }

    // The triggers' application menus, with running applications named with "&".
    vantrelisk::MacTriggersTab appsTab(model, integration, triggers, std::make_shared<AmpersandApps>());
    appsTab.resize(680, 460);
    appsTab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&appsTab));
    QVERIFY(appsTab.rows().size() >= 2);
    walk.visitAll(u"Computer Triggers, running applications"_s);
    vrktest::saveShot(appsTab, u"menu-texts-triggers"_s);

    QVERIFY2(walk.faults.isEmpty(), qPrintable(walk.faults.join(u'\n')));
    QCOMPARE(sheetWrites, QStringList()); // opening a sheet writes nothing
    QCOMPARE(vrktest::recordedWrites(live.sim), QStringList());
}

VRK_TEST_MAIN(TestMenuTexts)
#include "TestMenuTexts.moc"
