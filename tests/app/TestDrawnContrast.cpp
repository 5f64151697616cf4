#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <set>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QScrollArea>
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

    // What a walk could not reach or found wrong beside a mark's contrast.
    void fault(const QString &what)
    {
        if (!reported.contains(what)) {
            reported.insert(what);
            faults << what;
        }
    }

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

bool holdsFocus(const QWidget *list)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == list || list->isAncestorOf(focus));
}

// A card list: a scroll area that takes the keys and steps through rows drawn as widgets (the automation lists).
std::vector<QAbstractButton *> cardRows(QWidget &list)
{
    std::vector<QAbstractButton *> rows;
    for (QAbstractButton *row : list.findChildren<QAbstractButton *>()) {
        if (row->inherits("vantrelisk::AutoSelectableRow") && row->isVisible() && row->isEnabled()) {
            rows.push_back(row);
        }
    }
    std::ranges::sort(rows, [&list](QAbstractButton *a, QAbstractButton *b) {
        return a->mapTo(&list, QPoint()).y() < b->mapTo(&list, QPoint()).y();
    });
    return rows;
}

// Every list shown in `root` that takes the keys after a click: item views that choose rows (the sidebar first) and
// card lists.
QList<QPointer<QWidget>> keyLists(QWidget &root)
{
    QList<QPointer<QWidget>> lists;
    for (QAbstractItemView *view : root.findChildren<QAbstractItemView *>()) {
        if (view->isVisible() && view->window() == root.window() && !view->inherits("QHeaderView") && view->model()
            && view->selectionModel() && view->selectionMode() != QAbstractItemView::NoSelection) {
            view->objectName() == u"sections" ? lists.prepend(view) : lists.append(view);
        }
    }
    for (QScrollArea *area : root.findChildren<QScrollArea *>()) {
        if (area->isVisible() && area->window() == root.window() && (area->focusPolicy() & Qt::ClickFocus)
            && cardRows(*area).size() >= 2) {
            lists << area;
        }
    }
    return lists;
}

// Clicks the second row of each list shown in `root` that takes the keys, one list at a time, as a user chooses one,
// and judges the window with that list holding the focus: its style draws the current row's focus over the chosen
// fill. The click lands where the row shows no control of its own (the end of its first cell); a row its widget
// covers whole is made current with the focus a click gives. The pointer then rests over the row after it. A list
// that the click leaves without the focus, whose clicked row is not its current one, or that draws the same with the
// focus as without it, is a fault.
void clickEachList(QWidget &root, const QString &where, Judgement &judgement)
{
    // Focus reaches a list only in the active window.
    QWidget *window = root.window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) {
        judgement.fault(where + u": the window did not become active, so no list could hold the focus"_s);
        return;
    }
    for (const QPointer<QWidget> &list : keyLists(root)) {
        if (!list || !list->isVisible()) {
            continue;
        }
        const QString name = vrktest::widgetPath(list);
        QWidget *drawn = list;
        // The clicked row by its place and text: a list may build its rows again for the choice it made.
        std::optional<std::pair<int, QString>> clicked;
        if (auto *view = qobject_cast<QAbstractItemView *>(list.data())) {
            drawn = view->viewport();
            std::vector<QModelIndex> rows = vrktest::selectableLeaves(*view->model());
            // Another row of the sidebar opens another section: its current one is clicked.
            if (view->objectName() == u"sections" && view->currentIndex().isValid()) {
                rows = { view->currentIndex(), view->currentIndex() };
            }
            if (rows.size() < 2) {
                continue;
            }
            view->scrollTo(rows[1]);
            const QRect cell = view->visualRect(rows[1]);
            const QPoint at(cell.right() - 4, cell.center().y());
            if (!view->viewport()->rect().contains(at)) {
                judgement.fault(where + u": the second row of "_s + name + u" could not be shown to click"_s);
                continue;
            }
            if (!view->viewport()->childAt(at)) {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            } else {
                view->setFocus(Qt::MouseFocusReason);
                view->setCurrentIndex(rows[1]);
            }
            clicked = std::pair { rows[1].row(), rows[1].data().toString() };
            if (rows.size() > 2) {
                const QRect next = view->visualRect(rows[2]);
                if (view->viewport()->rect().contains(next.center())) {
                    QTest::mouseMove(view->viewport(), next.center());
                }
            }
        } else {
            const std::vector<QAbstractButton *> rows = cardRows(*list);
            QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(rows[1]->width() / 3, rows[1]->height() / 2));
            if (rows.size() > 2) {
                QTest::mouseMove(rows[2], rows[2]->rect().center());
            }
        }
        vrktest::drainEvents();
        if (!list) {
            continue;
        }
        if (!holdsFocus(list)) {
            const QWidget *focus = QApplication::focusWidget();
            judgement.fault(where + u": a click on a row of "_s + name + u" left the focus in "_s
                + (focus ? vrktest::widgetPath(focus) : u"nothing"_s));
            continue;
        }
        if (auto *view = qobject_cast<QAbstractItemView *>(list.data()); view && clicked
            && std::pair { view->currentIndex().row(), view->currentIndex().data().toString() } != *clicked) {
            judgement.fault(where + u": the row clicked in "_s + name + u" is not its current row"_s);
        }
        judgement.judge(*window, where + u", a row clicked in "_s + name);
        // Where the keys act shows: the list drawn with the focus differs from the list drawn without.
        const QImage focused = drawn->grab().toImage();
        list->clearFocus();
        vrktest::drainEvents();
        const QImage unfocused = drawn->grab().toImage();
        list->setFocus(Qt::MouseFocusReason);
        vrktest::drainEvents();
        if (focused == unfocused) {
            judgement.fault(where + u": "_s + name + u" shows no focus on its clicked row"_s);
        }
    }
    QCoreApplication::sendPostedEvents();
}

// The CIE 1931 chromaticity of an sRGB colour, as a light is told to take it.
std::pair<double, double> chromaticity(const QColor &colour)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double r = linear(colour.redF());
    const double g = linear(colour.greenF());
    const double b = linear(colour.blueF());
    const double x = r * 0.4124 + g * 0.3576 + b * 0.1805;
    const double y = r * 0.2126 + g * 0.7152 + b * 0.0722;
    const double z = r * 0.0193 + g * 0.1192 + b * 0.9505;
    const double sum = std::max(x + y + z, 1e-6);
    return { x / sum, y / sum };
}

void setBrightness(vantrelisk::sim::BridgeSimulator &sim, const QStringList &lights, double brightness)
{
    for (const QString &id : lights) {
        sim.changeResource(u"light"_s, id, QJsonObject { { u"dimming"_s, QJsonObject { { u"brightness"_s, brightness } } } });
    }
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
    // Every other light on, each in another of the colours lights show, so lists and tiles show lit and dark rows
    // side by side in every colour.
    QStringList litLights;
    {
        const auto colours = vrktest::lightColours();
        int index = 0;
        for (const QJsonValue &resource : live.sim->resources()) {
            const QJsonObject light = resource.toObject();
            if (light[u"type"_s].toString() != u"light") {
                continue;
            }
            if (index++ % 2 == 1) {
                const QColor colour = colours[std::size_t(litLights.size()) % colours.size()].second;
                const auto [x, y] = chromaticity(colour);
                live.sim->changeResource(u"light"_s, light[u"id"_s].toString(),
                    QJsonObject { { u"on"_s, QJsonObject { { u"on"_s, true } } },
                        { u"dimming"_s, QJsonObject { { u"brightness"_s, 60.0 } } },
                        { u"color"_s, QJsonObject { { u"xy"_s, QJsonObject { { u"x"_s, x }, { u"y"_s, y } } } } } });
                litLights << light[u"id"_s].toString();
            }
        }
        QVERIFY(!litLights.isEmpty());
        QVERIFY(QTest::qWaitFor([&] {
            const auto lights = bridge->lights();
            return std::ranges::count_if(*lights, [](const auto &light) { return light.isOn(); }) >= litLights.size();
        }));
    }
    // The Event Log with an event of every kind, on resources of several types, so its list has rows of each.
    {
        // Events reach only a stream that is open.
        QVERIFY(QTest::qWaitFor([&] { return live.sim->eventStreamCount() > 0; }));
        const std::size_t before = bridge->eventLog().entries().size();
        QSet<QString> types;
        for (const QJsonValue &resource : live.sim->resources()) {
            const QJsonObject item = resource.toObject();
            const QString type = item[u"type"_s].toString();
            if (types.size() < 8 && !types.contains(type)) {
                types.insert(type);
                live.sim->sendEvent(u"update"_s,
                    QJsonArray { QJsonObject { { u"id"_s, item[u"id"_s] }, { u"type"_s, type } } });
            }
        }
        const QString stray = QUuid::createUuid().toString(QUuid::WithoutBraces);
        live.sim->sendEvent(u"add"_s, QJsonArray { QJsonObject { { u"id"_s, stray }, { u"type"_s, u"teapot"_s } } });
        live.sim->sendEvent(u"delete"_s, QJsonArray { QJsonObject { { u"id"_s, stray }, { u"type"_s, u"teapot"_s } } });
        live.sim->sendEvent(u"error"_s,
            QJsonArray { QJsonObject { { u"id"_s, litLights.front() }, { u"type"_s, u"light"_s } } });
        const std::size_t sent = std::size_t(types.size()) + 3;
        QVERIFY2(QTest::qWaitFor([&] { return bridge->eventLog().entries().size() >= before + sent; }),
            "the Event Log was not given its events");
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
            // A row the user clicks in each list, with the list's focus on it.
            clickEachList(app.window, where, judgement);
            vrktest::drainEvents();
            // Each pop-up's list as it opens.
            for (const QString &shut : vrktest::forEachOpenPopUp(app.window, [&](QWidget &list, const QString &name) {
                     judgement.judge(list, where + u", the pop-up \u201C"_s + name + u"\u201D open"_s);
                 })) {
                judgement.fault(where + u": "_s + shut);
            }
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
                const QString sheetWhere = where + u" (\u201C"_s + title + u"\u201D)"_s;
                chooseAndHover(sheet, nullptr);
                judgement.judge(sheet, sheetWhere);
                for (const QString &shut : vrktest::forEachOpenPopUp(sheet, [&](QWidget &list, const QString &name) {
                         judgement.judge(list, sheetWhere + u", the pop-up \u201C"_s + name + u"\u201D open"_s);
                     })) {
                    judgement.fault(sheetWhere + u": "_s + shut);
                }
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
                const QString sheetWhere = paletteName + u", "_s + sheetName;
                chooseAndHover(*sheet, nullptr);
                vrktest::drainEvents();
                judgement.judge(*sheet, sheetWhere);
                clickEachList(*sheet, sheetWhere, judgement);
                for (const QString &shut : vrktest::forEachOpenPopUp(*sheet, [&](QWidget &list, const QString &name) {
                         judgement.judge(list, sheetWhere + u", the pop-up \u201C"_s + name + u"\u201D open"_s);
                     })) {
                    judgement.fault(sheetWhere + u": "_s + shut);
                }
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
        // The tiles of the home's pages with their lights dimmed as far as they go and half way, each in its colour.
        for (const double brightness : { 4.0, 40.0 }) {
            setBrightness(live.sim.simulator(), litLights, brightness);
            // Every lit light that dims has taken the new level.
            QVERIFY(QTest::qWaitFor([&] {
                const auto lights = bridge->lights();
                return std::ranges::none_of(*lights, [](const auto &light) {
                    return light.isOn() && std::abs(light.brightness() - 60) < 0.5;
                });
            }));
            for (const AppSection section : { AppSection::overview, AppSection::rooms, AppSection::zones }) {
                QVERIFY(app.openShown(section));
                vrktest::drainEvents();
                judgement.judge(app.window,
                    paletteName + u", "_s + vantrelisk::sectionTitle(section) + u", lit at "_s
                        + QString::number(brightness) + u" %"_s);
            }
        }
        setBrightness(live.sim.simulator(), litLights, 60.0);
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
