/*
 * Drives the motion sensor screen against a simulated bridge and checks what it lists, selects and
 * says as sensors, rules and rooms change or can't be read. The slots that show the view start
 * m_world first and then call open(), which builds the view on that world's screen; after that
 * they act through the view's widgets or the simulator and compare what the widgets show. The
 * slots for the count text, the search and the effective selection need no window and call the
 * free functions directly. Results that come in through the event loop are awaited with the QTRY
 * macros, and cleanup() takes the view down before its world.
 */
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "bridge-sim/ClassicRuleEngine.h"
#include "features/automation/motion/DaylightPage.h"
#include "features/automation/KeyboardListNavigation.h"
#include "features/automation/motion/MotionSensorPage.h"
#include "features/automation/motion/MotionSetupSheet.h"
#include "features/automation/motion/MotionView.h"
#include "pellanor/model/Light.h"
#include "shared/ElidedLabel.h"
#include "shared/ListFooter.h"
#include "shared/MoreMenu.h"
#include "shared/SheetDialog.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"
#include "support/TestMain.h"
#include "MotionFixture.h"

using namespace Qt::StringLiterals;
using namespace pellanor;
using namespace vantrelisk;
using motiontest::MotionHome;
using motiontest::MotionWorld;

namespace
{

// Keeps the order of the infos, so a comparison checks the sorting as well as which sensors are
// there.
QStringList sensorIDs(const std::vector<MotionSensorInfo> &infos)
{
    QStringList ids;
    for (const MotionSensorInfo &info : infos) {
        ids << toQString(info.id());
    }
    return ids;
}

}

// Qt Test runs cleanup() after each slot and after each data row, so a slot starts with no view
// and a world that has not been started.
class TestMotionView : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void countText_data();
    void countText();
    void search_data();
    void search();
    void effectiveSelection();
    void listFollowsSearchAndChoice();
    void addSensorsClearsTheRoom();
    void removedSensor();
    void walkingPastLightsTheRoom();
    void rulesNotReadAreNotShownAsNone();

private:
    // The reference it returns is good until cleanup() or the next call, since both destroy the
    // view it points to.
    MotionView &open();

    // Declared before the view: members are destroyed in reverse order, so the view goes first
    // here as well.
    MotionWorld m_world;
    std::unique_ptr<MotionView> m_view;
};

void TestMotionView::cleanup()
{
    // The view was built on this world's screen, so it has to be gone before the next line
    // replaces the world under it.
    m_view.reset();
    m_world = MotionWorld();
    testsupport::drainPostedEvents();
}

MotionView &TestMotionView::open()
{
    m_view = std::make_unique<MotionView>(m_world.screen());
    // A fixed size, because whether text is clipped and how the saved pictures look depend on the
    // width the layout gets.
    m_view->resize(1000, 720);
    m_view->show();
    return *m_view;
}

void TestMotionView::countText_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    // Zero takes the plural like two; 1 is the sole count with the singular.
    QTest::newRow("none") << 0 << "0 sensors";
    QTest::newRow("one") << 1 << "1 sensor";
    QTest::newRow("two") << 2 << "2 sensors";
}

void TestMotionView::countText()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(motionSensorCountText(std::size_t(count)), text);
}

void TestMotionView::search_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("shown");
    // An empty search hides nothing, and the expected lists give the order too: d-attic comes
    // before c-hall.
    QTest::newRow("empty") << "" << QStringList { u"d-attic"_s, u"c-hall"_s, u"d-hall"_s };
    // "hallway" finds d-hall alone while "HALL" below finds c-hall as well, so upper and lower
    // case count as the same and part of a text is enough.
    QTest::newRow("room in lower case") << "hallway" << QStringList { u"d-hall"_s };
    QTest::newRow("name and room") << "HALL" << QStringList { u"c-hall"_s, u"d-hall"_s };
    // The leading space is part of what is looked for. Trimmed, this would find the same two
    // sensors as "HALL".
    QTest::newRow("not trimmed") << " hall" << QStringList {};
    QTest::newRow("nothing") << "garage" << QStringList {};
}

void TestMotionView::search()
{
    QFETCH(QString, search);
    QFETCH(QStringList, shown);
    MotionHome home;
    QCOMPARE(sensorIDs(shownMotionSensors(MotionSensorInfo::all(*home.connection), search)), shown);
}

void TestMotionView::effectiveSelection()
{
    MotionHome home;
    const std::vector<MotionSensorInfo> all = MotionSensorInfo::all(*home.connection);
    // With no choice made the first listed sensor is taken, and daylight when the list is empty. A
    // choice that was made comes back unchanged even if the list lacks it, which is what keeps a
    // sensor chosen while a search hides it.
    QCOMPARE(effectiveMotionSelection(std::nullopt, all), MotionSelection::of("d-attic"));
    QCOMPARE(effectiveMotionSelection(std::nullopt, {}), MotionSelection::daylight());
    QCOMPARE(effectiveMotionSelection(MotionSelection::of("hidden"), {}), MotionSelection::of("hidden"));
    // An id may hold a colon itself, so reading a key back must not cut "a:b" in two.
    QCOMPARE(MotionSelection::fromKey(MotionSelection::of("a:b").key()), MotionSelection::of("a:b"));
    QCOMPARE(MotionSelection::fromKey(MotionSelection::daylight().key()), MotionSelection::daylight());
}

// Nothing chosen: the first listed sensor, then the first match, then daylight; a chosen sensor stays chosen
// while the search hides it, and the footer always counts every sensor.
void TestMotionView::listFollowsSearchAndChoice()
{
    QVERIFY(m_world.start());
    MotionView &view = open();
    const MotionSensorInfo hallway = m_world.hallway();
    QCOMPARE(view.all().size(), 1u);
    QCOMPARE(view.footer()->trailingText(), u"1 sensor"_s);
    // isVisibleTo() asks whether the widget would show if the view does, so the answer doesn't
    // depend on the window being on the screen yet.
    QVERIFY(!view.noSensors()->isVisibleTo(&view));
    QVERIFY(view.row(MotionSelection::of(hallway.id()))->isSelected());
    QVERIFY(view.sensorPage());
    QCOMPARE(view.sensorPage()->info().id(), hallway.id());

    // The checks that follow don't wait, so the list has to be filtered within this call.
    view.searchField()->setText(u"garage"_s);
    // A hidden sensor has no row at all. The "no sensors" notice stays away, because it speaks of
    // the home and not of the search.
    QVERIFY(!view.row(MotionSelection::of(hallway.id())));
    QVERIFY(!view.noSensors()->isVisibleTo(&view));
    QCOMPARE(view.footer()->trailingText(), u"1 sensor"_s);
    QCOMPARE(view.detail()->currentWidget(), view.daylightPage());
    QVERIFY(view.row(MotionSelection::daylight())->isSelected());

    view.searchField()->setText(u"hallway"_s);
    // Up to here the hallway sensor was shown by default. Choosing it makes the difference: the
    // same search that led to daylight above now leaves its page in place.
    view.select(MotionSelection::of(hallway.id()));
    MotionSensorPage *page = view.sensorPage();
    view.searchField()->setText(u"garage"_s);
    QCOMPARE(view.detail()->currentWidget(), page);
    QCOMPARE(view.effectiveSelection(), MotionSelection::of(hallway.id()));

    // The summary tells what the rules do, so both sides are compared after the first full read.
    QTRY_VERIFY(m_world.store().lastRefresh().has_value());
    QCOMPARE(view.daylightSummary()->text(), DaylightPage::summary(view.ctx()));

    // The keys walk the sensors and then the daylight entry.
    view.searchField()->clear();
    auto *list = view.findChild<QScrollArea *>(u"motionList"_s);
    // The search was cleared so that the sensor's row is back. With one sensor the list has two
    // stops: End goes to daylight, the last, and Up goes back to the sensor.
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(view.effectiveSelection(), MotionSelection::daylight());
    QCOMPARE(view.detail()->currentWidget(), view.daylightPage());
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(view.effectiveSelection(), MotionSelection::of(hallway.id()));
}

void TestMotionView::addSensorsClearsTheRoom()
{
    QVERIFY(m_world.start());
    MotionView &view = open();
    AppModel &model = *m_world.world->model;
    // Both ways to add a sensor, the tool button and the one in the footer. A lookup that finds
    // nothing leaves a null here, which the check in the loop catches before it is used.
    const QList<QAbstractButton *> buttons { view.findChild<QToolButton *>(u"addSensors"_s),
        view.footer()->findChild<ListFooterButton *>() };
    for (QAbstractButton *button : buttons) {
        QVERIFY(button);
        // Put back before each press, or the second button would pass on what the first one did.
        // The room is set so that there is something to clear.
        model.setAddingDevices(false);
        model.setAddDevicesRoomID("room");
        button->click();
        QCOMPARE(model.addDevicesRoomID(), std::nullopt);
        QVERIFY(model.isAddingDevices());
    }
}

void TestMotionView::removedSensor()
{
    QVERIFY(m_world.start());
    MotionView &view = open();
    const MotionSensorInfo hallway = m_world.hallway();
    // Chosen by hand and not just shown by default, since a choice outlasts the sensor's absence
    // from the list.
    view.select(MotionSelection::of(hallway.id()));
    QVERIFY(m_world.bridge->sim->deleteResource(u"device"_s, toQString(hallway.id())));
    QTRY_VERIFY(view.all().empty());
    // The choice still names the removed sensor, so the view must turn neither to its old page nor
    // to daylight: a third widget is shown.
    QVERIFY(view.detail()->currentWidget() != view.sensorPage());
    QVERIFY(view.detail()->currentWidget() != view.daylightPage());
    QVERIFY(view.noSensors()->isVisibleTo(&view));
    QCOMPARE(view.footer()->trailingText(), u"0 sensors"_s);
}

// The set-up made on the page runs on the bridge by itself: walking past the sensor lights the room it chose.
void TestMotionView::walkingPastLightsTheRoom()
{
    QVERIFY(m_world.start());
    auto *sim = m_world.bridge->sim.operator->();
    // Another app's rule lights the hallway on the same sensor; without it, only our set-up can act.
    QJsonObject classic = sim->older().ownState();
    // value() returns a copy, so the shortened rules must be put back into the object before it is
    // seeded.
    QJsonObject rules = classic.value(u"rules"_s).toObject();
    rules.remove(u"1"_s);
    classic.insert(u"rules"_s, rules);
    QVERIFY(sim->older().seed(classic));
    // A fixed noon, so conditions on the time of day don't depend on when the test is run.
    sim->classicRules().setTime(QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
    // The room starts dark and its lights off, so a light found on at the end was put on by the
    // rule.
    sim->classicRules().groupAction(u"1"_s, QJsonObject { { u"on"_s, false } });
    QVERIFY(sim->classicRules().setDark(u"6"_s, true));
    // The fixture's sensor sees someone already; the walk starts from an empty hallway.
    QVERIFY(sim->classicRules().setPresence(u"5"_s, false));

    MotionView &view = open();
    // The page offers no set-up until the rules have been read, so the button looked up below
    // doesn't exist before this wait ends.
    QTRY_VERIFY(m_world.store().lastRefresh().has_value() && !m_world.store().isLoading());
    MotionSensorPage *page = view.sensorPage();
    QVERIFY(page);
    page->findChild<QPushButton *>(u"setUp"_s)->click();
    MotionSetupSheet *sheet = page->setupSheet();
    QVERIFY(sheet);
    // findText() gives -1 for a name that isn't there; the comparison of the group's id then fails
    // instead of a wrong room being saved.
    sheet->groupPicker()->setCurrentIndex(sheet->groupPicker()->findText(u"Living room"_s));
    QCOMPARE(sheet->setup().groupID, "1");
    sheet->primaryButton()->click();
    // The page letting go of its sheet is the sign that the save has ended. It gets more than the
    // default five seconds, as the rules are written to the bridge first.
    QTRY_VERIFY_WITH_TIMEOUT(!page->sheet(), 20'000);

    const auto row = view.row(MotionSelection::of(m_world.hallway().id()));
    // The cast is not checked at run time: it relies on a sensor's row having a MotionSensorRow as
    // its content.
    QTRY_COMPARE(static_cast<MotionSensorRow *>(row->content())->summaryLine(), u"Lights Living room"_s);
    VERIFY_NO_CLIPPED_TEXT(view);
    vrktest::saveShot(view, u"motion-view"_s);

    const std::string light = "4d665e8f-1dfa-460b-a05c-b9983a432e71";
    // Reads the connection's own copy and not the simulator, so a true answer means the change
    // also came back to the program. A light that is missing or has no "on" part counts as off.
    auto isOn = [&] {
        const auto found = m_world.connection->bucket(ResourceType::light).decoded<Light>(light);
        return found && found->on && found->on->on;
    };
    // The switching off above must have arrived first, or a light still shown as on would pass for
    // one lit by the walk.
    QTRY_VERIFY(!isOn());
    QVERIFY(sim->classicRules().setPresence(u"5"_s, true));
    QTRY_VERIFY(isOn());
    // The row is looked up again on each try, so a list rebuilt in the meantime leaves no old
    // pointer behind.
    QTRY_VERIFY(static_cast<MotionSensorRow *>(view.row(MotionSelection::of(m_world.hallway().id()))->content())
                    ->statusLine()
                    .contains(u"Motion now"_s));
}

// The bridge answers its classic interface with 503: neither the rows, the sensor's page nor Sunrise & Sunset say
// what the rules do, and nothing offers a set-up or a new rule; once read, the other app's rule shows.
void TestMotionView::rulesNotReadAreNotShownAsNone()
{
    QVERIFY(m_world.start());
    // Set after start(), which must succeed, and before open(), so that the view's first read of
    // the rules already fails.
    m_world.bridge->sim->refuseRequests("GET", u"/api/"_s, 503);
    MotionView &view = open();
    QTRY_VERIFY_WITH_TIMEOUT(m_world.store().lastError() && !m_world.store().isLoading(), 10'000);
    // An empty lastRefresh() tells "could not be read" from "read, and there are no rules".
    QVERIFY(!m_world.store().lastRefresh());
    const auto row = view.row(MotionSelection::of(m_world.hallway().id()));
    QVERIFY(row);
    QTRY_COMPARE(static_cast<MotionSensorRow *>(row->content())->summaryLine(), u"Rules couldn't be read"_s);
    QCOMPARE(view.daylightSummary()->text(), u"Rules couldn't be read"_s);
    view.select(MotionSelection::of(m_world.hallway().id()));
    MotionSensorPage *page = view.sensorPage();
    QVERIFY(page);
    // Joins the labels that would show if the given widget did, so it also works on a page that is
    // not the current one.
    const auto shownTexts = [](QWidget *where) {
        QStringList texts;
        for (const QLabel *label : where->findChildren<QLabel *>()) {
            if (label->isVisibleTo(where)) {
                texts << label->text();
            }
        }
        return texts.join(u'\n');
    };
    QVERIFY2(!shownTexts(page).contains(u"Nothing yet"_s), qPrintable(shownTexts(page)));
    QCOMPARE(
        page->findChild<QLabel *>(u"rulesUnknown"_s)->text(), u"Not known: the bridge's rules couldn't be read."_s);
    QVERIFY(!page->findChild<QPushButton *>(u"setUp"_s));
    QVERIFY(!page->findChild<QPushButton *>(u"changeSetup"_s));
    // The menu may keep its entry as long as it is disabled, whereas the page's own buttons must
    // not exist.
    for (const QAction *action : page->moreMenu()->content()->actions()) {
        QVERIFY2(!action->text().startsWith(u"Set Up"_s) || !action->isEnabled(), "Set Up\u2026 is offered");
    }
    // Called directly, past the missing button: the page itself has to refuse while the rules are
    // unknown.
    page->openSetup();
    QVERIFY(!page->sheet());
    testsupport::drainPostedEvents(); // the page's new body is laid out
    VERIFY_NO_CLIPPED_TEXT(view);
    vrktest::saveShot(view, u"motion-rules-not-read"_s);

    view.select(MotionSelection::daylight());
    // The same page object is used through the later reads, so it has to update in place.
    DaylightPage *daylight = view.daylightPage();
    QVERIFY2(!shownTexts(daylight).contains(u"Nothing happens"_s), qPrintable(shownTexts(daylight)));
    QCOMPARE(daylight->findChildren<QLabel *>(u"rulesUnknown"_s).size(), 2);
    for (const char *name : { "addAtSunset", "addAtSunrise" }) {
        QVERIFY(!daylight->findChild<QPushButton *>(QString::fromLatin1(name))->isEnabled());
    }
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(view);
    vrktest::saveShot(view, u"motion-daylight-rules-not-read"_s);

    // A press reads the rules and sensors, and the whole read it sets off is refused: the rooms the set-ups name
    // are still unread, so the pages still say nothing of what they hold, and name what they could not read.
    m_world.bridge->sim->stopRefusingRequests();
    m_world.bridge->sim->older().failNext(1, u"unauthorized user"_s, u"/"_s);
    m_world.store().refreshRulesAndSensors();
    // Two waits in this order: the whole read follows the one for rules and sensors, so the end of
    // loading means something only once the rules are in.
    QTRY_VERIFY_WITH_TIMEOUT(m_world.store().wasRead(pellanor::V1Datastore::rulesList), 10'000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_world.store().isLoading(), 10'000);
    // The store keeps an error for each kind of read, which lets the texts below name rooms and
    // not rules.
    QVERIFY(m_world.store().readError(pellanor::V1Datastore::restList));
    const QString restUnread = u"Rooms couldn't be read"_s;
    QCOMPARE(view.daylightSummary()->text(), restUnread);
    QVERIFY(daylight->findChildren<QLabel *>(u"rulesUnknown"_s).size() == 2);
    view.select(MotionSelection::of(m_world.hallway().id()));
    QCOMPARE(
        static_cast<MotionSensorRow *>(view.row(MotionSelection::of(m_world.hallway().id()))->content())->summaryLine(),
        restUnread);
    QCOMPARE(view.sensorPage()->findChild<QLabel *>(u"rulesUnknown"_s)->text(),
        u"Not known: the bridge's rooms, lights and scenes couldn't be read."_s);
    QVERIFY(!view.sensorPage()->findChild<QPushButton *>(u"setUp"_s));
    // A room that was not read must not be told as one that no longer exists.
    QVERIFY2(!shownTexts(view.sensorPage()).contains(u"(deleted)"_s), qPrintable(shownTexts(view.sensorPage())));
    // The other apps' rules were read, but not the rooms they name: they are not told with names made up.
    QVERIFY(!view.sensorPage()->findChild<QWidget *>(u"otherRules"_s));
    view.select(MotionSelection::daylight());

    // The refusal is used up, so this read goes through and the unknown texts give way to the
    // other app's one rule.
    QVERIFY(m_world.load());
    QTRY_COMPARE(
        static_cast<MotionSensorRow *>(view.row(MotionSelection::of(m_world.hallway().id()))->content())->summaryLine(),
        u"1 rule from other apps"_s);
    QVERIFY(daylight->findChildren<QLabel *>(u"rulesUnknown"_s).isEmpty());
    view.select(MotionSelection::of(m_world.hallway().id()));
    QTRY_VERIFY(view.sensorPage()->findChild<QPushButton *>(u"setUp"_s));
    QVERIFY(view.sensorPage()->findChild<QWidget *>(u"otherRules"_s));
}

// The .moc file is included below because a class with Q_OBJECT is declared in this source file
// and not in a header.
VRK_TEST_MAIN(TestMotionView)
#include "TestMotionView.moc"
