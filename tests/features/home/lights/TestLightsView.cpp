/*
 * Exercises the Lights screen offline as a user would: table, tile grid, filter bar, inspector
 * pane, menus and the zone editor. A view test builds a Screen, then a LightsView from its
 * context, and waits for the window, because cell rectangles, visibility and focus need a laid-out
 * window. The selection is shared by table, grid, inspector and settings, so it is often checked
 * in more than one place. Commands change the offline store, and rows and labels follow through
 * the event loop, hence the waiting checks. Settings that shape the start must be written before
 * the view is made.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QStackedWidget>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>

#include "features/home/HomeSettings.h"
#include "features/home/HomeSupport.h"
#include "features/home/inspector/HomeInspectorScreens.h"
#include "features/home/lights/HomeLightGrid.h"
#include "features/home/lights/HomeLightTable.h"
#include "features/home/lights/HomeLightTableModel.h"
#include "features/home/lights/HomeLightTile.h"
#include "features/home/lights/HomeLightsSelection.h"
#include "features/home/lights/LightsHome.h"
#include "features/home/lights/LightsView.h"
#include "features/rooms/HomeGroupEditor.h"
#include "features/rooms/RoomScreens.h"
#include "pellanor/store/LightCommands.h"
#include "shared/BrightnessSlider.h"
#include "shared/Buttons.h"
#include "shared/EmptyState.h"
#include "shared/SidePanel.h"
#include "shared/Theme.h"
#include "shell/ScreenRegistry.h"
#include "support/AppWorld.h"
#include "support/ClippedText.h"
#include "support/Contrast.h"
#include "support/Json.h"
#include "support/Shots.h"
#include "support/ShownText.h"
#include "symbols/LightBadge.h"
#include "symbols/PaletteStrip.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

namespace
{

// The lights home offline, an application model beside it, and the screen's context.
struct Screen
{
    // The order of these members matters: the connection is built from the clock and given a
    // reference to it, so the clock comes first and is destroyed later. A test declares its Screen
    // before its view, so that the view goes first.
    vrktest::ModelWorld world;
    pellanor::ManualClock clock;
    std::unique_ptr<pellanor::BridgeConnection> connection = vrktest::lightsHome(clock);
    ScreenRegistry registry;
    std::optional<ScreenContext> context;

    // The context can only be filled in here, since world.model is dereferenced for it and
    // loadModel() has to run before that; hence the optional member.
    Screen()
    {
        world.loadModel();
        registerRoomScreens(registry); // the zone editor the screen opens
        context.emplace(ScreenContext { .connection = *connection,
            .model = *world.model,
            .clock = clock,
            .settings = world.settings,
            .registry = &registry });
    }
};

// Reads the table's own selection, which covers shown rows only, while view.selection() may also
// hold ids that a filter hides. Comparing the two shows whether the table was kept in step.
std::set<std::string> tableSelection(LightsView &view)
{
    std::set<std::string> ids;
    for (const QModelIndex &index : view.table()->selectionModel()->selectedRows()) {
        ids.insert(view.table()->lightModel().row(index.row())->id());
    }
    return ids;
}

// The rectangle is in viewport coordinates, so clicks based on it must go to the table's viewport.
// The light must be on a shown row: rowOf() gives -1 for one that is filtered out.
QRect cellRect(LightsView &view, const std::string &id, HomeLightColumn column)
{
    const int row = view.table()->lightModel().rowOf(id);
    return view.table()->visualRect(view.table()->lightModel().index(row, int(column)));
}

// Reads the store, not the screen, so it tells whether a command arrived. The id must name a light
// of the home, as the result is used unchecked.
bool lightOn(pellanor::BridgeConnection &connection, const std::string &id)
{
    return connection.light(id)->isOn();
}

}

class TestLightsView final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void tableWithInspector();
    void drawsTheTableWithTheInspector();
    void inspectorFollowsTheSelection();
    void rowsUpdateInPlace();
    void filtersAndEmptyPages();
    void countDropsWhatDoesNotFit();
    void filterChoicesShowWhole();
    void searchKeepsItsCountAtEveryWidth();
    void cellsCommandTheLight();
    void keys();
    void menuModel();
    void bulkInspectorCreatesAZone();
    void gridSelection_data();
    void gridSelection();
    void gridBuildsTilesLazily();
    void tiles();
    void tileStateLineKeepsTheRoomApart_data();
    void tileStateLineKeepsTheRoomApart();
};

// Runs after each test function, when its view is gone, and lets the events it left behind run out
// before the next view is built.
void TestLightsView::cleanup()
{
    vrktest::drainEvents();
}

// No inspector is registered here, so the pane shows its fallback. The subtitle counts 7 of 10
// because l-candle and l-hall are off and l-plug, without an on state, counts as off.
void TestLightsView::tableWithInspector()
{
    Screen s;
    LightsView view(*s.context);
    view.resize(1500, 560);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // Nothing stored: the first row is selected, and stored.
    QCOMPARE(view.selection(), (std::set<std::string> { "l-candle" }));
    QCOMPARE(tableSelection(view), view.selection());
    QCOMPARE(settings::homeSelectedLight.read(s.world.settings), u"l-candle"_s);
    QCOMPARE(view.countLabel()->text(), u"10 lights"_s);
    QCOMPARE(view.subtitleLabel()->text(), u"7 of 10 on"_s);
    QCOMPARE(view.content()->currentWidget(), view.table());
    QVERIFY(view.searchField()->property("searchField").toBool());
    QVERIFY(view.inspectorPane()->isVisible());
    QCOMPARE(view.inspectorContent()->objectName(), u"lightInspectorFallback"_s);

    VERIFY_NO_CLIPPED_TEXT(view);
    vrktest::saveShot(view, u"lights-table"_s);
}

void TestLightsView::drawsTheTableWithTheInspector()
{
    Screen s;
    registerLightInspectors(s.registry);
    LightsView view(*s.context);
    view.resize(1500, 760);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(view.inspectorContent()->objectName() != u"lightInspectorFallback"_s);

    VERIFY_NO_CLIPPED_TEXT(view);
    vrktest::saveShot(view, u"lights-table-inspector"_s);
    // The extra pictures are written only when the environment names a folder; an unset variable
    // reads as an empty string and the step is skipped.
    const QString dir = qEnvironmentVariable("VRK_SHOTS_DIR");
    if (!dir.isEmpty()) {
        view.grab().save(dir + u"/screenshot-lights.png"_s);
    }

    // Several lights: the bulk inspector takes the pane.
    view.setSelection({ "l-candle", "l-desk", "l-zero" });
    QCOMPARE(view.countLabel()->text(), u"3 selected \u00b7 10 lights"_s);
    QVERIFY(view.inspectorContent()->objectName() != u"lightInspectorFallback"_s);
    VERIFY_NO_CLIPPED_TEXT(view);
    vrktest::saveShot(view, u"lights-bulk-inspector"_s);
    if (!dir.isEmpty()) {
        view.grab().save(dir + u"/screenshot-lights-bulk.png"_s);
    }

    // Beside the inspector in a small window the filters take two rows rather than cut their texts.
    view.resize(760, 560);
    // A height above 60 pixels stands for the second row. The layout settles through events, so
    // the check waits.
    QTRY_VERIFY(view.findChild<QWidget *>(u"lightsFilterBar"_s)->height() > 60);
    VERIFY_NO_CLIPPED_TEXT(view);
}

void TestLightsView::inspectorFollowsTheSelection()
{
    Screen s;
    std::vector<std::vector<std::string>> bulk;
    std::vector<std::string> single;
    // Both factories are replaced by stubs that note the ids they were asked for, so the test sees
    // which inspector was chosen and how often. Each call returns a new widget without a parent,
    // for the view to place.
    s.registry.setBulkLightInspector([&bulk](const std::vector<std::string> &ids, const ScreenContext &,
                                         const ScreenRegistry::CreateZoneHandler &) {
        bulk.push_back(ids);
        auto *widget = new QLabel(u"bulk"_s);
        widget->setObjectName(u"bulk"_s);
        return widget;
    });
    s.registry.setLightInspector([&single](const std::string &id, const ScreenContext &) {
        single.push_back(id);
        auto *widget = new QLabel(u"single"_s);
        widget->setObjectName(u"single"_s);
        return widget;
    });
    // Written before the view exists, as the stored ids seed its first selection. The unknown id
    // is dropped, and the other two come back in id order, not in the stored order.
    settings::homeSelectedLight.write(s.world.settings, u"l-zero,l-desk,gone"_s);
    LightsView view(*s.context);
    view.resize(1200, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QCOMPARE(view.selection(), (std::set<std::string> { "l-desk", "l-zero" }));
    // A single entry means that the pane was filled once at the start, not first for some other
    // selection of several lights.
    QCOMPARE(bulk, (std::vector<std::vector<std::string>> { { "l-desk", "l-zero" } }));
    QCOMPARE(view.inspectorContent()->objectName(), u"bulk"_s);
    QCOMPARE(view.countLabel()->text(), u"2 selected · 10 lights"_s);

    // An id whose light has gone counts as not selected.
    view.setSelection({ "l-desk", "gone" });
    // The single inspector is asked although two ids are selected, because only l-desk has a
    // light; the stored text still keeps both.
    QCOMPARE(single, (std::vector<std::string> { "l-desk" }));
    QCOMPARE(view.inspectorContent()->objectName(), u"single"_s);
    QCOMPARE(settings::homeSelectedLight.read(s.world.settings), u"gone,l-desk"_s);

    // Clearing the selection keeps the last stored one.
    view.setSelection({});
    QCOMPARE(settings::homeSelectedLight.read(s.world.settings), u"gone,l-desk"_s);
    QVERIFY(qobject_cast<EmptyState *>(view.inspectorContent()));
    VERIFY_NO_CLIPPED_TEXT(view);

    // Ctrl+Alt+I and the button hide and show the pane and store it; the pane slides out to the trailing edge and
    // back in, at its full width all the way.
    view.activateWindow();
    // A shortcut only reaches an active window, so the test waits for activation before pressing
    // the keys.
    QVERIFY(QTest::qWaitForWindowActive(&view));
    view.table()->setFocus();
    SidePanel *side = view.sidePanel();
    QTest::keyClick(&view, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
    // isPresented() turns false at once, while the tray stays visible until its slide ends, so the
    // disappearance of the pane has to be waited for.
    QVERIFY(!side->isPresented() && side->tray()->isVisible()); // on its way out
    QCOMPARE(settings::homeLightsInspector.read(s.world.settings), false);
    QTRY_VERIFY(!view.inspectorPane()->isVisible());
    auto *button = view.findChild<QToolButton *>(u"inspectorButton"_s);
    QVERIFY(!button->isChecked());
    button->click();
    // A width under 370 shows the tray still opening. At rest it is wider than the pane, which is
    // 370 itself.
    QVERIFY(side->isPresented() && side->tray()->isVisible() && side->tray()->width() < 370);
    QCOMPARE(settings::homeLightsInspector.read(s.world.settings), true);
    QVERIFY(button->isChecked());
    QTRY_VERIFY(side->tray()->width() > 370);
    QCOMPARE(view.inspectorPane()->width(), 370);
    QVERIFY(view.inspectorPane()->isVisible());
}

// Watches the model's signals to tell updates in place from a rebuild. A reset would lose the
// table's selection, so the count of resets has to stay 0 through a change, a sort and a filter.
void TestLightsView::rowsUpdateInPlace()
{
    Screen s;
    LightsView view(*s.context);
    view.resize(1200, 200); // a few rows, so the table scrolls
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setSelection({ "l-plug", "l-zero" });
    QScrollBar *scroll = view.table()->verticalScrollBar();
    QVERIFY(scroll->maximum() > 0);
    scroll->setValue(scroll->maximum());
    HomeLightTableModel &model = view.table()->lightModel();
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // A change in the store redraws the row where it stands, and only that row.
    pellanor::setOn(*s.connection, "l-plug", true);
    QTRY_COMPARE(model.row(model.rowOf("l-plug"))->onRank, 1);
    QVERIFY(!changed.isEmpty());
    // Equal first and last rows mean that the changed range is one row high.
    for (const QList<QVariant> &signal : changed) {
        QCOMPARE(signal.at(0).toModelIndex().row(), model.rowOf("l-plug"));
        QCOMPARE(signal.at(1).toModelIndex().row(), model.rowOf("l-plug"));
    }
    QCOMPARE(tableSelection(view), (std::set<std::string> { "l-plug", "l-zero" }));
    QCOMPARE(scroll->value(), scroll->maximum());
    QCOMPARE(view.subtitleLabel()->text(), u"8 of 10 on"_s);

    // A new sort moves the rows; the selection moves with them.
    view.setSortOrder({ { .column = HomeLightColumn::brightness, .ascending = false }, {} });
    // l-red leads although l-strip is at 100 too: the second key, the name, still ascends and
    // settles the tie.
    QCOMPARE(model.row(0)->id(), std::string("l-red"));
    QCOMPARE(view.table()->horizontalHeader()->sortIndicatorSection(), int(HomeLightColumn::brightness));
    QCOMPARE(tableSelection(view), (std::set<std::string> { "l-plug", "l-zero" }));

    // A filter drops rows without dropping them from the selection.
    view.setFilters({ .state = HomeStateFilter::on, .search = u"l"_s });
    // l-hall is off, so the state filter takes its row away. Rows leave through rowsRemoved, and
    // l-plug and l-zero stay selected.
    QCOMPARE(model.rowOf("l-hall"), -1);
    QVERIFY(removed.count() > 0);
    QCOMPARE(view.selection(), (std::set<std::string> { "l-plug", "l-zero" }));
    QCOMPARE(reset.count(), 0);

    // A header click sorts by its column first.
    QTest::mouseClick(view.table()->horizontalHeader()->viewport(), Qt::LeftButton, {},
        QPoint(view.table()->horizontalHeader()->sectionViewportPosition(int(HomeLightColumn::room)) + 20, 10));
    QCOMPARE(view.sortOrder().front(), (HomeLightSortKey { .column = HomeLightColumn::room, .ascending = true }));
    // Room goes in front of brightness and name, which stay as the second and third keys.
    QCOMPARE(view.sortOrder().size(), std::size_t(3));
}

void TestLightsView::filtersAndEmptyPages()
{
    Screen s;
    LightsView view(*s.context);
    view.resize(1300, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto *clear = view.findChild<QToolButton *>(u"clearFilters"_s);
    QVERIFY(!clear->isVisible());

    auto *room = view.findChild<QComboBox *>(u"roomFilter"_s);
    QStringList entries;
    for (int i = 0; i < room->count(); ++i) {
        entries << room->itemText(i);
    }
    QCOMPARE(entries,
        (QStringList {
            u"All rooms"_s, QString(), u"Hallway"_s, u"Study"_s, u"Not in a room"_s, QString(), u"Empty"_s, u"TV"_s }));
    // Entry 6 is the zone named Empty: 0 is all rooms, 1 and 5 are separators, 2 and 3 the rooms,
    // 4 no room. setCurrentIndex() called from code does not emit activated(), the signal of a
    // user's choice, so the test emits it.
    room->setCurrentIndex(6);
    emit room->activated(6); // the empty zone
    QCOMPARE(view.filters().room, HomeRoomFilter::zone("z-empty"));
    // Page 2 is the one for no match; page 3, further down, is the one for a bridge without
    // lights.
    QCOMPARE(view.content()->currentIndex(), 2);
    QVERIFY(clear->isVisible());
    QCOMPARE(view.countLabel()->text(), u"0 of 10"_s);
    VERIFY_NO_CLIPPED_TEXT(view);

    clear->click();
    QCOMPARE(view.filters(), HomeLightFilters {});
    QCOMPARE(view.content()->currentWidget(), view.table());

    // Blanks alone count as searching.
    QTest::keyClicks(view.searchField(), u"  "_s);
    QVERIFY(clear->isVisible());
    QCOMPARE(view.shownRows().size(), std::size_t(10));

    // A bridge without lights.
    pellanor::ManualClock clock;
    pellanor::BridgeConnection empty(vrktest::bridgeInfo("EMPTY", "Empty"), vrktest::keyFor("EMPTY"), nullptr, clock);
    empty.loadOffline({});
    ScreenContext emptyContext {
        .connection = empty, .model = *s.world.model, .clock = clock, .settings = s.world.settings
    };
    LightsView bare(emptyContext);
    bare.resize(1300, 500);
    bare.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bare));
    QCOMPARE(bare.content()->currentIndex(), 3);
    QCOMPARE(bare.countLabel()->text(), u"0 lights"_s);
    // findChild() without a name takes the first push button it meets, so another one added to the
    // empty screen could take its place. The button starts adding devices with no room set.
    bare.findChild<QPushButton *>()->click();
    QVERIFY(s.world.model->isAddingDevices());
    QVERIFY(!s.world.model->addDevicesRoomID());
    VERIFY_NO_CLIPPED_TEXT(bare);
}

// The three steps are the full text, the count without the selection, and nothing. A text exactly
// as wide as the space fits; one pixel less moves to the next shorter form.
void TestLightsView::countDropsWhatDoesNotFit()
{
    const QFontMetrics metrics(QApplication::font());
    const QString full = u"2 selected · 12 lights"_s;
    const QString base = u"12 lights"_s;
    const int fullWidth = metrics.horizontalAdvance(full);
    const int baseWidth = metrics.horizontalAdvance(base);
    QCOMPARE(homeLightsFittingCount(full, base, fullWidth, metrics), full);
    QCOMPARE(homeLightsFittingCount(full, base, fullWidth - 1, metrics), base);
    QCOMPARE(homeLightsFittingCount(full, base, baseWidth - 1, metrics), QString());
}

// Typing a search shows "Clear" in the bar; the bar takes a second row rather than squeeze the count away.
void TestLightsView::searchKeepsItsCountAtEveryWidth()
{
    Screen s;
    registerLightInspectors(s.registry);
    LightsView view(*s.context);
    view.resize(1400, 560);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.countLabel()->text(), u"10 lights"_s);
    QTest::keyClicks(view.searchField(), u"desk"_s);
    // The expected ending is built from the rows shown, and the label is compared by its end,
    // because a selection may stand in front of the count.
    const QString matches = QString::number(view.shownRows().size()) + u" of 10"_s;
    QVERIFY(view.shownRows().size() < 10);
    // The loop tries 81 widths, 1400 down to 760 by 8, since a bar that fits at both ends could
    // still be cut just before it breaks into two rows. Events are run after each resize so that
    // the new layout is in place.
    for (int width = 1400; width >= 760; width -= 8) {
        view.resize(width, 560);
        vrktest::drainEvents();
        QVERIFY2(view.countLabel()->text().endsWith(matches), qPrintable(u"at width %1"_s.arg(width)));
        VERIFY_NO_CLIPPED_TEXT(view);
    }
    view.resize(1100, 560);
    vrktest::drainEvents();
    vrktest::saveShot(view, u"lights-search"_s);
    // Two selected: the selection joins the count where the row has the room.
    view.setSelection({ "l-desk", "l-candle" });
    vrktest::drainEvents();
    QVERIFY(view.countLabel()->text().endsWith(matches));
}

// Each choice of the filters whose entries the program names reads whole in the pane of the default window
// (875 wide beside the sidebar): "White ambiance (no colour)" is not cut to "White ambian… (no colour)".
void TestLightsView::filterChoicesShowWhole()
{
    Screen s;
    LightsView view(*s.context);
    view.resize(875, 680);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    for (const QString &name : { u"capabilityFilter"_s, u"powerOnFilter"_s }) {
        auto *box = view.findChild<QComboBox *>(name);
        QVERIFY(box);
        for (int index = 0; index < box->count(); ++index) {
            if (box->itemText(index).isEmpty()) {
                continue; // a separator
            }
            box->setCurrentIndex(index);
            vrktest::drainEvents();
            // The style is asked for the text area with an option filled by hand, as the box's own
            // initStyleOption() is protected. Text, icon and icon size are set here because
            // initFrom() copies only the general state of a widget.
            QStyleOptionComboBox option;
            option.initFrom(box);
            option.currentText = box->currentText();
            option.currentIcon = box->itemIcon(index);
            option.iconSize = box->iconSize();
            const QRect text = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
            // The need is the text width plus, if there is an icon, its width and a gap of 4
            // pixels: a text of 100 beside an icon of 16 needs 120.
            const int needed = box->fontMetrics().horizontalAdvance(box->currentText())
                + (box->itemIcon(index).isNull() ? 0 : box->iconSize().width() + 4);
            QVERIFY2(text.width() >= needed,
                qPrintable(u"%1 \u201C%2\u201D has %3 of %4 px"_s.arg(name, box->currentText()).arg(text.width()).arg(needed)));
        }
    }
    // The room and power-on pop-ups stay within 170 whatever they hold, in a larger font too; the capability's
    // widest entry needs more.
    for (const QString &name : { u"roomFilter"_s, u"powerOnFilter"_s }) {
        auto *box = view.findChild<QComboBox *>(name);
        // The larger font widens the entries, so a box that simply followed its text could pass
        // 170.
        box->setFont(vantrelisk::textFont(vantrelisk::TextStyle::title2));
        for (int index = 0; index < box->count(); ++index) {
            box->setCurrentIndex(index);
            vrktest::drainEvents();
            QVERIFY2(box->width() <= 170, qPrintable(u"%1: %2"_s.arg(name).arg(box->width())));
        }
    }
}

void TestLightsView::cellsCommandTheLight()
{
    Screen s;
    s.world.settings.setValue(u"home.transitionMs"_s, 400);
    LightsView view(*s.context);
    view.resize(1500, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Badge, switch and bar are reached by position within their cells, so the presses go to the
    // viewport and need the shown window.
    QWidget *viewport = view.table()->viewport();

    // The badge and the switch switch the light without selecting its row.
    QVERIFY(!lightOn(*s.connection, "l-plug"));
    // l-plug has no on state, which counts as off, so the badge turns it on and the switch then
    // turns it off.
    QTest::mouseClick(viewport, Qt::LeftButton, {},
        homeLightBadgeRect(cellRect(view, "l-plug", HomeLightColumn::name)).center().toPoint());
    QTRY_VERIFY(lightOn(*s.connection, "l-plug"));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellRect(view, "l-plug", HomeLightColumn::on).center());
    QTRY_VERIFY(!lightOn(*s.connection, "l-plug"));
    QCOMPARE(view.selection(), (std::set<std::string> { "l-candle" }));

    // A drag along the bar sets the brightness at every step.
    const QRectF bar = homeLightBrightnessRect(cellRect(view, "l-desk", HomeLightColumn::brightness));
    const int y = int(bar.center().y());
    // The columns fit the table, so the bar may be any width: the pointer lands on a whole pixel near each mark.
    const int quarter = qRound(bar.left() + bar.width() / 4);
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(quarter, y));
    // Rounding to a whole pixel moves the mark by up to half a pixel. On a bar 90 wide that is
    // about 0.6%, within the 1.5 allowed around 25. The closer check asks brightnessAt() for the
    // value at the same rounded point.
    QTRY_COMPARE(qRound(s.connection->light("l-desk")->brightness()), qRound(brightnessAt(quarter - bar.left(), bar.width())));
    QVERIFY(std::abs(s.connection->light("l-desk")->brightness() - 25) < 1.5);
    // The move is built by hand to state what a drag reports: no button changed, the left one
    // held. Without the held button it would be a mere hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(bar.left() + bar.width() / 2, y),
        viewport->mapToGlobal(QPointF(bar.left() + bar.width() / 2, y)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTRY_COMPARE(qRound(s.connection->light("l-desk")->brightness()), 50);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(int(bar.left() + bar.width() / 2), y));
    QCOMPARE(view.selection(), (std::set<std::string> { "l-candle" }));

    // Assistive technology hears the switch and the bar by their light's name, and what they show beside it.
    QAccessibleTableInterface *cells = QAccessible::queryAccessibleInterface(view.table())->tableInterface();
    QVERIFY(cells);
    // Gives name and description as a pair. A cell that is not found gives two empty strings, so
    // the comparison fails instead of using a null pointer.
    const auto cell = [&](const std::string &id, HomeLightColumn column) {
        QAccessibleInterface *found = cells->cellAt(view.table()->lightModel().rowOf(id), int(column));
        return found ? std::pair(found->text(QAccessible::Name), found->text(QAccessible::Description))
                     : std::pair(QString(), QString());
    };
    QCOMPARE(cell("l-desk", HomeLightColumn::on).first, u"Desk power"_s);
    QTRY_COMPARE(cell("l-desk", HomeLightColumn::brightness), std::pair(u"Desk brightness"_s, u"50%"_s));
    QCOMPARE(cell("l-plug", HomeLightColumn::on), std::pair(u"Plug power"_s, u"Off"_s));
    QCOMPARE(cell("l-plug", HomeLightColumn::brightness).first, u"—"_s); // no bar to name
    QCOMPARE(cell("l-plug", HomeLightColumn::name).first, u"Plug"_s);

    // The primary action: one row opens the inspector, several switch.
    view.setInspectorShown(false);
    // The model column holds none of the controls used above, so the double click counts for the
    // row. The pane is hidden first so that its return can be seen.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, cellRect(view, "l-candle", HomeLightColumn::model).center());
    QVERIFY(view.isInspectorShown());
    // Each light is switched by its own state: l-hall goes on and l-nine off. One common state for
    // both would fail one of the checks.
    view.primaryAction({ "l-hall", "l-nine" });
    QTRY_VERIFY(lightOn(*s.connection, "l-hall"));
    QVERIFY(!lightOn(*s.connection, "l-nine"));
}

void TestLightsView::keys()
{
    Screen s;
    LightsView view(*s.context);
    view.resize(1300, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setSelection({ "l-desk", "l-hall" });
    view.table()->setFocus();

    // Space toggles each selected light by itself: l-desk was on, l-hall off. The key must not
    // also change the selection, which a table view could otherwise do with it.
    QTest::keyClick(view.table(), Qt::Key_Space);
    QTRY_VERIFY(!lightOn(*s.connection, "l-desk"));
    QVERIFY(lightOn(*s.connection, "l-hall"));
    QCOMPARE(view.selection(), (std::set<std::string> { "l-desk", "l-hall" }));

    // Typing in the search field keeps its blanks.
    view.searchField()->setFocus();
    // l-hall is on by now, so a blank taken as the toggle key would switch it off and fail the
    // last check.
    QTest::keyClicks(view.searchField(), u"de k"_s);
    QCOMPARE(view.searchField()->text(), u"de k"_s);
    QVERIFY(lightOn(*s.connection, "l-hall"));
}

void TestLightsView::menuModel()
{
    Screen s;
    LightsView view(*s.context);
    view.resize(1300, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // menuOutline() lists the entries flat: those of a submenu follow their parent's title and a >
    // sign, and separators read as a dash. The list is checked in two parts, the first nine
    // entries and the rest.
    QCOMPARE(menuOutline(view.menu({ "l-zero", "l-desk", "l-hall" })).mid(0, 9),
        (QStringList { u"Turn On 3 Lights"_s, u"Turn Off 3 Lights"_s, u"Toggle Each"_s, u"Power-On Behaviour"_s,
            u"Power-On Behaviour > Bright white"_s, u"Power-On Behaviour > Power-loss recovery"_s,
            u"Power-On Behaviour > Last on state"_s, u"Power-On Behaviour > -"_s, u"Power-On Behaviour > Custom…"_s }));
    QCOMPARE(menuOutline(view.menu({ "l-zero", "l-desk", "l-hall" })).mid(9),
        (QStringList { u"-"_s, u"Identify All"_s, u"Create Zone From Selection…"_s, u"Copy IDs"_s }));
    // One light: its own menu, without the way to the Lights section; a gone one: the bulk menu of one.
    const QStringList single = menuOutline(view.menu({ "l-desk" }));
    QCOMPARE(single.first(), u"Turn Off"_s);
    QVERIFY(!single.contains(u"Show in Lights"_s));
    // A light that has gone has no state to reverse, so it gets the bulk wording with a count of
    // 1.
    QCOMPARE(menuOutline(view.menu({ "gone" })).first(), u"Turn On 1 Lights"_s);
    QVERIFY(view.menu({}).empty());

    const HomeMenu menu = view.menu({ "l-zero", "l-desk", "l-hall" });
    menuItem(menu, { u"Turn On 3 Lights"_s })->action();
    QTRY_VERIFY(lightOn(*s.connection, "l-hall"));
    menuItem(menu, { u"Copy IDs"_s })->action();
    QCOMPARE(QGuiApplication::clipboard()->text(), u"l-desk\nl-hall\nl-zero"_s);

    view.setInspectorShown(false);
    menuItem(menu, { u"Power-On Behaviour"_s, u"Custom…"_s })->action();
    QVERIFY(view.isInspectorShown());

    menuItem(menu, { u"Create Zone From Selection…"_s })->action();
    // The request is set as soon as the action runs, while the sheet opens later and is waited
    // for. Closing the sheet has to clear the request, or it would stay set after the editor is
    // gone.
    QVERIFY(view.zoneRequest());
    QCOMPARE(view.zoneRequest()->lights, (std::vector<std::string> { "l-desk", "l-hall", "l-zero" }));
    QTRY_VERIFY(view.zoneSheet() && view.zoneSheet()->isVisible());
    auto *editor = view.zoneSheet()->findChild<HomeGroupEditor *>();
    QCOMPARE(editor->state().members, (std::set<std::string> { "l-desk", "l-hall", "l-zero" }));
    QCOMPARE(editor->state().name, QString());
    view.zoneSheet()->close();
    QTRY_VERIFY(!view.zoneRequest());
}

void TestLightsView::bulkInspectorCreatesAZone()
{
    Screen s;
    registerLightInspectors(s.registry);
    LightsView view(*s.context);
    view.resize(1500, 760);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setSelection({ "l-zero", "l-desk", "l-hall" });

    // The inspector's button leads to the same sheet as the menu entry. It is looked up in the
    // current content after the selection is set, because a new selection can bring a new
    // inspector widget.
    auto *button = view.inspectorContent()->findChild<QAbstractButton *>(u"createZone"_s);
    QVERIFY(button);
    QCOMPARE(button->text(), u"Create Zone From Selection…"_s);
    QTRY_VERIFY(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);

    QTRY_VERIFY(view.zoneSheet() && view.zoneSheet()->isVisible());
    QCOMPARE(view.zoneSheet()->windowTitle(), u"New Zone"_s);
    auto *editor = view.zoneSheet()->findChild<HomeGroupEditor *>();
    QVERIFY(editor);
    QCOMPARE(editor->state().members, (std::set<std::string> { "l-desk", "l-hall", "l-zero" }));
    QCOMPARE(editor->state().archetype, std::string("home"));
    QCOMPARE(editor->findChild<QLabel *>(u"editorTitle"_s)->text(), u"New Zone"_s);
    QCOMPARE(editor->findChild<QLabel *>(u"selectionCount"_s)->text(), u"3 lights selected"_s);
    VERIFY_NO_CLIPPED_TEXT(*view.zoneSheet());
    vrktest::saveShot(*view.zoneSheet(), u"lights-zone-editor"_s);
    view.zoneSheet()->close();
    QTRY_VERIFY(!view.zoneRequest());
}

// The test lays the tiles out in the order e, a, b, c, d. The modifiers travel as int and are
// turned back into flags there, and expected ids are ascending because the result is a set.
void TestLightsView::gridSelection_data()
{
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<QString>("anchor");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("expected");

    const int ctrl = int(Qt::ControlModifier);
    const int shift = int(Qt::ShiftModifier);
    QTest::newRow("plain click") << QStringList { u"a"_s, u"c"_s } << QString() << u"b"_s << 0
                                 << QStringList { u"b"_s };
    QTest::newRow("ctrl adds") << QStringList { u"a"_s } << QString() << u"c"_s << ctrl
                               << QStringList { u"a"_s, u"c"_s };
    QTest::newRow("ctrl removes") << QStringList { u"a"_s, u"c"_s } << QString() << u"c"_s << ctrl
                                  << QStringList { u"a"_s };
    QTest::newRow("shift without selection is a plain click")
        << QStringList {} << QString() << u"c"_s << shift << QStringList { u"c"_s };
    QTest::newRow("shift from the one selected, inclusive")
        << QStringList { u"b"_s } << QString() << u"d"_s << shift << QStringList { u"b"_s, u"c"_s, u"d"_s };
    QTest::newRow("shift runs backwards too")
        << QStringList { u"d"_s } << u"d"_s << u"b"_s << shift << QStringList { u"b"_s, u"c"_s, u"d"_s };
    // The anchor is the last tile clicked without Shift, not whichever member the set yields first.
    QTest::newRow("shift anchors on the last plain click") << QStringList { u"a"_s, u"d"_s } << u"d"_s << u"b"_s
                                                           << shift << QStringList { u"a"_s, u"b"_s, u"c"_s, u"d"_s };
    // zz is not in the grid, so the range starts at d, the first selected tile that is, and runs
    // back to b. zz stays selected, as Shift adds to the selection.
    QTest::newRow("anchor filtered away: first selected in grid order") << QStringList { u"d"_s,
        u"zz"_s } << u"zz"_s << u"b"_s << shift << QStringList { u"b"_s, u"c"_s, u"d"_s, u"zz"_s };
    // An unknown tile has no place for a range to end, so the click counts as a plain one and even
    // a is dropped.
    QTest::newRow("clicked tile not in the grid")
        << QStringList { u"a"_s } << u"a"_s << u"q"_s << shift << QStringList { u"q"_s };
}

void TestLightsView::gridSelection()
{
    QFETCH(QStringList, selection);
    QFETCH(QString, anchor);
    QFETCH(QString, clicked);
    QFETCH(int, modifiers);
    QFETCH(QStringList, expected);
    // The grid's order is not the ids' order.
    const std::vector<std::string> order { "e", "a", "b", "c", "d" };
    std::set<std::string> before;
    for (const QString &id : selection) {
        before.insert(id.toStdString());
    }
    // An empty anchor text stands for no anchor. With a and d selected, anchor d and a click on b,
    // the range from b to d joins a; a range starting at a would miss c.
    const std::set<std::string> after = homeGridClick(before, order, clicked.toStdString(),
        Qt::KeyboardModifiers(modifiers), anchor.isEmpty() ? std::nullopt : std::optional(anchor.toStdString()));
    QStringList got;
    for (const std::string &id : after) {
        got << QString::fromStdString(id);
    }
    QCOMPARE(got, expected);
}

void TestLightsView::gridBuildsTilesLazily()
{
    Screen s;
    settings::homeLightsLayout.write(s.world.settings, u"grid"_s);
    LightsView view(*s.context);
    view.resize(900, 250); // two columns, a few rows in view
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.content()->currentWidget(), view.grid());
    HomeLightGrid *grid = view.grid();
    // Tiles are built for the part in view: the first light has one, the last gets one only after
    // scrolling. tile() gives null until then, so a test has to scroll before using a tile further
    // down.
    QVERIFY(grid->builtTiles() > 0);
    QVERIFY(grid->builtTiles() < 10);
    QVERIFY(grid->tile("l-candle"));
    QVERIFY(!grid->tile("l-zero"));
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QVERIFY(grid->tile("l-zero"));

    // Clicks on the tiles select; Shift runs from the last tile clicked without it.
    grid->verticalScrollBar()->setValue(0);
    // The point 150, 30 lies on the tile itself, clear of the controls that would switch or dim
    // the light. The Ctrl click on l-desk makes it the anchor, and in name order the range from
    // there to l-nine takes in l-hall.
    QTest::mouseClick(grid->tile("l-hall"), Qt::LeftButton, {}, QPoint(150, 30));
    QCOMPARE(view.selection(), (std::set<std::string> { "l-hall" }));
    QTest::mouseClick(grid->tile("l-desk"), Qt::LeftButton, Qt::ControlModifier, QPoint(150, 30));
    QTest::mouseClick(grid->tile("l-nine"), Qt::LeftButton, Qt::ShiftModifier, QPoint(150, 30));
    QCOMPARE(view.selection(), (std::set<std::string> { "l-desk", "l-hall", "l-nine" }));
    QVERIFY(grid->tile("l-nine")->isSelected());

    // Switching the layout keeps the selection.
    view.setLayoutSetting(u"table"_s);
    QCOMPARE(tableSelection(view), (std::set<std::string> { "l-desk", "l-hall", "l-nine" }));
    view.setLayoutSetting(u"grid"_s);
    view.resize(1300, 560);
    // In the larger window all tiles fit, so even the last one is built without scrolling, which
    // the walk by Tab below relies on.
    QTRY_VERIFY(grid->tile("l-zero"));
    QTRY_VERIFY(!grid->verticalScrollBar()->isVisible()); // everything fits
    QCOMPARE(view.inspectorContent()->findChild<QLabel *>()->text(), u"3 lights selected"_s);

    // Tab walks the tiles as they are shown, each tile's power button and then its bar, whichever was built first:
    // sorted the other way round, the tiles stay and move.
    view.setSortOrder({ { .column = HomeLightColumn::name, .ascending = false } });
    vrktest::drainEvents();
    // findChildren() follows the object tree, not the place on screen, so the tiles are sorted by
    // row, then by column.
    QList<HomeLightTile *> shown = grid->findChildren<HomeLightTile *>();
    std::sort(shown.begin(), shown.end(), [](const HomeLightTile *a, const HomeLightTile *b) {
        return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
    });
    QList<QWidget *> expected;
    for (HomeLightTile *tile : std::as_const(shown)) {
        // A light without dimming, such as l-plug, hides its bar and adds only its button, so ten
        // tiles give more than ten stops but fewer than twenty.
        expected << tile->powerButton();
        if (tile->brightness()->isVisibleTo(tile)) {
            expected << tile->brightness();
        }
    }
    QVERIFY(expected.size() > 10);
    expected.first()->setFocus(Qt::TabFocusReason);
    QList<QWidget *> reached { QApplication::focusWidget() };
    // Each key goes to the widget that has the focus at that moment, as a user's Tab would.
    // Comparing the whole list at the end shows where the order breaks.
    for (qsizetype i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    QCOMPARE(reached, expected);
    VERIFY_NO_CLIPPED_TEXT(view);
    vrktest::saveShot(view, u"lights-grid"_s);
    const QString dir = qEnvironmentVariable("VRK_SHOTS_DIR");
    if (!dir.isEmpty()) {
        view.grab().save(dir + u"/screenshot-lights-grid.png"_s);
    }
}

void TestLightsView::tiles()
{
    Screen s;
    HomeLightTile tile(*s.connection, s.world.settings);
    tile.resize(240, 100);
    // The arguments after the light are its room, whether it is selected and whether it can be
    // reached. The test calls setLight() again after a switch, before it reads the new name.
    tile.setLight(*s.connection->light("l-plug"), QString(), false, true);
    // isVisibleTo() asks whether the part would be seen once the tile is shown. The tile is still
    // hidden here, so isVisible() would be false for each part.
    QVERIFY(!tile.brightness()->isVisibleTo(&tile)); // no dimming block
    QVERIFY(!tile.strip()->isVisibleTo(&tile));
    QVERIFY(!tile.unreachableIcon()->isVisibleTo(&tile));
    QCOMPARE(tile.stateLine(), u"Off"_s);
    QCOMPARE(homeLightTileHeight(*s.connection->light("l-plug")), 54);

    QAccessibleInterface *card = QAccessible::queryAccessibleInterface(&tile);
    QVERIFY(card->childCount() > 0); // the badge and the bar stay elements of their own
    QVERIFY(card->state().selectable);
    QVERIFY(!card->state().selected);
    tile.setLight(*s.connection->light("l-hall"), u"Hallway"_s, true, false);
    QVERIFY(card->state().selected);
    // The room name stands between U+2068 and U+2069, which isolate its writing direction from the
    // rest of the line.
    QCOMPARE(tile.stateLine(), u"\u2068Hallway\u2069 · Off"_s);
    QVERIFY(tile.unreachableIcon()->isVisibleTo(&tile));
    QCOMPARE(tile.unreachableIcon()->toolTip(), u"Unreachable"_s);
    QVERIFY(!tile.brightness()->showsEnabled());

    // The badge switches a light without an on state on.
    tile.setLight(*s.connection->light("l-plug"), QString(), false, true);
    tile.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tile));
    QSignalSpy clicked(&tile, &HomeLightTile::clicked);
    QTest::mouseClick(tile.badge(), Qt::LeftButton);
    QTRY_VERIFY(lightOn(*s.connection, "l-plug"));
    // The spy proves that a press on the badge is not passed on as a click on the tile, which is
    // what selects it in the grid.
    QCOMPARE(clicked.count(), 0);
    // It is a button to the keyboard and to assistive tools too: named by its help and the light it switches, one
    // of many tiles, and switched by Space and Return.
    tile.setLight(*s.connection->light("l-plug"), QString(), false, true);
    QAccessibleInterface *power = QAccessible::queryAccessibleInterface(tile.powerButton());
    QCOMPARE(power->role(), QAccessible::Button);
    QCOMPARE(power->text(QAccessible::Name), u"Turn off Plug"_s);
    QCOMPARE(tile.powerButton()->toolTip(), u"Turn off"_s);
    QVERIFY(tile.powerButton()->focusPolicy() & Qt::TabFocus);
    tile.powerButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tile.powerButton(), Qt::Key_Space);
    QTRY_VERIFY(!lightOn(*s.connection, "l-plug"));
    tile.setLight(*s.connection->light("l-plug"), QString(), false, true);
    QCOMPARE(power->text(QAccessible::Name), u"Turn on Plug"_s);
    QTest::keyClick(tile.powerButton(), Qt::Key_Return);
    QTRY_VERIFY(lightOn(*s.connection, "l-plug"));
    QCOMPARE(clicked.count(), 0);
    QTest::mouseClick(&tile, Qt::LeftButton, Qt::ControlModifier, QPoint(200, 50));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().at(1).value<Qt::KeyboardModifiers>(), Qt::KeyboardModifiers(Qt::ControlModifier));

    // A dimmable light's bar on the tile in any light's colour, in each palette.
    tile.setLight(*s.connection->light("l-hall"), u"Hallway"_s, true, false);
    QVERIFY(tile.brightness()->isVisibleTo(&tile));
    const QStringList vanishing = vrktest::tintedControlsThatVanish(tile);
    QVERIFY2(vanishing.isEmpty(), qPrintable(vanishing.join(u'\n')));
}

void TestLightsView::tileStateLineKeepsTheRoomApart_data()
{
    // Latin is the plain case. A name ending in a digit is the hardest: digits have no strong
    // direction, so the 30% that follows could join the name's run and be drawn on its left.
    QTest::addColumn<QString>("room");
    QTest::newRow("Hebrew") << u"\u05D7\u05D3\u05E8 \u05E9\u05D9\u05E0\u05D4"_s;
    QTest::newRow("Arabic") << u"\u063A\u0631\u0641\u0629 \u0627\u0644\u0646\u0648\u0645"_s;
    QTest::newRow("Arabic ending in a digit") << u"\u063A\u0631\u0641\u0629 2"_s;
    QTest::newRow("Latin") << u"Bedroom"_s;
}

// A right-to-left room name keeps to its own run: the light's state ("30% · 2700 K") follows it on the right, in
// its own order, instead of being drawn into the name.
void TestLightsView::tileStateLineKeepsTheRoomApart()
{
    QFETCH(QString, room);
    // A light made straight from JSON, apart from the store. Mirek 370 gives 1,000,000 / 370 =
    // 2702.7, shown as 2703 K.
    const auto light = vrktest::decode<pellanor::Light>(R"({"id": "l", "type": "light",
        "owner": {"rid": "d", "rtype": "device"}, "on": {"on": true}, "dimming": {"brightness": 30},
        "color_temperature": {"mirek": 370, "mirek_valid": true}})");
    QVERIFY(light);
    const QString state = homeStateText(*light);
    QCOMPARE(state, u"30% \u00B7 2703 K"_s);
    const QString line = homeLightTileStateLine(*light, room);
    QCOMPARE(vrktest::withoutIsolates(line), room + u" \u00B7 "_s + state);

    // The line is laid out in the caption font with a left-to-right base direction. Only one text
    // line is created and measured, so its width of 1000 pixels has to hold the whole text.
    QTextLayout layout(line, textFont(TextStyle::caption));
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine shown = layout.createLine();
    shown.setLineWidth(1000);
    layout.endLayout();
    const qsizetype roomStart = line.indexOf(room);
    double roomRight = 0;
    // In a right-to-left name the cursor starts at the right and moves left, so the edge is the
    // largest position over the whole name, end included, not the last one.
    for (qsizetype i = roomStart; i <= roomStart + room.size(); ++i) {
        roomRight = std::max(roomRight, shown.cursorToX(int(i)));
    }
    const qsizetype stateStart = line.size() - state.size();
    double previous = roomRight;
    // Starting from the name's right edge, each cursor position has to be at or right of the one
    // before, with half a pixel allowed for rounding. A character drawn out of order steps back
    // and fails.
    for (qsizetype i = stateStart; i <= line.size(); ++i) {
        const double x = shown.cursorToX(int(i));
        QVERIFY2(x >= previous - 0.5,
            qPrintable(u"\"%1\" at %2 is left of what comes before it"_s.arg(line.mid(i, 1)).arg(x)));
        previous = x;
    }

    Screen s;
    HomeLightTile tile(*s.connection, s.world.settings);
    tile.setLight(*light, room, false, true);
    QCOMPARE(tile.stateLine(), line);
}

VRK_TEST_MAIN(TestLightsView)
#include "TestLightsView.moc"
