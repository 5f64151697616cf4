/*
 * Drives a SwitchesView against a simulated bridge and checks what its rows, detail page, footer
 * and battery badge show. Before a test, a bridge is started and a model connects to it; the view
 * is built only when a test first asks for it, so the test can alter the bridge beforehand.
 * Presses and turns enter through the simulator's classic rules, arrive over the event stream and
 * are awaited in the screen's live state. Expiry and ageing are checked by advancing the world's
 * clock by hand. Teardown runs in the reverse order of set-up.
 */
#include <algorithm>
#include <set>

#include <QDialog>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include "bridge-sim/ClassicRuleEngine.h"
#include "features/automation/AutoBatteryBadge.h"
#include "features/automation/AutomationViews.h"
#include "features/automation/KeyboardListNavigation.h"
#include "features/automation/switches/AutoSwitchDrawing.h"
#include "features/automation/switches/AutoSwitchPage.h"
#include "features/automation/switches/SwitchButtonCard.h"
#include "features/automation/switches/SwitchPageText.h"
#include "features/automation/switches/SwitchesView.h"
#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/ListFooter.h"
#include "shared/MoreMenu.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "support/AppWorld.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using namespace pellanor;
using namespace vantrelisk;

// Qt Test runs init() and cleanup() around every test function and around every data row, so the
// table tests that need no screen start a bridge and connect to it as well. Slots ending in _data
// fill the table for the test of the same name.
class TestSwitchesView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void batteryBadge_data();
    void batteryBadge();
    void countTexts_data();
    void countTexts();
    void searchKeepsNameOrSubtitle();
    void pressLightsRowAndKeyUntilItIsOld();
    void pressSelectsASwitchTheSearchHides();
    void dimmerPageNamesOtherApps();
    void pageHoldsStillUnderOtherEvents();
    void rulesNotReadAreNotShownAsNone();
    void drawn();

private:
    SwitchesView &view();
    AutoSwitchRow *content(const std::string &deviceID);
    std::string deviceOfSensor(const char *classicPath);

    // The order of these three follows their dependence: the world connects to the bridge, and the
    // view is built from the world's model, clock and settings. Members are destroyed last to
    // first, which gives the same order as cleanup().
    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    std::unique_ptr<vrktest::ModelWorld> m_world;
    std::unique_ptr<SwitchesView> m_view;
    // Assigned anew by each init() from the model's connections and not owned here. cleanup()
    // leaves it as it is, so it may be used only between the two.
    BridgeConnection *m_connection = nullptr;
};

// The rows sit on both sides of each colour limit: 10 is red and 11 orange, for instance. An empty
// state becomes "unknown" in the tool tip.
void TestSwitchesView::batteryBadge_data()
{
    // Qt Test insists that a value has exactly its column's type, hence the LL suffixes on the
    // levels and the int casts on the theme roles.
    QTest::addColumn<qint64>("level");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<int>("symbolRole");
    QTest::addColumn<int>("textRole");
    QTest::addColumn<QString>("help");
    QTest::newRow("empty") << 0LL << "" << "battery.0percent" << int(Theme::red) << int(Theme::red)
                           << "Battery 0% (unknown)";
    QTest::newRow("9") << 9LL << "" << "battery.0percent" << int(Theme::red) << int(Theme::red) << "Battery 9% (unknown)";
    QTest::newRow("10 is red") << 10LL << "low" << "battery.25percent" << int(Theme::red) << int(Theme::red)
                               << "Battery 10% (low)";
    QTest::newRow("11 orange") << 11LL << "low" << "battery.25percent" << int(Theme::orange)
                               << int(Theme::secondaryLabel) << "Battery 11% (low)";
    QTest::newRow("25 orange") << 25LL << "normal" << "battery.25percent" << int(Theme::orange)
                               << int(Theme::secondaryLabel) << "Battery 25% (normal)";
    // The critical state turns the symbol red at any level, here 50, but the percentage keeps its
    // usual colour; in the rows above, the text is red from 0 to 10 only.
    QTest::newRow("critical") << 50LL << "critical" << "battery.50percent" << int(Theme::red)
                              << int(Theme::secondaryLabel) << "Battery 50% (critical)";
    QTest::newRow("60") << 60LL << "normal" << "battery.75percent" << int(Theme::green) << int(Theme::secondaryLabel)
                        << "Battery 60% (normal)";
    QTest::newRow("85") << 85LL << "normal" << "battery.100percent" << int(Theme::green)
                        << int(Theme::secondaryLabel) << "Battery 85% (normal)";
    // 5,000,000,000 is more than a 32-bit int can hold (2,147,483,647), so this row breaks if the
    // level is narrowed on its way to the symbol, the text or the tool tip. The number is shown as
    // given, not capped at 100.
    QTest::newRow("beyond an int") << 5'000'000'000LL << "" << "battery.100percent" << int(Theme::green)
                                   << int(Theme::secondaryLabel) << "Battery 5000000000% (unknown)";
}

// The symbol steps at 10/35/60/85 while the red warning starts at 10 or a critical state.
void TestSwitchesView::batteryBadge()
{
    QFETCH(qint64, level);
    QFETCH(QString, state);
    AutoBatteryBadge badge;
    // The table can't hold a missing state, so its empty string is turned into nullopt here.
    badge.setBattery(level, state.isEmpty() ? std::nullopt : std::optional(state));
    QFETCH(QString, symbol);
    QFETCH(int, symbolRole);
    QFETCH(int, textRole);
    QFETCH(QString, help);
    QCOMPARE(badge.symbolName(), symbol);
    QCOMPARE(int(badge.symbolRole()), symbolRole);
    QCOMPARE(int(badge.textRole()), textRole);
    QCOMPARE(badge.toolTip(), help);
    QCOMPARE(badge.text(), QString::number(level) + u'%');

    // The badge that just showed a level now gets none. It must hide and drop its text, or a
    // reused badge would keep the previous switch's percentage.
    badge.setBattery(std::nullopt, state);
    QVERIFY(badge.isHidden());
    QVERIFY(badge.text().isEmpty());
}

// The registry entry and the credentials must both be in place before loadModel(), which is what
// makes the model open a connection to this bridge. If a check in here fails, Qt Test skips the
// test function.
void TestSwitchesView::init()
{
    m_bridge = std::make_unique<vrktest::SimulatedBridge>();
    QVERIFY2(m_bridge->start(), qPrintable(m_bridge->sim.errorString()));
    m_world = std::make_unique<vrktest::ModelWorld>();
    const BridgeInfo info = m_bridge->info();
    m_world->registry.upsert(info);
    m_world->credentials.save(m_bridge->bridgeCredentials(), toQString(info.id));
    m_world->loadModel();
    // The connection comes up while the event loop runs, so it is polled for before the pointer is
    // taken.
    QTRY_VERIFY(m_world->model->connection(info.id));
    m_connection = m_world->model->connection(info.id);
}

// The view goes first because it was built from the world's objects, and the bridge last because
// the world talks to it. Posted events are drained once all three are gone, so none is left over
// for the next test.
void TestSwitchesView::cleanup()
{
    m_view.reset();
    m_world.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

// Builds and shows the view on the first call, then waits up to 10 seconds for the switch list to
// fill. The result of the wait is dropped: on a time-out the list is simply empty, and the
// caller's own checks fail, such as the one for an empty device id. Later calls return the same
// view.
SwitchesView &TestSwitchesView::view()
{
    if (!m_view) {
        m_view = std::make_unique<SwitchesView>(
            ScreenContext { *m_connection, *m_world->model, m_world->clock, m_world->settings });
        m_view->resize(1000, 620);
        m_view->show();
        (void)QTest::qWaitFor([this] { return m_view && !m_view->all().empty(); }, 10'000);
    }
    return *m_view;
}

// Returns null when the view has no row for the device. The tests call this again for each check
// instead of keeping the pointer, so a row replaced in the meantime does no harm. The cast relies
// on every row in this list holding an AutoSwitchRow.
AutoSwitchRow *TestSwitchesView::content(const std::string &deviceID)
{
    AutoSelectableRow *row = view().row(deviceID);
    return row ? static_cast<AutoSwitchRow *>(row->content()) : nullptr;
}

// The simulator is told which classic sensor to press, while the view is keyed by device id. This
// finds the device by looking for a button whose classic path matches, such as "/sensors/8". It
// returns an empty string when none does, which callers check before going on.
std::string TestSwitchesView::deviceOfSensor(const char *classicPath)
{
    for (const AutoSwitchInfo &info : view().all()) {
        for (const ButtonResource &button : info.buttons) {
            if (button.idV1 == classicPath) {
                return info.id();
            }
        }
    }
    return {};
}

// The total is named only when fewer are shown than exist. The noun follows the total, not the
// number shown: 1 of 1 gives "1 switch", but 1 of 5 gives "1 of 5 switches".
void TestSwitchesView::countTexts_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("all");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << 0 << u"0 switches"_s;
    QTest::newRow("one") << 1 << 1 << u"1 switch"_s;
    QTest::newRow("three") << 3 << 3 << u"3 switches"_s;
    QTest::newRow("narrowed") << 2 << 5 << u"2 of 5 switches"_s;
    QTest::newRow("narrowed to one") << 1 << 5 << u"1 of 5 switches"_s;
}

void TestSwitchesView::countTexts()
{
    QFETCH(int, shown);
    QFETCH(int, all);
    QFETCH(QString, text);
    QCOMPARE(switchCountText(std::size_t(shown), std::size_t(all)), text);
}

void TestSwitchesView::searchKeepsNameOrSubtitle()
{
    std::vector<AutoSwitchInfo> all(3);
    all[0].device.id = "a";
    all[0].device.metadata = HueMetadata {};
    all[0].device.metadata->name = "Hall dimmer";
    all[1].device.id = "b";
    all[1].device.metadata = HueMetadata {};
    all[1].device.metadata->name = "Bedroom tap";
    all[2].device.id = "c";
    all[2].device.metadata = HueMetadata {};
    all[2].device.metadata->name = "Porch";
    // Subtitles are matched to switches by position, so both lists must have the same length and
    // order.
    const std::vector<QString> subtitles { u"Hall · Hue dimmer switch"_s, u"Bedroom"_s, u"Garden · Hue Tap"_s };
    const auto ids = [](const std::vector<AutoSwitchInfo> &infos) {
        QStringList out;
        for (const auto &info : infos) {
            out << QString::fromStdString(info.id());
        }
        return out;
    };
    // A query of nothing but white space counts as no query and keeps every switch in its order.
    QCOMPARE(ids(filteredSwitches(all, u" \t"_s, subtitles)), (QStringList { u"a"_s, u"b"_s, u"c"_s }));
    // The query is trimmed and case is ignored. "b" matches through its name, "Bedroom tap", and
    // "c" only through its subtitle, "Garden · Hue Tap".
    QCOMPARE(ids(filteredSwitches(all, u"  TAP\t"_s, subtitles)), (QStringList { u"b"_s, u"c"_s }));
    // "a" matches through both its name and its subtitle, and is still returned once.
    QCOMPARE(ids(filteredSwitches(all, u"hall"_s, subtitles)), (QStringList { u"a"_s }));
    QVERIFY(filteredSwitches(all, u"kitchen"_s, subtitles).empty());
}

void TestSwitchesView::pressLightsRowAndKeyUntilItIsOld()
{
    SwitchesView &screen = view();
    const std::string dimmer = deviceOfSensor("/sensors/8");
    QVERIFY(!dimmer.empty());
    // With no search the shown count equals the total, so the footer names one number.
    QCOMPARE(screen.footer()->trailingText(), switchCountText(screen.all().size(), screen.all().size()));
    QVERIFY(!content(dimmer)->isLit());
    QVERIFY(!content(dimmer)->symbol()->isBouncing());
    auto &sim = m_bridge->sim.simulator();
    // An event sent before anyone listens to the stream would be missed, so the press waits for an
    // open stream.
    QTRY_VERIFY(sim.eventStreamCount() >= 1);

    QVERIFY(sim.classicRules().press(u"8"_s, 1, u"initial_press"_s));
    QTRY_VERIFY(content(dimmer)->isLit());
    QCOMPARE(content(dimmer)->timeText(), u"Pressed just now"_s);
    QVERIFY(content(dimmer)->symbol()->isBouncing()); // once for each new event, then still
    QTRY_VERIFY(!content(dimmer)->symbol()->isBouncing());
    // Nothing was selected by hand: the press itself brought its switch into the detail page.
    QCOMPARE(screen.effectiveSelection(), std::optional(dimmer));
    QVERIFY(!screen.drawing()->picture().keys.empty());
    // Live states are keyed by device and then by button number, and hold the latest raw event for
    // each.
    QCOMPARE(screen.live().states.at(dimmer).at(1).rawEvent, u"initial_press"_s);

    // A second press 4 s later keeps the key on show until 6 s after it, not after the first.
    m_world->clock.advance(std::chrono::seconds(4));
    QVERIFY(sim.classicRules().press(u"8"_s, 1, u"short_release"_s));
    QTRY_COMPARE(screen.live().states.at(dimmer).at(1).rawEvent, u"short_release"_s);
    // Now 6 s have passed since the first press but only 2 s since the second, so the clearing due
    // for the first must find a newer event and leave it.
    m_world->clock.advance(std::chrono::seconds(2));
    QVERIFY(screen.live().states.at(dimmer).count(1)); // the first press's clearing left the newer one
    QVERIFY(content(dimmer)->isLit());
    // Now it is 6 s since the second press, and the key goes dark. The device keeps its entry in
    // the states with nothing in it, as at() would throw otherwise.
    m_world->clock.advance(std::chrono::seconds(4));
    QVERIFY(screen.live().states.at(dimmer).empty());
    QVERIFY(!content(dimmer)->isLit());
    QVERIFY(content(dimmer)->timeText().startsWith(u"Last pressed "_s));

    // Left open, the row's time ages with the screen's clock, no event needed.
    const QString seconds = content(dimmer)->timeText();
    // The last press is now 3 minutes and 6 seconds old, which reads as 3 minutes.
    m_world->clock.advance(std::chrono::minutes(3));
    QVERIFY2(content(dimmer)->timeText() != seconds && content(dimmer)->timeText().contains(u"3 minutes ago"_s),
        qPrintable(content(dimmer)->timeText()));
}

void TestSwitchesView::pressSelectsASwitchTheSearchHides()
{
    SwitchesView &screen = view();
    const std::string dimmer = deviceOfSensor("/sensors/8");
    QVERIFY(!dimmer.empty());
    screen.searchField()->setText(u"no such switch"_s);
    // The search hides every row, and the detail stack falls back to index 0, where no switch's
    // page is shown.
    QVERIFY(screen.shown().empty());
    QVERIFY(screen.noMatch()->isVisibleTo(&screen));
    QCOMPARE(screen.detail()->currentIndex(), 0);
    auto &sim = m_bridge->sim.simulator();
    QTRY_VERIFY(sim.eventStreamCount() >= 1);
    QVERIFY(sim.classicRules().press(u"8"_s, 2, u"short_release"_s));
    QTRY_COMPARE(screen.effectiveSelection(), std::optional(dimmer));
    QCOMPARE(screen.detail()->currentIndex(), 1); // its page shows while no row is
    QCOMPARE(screen.footer()->trailingText(), u"0 of "_s + QString::number(screen.all().size()) + u" switches"_s);

    // Choosing another switch holds against later reports that select nothing.
    screen.searchField()->clear();
    // A switch with a dial is needed for the turn below, along with its classic sensor id, since
    // the simulator addresses it by that.
    const auto dial = std::find_if(screen.all().begin(), screen.all().end(),
        [](const AutoSwitchInfo &info) { return !info.rotaryIDs.empty(); });
    QVERIFY(dial != screen.all().end() && dial->v1SensorID);
    const std::string dialID = dial->id();
    const QString dialSensor = QString::fromStdString(*dial->v1SensorID);
    screen.select(dialID);
    const std::size_t before = screen.live().feed.size();
    QVERIFY(sim.classicRules().turn(dialSensor, u"counter_clock_wise"_s, 3));
    QVERIFY(sim.classicRules().press(u"8"_s, 2, u"repeat"_s));
    // Both reports must have arrived before the selection is compared; an unchanged selection
    // would prove nothing while they were still on their way.
    QTRY_COMPARE(screen.live().feed.size(), before + 2);
    QCOMPARE(screen.effectiveSelection(), std::optional(dialID));
    QCOMPARE(screen.live().rotary.at(dialID).clockwise, false);
    // The feed grows at its end, so the entry at the old size is the first of the two reports, the
    // turn.
    QCOMPARE(screen.live().feed[before].event, u"↺ 3 steps"_s);
}

// Other applications' rules on the Living dimmer: one named by the whitelist, one by a key it lacks, and a range.
void TestSwitchesView::dimmerPageNamesOtherApps()
{
    SwitchesView &screen = view();
    const std::string dimmer = deviceOfSensor("/sensors/8");
    QVERIFY(!dimmer.empty());
    const V1Datastore &store = m_world->model->v1Stores().store(m_connection->id());
    // The names and the reading are worked out from the rules in this snapshot, so they have to be
    // there before the comparison.
    QTRY_VERIFY(!store.snapshot().rules.empty());
    screen.select(dimmer);
    AutoSwitchPage *page = screen.page();
    QVERIFY(page);
    QTRY_VERIFY(page->reading() && !page->reading()->gestures.empty());

    const QStringList names = SwitchPageText::otherAppNames(*page->reading(), store.snapshot());
    QCOMPARE(names, (QStringList { u"Hue (iPhone of Ana)"_s, u"another app"_s }));
    // Buttons 1 and 4 carry gestures set by other apps. Button 2 is absent, though a foreign rule
    // covers its codes.
    QCOMPARE(SwitchPageText::foreignButtons(*page->reading()), (std::set<int> { 1, 4 }));
    // The range over button 2's codes is no single gesture: it shows among the rules that also react.
    QCOMPARE(page->findChildren<QWidget *>(u"unreadableRule"_s).size(), 1);
    QVERIFY(page->banner()->isVisibleTo(page));
    const QList<QLabel *> labels = page->banner()->findChildren<QLabel *>();
    // The label is compared with bannerTitle() for the same names, which ties the banner to that
    // list without fixing its wording twice.
    QVERIFY(std::any_of(labels.begin(), labels.end(),
        [&](const QLabel *label) { return label->text() == SwitchPageText::bannerTitle(names); }));
}

// Motion elsewhere reaches the page through the watcher and the classic state: it keeps its place and its widgets.
void TestSwitchesView::pageHoldsStillUnderOtherEvents()
{
    SwitchesView &screen = view();
    const std::string dimmer = deviceOfSensor("/sensors/8");
    QVERIFY(!dimmer.empty());
    V1Datastore &store = m_world->model->v1Stores().store(m_connection->id());
    QTRY_VERIFY(!store.snapshot().rules.empty());
    screen.select(dimmer);
    AutoSwitchPage *page = screen.page();
    QVERIFY(page);
    QTRY_VERIFY(page->reading() && !page->reading()->gestures.empty());
    screen.resize(screen.width(), 300); // short enough to scroll to the cards
    // With more than 40 to scroll, a place 20 short of the end is also more than 20 from the top.
    // A page that jumps to either end is then caught.
    QTRY_VERIFY(page->verticalScrollBar()->maximum() > 40);
    const int place = page->verticalScrollBar()->maximum() - 20;
    page->verticalScrollBar()->setValue(place);
    // A QPointer turns null when its widget is deleted, so a rebuilt page is noticed even if the
    // new widget lands at the same address.
    const QPointer<QWidget> more = page->moreMenu();
    const QPointer<SwitchButtonCard> card = page->card(1);
    QVERIFY(more && card);

    auto &sim = m_bridge->sim.simulator();
    QTRY_VERIFY(sim.eventStreamCount() >= 1);
    QSignalSpy reread(&store, &V1Datastore::snapshotChanged);
    // The short wait after each change lets its event arrive on its own instead of being merged
    // with the next.
    for (const bool presence : { true, false, true }) {
        QVERIFY(sim.classicRules().setPresence(u"5"_s, presence));
        QTest::qWait(50);
    }
    // Another switch's battery: the watcher's change reaches the page, whose switch it leaves as it was.
    const auto other = std::find_if(screen.all().begin(), screen.all().end(),
        [&](const AutoSwitchInfo &info) { return info.id() != dimmer && info.power; });
    QVERIFY(other != screen.all().end());
    const QString otherID = QString::fromStdString(other->id());
    QVERIFY(sim.changeResource(u"device_power"_s, QString::fromStdString(other->power->id),
        QJsonObject { { u"power_state"_s, QJsonObject { { u"battery_level"_s, 42 } } } }));
    // Seeing 42 in the screen's own list shows that the change has come all the way through, so
    // the checks below do test a page that had the chance to move.
    QTRY_VERIFY(std::any_of(screen.all().begin(), screen.all().end(), [&](const AutoSwitchInfo &info) {
        return QString::fromStdString(info.id()) == otherID && info.power && info.power->powerState
            && info.power->powerState->batteryLevel == 42;
    }));
    store.refresh(); // the classic state read again, as after an event
    QTRY_VERIFY_WITH_TIMEOUT(!store.isLoading() && !reread.isEmpty(), 10'000);
    // Leaves time for a late layout or rebuild to run before the page is compared.
    QTest::qWait(100);
    QCOMPARE(screen.page(), page);
    QCOMPARE(page->verticalScrollBar()->value(), place);
    QVERIFY(more && more == page->moreMenu());
    QVERIFY(card && card == page->card(1));
}

// The bridge answers its classic interface with 503: no card says what its button does, nothing offers a set-up
// that would write over rules not read, and Retry that succeeds brings the cards back.
void TestSwitchesView::rulesNotReadAreNotShownAsNone()
{
    // The refusal has to be set before the first call to view(). The empty lastRefresh() below
    // confirms that no classic read got through earlier, so the page has no older rules to fall
    // back on.
    m_bridge->sim->refuseRequests("GET", u"/api/"_s, 503);
    SwitchesView &screen = view();
    const V1Datastore &store = m_world->model->v1Stores().store(m_connection->id());
    QTRY_VERIFY_WITH_TIMEOUT(store.lastError() && !store.isLoading(), 10'000);
    QVERIFY(!store.lastRefresh());
    const std::string dimmer = deviceOfSensor("/sensors/8");
    QVERIFY(!dimmer.empty());
    screen.select(dimmer);
    AutoSwitchPage *page = screen.page();
    QVERIFY(page);
    QTRY_VERIFY(!page->findChildren<QLabel *>(u"rulesUnknown"_s).isEmpty());
    // The text may exist in a hidden label; only a visible one would claim that a button does
    // nothing.
    for (const QLabel *label : page->findChildren<QLabel *>()) {
        QVERIFY2(!label->isVisibleTo(page) || !label->text().contains(u"Does nothing yet"_s), "a card says none");
    }
    for (SwitchButtonCard *card : page->findChildren<SwitchButtonCard *>()) {
        QVERIFY(!card->action()->isEnabled() && !card->action()->isVisibleTo(card));
        QCOMPARE(
            card->findChild<QLabel *>(u"rulesUnknown"_s)->text(), u"Not known: the bridge's rules couldn't be read."_s);
    }
    // Tapping a key in the drawing is another way to a set-up, so it must open no sheet either.
    // The dialog could be a child of the page or of its window, and both are searched.
    emit page->drawing()->tapped(1);
    QVERIFY(!page->findChild<QDialog *>(u"switchSheet"_s) && !page->window()->findChild<QDialog *>(u"switchSheet"_s));
    // The signal is emitted by hand so that whatever the menu updates on opening has run, without
    // popping it up. The entry may then be missing or disabled, but not enabled.
    emit page->moreMenu()->content()->aboutToShow();
    for (QAction *action : page->moreMenu()->content()->actions()) {
        QVERIFY2(!action->text().startsWith(u"Set Up All"_s) || !action->isEnabled(), "Set Up All Buttons is offered");
    }
    screen.resize(1000, 620);
    VERIFY_NO_CLIPPED_TEXT(screen);
    vrktest::saveShot(screen, u"switches-rules-not-read"_s);

    m_bridge->sim->stopRefusingRequests();
    // The bridge answers again before Retry is clicked, so this read can succeed.
    auto *retry = screen.findChild<AutoLoadFailure *>()->retryButton();
    retry->click();
    QTRY_VERIFY_WITH_TIMEOUT(store.lastRefresh().has_value(), 10'000);
    // This is the page fetched before the retry: it has to recover in place, without the switch
    // being selected again.
    QTRY_VERIFY(page->findChildren<QLabel *>(u"rulesUnknown"_s).isEmpty());
    QTRY_VERIFY(page->reading() && !page->reading()->gestures.empty());
    QVERIFY(page->card(1)->action()->isVisibleTo(page->card(1)));
}

void TestSwitchesView::drawn()
{
    SwitchesView &screen = view();
    auto &sim = m_bridge->sim.simulator();
    QTRY_VERIFY(sim.eventStreamCount() >= 1);
    QVERIFY(sim.classicRules().press(u"8"_s, 1, u"initial_press"_s));
    // Waiting for the feed puts a pressed switch into the picture instead of an idle list.
    QTRY_VERIFY(!screen.live().feed.empty());
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(screen);
    vrktest::saveShot(screen, u"switches"_s);
}

// The Q_OBJECT class is defined in a .cpp, so the moc output must be included here, after the
// class is complete.
VRK_TEST_MAIN(TestSwitchesView)
#include "TestSwitchesView.moc"
