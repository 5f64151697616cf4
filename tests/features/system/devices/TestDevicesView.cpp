/*
 * Drives the devices screen against a simulated bridge and checks what a user would meet: rows,
 * counts, menus, the side pane and the requests the bridge recorded. Tests act through child
 * widgets found by object name or through the view's own methods, then read back the view or the
 * recorded writes. Effects that pass through the bridge, a deferred build or an animation are
 * awaited with the QTRY macros, while local effects are compared at once. Most tests share the
 * world from init() and the view from open(); the last one brings its own large home and view.
 */
#include <QAbstractButton>
#include <QDialog>
#include <QHeaderView>
#include <QImage>
#include <QLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>

#include "features/system/ClippedControls.h"
#include "features/system/ScaledHome.h"
#include "features/system/SysBadges.h"
#include "features/system/SysEventSummary.h"
#include "features/system/SysJSONTree.h"
#include "features/system/SystemWorld.h"
#include "features/system/devices/DevicesView.h"
#include "features/system/devices/SysDeleteDeviceSheet.h"
#include "features/system/devices/SysDeviceInspector.h"
#include "shared/HomeInspectorSection.h"
#include "shared/SidePanel.h"
#include "shared/Theme.h"
#include "shell/SystemNavigator.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

namespace
{

// The first four are device ids, as used in selections and device paths. hallwayMotion is the id
// of a service on the hallway device, so it goes with toggleService() and the "service." object
// names instead.
const QString bridgeDevice = u"931ebf06-52f9-4e24-a6b8-fe40cc388250"_s;
const QString hallway = u"fe81b02b-7b80-4eed-925d-510005465a5f"_s;
const QString bloom = u"662bd747-c5da-4635-9a48-4e8adfcdbec3"_s;
const QString pantry = u"b1cf6589-230d-4917-95a1-bc0e730b623d"_s;
const QString hallwayMotion = u"5d20f095-1140-4c7a-805b-95bdbb2fab1d"_s;


}

class TestDevicesView final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around every test function, so a change made to the
    // simulated home in one test is not there in the next.
    void init();
    void cleanup();

    void listsAndFilters();
    void followsTheBridge();
    void identifyFromMenuAndInspector();
    void deletesFromTheTable();
    void inspectorPlaceholdersAndNavigation();
    void inspectorFollowsItsServices();
    void columnsSurviveANewScreen();
    void choicesSurviveLeavingAndComingBack();
    void drawsTableAndInspector();
    void largeHomeFitsTheDefaultWindow();

private:
    DevicesView &open();
    SysDeviceInspector *inspector();

    // Declared before m_view because members are destroyed in reverse order: the view must go
    // before the world whose context it was built from.
    std::unique_ptr<vrktest::SystemWorld> m_world;
    std::unique_ptr<DevicesView> m_view;
};

void TestDevicesView::init()
{
    m_world = std::make_unique<vrktest::SystemWorld>();
    // When init() fails, Qt Test does not run the test function, so the tests may use m_world
    // without checking it.
    QVERIFY(m_world->start());
}

void TestDevicesView::cleanup()
{
    // The view goes first, as it was built on the world. Events are drained last, so that what
    // either left in the queue does not run into the next test.
    m_view.reset();
    m_world.reset();
    testsupport::drainPostedEvents();
}

// Builds a screen and hands out a reference that holds until the next open() or a reset of m_view.
// On a second call the new view is constructed before the assignment destroys the old one, so
// anything the new screen is to restore must be stored before the old one's destructor runs.
DevicesView &TestDevicesView::open()
{
    {
        // As the registry does: the context it hands the screen lives only for the call.
        const ScreenContext handed = *m_world->context;
        m_view = std::make_unique<DevicesView>(handed);
    }
    m_view->resize(1280, 720);
    // Needed by the visibility checks: isVisible() on a child is true only while its window is
    // shown too.
    m_view->show();
    return *m_view;
}

// Looks the inspector up anew on each call, because the pane builds and drops it as the selection
// changes. The result is null while there is none, which tests wait for or rule out with
// QTRY_VERIFY. It needs m_view to be set.
SysDeviceInspector *TestDevicesView::inspector()
{
    return m_view->findChild<SysDeviceInspector *>();
}

void TestDevicesView::listsAndFilters()
{
    DevicesView &view = open();
    QCOMPARE(view.shownRows().size(), std::size_t(13));
    auto *all = view.findChild<QAbstractButton *>(u"segment.-1"_s);
    QVERIFY(all && all->isChecked());
    QCOMPARE(all->text(), u"All 13"_s);
    QCOMPARE(view.findChild<QAbstractButton *>(u"needsAttention"_s)->text(), u"Needs attention (4)"_s);
    QCOMPARE(view.findChild<QLabel *>(u"shownCount"_s)->text(), u"13 shown"_s);
    // Grouped: one heading per category that has devices.
    auto *tree = view.findChild<QTreeView *>(u"devicesTable"_s);
    QStringList headings;
    // With grouping on, the model's top-level rows are the headings and the devices sit below
    // them. The counts add up to the 13 rows above: 7 + 2 + 2 + 1 + 1.
    for (int s = 0; s < tree->model()->rowCount(); ++s) {
        headings << tree->model()->index(s, 0).data().toString();
    }
    QCOMPARE(headings, (QStringList { u"Lights (7)"_s, u"Switches (2)"_s, u"Sensors (2)"_s, u"Plugs (1)"_s, u"Bridge (1)"_s }));

    view.findChild<QAbstractButton *>(u"needsAttention"_s)->click();
    QCOMPARE(view.shownRows().size(), std::size_t(4));
    view.findChild<QAbstractButton *>(u"groupByType"_s)->click();
    // Grouping is now off, so the top level holds the devices themselves and its row count equals
    // the four that need attention.
    QCOMPARE(tree->model()->rowCount(), 4);
    // Spaces around the search text are ignored. The search narrows the attention filter, which is
    // still on, so it finds its one row among those four.
    view.setSearch(u"  bloom "_s);
    QCOMPARE(view.shownRows().size(), std::size_t(1));
    QCOMPARE(view.shownRows().front().id, bloom);
    view.setSearch(u"nothing like it"_s);
    QVERIFY(view.shownRows().empty());
    auto *noResults = view.findChild<QLabel *>(u"noResults"_s);
    QVERIFY(noResults->isVisible());
    QVERIFY(noResults->text().contains(u"nothing like it"_s));
}

void TestDevicesView::followsTheBridge()
{
    DevicesView &view = open();
    view.setIssuesOnly(true);
    QCOMPARE(view.shownRows().size(), std::size_t(4));
    // The pantry lamp loses its connection: it needs attention at once.
    const auto zigbee = m_world->sim().store().all();
    // The connection state lives in a resource of its own, so its id is found through the owner
    // whose rid is the pantry device.
    QString pantryZigbee;
    for (const QJsonValue &value : zigbee) {
        const QJsonObject resource = value.toObject();
        if (resource[u"type"_s] == u"zigbee_connectivity"_s && resource[u"owner"_s][u"rid"_s] == pantry) {
            pantryZigbee = resource[u"id"_s].toString();
        }
    }
    QVERIFY(m_world->sim().changeResource(
        u"zigbee_connectivity"_s, pantryZigbee, QJsonObject { { u"status"_s, u"disconnected"_s } }));
    // The filter is live: the row joins without the filter being set again, taking 4 to 5. The
    // rows and the button's count are awaited separately.
    QTRY_COMPARE(view.shownRows().size(), std::size_t(5));
    QTRY_COMPARE(view.findChild<QAbstractButton *>(u"needsAttention"_s)->text(), u"Needs attention (5)"_s);
}

void TestDevicesView::identifyFromMenuAndInspector()
{
    DevicesView &view = open();
    // The unknown id is left out, so Identify sends two requests for three ids. Without a parent
    // the menu belongs to the caller, hence the unique_ptr.
    std::unique_ptr<QMenu> several(view.makeContextMenu({ hallway, u"gone"_s, bloom }, nullptr));
    QCOMPARE(vrktest::menuTexts(several.get()), (QStringList { u"Identify"_s, u"Copy Names"_s }));
    several->actions().first()->trigger();
    const QString body = u"{\"identify\":{\"action\":\"identify\"}}"_s;
    // The writes are counted first and then looked up with contains(), so the test does not depend
    // on which device is asked first.
    QTRY_COMPARE(m_world->writes().size(), 2);
    QVERIFY(m_world->writes().contains(u"PUT /clip/v2/resource/device/"_s + hallway + u' ' + body));
    QVERIFY(m_world->writes().contains(u"PUT /clip/v2/resource/device/"_s + bloom + u' ' + body));

    // The bridge's own menu offers nothing that would change or remove it.
    std::unique_ptr<QMenu> bridgeMenu(view.makeContextMenu({ bridgeDevice }, nullptr));
    QCOMPARE(vrktest::menuTexts(bridgeMenu.get()),
        (QStringList { u"Identify"_s, u"Show in Inspector"_s, u"Show in API Explorer"_s, u"-"_s, u"Copy ID"_s,
            u"Copy MAC Address"_s, u"Copy JSON"_s }));
    // An id that matches no device still gives a menu object, only one without actions.
    std::unique_ptr<QMenu> gone(view.makeContextMenu({ u"gone"_s }, nullptr));
    QVERIFY(gone->actions().isEmpty());

    view.setSelection({ bridgeDevice });
    QVERIFY(view.isInspectorShown());
    // Selecting one device opens the pane at once, but the inspector inside it is built later and
    // has to be awaited.
    QTRY_VERIFY(inspector());
    QCOMPARE(inspector()->findChild<SysZigbeeStatus *>(u"zigbeeBadge"_s)->label(), u"Connected"_s);
    QVERIFY(!inspector()->findChild<HomeInspectorSection *>(u"section.manage"_s));
    // The header's symbol stands on a faint disc: inside the disc, clear of the symbol, differs from the corner.
    QWidget *symbol = inspector()->findChild<QWidget *>(u"deviceSymbol"_s);
    QVERIFY(symbol);
    QCOMPARE(symbol->size(), QSize(40, 40));
    // The grabbed image is in device pixels, so points are scaled by its ratio: at ratio 2, (20,
    // 4) is read at (40, 8). In a 40 x 40 square with its centre at (20, 20), the first point lies
    // 16 from the centre, within a radius of 20, and (2, 2) lies about 25 away, outside it.
    const QImage disc = symbol->grab().toImage();
    const double ratio = disc.devicePixelRatio();
    QVERIFY(disc.pixel(QPoint(int(20 * ratio), int(4 * ratio))) != disc.pixel(QPoint(int(2 * ratio), int(2 * ratio))));
    // The two identify requests sent from the menu are still recorded. Clearing them lets the
    // comparison below demand exactly one write.
    m_world->bridge.sim->clearRequests();
    inspector()->findChild<QPushButton *>(u"identify"_s)->click();
    QTRY_COMPARE(m_world->writes(), QStringList { u"PUT /clip/v2/resource/device/"_s + bridgeDevice + u' ' + body });
}

void TestDevicesView::deletesFromTheTable()
{
    DevicesView &view = open();
    view.setSelection({ pantry, bloom });
    // The menu is made for one device although two are selected, and what follows acts on that one
    // alone.
    std::unique_ptr<QMenu> menu(view.makeContextMenu({ pantry }, nullptr));
    QCOMPARE(vrktest::menuTexts(menu.get()).last(), u"Delete Device\u2026"_s);
    // Triggering the entry only opens the sheet; the request goes out after deleteDevice() is
    // called on the sheet's content.
    menu->actions().last()->trigger();
    QDialog *sheet = view.deleteSheet();
    QVERIFY(sheet && sheet->isVisible());
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    auto *content = sheet->findChild<SysDeleteDeviceSheet *>();
    sheet->findChild<QLineEdit *>()->setText(u"Pantry"_s);
    content->deleteDevice();
    QTRY_VERIFY(!m_world->writes().isEmpty());
    // A recorded write is the method, the path and the body, separated by spaces. A delete has no
    // body, so the text ends in a space.
    QCOMPARE(m_world->writes().first(), u"DELETE /clip/v2/resource/device/"_s + pantry + u' ');
    // Gone from the table and from the selection.
    QTRY_COMPARE(view.shownRows().size(), std::size_t(12));
    // Only the deleted id leaves the selection; the other selected device stays in it.
    QTRY_COMPARE(view.selection(), (std::set<QString> { bloom }));
}

void TestDevicesView::inspectorPlaceholdersAndNavigation()
{
    // Set before open(), as the new screen picks up the waiting selection when it is created and
    // shown.
    m_world->model->systemNavigator().setDevicesSelection(hallway.toStdString());
    DevicesView &view = open();
    QCOMPARE(view.selection(), (std::set<QString> { hallway }));
    QVERIFY(view.isInspectorShown());
    // The request is used up once taken, so a later screen would not select the device again
    // because of it.
    QVERIFY(!m_world->model->systemNavigator().devicesSelection());
    QTRY_VERIFY(inspector());
    // A sensor offers its history; the product section tells what the bridge reports.
    auto *history = inspector()->findChild<QPushButton *>(u"history"_s);
    QVERIFY(history);
    history->click();
    QCOMPARE(m_world->model->selectedSection(), AppSection::sensors);
    QVERIFY(m_world->model->systemNavigator().sensorsSelection());

    view.setSelection({ hallway, bloom, pantry });
    QVERIFY(view.isInspectorShown());
    // Several devices have no common inspector: it goes away while the pane itself stays open and
    // shows their number.
    QTRY_VERIFY(!inspector());
    auto texts = [&view] {
        QStringList list;
        for (QLabel *label : view.findChild<QWidget *>(u"devicesInspector"_s)->findChildren<QLabel *>()) {
            // Hidden labels are skipped so that only the text on screen counts, not that of a
            // placeholder which is not showing.
            if (label->isVisible()) {
                list << label->text();
            }
        }
        return list;
    };
    QTRY_VERIFY(texts().contains(u"3 Devices"_s));
    // Emptying the selection changes what the pane shows but does not close it.
    view.setSelection({});
    QTRY_VERIFY(texts().contains(u"No Selection"_s));
    QVERIFY(view.isInspectorShown());
}

void TestDevicesView::inspectorFollowsItsServices()
{
    DevicesView &view = open();
    view.setSelection({ hallway });
    QTRY_VERIFY(inspector());
    inspector()->toggleService(hallwayMotion.toStdString());
    // Fetched anew on each call, so comparing it later with a kept pointer shows whether the row
    // was replaced.
    auto row = [this] { return inspector()->findChild<QAbstractButton *>(u"service."_s + hallwayMotion); };
    auto shownJSON = [this] {
        auto *tree = inspector()->findChild<QTreeView *>(u"serviceJSON"_s);
        QStringList texts;
        // indexBelow() walks the rows as displayed and passes over the children of closed nodes,
        // so the joined text depends on what is expanded as well as on the values.
        for (QModelIndex index = tree->model()->index(0, 0); index.isValid(); index = tree->indexBelow(index)) {
            texts << index.data().toString();
        }
        return texts.join(u' ');
    };
    QVERIFY2(row()->text().contains(u"motion detected"_s), qPrintable(row()->text()));
    // The user closes the service's owner, opened at first.
    auto *tree = inspector()->findChild<SysJSONTree *>(u"serviceJSON"_s);
    // On its own rounded face of the text background, under its id and a caption-sized "Open" link.
    QCOMPARE(tree->parentWidget()->objectName(), u"serviceJSONFace"_s);
    QCOMPARE(tree->parentWidget()->layout()->contentsMargins(), QMargins(8, 8, 8, 8));
    auto *openLink = inspector()->findChild<QPushButton *>(u"openService"_s);
    QVERIFY(openLink);
    QCOMPARE(openLink->font().pixelSize(), textFont(TextStyle::caption).pixelSize());
    const auto ownerIn = [](QTreeView *shown) {
        for (QModelIndex index = shown->model()->index(0, 0); index.isValid(); index = shown->indexBelow(index)) {
            // The node counts only if it has children, since only then is there something to
            // expand or close. An invalid index means that no such row is displayed.
            if (index.data().toString().startsWith(u"owner"_s) && shown->model()->hasChildren(index)) {
                return index;
            }
        }
        return QModelIndex();
    };
    const QModelIndex owner = ownerIn(tree);
    QVERIFY(owner.isValid() && tree->isExpanded(owner));
    tree->toggle(owner);
    QVERIFY(!tree->isExpanded(owner));
    QAbstractButton *line = row();
    // Taken after the owner is closed. Taken earlier, the text would differ because of the closed
    // node alone, and the later comparison would prove nothing about the new values.
    const QString before = shownJSON();

    const QJsonObject still { { u"motion"_s,
        QJsonObject { { u"motion"_s, false },
            { u"motion_report"_s, QJsonObject { { u"changed"_s, u"2026-12-19T08:00:00.000Z"_s }, { u"motion"_s, false } } } } } };
    QVERIFY(m_world->sim().changeResource(u"motion"_s, hallwayMotion, still));
    QTRY_VERIFY2(row()->text().contains(u"no motion"_s), qPrintable(row()->text()));
    // Not awaited: once the row shows the new state, the JSON must already have it.
    QVERIFY(shownJSON() != before); // the opened JSON follows too
    QCOMPARE(inspector()->expandedService(), std::optional(hallwayMotion.toStdString()));
    // Updated in place: the same row, the same tree, the owner still closed.
    QCOMPARE(row(), line);
    QCOMPARE(inspector()->findChild<SysJSONTree *>(u"serviceJSON"_s), tree);
    QVERIFY(ownerIn(tree).isValid() && !tree->isExpanded(ownerIn(tree)));

    // A change of the device itself draws the pane again; what the user closed stays closed.
    QVERIFY(m_world->sim().changeResource(
        u"device"_s, hallway, QJsonObject { { u"metadata"_s, QJsonObject { { u"name"_s, u"Landing sensor"_s } } } }));
    // Waiting for the new name makes sure the pane has been drawn again before the tree is looked
    // up. The earlier tree pointer must not be used from here on.
    QTRY_COMPARE(inspector()->findChild<QLabel *>(u"deviceName"_s)->text(), u"Landing sensor"_s);
    tree = inspector()->findChild<SysJSONTree *>(u"serviceJSON"_s);
    QVERIFY(tree && ownerIn(tree).isValid());
    QVERIFY(!tree->isExpanded(ownerIn(tree)));
    // Exactly one tree: the drawing before the rename must not leave its own behind.
    QCOMPARE(inspector()->findChildren<QTreeView *>(u"serviceJSON"_s).size(), qsizetype(1));
}

void TestDevicesView::columnsSurviveANewScreen()
{
    DevicesView &view = open();
    auto *header = view.findChild<QTreeView *>(u"devicesTable"_s)->header();
    // The MAC column is hidden by default, so showing it is a real change for the next screen to
    // restore.
    QVERIFY(header->isSectionHidden(int(SysDeviceColumn::mac)));
    header->setSectionHidden(int(SysDeviceColumn::room), true);
    header->setSectionHidden(int(SysDeviceColumn::mac), false);
    // moveSection() takes visual positions, while hiding and resizing take logical indexes, so the
    // column's current position is looked up first.
    header->moveSection(header->visualIndex(int(SysDeviceColumn::mac)), 1);
    header->resizeSection(int(SysDeviceColumn::product), 240);

    // The old view is destroyed inside this call, so view and header must not be used after it.
    // The new view is constructed while the old one still exists, which means the column layout
    // has to be stored by then.
    DevicesView &again = open();
    auto *restored = again.findChild<QTreeView *>(u"devicesTable"_s)->header();
    QVERIFY(restored->isSectionHidden(int(SysDeviceColumn::room)));
    QVERIFY(!restored->isSectionHidden(int(SysDeviceColumn::mac)));
    QCOMPARE(restored->visualIndex(int(SysDeviceColumn::mac)), 1);
    QCOMPARE(restored->sectionSize(int(SysDeviceColumn::product)), 240);
}

// Filters, search, grouping, order, selection and the inspector as the user left them, on this bridge.
void TestDevicesView::choicesSurviveLeavingAndComingBack()
{
    DevicesView &view = open();
    view.findChild<QAbstractButton *>(u"needsAttention"_s)->click();
    view.findChild<QAbstractButton *>(u"groupByType"_s)->click();
    view.setSearch(u"a"_s);
    // A copy, because the rows are compared after the view they came from is gone.
    const std::vector<SysDeviceRow> shown = view.shownRows();
    QVERIFY(shown.size() >= 2);
    // The second row, so a screen that merely selected its first row would fail the check below.
    view.setSelection({ shown[1].id });
    QVERIFY(view.isInspectorShown());
    m_view->hide();
    // Unlike a plain second open(), this destroys the old view before the new one is built.
    m_view.reset();

    DevicesView &again = open();
    QVERIFY(again.findChild<QAbstractButton *>(u"needsAttention"_s)->isChecked());
    QVERIFY(!again.findChild<QAbstractButton *>(u"groupByType"_s)->isChecked());
    QCOMPARE(again.findChild<QLineEdit *>(u"searchField"_s)->text(), u"a"_s);
    QCOMPARE(again.shownRows().size(), shown.size());
    QCOMPARE(again.selection(), (std::set<QString> { shown[1].id }));
    QVERIFY(again.isInspectorShown());
    auto *tree = again.findChild<QTreeView *>(u"devicesTable"_s);
    // The view's own set of ids is not enough: the table must have the row selected as well.
    QCOMPARE(tree->selectionModel()->selectedRows().size(), 1);
    QTRY_VERIFY(inspector());
}

void TestDevicesView::drawsTableAndInspector()
{
    DevicesView &view = open();
    view.resize(875, 680); // the pane of the default window
    // Closed at first; choosing one device slides the pane in from the trailing edge at its full width, and the
    // button slides it out again.
    SidePanel *side = view.sidePanel();
    QVERIFY(!side->isPresented() && !side->tray()->isVisible());
    view.setSelection({ hallway });
    // Read straight after the selection, when the slide has begun but the tray has not reached the
    // panel's width.
    QVERIFY(side->isPresented() && side->tray()->isVisible() && side->tray()->width() < 340);
    // Empty on its way: the device's inspector, slow to build in a large home, is built once the pane shows.
    QVERIFY(!inspector());
    QTRY_VERIFY(side->tray()->width() > 100);
    vrktest::saveShot(view, u"devices-inspector-sliding-in"_s);
    QTRY_VERIFY(side->tray()->width() > 340);
    // The tray grows past 340, while the panel it carries keeps a width of exactly 340.
    QCOMPARE(side->panel()->width(), 340);
    QTRY_VERIFY(inspector());
    auto *button = view.findChild<QToolButton *>(u"inspectorButton"_s);
    QVERIFY(button->isChecked());
    button->click();
    QVERIFY(!view.isInspectorShown() && !button->isChecked());
    QVERIFY(!side->isPresented() && side->tray()->isVisible()); // on its way out
    QTRY_VERIFY(!side->tray()->isVisible());
    button->click();
    QTRY_VERIFY(side->tray()->width() > 340);
    QTRY_VERIFY(inspector());
    inspector()->toggleService(hallwayMotion.toStdString());
    auto *services = inspector()->findChild<HomeInspectorSection *>(u"section.services"_s);
    QVERIFY(services);
    // toggle() flips the state, so it is called only when the section is closed; otherwise it
    // would hide the services.
    if (services->isCollapsed()) {
        services->toggle();
    }
    testsupport::drainPostedEvents();
    vrktest::saveShot(view, u"devices"_s);
}

// The Devices section of a 2,000-light home in the pane of the default window (1100 x 720): 875 x 680 beside the sidebar.
void TestDevicesView::largeHomeFitsTheDefaultWindow()
{
    vrktest::ScaledHome home;
    QVERIFY2(home.start(), home.error.c_str());
    // Built directly on the scaled home rather than through open(), so m_view stays null and
    // inspector() must not be called in this test. Being declared after home, the view is
    // destroyed before it.
    DevicesView view(*home.context);
    view.resize(875, 680);
    view.show();
    // A window cannot normally be made narrower than its layout's minimum, so a larger hint would
    // push the screen past the 875 pixels it has.
    QVERIFY2(view.minimumSizeHint().width() <= 875, qPrintable(QString::number(view.minimumSizeHint().width())));
    // With the inspector closed every shown column fits the table, each heading whole.
    view.setInspectorShown(false);
    auto *table = view.findChild<QTreeView *>(u"devicesTable"_s);
    QTRY_VERIFY(table->viewport()->width() > 800);
    // Lists each shown column that ends beyond the viewport or is narrower than its heading needs.
    // For example, a section at 700 that is 120 wide ends at 820 and is reported in a viewport of
    // 810. An empty list means that all headings fit, and otherwise the entries serve as the
    // failure message.
    const auto cutHeadings = [table] {
        QStringList cut;
        QHeaderView *header = table->header();
        for (int logical = 0; logical < header->count(); ++logical) {
            const QString title = header->model()->headerData(logical, Qt::Horizontal).toString();
            if (header->isSectionHidden(logical)) {
                continue;
            }
            const int right = header->sectionViewportPosition(logical) + header->sectionSize(logical);
            if (right > table->viewport()->width() || header->sectionSize(logical) < header->sectionSizeHint(logical)) {
                cut << u"%1: %2 wide of %3, ends at %4 of %5"_s.arg(title).arg(header->sectionSize(logical))
                           .arg(header->sectionSizeHint(logical)).arg(right).arg(table->viewport()->width());
            }
        }
        return cut;
    };
    QTRY_VERIFY2(cutHeadings().isEmpty(), qPrintable(cutHeadings().join(u"; "_s)));
    vrktest::saveShot(view, u"devices-large-home-closed"_s);
    view.setInspectorShown(true);
    QTRY_VERIFY(view.sidePanel()->tray()->width() > 340);
    // A light, whose services say the most (its effects): their details are cut to the pane, never widen it.
    const pellanor::Light *light = nullptr;
    QString longest;
    for (const pellanor::Light &each : *home.connection->lights()) {
        const QString detail = SysEventSummary::detail(*home.connection->bucket(pellanor::ResourceType::light).find(each.id))
                                   .value_or(QString());
        // Strictly longer, so the first light wins a tie and a light without any detail is never
        // chosen.
        if (detail.size() > longest.size()) {
            light = &each;
            longest = detail;
        }
    }
    // Fails early if there is no light or its longest detail is too short to put the width of the
    // pane to the test.
    QVERIFY(light && longest.size() > 40);
    // The selection takes device ids, so the light's owner is selected and the light itself is
    // then opened as one of its services.
    view.setSelection({ QString::fromStdString(light->owner.rid) });
    QTRY_VERIFY(view.findChild<SysDeviceInspector *>());
    SysDeviceInspector *pane = view.findChild<SysDeviceInspector *>();
    auto *services = pane->findChild<HomeInspectorSection *>(u"section.services"_s);
    QVERIFY(services);
    if (services->isCollapsed()) {
        services->toggle();
    }
    pane->toggleService(light->id);
    QTRY_VERIFY(pane->findChild<SysJSONTree *>(u"serviceJSON"_s));
    const int paneWidth = pane->width();
    auto *line = pane->findChild<QAbstractButton *>(u"service."_s + QString::fromStdString(light->id));
    // The row keeps the whole text in a property, so it can be compared in full even where the
    // drawn text is cut.
    QVERIFY(line && line->property("summary").toString() == longest);
    // The pane scrolls, so a page wider than the viewport would reach out of sight sideways.
    QTRY_VERIFY2(pane->widget()->width() <= pane->viewport()->width(),
        qPrintable(u"the pane's page is %1 wide in a pane of %2"_s.arg(pane->widget()->width()).arg(pane->viewport()->width())));
    QCOMPARE(pane->width(), paneWidth);
    // QRect::right() is left + width - 1, so a row that exactly fills the viewport still passes.
    QVERIFY(line->geometry().right() <= pane->viewport()->width());
    vrktest::saveShot(view, u"devices-large-home"_s);
    VERIFY_NO_CLIPPED_TEXT(view);
    VERIFY_NO_CLIPPED_CONTROLS(view);
}

// The class with Q_OBJECT is defined in a source file, so the moc output has to be included here,
// after the definition.
VRK_TEST_MAIN(TestDevicesView)
#include "TestDevicesView.moc"
