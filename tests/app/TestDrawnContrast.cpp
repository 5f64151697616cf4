#include <algorithm>
#include <set>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStyle>
#include <QTest>
#include <QUuid>

#include "WindowOnBridge.h"
#include "features/integration/ConnectionSource.h"
#include "features/integration/IntegrationSettings.h"
#include "features/integration/tray/MenuBarPanel.h"
#include "shared/CheckedButtonStyle.h"
#include "shared/Theme.h"
#include "shell/AppRequests.h"
#include "support/Contrast.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using vantrelisk::AppSection;

namespace contrastwalk
{

// The palette a desktop hands the whole program, delivered as a desktop's change is, and polished by the program's
// style as the program polishes its desktop's palette.
void useDesktopPalette(QPalette palette)
{
    QApplication::style()->polish(palette);
    QApplication::setPalette(palette);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::PaletteChange);
}

// Every mark of every judged window that reads under its least, and the weakest figure measured.
struct Judgement
{
    QStringList faults;
    double lowest = 21;
    QString lowestWhere;
    int marks = 0;
    QMap<QString, int> perWindow; // how many marks each judged window showed
    QMap<QString, double> lowestIn; // each judged window's weakest mark of each kind
    QMap<QString, std::pair<double, QString>> lowestOfKind; // each palette's weakest text, symbol, switch, knob, bar
    QSet<QString> reported;

    void judge(QWidget &window, const QString &where)
    {
        for (const vrktest::DrawnMark &mark : vrktest::drawnMarks(window)) {
            ++marks;
            ++perWindow[where];
            if (const QString key = where + u", "_s + mark.kind; !lowestIn.contains(key) || mark.ratio < lowestIn[key]) {
                lowestIn[key] = mark.ratio;
            }
            if (auto &[ratio, at] = lowestOfKind[where.section(u", "_s, 0, 0) + u": "_s + mark.kind];
                at.isEmpty() || mark.ratio < ratio) {
                ratio = mark.ratio;
                at = where + u": \u201C"_s + mark.what + u"\u201D in "_s + mark.where;
            }
            if (mark.ratio < lowest) {
                lowest = mark.ratio;
                lowestWhere = where + u": "_s + mark.kind + u" \u201C"_s + mark.what + u"\u201D in "_s + mark.where;
            }
            if (mark.ratio >= mark.minimum) {
                continue;
            }
            const QString fault = u"%1: %2 \u201C%3\u201D in %4 reads %5:1"_s.arg(where, mark.kind, mark.what, mark.where)
                                      .arg(mark.ratio, 0, 'f', 2);
            const QString key = where.section(u","_s, 0, 0) + mark.kind + mark.what + mark.where;
            if (!reported.contains(key)) {
                reported.insert(key);
                faults << fault;
                if (const QString dir = qEnvironmentVariable("VRK_WALK_FAULTS"); !dir.isEmpty()) {
                    // What the fault stands on, for a person to look at.
                    vrktest::rendered(window)
                        .copy(mark.rect.adjusted(-40, -20, 40, 20))
                        .save(u"%1/%2.png"_s.arg(dir).arg(faults.size()));
                }
            }
        }
    }
};

// Chooses the first row of every list shown in `root` and puts the pointer over the second, as a user leaves them.
void chooseAndHover(QWidget &root, vrktest::WindowOnBridge *app)
{
    if (app) {
        app->selectRow(0);
        // A table that chooses whole rows shows the whole first row chosen.
        for (QAbstractItemView *view : root.findChildren<QAbstractItemView *>()) {
            if (view->isVisible() && view->model() && view->model()->rowCount() > 0 && view->selectionModel()
                && view->selectionBehavior() == QAbstractItemView::SelectRows) {
                view->selectionModel()->select(
                    view->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            }
        }
    }
    for (QAbstractItemView *view : root.findChildren<QAbstractItemView *>()) {
        if (!view->isVisible() || !view->model() || view->model()->rowCount() == 0) {
            continue;
        }
        if (!app && !view->currentIndex().isValid()) {
            view->setCurrentIndex(view->model()->index(0, 0));
        }
        if (view->model()->rowCount() > 1) {
            const QRect second = view->visualRect(view->model()->index(1, 0));
            if (view->viewport()->rect().contains(second.center())) {
                QTest::mouseMove(view->viewport(), second.center());
            }
        }
    }
    QCoreApplication::sendPostedEvents();
}

// Clicks the second row that can be chosen in every list shown in `root`, as a user chooses one: the list takes the
// focus and its style draws the current row's focus over the chosen fill. The click lands where the row shows no
// control of its own (the end of its first cell); a row its widget covers whole is made current with the focus a
// click gives. The pointer then rests over the row after it.
void clickRows(QWidget &root)
{
    // Focus reaches a list only in the active window.
    QWidget *window = root.window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) {
        qWarning("%s did not become active: its lists are drawn without the focus", qPrintable(window->objectName()));
    }
    for (QAbstractItemView *view : root.findChildren<QAbstractItemView *>()) {
        if (!view->isVisible() || view->inherits("QHeaderView") || !view->model() || !view->selectionModel()
            || view->selectionMode() == QAbstractItemView::NoSelection) {
            continue;
        }
        std::vector<QModelIndex> rows = vrktest::selectableLeaves(*view->model());
        // Another row of the sidebar opens another section: its current one is clicked.
        if (view->objectName() == u"sections" && view->currentIndex().isValid()) {
            rows = { view->currentIndex(), view->currentIndex() };
        }
        if (rows.size() < 2) {
            continue;
        }
        const QRect cell = view->visualRect(rows[1]);
        const QPoint at(cell.right() - 4, cell.center().y());
        if (!view->viewport()->rect().contains(at)) {
            continue;
        }
        if (!view->viewport()->childAt(at)) {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        } else {
            view->setFocus(Qt::MouseFocusReason);
            view->setCurrentIndex(rows[1]);
        }
        if (rows.size() > 2) {
            const QRect next = view->visualRect(rows[2]);
            if (view->viewport()->rect().contains(next.center())) {
                QTest::mouseMove(view->viewport(), next.center());
            }
        }
    }
    QCoreApplication::sendPostedEvents();
}

void closeAll(const QList<QPointer<QWidget>> &windows)
{
    for (const QPointer<QWidget> &window : windows) {
        if (window) {
            window->close();
        }
    }
    QCoreApplication::sendPostedEvents();
}

}

using namespace contrastwalk;

// Every section of the program, and the sheets a user meets first, in a light and a dark desktop palette and a real
// desktop's "darker" one, under a desktop font larger than Qt's, on a home with lights lit and dark: with the first
// row of each list chosen and the pointer over the second, and again with the second row clicked (the list focused),
// every run of text reads at 4.5:1 and every symbol, dot, switch, knob, bar and gauge shows at 3:1 on what is drawn
// under it.
class TestDrawnContrast final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        vantrelisk::installCheckedButtonStyle();
        // A desktop's own interface font, larger than Qt's 9 points: qt6ct's 12, at least two above Qt's.
        QFont larger = QApplication::font();
        larger.setPointSizeF(std::max(12.0, larger.pointSizeF() + 2));
        QApplication::setFont(larger);
    }
    void cleanup() { vrktest::drainEvents(); }
    void everyMarkShowsAsDrawn();
};

void TestDrawnContrast::everyMarkShowsAsDrawn()
{
    vrktest::SimulatedBridge live;
    QVERIFY2(live.start(), qPrintable(live.sim.errorString()));
    vrktest::WindowOnBridge app;
    QVERIFY(app.pair(live.info(), live.bridgeCredentials()));
    pellanor::BridgeConnection *bridge = app.model.current();
    // Every other light on, in its own colour, so lists show lit and dark rows side by side.
    {
        int lit = 0;
        int index = 0;
        for (const QJsonValue &resource : live.sim->resources()) {
            const QJsonObject light = resource.toObject();
            if (light[u"type"_s].toString() != u"light") {
                continue;
            }
            if (index++ % 2 == 1) {
                live.sim->changeResource(u"light"_s, light[u"id"_s].toString(),
                    QJsonObject { { u"on"_s, QJsonObject { { u"on"_s, true } } },
                        { u"dimming"_s, QJsonObject { { u"brightness"_s, 60.0 } } } });
                ++lit;
            }
        }
        QVERIFY(lit > 0);
        QVERIFY(QTest::qWaitFor([&] {
            const auto lights = bridge->lights();
            return std::ranges::count_if(*lights, [](const auto &light) { return light.isOn(); }) >= lit;
        }));
    }
    const QPalette light = QApplication::palette();
    Judgement judgement;
    for (const auto &[paletteName, palette] :
        std::vector<std::pair<QString, QPalette>> { { u"light"_s, light }, { u"dark"_s, vrktest::darkPalette() },
            { u"darker"_s, vrktest::darkerDesktopPalette() } }) {
        useDesktopPalette(palette);
        for (const AppSection section : vantrelisk::allSections()) {
            const QString where = paletteName + u", "_s + vantrelisk::sectionTitle(section);
            QVERIFY(app.openShown(section));
            chooseAndHover(app.window, &app);
            vrktest::drainEvents();
            judgement.judge(app.window, where);
            // A row the user clicks, with the list's focus on it.
            clickRows(app.window);
            vrktest::drainEvents();
            judgement.judge(app.window, where + u", a row clicked"_s);
            // The sections drawn for a person to look at, in each palette, as the click leaves them.
            const bool shown = section == AppSection::lights || section == AppSection::rooms
                || section == AppSection::entertainment || section == AppSection::schedules
                || section == AppSection::overview || section == AppSection::devices || section == AppSection::rules
                || section == AppSection::events || section == AppSection::switches || section == AppSection::motion;
            const QString shot = u"drawn-contrast-"_s + vantrelisk::rawValue(section);
            if (shown && paletteName == u"light") {
                vrktest::saveShot(app.window, shot);
                useDesktopPalette(palette); // the shot puts the light palette back
            } else if (shown && paletteName == u"darker") {
                vrktest::saveShotAsShown(app.window, shot + u"-darker"_s);
            }
            // The sheets and editors the section opens with a "…" button.
            vrktest::forEachSheet(app.window, [&](QWidget &sheet, const QString &title) {
                chooseAndHover(sheet, nullptr);
                judgement.judge(sheet, where + u" (\u201C"_s + title + u"\u201D)"_s);
                if (shown && title == u"Edit\u2026") {
                    vrktest::saveShotAsShown(sheet, shot + u"-edit-"_s + paletteName);
                }
            });
        }
        // Adding lights and replacing one, as the menus open them.
        for (const QString &sheetName : { u"Add Lights"_s, u"Replace Light"_s }) {
            const QSet<QWidget *> before = vrktest::shownWindows();
            if (sheetName == u"Add Lights") {
                app.model.setAddingDevices(true);
            } else {
                app.model.setReplaceRequest(vantrelisk::ReplaceLightRequest {
                    .id = QUuid::createUuid(), .oldDeviceID = std::nullopt, .newDeviceID = std::nullopt });
            }
            QVERIFY(QTest::qWaitFor([&] { return !vrktest::newWindows(before).isEmpty(); }));
            const QList<QPointer<QWidget>> opened = vrktest::newWindows(before);
            for (const QPointer<QWidget> &sheet : opened) {
                chooseAndHover(*sheet, nullptr);
                vrktest::drainEvents();
                judgement.judge(*sheet, paletteName + u", "_s + sheetName);
                if (paletteName == u"light") {
                    vrktest::saveShot(*sheet, u"drawn-contrast-"_s + sheetName.toLower().replace(u' ', u'-'));
                    useDesktopPalette(palette);
                }
            }
            app.model.setAddingDevices(false);
            app.model.setReplaceRequest(std::nullopt);
            closeAll(opened);
        }
        // The tray's panel, as its icon opens it, with every scene of the bridge pinned.
        {
            vantrelisk::AppModelConnections bridges(app.model);
            vantrelisk::IntegrationSettings settings(app.model.settings(), bridges);
            for (const pellanor::HueScene &scene : *bridge->scenes()) {
                const auto pinned = settings.favouriteScenes().find(bridge->id());
                if (pinned == settings.favouriteScenes().end() || std::ranges::find(pinned->second, scene.id) == pinned->second.end()) {
                    settings.toggleFavourite(scene.id, bridge->id());
                }
            }
            vantrelisk::MenuBarPanel panel(bridges, settings, vantrelisk::MenuBarActions {
                .chooseBridge = [](const std::string &) {}, .addBridge = [] {}, .openMain = [] {},
                .openSettings = [] {}, .quit = [] {} });
            panel.show();
            QVERIFY(QTest::qWaitForWindowExposed(&panel));
            vrktest::drainEvents();
            judgement.judge(panel, paletteName + u", the tray\u2019s panel"_s);
            if (paletteName == u"light") {
                vrktest::saveShot(panel, u"drawn-contrast-tray"_s);
                useDesktopPalette(palette);
            }
        }
    }
    useDesktopPalette(light);
    qInfo("%d marks judged; the weakest %.2f:1 (%s)", judgement.marks, judgement.lowest,
        qPrintable(judgement.lowestWhere));
    for (auto it = judgement.lowestOfKind.constBegin(); it != judgement.lowestOfKind.constEnd(); ++it) {
        qInfo("the weakest %s %.2f:1 (%s)", qPrintable(it.key()), it.value().first, qPrintable(it.value().second));
    }
    QVERIFY(judgement.marks > 0);
    if (qEnvironmentVariableIsSet("VRK_WALK_COUNTS")) {
        for (auto it = judgement.perWindow.constBegin(); it != judgement.perWindow.constEnd(); ++it) {
            qInfo("%s: %d", qPrintable(it.key()), it.value());
        }
        for (auto it = judgement.lowestIn.constBegin(); it != judgement.lowestIn.constEnd(); ++it) {
            qInfo("%s at least %.2f:1", qPrintable(it.key()), it.value());
        }
    }
    for (const QString &fault : std::as_const(judgement.faults)) {
        qWarning("%s", qPrintable(fault));
    }
    QVERIFY2(judgement.faults.isEmpty(),
        qPrintable(u"%1 marks read under their least (each told above)"_s.arg(judgement.faults.size())));
}

VRK_TEST_MAIN(TestDrawnContrast)
#include "TestDrawnContrast.moc"
