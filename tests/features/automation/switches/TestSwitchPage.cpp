/*
 * Checks the page of a switch on three levels: the wording and picking functions alone, single
 * button cards, and the whole screen with a simulated bridge. The first two work on an offline
 * store built from JSON text, with times passed in, so they need neither a bridge nor real time.
 * The screen tests call view(), which starts the simulator and builds the screen on first use, and
 * cleanup() takes it down again after each test. Presses made in the simulator then travel over
 * the event stream to the screen, its page, the cards and an open configurator.
 */
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>

#include "bridge-sim/ClassicRuleEngine.h"
#include "features/system/ScaledHome.h"
#include "features/automation/switches/AutoSwitchDrawing.h"
#include "features/automation/switches/AutoSwitchPage.h"
#include "features/automation/AutomationContext.h"
#include "features/automation/switches/SwitchActionWording.h"
#include "features/automation/switches/SwitchButtonCard.h"
#include "features/automation/switches/SwitchConfigView.h"
#include "features/automation/switches/SwitchPageText.h"
#include "features/automation/switches/SwitchTakeoverSheet.h"
#include "features/automation/switches/SwitchesView.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/Buttons.h"
#include "shared/MoreMenu.h"
#include "shared/SheetDialog.h"
#include "shared/SymbolView.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "support/AppWorld.h"
#include "symbols/Symbols.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using namespace pellanor;
using namespace vantrelisk;


namespace switchpagetest
{

// A classic home with a dimmer on sensor 8, a room, two scenes and two named applications in the whitelist.
constexpr std::string_view pageHome = R"({
    "sensors": {
        "8": {"name": "Living dimmer", "type": "ZLLSwitch", "modelid": "RWL021", "state": {"buttonevent": 1002},
              "config": {"on": true}}
    },
    "groups": {"1": {"name": "Living room", "type": "Room", "lights": ["3"], "action": {"on": false}}},
    "lights": {"3": {"name": "Floor lamp", "type": "Extended color light", "state": {"on": false}}},
    "scenes": {"s1": {"name": "Read", "group": "1", "lights": ["3"], "type": "GroupScene"},
               "s2": {"name": "Relax", "group": "1", "lights": ["3"], "type": "GroupScene"}},
    "rules": {},
    "config": {"name": "Home", "whitelist": {
        "aaaa": {"name": "Hue app#Phone"},
        "bbbb": {"name": "iConnectHue#iPad"}
    }}
})";

// Text that doesn't parse gives a default value and no failure, so a slip in a fixture shows up
// later as missing data.
JSONValue pageParsed(std::string_view text)
{
    return JSONValue::parse(text).value_or(JSONValue());
}

// An offline store of `pageHome` with these rules ({id: rule}).
std::unique_ptr<V1Datastore> pageStore(std::string_view rules = "{}")
{
    // The empty provider gives the store no client to talk to; its content comes from
    // loadOffline() alone.
    auto store = std::make_unique<V1Datastore>(V1Datastore::ClientProvider {});
    JSONValue home = pageParsed(pageHome);
    // Replaces the empty "rules" of the home, so a test spells out just the rules it is about.
    home.set("rules", pageParsed(rules));
    store->loadOffline(home);
    return store;
}

// The switch that goes with sensor 8 of the offline home. Passing std::nullopt gives the same
// switch without a classic sensor, for which no rules can be written.
AutoSwitchInfo pageDimmer(std::optional<std::string> sensor = "8")
{
    AutoSwitchInfo info;
    info.device.id = "dimmer-device";
    info.device.metadata = HueMetadata {};
    info.device.metadata->name = "Living dimmer";
    info.v1SensorID = std::move(sensor);
    info.model = SwitchModel::forModel(std::string("RWL021"), 4);
    for (int control = 1; control <= 4; ++control) {
        ButtonResource button;
        button.id = "button-" + std::to_string(control);
        button.metadata = HueMetadata {};
        // Controls are numbered from 1, matching the thousands of the event codes: control 2 sends
        // 2000 to 2003.
        button.metadata->controlId = control;
        info.buttons.push_back(button);
    }
    return info;
}

AutoButtonPress pagePress(std::optional<ButtonEventKind> event, QDateTime date, std::int64_t serial, QString raw = {})
{
    // An explicit raw text wins. Otherwise it is derived from the event, and with neither it stays
    // empty. A gesture the program doesn't know is made by passing no event and a raw text.
    return AutoButtonPress { .event = event,
        .rawEvent = raw.isEmpty() && event ? QString::fromUtf8(rawValue(*event)) : raw,
        .date = std::move(date),
        .serial = serial };
}

// Rules by two named applications and one the whitelist lacks, for the dimmer's buttons.
constexpr std::string_view pageForeignRules = R"({
    "11": {"name": "Dimmer on", "owner": "aaaa", "status": "enabled",
           "conditions": [{"address": "/sensors/8/state/buttonevent", "operator": "eq", "value": "1002"},
                          {"address": "/sensors/8/state/lastupdated", "operator": "dx"}],
           "actions": [{"address": "/groups/1/action", "method": "PUT", "body": {"scene": "s1"}}]},
    "12": {"name": "Dimmer off", "owner": "bbbb", "status": "disabled",
           "conditions": [{"address": "/sensors/8/state/buttonevent", "operator": "gt", "value": "4001"},
                          {"address": "/sensors/8/state/buttonevent", "operator": "lt", "value": "4003"},
                          {"address": "/sensors/8/state/lastupdated", "operator": "dx"}],
           "actions": [{"address": "/groups/1/action", "method": "PUT", "body": {"on": false}}]},
    "13": {"name": "Dimmer odd", "owner": "cccc", "status": "enabled",
           "conditions": [{"address": "/sensors/8/state/buttonevent", "operator": "eq", "value": "1002"},
                          {"address": "/sensors/8/state/lastupdated", "operator": "dx"}],
           "actions": [{"address": "/groups/1/action", "method": "PUT", "body": {"on": true}}]},
    "14": {"name": "VRK: Living dimmer b2 short", "owner": "ours", "status": "enabled",
           "conditions": [{"address": "/sensors/8/state/buttonevent", "operator": "eq", "value": "2002"},
                          {"address": "/sensors/8/state/lastupdated", "operator": "dx"}],
           "actions": [{"address": "/groups/1/action", "method": "PUT", "body": {"bri_inc": 56, "transitiontime": 9}}]}
})";

}

using namespace switchpagetest;

namespace pagetest
{

// The texts the page's pane cuts off: a label or button reaching past the pane's right edge, so that only a
// sideways scroll would show it whole.
QStringList cutByThePane(const QScrollArea &page)
{
    QStringList cut;
    // The viewport's width and not the page's own, as a vertical scroll bar takes its share of the
    // page.
    const int right = page.viewport()->width();
    for (const QWidget *widget : page.widget()->findChildren<QWidget *>()) {
        QString text;
        if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            text = label->text();
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
            text = button->text();
        }
        // Asked relative to the page, so a label hidden within it is skipped even when the window
        // itself isn't shown. Widgets that are neither label nor button have no text here and drop
        // out too.
        if (text.isEmpty() || !widget->isVisibleTo(&page)) {
            continue;
        }
        // The position is taken in the viewport, where the user sees it. In a pane 878 wide, a
        // label at 800 that is 78 wide ends at 878 and fits; one of 79 is cut.
        const QPoint at = widget->mapTo(page.viewport(), QPoint());
        if (at.x() + widget->width() > right) {
            // The object name tells which widget it is when the list is printed as a failure
            // message.
            cut << widget->objectName() + u": "_s + text;
        }
    }
    return cut;
}

}

// There is no init() here: tests that only need the offline store never start a simulator, and the
// others get one through view().
class TestSwitchPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void sheetIDs();
    void actionWording_data();
    void actionWording();
    void otherAppNames_data();
    void otherAppNames();
    void recentPresses();
    void latestPressTag();
    void cardOffersTheActionThatFits();
    void cardHighlightsARecentPress_data();
    void cardHighlightsARecentPress();
    void cardHighlightEasesInAndOut_data();
    void cardHighlightEasesInAndOut();
    void cardGestureRows();
    void pageReadsTheBridgesRules();
    void pressLightsKeyAndCardAndClears();
    void openConfiguratorFollowsLivePresses();
    void drawn();
    void largeHomeFitsThePane();

private:
    // Builds the bridge, the model and the screen on the first call within a test and returns the
    // same screen after that.
    SwitchesView &view();

    // Released in reverse order by cleanup(): the screen uses the model, and the model talks to
    // the bridge.
    std::unique_ptr<vrktest::SimulatedBridge> m_bridge;
    std::unique_ptr<vrktest::ModelWorld> m_world;
    std::unique_ptr<SwitchesView> m_view;
    // Owned by the model and set by view(), so it may be used only after that call and until
    // cleanup().
    BridgeConnection *m_connection = nullptr;
};

void TestSwitchPage::initTestCase()
{
    // Times and numbers are worded by the default locale. Fixing it keeps the expected texts the
    // same on every machine.
    QLocale::setDefault(QLocale(u"en_GB"_s));
}

void TestSwitchPage::cleanup()
{
    // The screen holds on to the connection and the model, so it has to go before them.
    m_view.reset();
    m_world.reset();
    m_bridge.reset();
    testsupport::drainPostedEvents();
}

SwitchesView &TestSwitchPage::view()
{
    // cleanup() empties m_view, which makes the next test start with a new bridge and no presses
    // left over.
    if (!m_view) {
        vantrelisk::sim::BridgeSimulator::Options options;
        // Puts rules of other applications on the bridge. Without them there would be nothing to
        // take over and no banner.
        options.otherApplications = true;
        m_bridge = std::make_unique<vrktest::SimulatedBridge>(options);
        if (!m_bridge->start()) {
            // QVERIFY can't be used here, as it returns without a value from a function that has
            // to return a reference.
            qFatal("the simulator did not start");
        }
        m_world = std::make_unique<vrktest::ModelWorld>();
        const BridgeInfo info = m_bridge->info();
        // Registry and credentials come before loadModel(), which makes the connection from them.
        m_world->registry.upsert(info);
        m_world->credentials.save(m_bridge->bridgeCredentials(), toQString(info.id));
        m_world->loadModel();
        (void)QTest::qWaitFor([&] { return m_world->model->connection(info.id) != nullptr; }, 10'000);
        m_connection = m_world->model->connection(info.id);
        m_view = std::make_unique<SwitchesView>(
            ScreenContext { *m_connection, *m_world->model, m_world->clock, m_world->settings });
        // Take-over records go to the test's own folder.
        m_view->setRecordsFolder(m_world->folder.path() + u"/SwitchTakeovers"_s);
        // The pane the screen has in a window of the default size (1100 × 720) beside the sidebar's 220 points.
        m_view->resize(1100 - 222, 720);
        m_view->show();
        (void)QTest::qWaitFor([this] { return !m_view->all().empty(); }, 10'000);
    }
    return *m_view;
}

void TestSwitchPage::sheetIDs()
{
    QCOMPARE(SwitchSheet::forButton(3).id(), u"b3"_s);
    QCOMPARE(SwitchSheet::forAll().id(), u"all"_s);
    // A starting configuration doesn't enter the id, so the sheet for all buttons is the same one
    // with or without it.
    QCOMPARE(
        SwitchSheet::forAll(SwitchConfiguration { .sensorID = "8", .switchName = "x", .bindings = {} }).id(), u"all"_s);
    // The buttons are put in order: {4, 1} and {1, 4} give the same id and thus mean the same
    // sheet.
    QCOMPARE(SwitchSheet::takeOver({ 4, 1 }).id(), u"t[1, 4]"_s);
}

void TestSwitchPage::actionWording_data()
{
    QTest::addColumn<SwitchAction>("action");
    QTest::addColumn<QString>("text");
    QTest::newRow("toggle") << SwitchAction(SwitchToggle { "1", std::nullopt }) << u"Toggle Living room"_s;
    QTest::newRow("toggle with a scene") << SwitchAction(SwitchToggle { "1", "s2" })
                                         << u"Toggle Living room (on with Relax)"_s;
    // Group 7 isn't in the home, so its number takes the place of a name.
    QTest::newRow("on, unknown group") << SwitchAction(SwitchOn { "7" }) << u"Turn Group 7 on"_s;
    // Group 0 is the bridge's group of all lights and has a name of its own in the text, though
    // the home doesn't list it.
    QTest::newRow("off, all lights") << SwitchAction(SwitchOff { "0" }) << u"Turn All lights off"_s;
    QTest::newRow("recall") << SwitchAction(SwitchRecall { "1", "s1" }) << u"Read in Living room"_s;
    QTest::newRow("recall a deleted scene")
        << SwitchAction(SwitchRecall { "1", "gone" }) << u"Deleted scene in Living room"_s;
    // The sign of the step picks the verb: below zero dims, and zero or more brightens.
    QTest::newRow("dim") << SwitchAction(SwitchDim { "1", -56 }) << u"Dim Living room"_s;
    QTest::newRow("a step of 0 brightens") << SwitchAction(SwitchDim { "1", 0 }) << u"Brighten Living room"_s;
    // The scale ends at 254. A value of 1 is under half a percent and reads 0%, 127 is exactly
    // half and reads 50%, and 254 reads 100%.
    QTest::newRow("bri 1") << SwitchAction(SwitchBrightness { "0", 1 }) << u"All lights to 0%"_s;
    QTest::newRow("bri 127, half up") << SwitchAction(SwitchBrightness { "0", 127 }) << u"All lights to 50%"_s;
    QTest::newRow("bri 254") << SwitchAction(SwitchBrightness { "0", 254 }) << u"All lights to 100%"_s;
    QTest::newRow("all off") << SwitchAction(SwitchAllOff {}) << u"Turn everything off"_s;
    // The scene names are joined in order, "off" comes last because includeOff is set, and the
    // reset after 30 s follows as a remark. The state sensor is internal and must not show up in
    // the text.
    QTest::newRow("cycle") << SwitchAction(SceneCycle { .group = "1",
        .scenes = { "s1", "s2" },
        .includeOff = true,
        .resetAfter = 30,
        .restartWhenOff = false,
        .stateSensor
        = "40" }) << u"Each press: Read \u2192 Relax \u2192 off in Living room \u00B7 back to the start after 30 s"_s;
    // With no scenes "off" is the only step left. The missing reset time drops its remark, while
    // restartWhenOff adds another.
    QTest::newRow("cycle, no scenes") << SwitchAction(SceneCycle { .group = "1",
        .scenes = {},
        .includeOff = true,
        .resetAfter = std::nullopt,
        .restartWhenOff = true,
        .stateSensor = std::nullopt })
                                      << u"Each press: off in Living room \u00B7 starts from the first scene when the "
                                         u"room is off"_s;
    // An action with nothing in it gives an empty text and no placeholder.
    QTest::newRow("custom, none") << SwitchAction(SwitchCustom {}) << QString();
}

void TestSwitchPage::actionWording()
{
    QFETCH(SwitchAction, action);
    QFETCH(QString, text);
    const auto store = pageStore();
    // Without a bridge: names of groups and scenes are found through the store alone.
    const AutomationContext ctx { .bridge = nullptr, .store = store.get(), .index = {} };
    QCOMPARE(plain(ctx, action), text);
}

void TestSwitchPage::otherAppNames_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("oneApp");
    // Writes one rule as JSON for sensor 8. An empty owner leaves the "owner" member out
    // altogether, which is a different case from an owner the whitelist lacks.
    const auto onDimmer = [](const char *id, const char *owner, const char *code) {
        return u"\"%1\": {\"name\": \"r\", %2 \"conditions\": [{\"address\": \"/sensors/8/state/buttonevent\", "
               u"\"operator\": \"eq\", \"value\": \"%3\"}], \"actions\": []}"_s.arg(QLatin1String(id),
                   owner[0] ? u"\"owner\": \"%1\","_s.arg(QLatin1String(owner)) : QString(), QLatin1String(code));
    };
    // The whitelist says "Hue app#Phone"; the part after the # is the device and is put in
    // brackets.
    QTest::newRow("one app") << u"{"_s + onDimmer("1", "aaaa", "1002") + u"}"_s << u"Set up with Hue app (Phone)"_s
                             << true;
    // The rules come in the order bbbb, aaaa, but the title sorts by the shown names, so Hue app
    // is named first.
    QTest::newRow("two named, sorted") << u"{"_s + onDimmer("1", "bbbb", "1002") + u","_s
            + onDimmer("2", "aaaa", "2002") + u"}"_s
                                       << u"Set up with Hue app (Phone) and iConnectHue (iPad)"_s << false;
    // An unknown owner and a missing one both become "another app" and are merged, so the wording
    // stays in the singular.
    QTest::newRow("two unnamed are one") << u"{"_s + onDimmer("1", "cccc", "1002") + u","_s + onDimmer("2", "", "2002")
            + u"}"_s << u"Set up with another app"_s
                                         << true;
}

// Owners are named by the whitelist; those it lacks, and rules without an owner, are all "another app".
void TestSwitchPage::otherAppNames()
{
    QFETCH(QString, rules);
    QFETCH(QString, title);
    QFETCH(bool, oneApp);
    const auto store = pageStore(rules.toStdString());
    // Goes the same way as the page: the rules on sensor 8 are read first and their owners are
    // then looked up in the snapshot.
    const SwitchReading reading = SwitchReader::read("8", store->snapshot());
    const QStringList names = SwitchPageText::otherAppNames(reading, store->snapshot());
    QCOMPARE(SwitchPageText::bannerTitle(names), title);
    // The ending depends on the number of names left after merging and not on the number of rules.
    QVERIFY(SwitchPageText::bannerDetail(names).endsWith(
        (oneApp ? u"removes that app's rules for that button."_s : u"removes those apps' rules for that button."_s)));
}

void TestSwitchPage::recentPresses()
{
    const QDateTime start(QDate(2026, 12, 18), QTime(9, 0), Qt::UTC);
    std::deque<AutoSwitchEvent> feed;
    for (int i = 0; i < 12; ++i) {
        // The presses at 1, 4, 7 and 10 belong to the other switch.
        const bool ours = i % 3 != 1; // 8 of ours, with another switch's between them
        feed.push_back(AutoSwitchEvent { .id = QUuid::createUuid(),
            .date = start.addSecs(i),
            .deviceID = ours ? "dimmer-device" : "other",
            .control = 1 + i % 4,
            .event = u"short_release"_s,
            .isRotary = false });
    }
    const auto recent = SwitchPageText::recentPresses(feed, "dimmer-device");
    // No more than five are kept, newest first. Going back from 11 and skipping 10 and 7 gives 11,
    // 9, 8, 6 and 5, hence the first and last dates checked below.
    QCOMPARE(recent.size(), std::size_t(5));
    QCOMPARE(recent.front().date, start.addSecs(11));
    QCOMPARE(recent.back().date, start.addSecs(5));
    QVERIFY(SwitchPageText::recentPresses(feed, "nobody").empty());

    const SwitchModel model = pageDimmer().model;
    // A turn of the dial has no button. Its event is already a readable text, shown as it is, and
    // the symbol is the dial's own.
    const AutoSwitchEvent dial {
        .id = {}, .date = start, .deviceID = "d", .control = 0, .event = u"Turned right 3 steps"_s, .isRotary = true
    };
    QCOMPARE(SwitchPageText::recentPressText(model, dial), u"Turned right 3 steps"_s);
    QCOMPARE(SwitchPageText::recentPressSymbol(model, dial), u"dial.medium"_s);
    // The same event as a button's: now the model supplies label and symbol for control 2, and
    // "repeat" is worded as a hold.
    AutoSwitchEvent hold = dial;
    hold.isRotary = false;
    hold.control = 2;
    hold.event = u"repeat"_s;
    QCOMPARE(SwitchPageText::recentPressText(model, hold), QString::fromStdString(model.label(2)) + u" \u00B7 hold"_s);
    // An event the program doesn't know is passed through unchanged, capitals and underscore
    // included.
    hold.event = u"Triple_Press"_s;
    QCOMPARE(SwitchPageText::recentPressText(model, hold),
        QString::fromStdString(model.label(2)) + u" \u00B7 Triple_Press"_s);
    QCOMPARE(SwitchPageText::recentPressSymbol(model, hold), QString::fromStdString(model.symbol(2)));
}

void TestSwitchPage::latestPressTag()
{
    const QDateTime at(QDate(2026, 12, 18), QTime(9, 0), Qt::UTC);
    const SwitchModel model = pageDimmer().model;
    // Dates and serials run in step here: button 2 is the latest by both, two seconds after button
    // 1.
    std::map<int, AutoButtonPress> states {
        { 1, pagePress(ButtonEventKind::shortRelease, at, 1) },
        { 2, pagePress(ButtonEventKind::repeat, at.addSecs(2), 3) },
        { 4, pagePress(ButtonEventKind::longRelease, at.addSecs(1), 2) },
    };
    auto latest = SwitchPageText::latestPress(states);
    QVERIFY(latest);
    QCOMPARE(latest->first, 2);
    QCOMPARE(SwitchPageText::pressTag(model, latest->first, latest->second),
        QString::fromStdString(model.label(2)) + u" \u00B7 Hold"_s);
    states[3] = pagePress(std::nullopt, at.addSecs(2), 4, u"triple"_s); // same date: the first one listed stays
    // Button 3 has the higher serial, 4 against 3, and still doesn't win: the date alone decides.
    QCOMPARE(SwitchPageText::latestPress(states)->first, 2);
    // One second later it is the latest, and its unknown gesture is named by the raw text.
    states[3].date = at.addSecs(3);
    QCOMPARE(
        SwitchPageText::pressTag(model, 3, states[3]), QString::fromStdString(model.label(3)) + u" \u00B7 triple"_s);
    // With no presses there is no latest one, and the caller gets nothing rather than a default
    // press.
    QVERIFY(!SwitchPageText::latestPress({}));
}

void TestSwitchPage::cardOffersTheActionThatFits()
{
    const auto store = pageStore(pageForeignRules);
    const AutomationContext ctx { .bridge = nullptr, .store = store.get(), .index = {} };
    const SwitchReading reading = SwitchReader::read("8", store->snapshot());
    // The two callbacks count their calls, which shows that the one button on the card leads to
    // the right place in each case.
    int edits = 0;
    int takeovers = 0;
    // The gestures come from one reading of all rules; only the button and the switch vary between
    // the cards.
    const auto card = [&](int button, const AutoSwitchInfo &info) {
        return std::make_unique<SwitchButtonCard>(
            ctx, info, button, reading.gesturesOf(button), [&] { ++edits; }, [&] { ++takeovers; });
    };

    // Nothing on button 3: set it up.
    auto empty = card(3, pageDimmer());
    // No rules at all: the card says that the button does nothing, names no source and offers to
    // set it up.
    QCOMPARE(empty->action()->text(), u"Set Up\u2026"_s);
    QVERIFY(empty->findChild<QLabel *>(u"doesNothing"_s));
    QVERIFY(empty->sourceLabels().isEmpty());
    empty->action()->click();
    QCOMPARE(edits, 1);

    // Only ours on button 2: edit it.
    QCOMPARE(card(2, pageDimmer())->action()->text(), u"Edit\u2026"_s);
    QCOMPARE(card(2, pageDimmer())->sourceLabels(), QStringList { u"Vantrelisk"_s });
    // Without a classic sensor nothing can be edited.
    QVERIFY(!card(2, pageDimmer(std::nullopt))->action()->isEnabled());

    // Two named applications and one the bridge does not list, on button 1: only take-over is offered.
    auto foreign = card(1, pageDimmer(std::nullopt));
    // Rules 11 and 13 both react to 1002. Owner aaaa is in the whitelist and named by it, while
    // cccc isn't and becomes "Other app".
    QCOMPARE(foreign->action()->text(), u"Take Over\u2026"_s);
    QCOMPARE(foreign->action()->font(), controlFont(ControlSize::small)); // the card's one small button
    // Unlike Edit, taking over stays possible for a switch without a classic sensor.
    QVERIFY(foreign->action()->isEnabled());
    QCOMPARE(foreign->sourceLabels(), (QStringList { u"Hue app (Phone)"_s, u"Other app"_s }));
    foreign->action()->click();
    QCOMPARE(takeovers, 1);
    // A range of codes is no gesture: the page lists it among the rules that also react.
    QCOMPARE(card(4, pageDimmer())->sourceLabels(), QStringList {});
    // Rule 12 asks for codes above 4001 and below 4003. Only 4002 fits, but the condition is still
    // a range, so it lands here and not on button 4.
    QCOMPARE(reading.unreadable.size(), std::size_t(1));
}

void TestSwitchPage::cardHighlightsARecentPress_data()
{
    // The age is counted back from a fixed moment, so the limit can be tested to the millisecond.
    QTest::addColumn<int>("ageMs");
    QTest::addColumn<int>("event"); // -1: a gesture the program does not know
    QTest::addColumn<QString>("chip");
    QTest::newRow("5.9 s") << 5900 << int(ButtonEventKind::shortRelease) << u"Press"_s;
    // The limit itself is already outside: 5900 ms is lit, 6000 ms is not.
    QTest::newRow("6 s is over") << 6000 << int(ButtonEventKind::shortRelease) << QString();
    QTest::newRow("instant press") << 100 << int(ButtonEventKind::initialPress) << u"Press (instant)"_s;
    QTest::newRow("long release") << 100 << int(ButtonEventKind::longRelease) << u"Long press"_s;
    QTest::newRow("double") << 100 << int(ButtonEventKind::doubleShortRelease) << u"Double press"_s;
    // A press of unknown kind still lights the card, with a general word in place of its raw name.
    QTest::newRow("unknown") << 100 << -1 << u"Pressed"_s;
}

void TestSwitchPage::cardHighlightsARecentPress()
{
    QFETCH(int, ageMs);
    QFETCH(int, event);
    QFETCH(QString, chip);
    const auto store = pageStore();
    const AutomationContext ctx { .bridge = nullptr, .store = store.get(), .index = {} };
    // No gestures and no callbacks: the highlight doesn't depend on the button having any rules.
    SwitchButtonCard card(ctx, pageDimmer(), 1, {}, {}, {});
    const QDateTime now(QDate(2026, 12, 18), QTime(9, 0), Qt::UTC);
    // A table cell can't easily hold "no event", so -1 stands for it and is turned into an empty
    // optional here.
    const std::optional<ButtonEventKind> kind = event < 0 ? std::nullopt : std::optional(ButtonEventKind(event));
    card.setPress(pagePress(kind, now.addMSecs(-ageMs), 1, u"mystery"_s), now);
    QCOMPARE(card.chipText(), chip);
    // Chip and highlight come and go together; neither may show without the other.
    QCOMPARE(card.isHighlighted(), !chip.isEmpty());
    card.setPress(std::nullopt, now);
    QVERIFY(!card.isHighlighted());
}

void TestSwitchPage::cardHighlightEasesInAndOut_data()
{
    // Only a card that is really on screen is animated. One that is not takes the final look at
    // once, so no animation runs unseen.
    QTest::addColumn<bool>("onScreen");
    QTest::newRow("on screen eases") << true;
    QTest::newRow("off screen lands at once") << false;
}

void TestSwitchPage::cardHighlightEasesInAndOut()
{
    QFETCH(bool, onScreen);
    const auto store = pageStore();
    const AutomationContext ctx { .bridge = nullptr, .store = store.get(), .index = {} };
    SwitchButtonCard card(ctx, pageDimmer(), 1, {}, {}, {});
    if (onScreen) {
        card.show();
        // Being shown isn't enough; the window must be exposed before the press for the card to
        // count as on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&card));
    }
    const QDateTime now(QDate(2026, 12, 18), QTime(9, 0), Qt::UTC);
    card.setPress(pagePress(ButtonEventKind::shortRelease, now, 1), now);
    // What the card says changes at once; only its look takes its time.
    QCOMPARE(card.chipText(), u"Press"_s);
    QVERIFY(card.isHighlighted());
    // Read before the event loop runs again, so an animated card is still at its starting value.
    QCOMPARE(card.highlight(), onScreen ? 0.0 : 1.0);
    // This wait lets the animation run. A card that is off screen passes at once.
    QTRY_COMPARE(card.highlight(), 1.0);
    QCOMPARE(card.chipScale(), 1.0);

    // A further press while lit neither dims the card nor shrinks the chip.
    card.setPress(pagePress(ButtonEventKind::repeat, now, 2), now);
    // The second press must not restart the animation from 0, which would show as a flicker while
    // a key is held.
    QCOMPARE(card.highlight(), 1.0);
    QCOMPARE(card.chipScale(), 1.0);
    QCOMPARE(card.chipText(), u"Hold"_s);

    card.setPress(std::nullopt, now);
    QCOMPARE(card.chipText(), QString());
    QVERIFY(!card.isHighlighted());
    // Checked straight after the press is taken away: on screen the chip still has a size, off
    // screen it is already at 0.
    QCOMPARE(card.chipScale() > 0, onScreen); // the chip shrinks away rather than vanishing
    // The empty text above shows that the words are gone long before the chip has shrunk away.
    QTRY_COMPARE(card.chipScale(), 0.0);
    QCOMPARE(card.highlight(), 0.0);
}

void TestSwitchPage::cardGestureRows()
{
    // An instant press alone is "Press"; beside a short release it is "Press (instant)". Partly disabled rules are
    // not "Turned off"; a gesture whose every rule is off is.
    constexpr std::string_view rules = R"({
        "1": {"name": "VRK: a b1 down", "status": "enabled",
              "conditions": [{"address": "/sensors/8/state/buttonevent", "operator": "eq", "value": "1000"},
                             {"address": "/sensors/8/state/lastupdated", "operator": "dx"}],
              "actions": [{"address": "/groups/1/action", "method": "PUT", "body": {"on": true}}]},
        "2": {"name": "VRK: a b2 down", "status": "disabled",
              "conditions": [{"address": "/sensors/8/state/buttonevent", "operator": "eq", "value": "2000"},
                             {"address": "/sensors/8/state/lastupdated", "operator": "dx"}],
              "actions": [{"address": "/groups/1/action", "method": "PUT", "body": {"on": true}}]},
        "3": {"name": "VRK: a b2 short", "status": "enabled",
              "conditions": [{"address": "/sensors/8/state/buttonevent", "operator": "eq", "value": "2002"},
                             {"address": "/sensors/8/state/lastupdated", "operator": "dx"}],
              "actions": [{"address": "/groups/1/action", "method": "PUT", "body": {"on": false}}]},
        "4": {"name": "VRK: a b3 short", "status": "enabled",
              "conditions": [{"address": "/sensors/8/state/buttonevent", "operator": "eq", "value": "3002"},
                             {"address": "/sensors/8/state/lastupdated", "operator": "dx"},
                             {"address": "/config/localtime", "operator": "in", "value": "T07:00:00/T09:30:00"}],
              "actions": [{"address": "/groups/1/action", "method": "PUT", "body": {"on": true}}]}
    })";
    const auto store = pageStore(rules);
    const AutomationContext ctx { .bridge = nullptr, .store = store.get(), .index = {} };
    const SwitchReading reading = SwitchReader::read("8", store->snapshot());
    // Collects the texts of all labels with one object name. The names are how these tests find
    // the parts of a card, so renaming one in the card breaks them.
    const auto texts = [](const QWidget &card, const QString &name) {
        QStringList out;
        for (const QLabel *label : card.findChildren<QLabel *>(name)) {
            out << label->text();
        }
        return out;
    };
    // Button 1 has only the rule for 1000, the instant press. With nothing to tell it apart from,
    // it is simply "Press".
    SwitchButtonCard one(ctx, pageDimmer(), 1, reading.gesturesOf(1), {}, {});
    QCOMPARE(texts(one, u"gestureName"_s), QStringList { u"Press"_s });
    QCOMPARE(texts(one, u"slotActions"_s), QStringList { u"Turn Living room on"_s });
    QVERIFY(texts(one, u"turnedOff"_s).isEmpty());
    SwitchButtonCard two(ctx, pageDimmer(), 2, reading.gesturesOf(2), {}, {});
    // Button 2 has both 2000 and 2002, so the instant one needs its addition.
    QCOMPARE(texts(two, u"gestureName"_s), (QStringList { u"Press (instant)"_s, u"Press"_s }));
    // Appears once: the rule for 2000 is disabled and is its gesture's only rule, while the one
    // for 2002 is enabled.
    QCOMPARE(texts(two, u"turnedOff"_s), QStringList { u"Turned off in Rules"_s });
    QVERIFY(texts(two, u"intervalPill"_s).isEmpty()); // all day: no pill
    // A slot of a part of the day leads with its span: caption text, not bold, in the secondary colour.
    SwitchButtonCard three(ctx, pageDimmer(), 3, reading.gesturesOf(3), {}, {});
    // The condition "T07:00:00/T09:30:00" becomes a span without seconds, joined by an en dash.
    QCOMPARE(texts(three, u"intervalPill"_s), QStringList { u"07:00\u201309:30"_s });
    const QLabel *pill = three.findChild<QLabel *>(u"intervalPill"_s);
    QCOMPARE(pill->font().weight(), textFont(TextStyle::caption).weight());
    QCOMPARE(pill->font().pixelSize(), textFont(TextStyle::caption).pixelSize());
    // Compared with the colour worked out for the pill's own palette, so the check holds in light
    // and dark appearance.
    QCOMPARE(pill->palette().color(QPalette::WindowText), Theme::color(Theme::secondaryLabel, pill->palette()));

    // A reading the slots can't show wholly says so, with its first note, every note as help.
    SwitchReading::Gesture loose = reading.gesturesOf(1).front();
    // A copy of a real gesture, marked as inexact by hand. Without notes the card falls back to a
    // general sentence.
    loose.exact = false;
    SwitchButtonCard plainly(ctx, pageDimmer(), 1, { loose }, {}, {});
    QCOMPARE(texts(plainly, u"approximate"_s), QStringList { u"Shown approximately."_s });
    // With notes the first takes the place of that sentence, and the tooltip carries them all, one
    // to a line.
    loose.notes = { "First note.", "Second note." };
    SwitchButtonCard noted(ctx, pageDimmer(), 1, { loose }, {}, {});
    QCOMPARE(texts(noted, u"approximate"_s), QStringList { u"First note."_s });
    QCOMPARE(noted.findChild<QLabel *>(u"approximate"_s)->toolTip(), u"First note.\nSecond note."_s);
}

// The simulator's dimmer (sensor 8) has another application's rule for "on": the banner and take-over show, and
// a click on that key asks to take it over while another key asks for the configurator.
void TestSwitchPage::pageReadsTheBridgesRules()
{
    SwitchesView &screen = view();
    V1Datastore &store = m_world->model->v1Stores().store(m_connection->id());
    // The rules come in after the switches that view() waits for, so they need a wait of their
    // own.
    QTRY_VERIFY(!store.snapshot().rules.empty());
    std::string dimmerID;
    for (const AutoSwitchInfo &info : screen.all()) {
        if (info.v1SensorID == std::optional<std::string>("8")) {
            dimmerID = info.id();
        }
    }
    QVERIFY(!dimmerID.empty());
    screen.select(dimmerID);
    AutoSwitchPage *page = screen.page();
    QVERIFY(page);
    // The page reads the rules for itself after being selected; the banner and the cards depend on
    // that reading.
    QTRY_VERIFY(page->reading() && !page->reading()->gestures.empty());
    QVERIFY(page->banner()->isVisibleTo(page));
    for (const QWidget *child : page->findChildren<QWidget *>()) {
        if (const auto *symbol = dynamic_cast<const SymbolView *>(child)) {
            // A misspelt symbol name would otherwise only show as a gap on the page. The message
            // names the symbol concerned.
            QVERIFY2(hasSymbol(symbol->symbol()), qPrintable(symbol->symbol()));
        }
    }
    QVERIFY(page->card(1));
    QCOMPARE(page->card(1)->action()->text(), u"Take Over\u2026"_s);

    // Opening the menu would emit this signal. Doing it by hand lets the entries be brought up to
    // date without a popup on screen.
    page->moreMenu()->content()->aboutToShow();
    QStringList items;
    for (const QAction *action : page->moreMenu()->content()->actions()) {
        if (!action->isSeparator()) {
            items << action->text();
        }
    }
    // The doubled ampersand is how Qt writes a plain "&" in a menu; a single one would mark a
    // shortcut key.
    QCOMPARE(items,
        (QStringList {
            u"Edit Name && Room\u2026"_s, u"Set Up All Buttons\u2026"_s, u"Take Over All Buttons\u2026"_s }));

    // Stands for a click on key 1 of the drawing. Another application's rule is on it, so the page
    // goes to the take-over of just this button.
    emit page->drawing()->tapped(1);
    QVERIFY(page->editing());
    QCOMPARE(page->editing()->id(), u"t[1]"_s);
    // The sheet isn't there at once: what is being edited changes first, and the dialog follows.
    QTRY_VERIFY(page->sheet() && page->sheet()->isVisible());
    auto *sheet = page->sheet()->findChild<SwitchTakeoverSheet *>();
    QVERIFY(sheet);
    QVERIFY(sheet->title().startsWith(u"Take Over "_s));
    sheet->secondary()->click(); // Cancel
    // Cancelling must clear the editing state too, or the page would still think a sheet is open.
    QVERIFY(!page->editing());

    // No configurator is connected here, so a key without other applications' rules opens no empty sheet.
    emit page->drawing()->tapped(3);
    // The request is dropped altogether and doesn't stay behind as a sheet waiting to be shown.
    QVERIFY(!page->editing());
    QVERIFY(!page->sheet());
}

void TestSwitchPage::pressLightsKeyAndCardAndClears()
{
    SwitchesView &screen = view();
    auto &sim = m_bridge->sim.simulator();
    // A press made before the program listens to the event stream would be lost, and the waits
    // below would run out.
    QTRY_VERIFY(sim.eventStreamCount() >= 1);
    QVERIFY(sim.classicRules().press(u"8"_s, 2, u"short_release"_s));
    // No switch is selected by the test: the page for sensor 8 has to be up by itself.
    QTRY_VERIFY(screen.page() && screen.page()->info().v1SensorID == std::optional<std::string>("8"));
    AutoSwitchPage *page = screen.page();
    QTRY_VERIFY(page->card(2) && page->card(2)->isHighlighted());
    QCOMPARE(page->card(2)->chipText(), u"Press"_s);
    QVERIFY(!page->card(1)->isHighlighted());
    QVERIFY(page->drawing()->isRippling(2) || page->drawing()->key(2));
    QCOMPARE(page->tagText(), QString::fromStdString(page->info().model.label(2)) + u" \u00B7 Press"_s);
    // One press gives one entry, even though it shows in the card, the tag and the list at once.
    QCOMPARE(page->recentTexts().size(), 1);
    // Both fades must have ended before the next press, so that the 0 checked after it can only be
    // a new start.
    QTRY_COMPARE(page->tagFade(), 1.0);
    QTRY_COMPARE(page->card(2)->highlight(), 1.0);

    // A newer press brings its own tag, fading in over the last one.
    const AutoButtonPress held = pagePress(ButtonEventKind::repeat, m_world->model->v1Stores().now(), 1'000'000);
    // Handed to the page directly, past the screen and the simulator, so the state right after it
    // can be checked before any event runs.
    page->setLive({ { 3, held } }, std::nullopt, {});
    QCOMPARE(page->tagText(), QString::fromStdString(page->info().model.label(3)) + u" \u00B7 Hold"_s);
    // The new tag starts unseen, though its text is already the new one.
    QCOMPARE(page->tagFade(), 0.0);
    QTRY_COMPARE(page->tagFade(), 1.0);
    screen.select(screen.page()->info().id()); // the screen's own presses again

    // The model's clock is moved by hand. After 5900 ms the press still counts; the next 100 ms
    // reach the limit of 6000.
    m_world->clock.advance(std::chrono::milliseconds(5900));
    QVERIFY(page->card(2)->isHighlighted());
    m_world->clock.advance(std::chrono::milliseconds(100));
    // The card goes dark once the change of time has been handled, and the tag is emptied with it.
    QTRY_VERIFY(!page->card(2)->isHighlighted());
    QCOMPARE(page->tagText(), QString());
    QCOMPARE(page->recentTexts().size(), 1); // the feed keeps it
}

void TestSwitchPage::openConfiguratorFollowsLivePresses()
{
    SwitchesView &screen = view();
    // The page leaves making the configurator to its owner. Without this factory the sheet for all
    // buttons wouldn't open.
    screen.setConfiguratorFactory([](QDialog &sheet, const SwitchConfiguratorRequest &request) -> QWidget * {
        return new SwitchConfiguratorView(request, &sheet);
    });
    auto &sim = m_bridge->sim.simulator();
    QTRY_VERIFY(sim.eventStreamCount() >= 1);
    QVERIFY(sim.classicRules().press(u"8"_s, 1, u"short_release"_s));
    QTRY_VERIFY(screen.page() && screen.page()->info().v1SensorID == std::optional<std::string>("8"));
    AutoSwitchPage *page = screen.page();
    // Opens the sheet for all buttons, the form of the configurator that has a drawing with keys.
    page->setEditing(SwitchSheet::forAll());
    QTRY_VERIFY(page->sheet() && page->sheet()->isVisible());
    // The page hands out its sheet under a more general type. The cast relies on it being a
    // SheetDialog, which is how the configurator inside is reached.
    auto *configurator = qobject_cast<SwitchConfiguratorView *>(static_cast<SheetDialog *>(page->sheet())->content());
    QVERIFY(configurator && configurator->drawing());
    AutoSwitchKeyButton *key = configurator->drawing()->key(2);
    QVERIFY(key);
    // The description tells a key's state in words, so comparing it shows that both drawings agree
    // without looking at pixels.
    QCOMPARE(key->accessibleDescription(), page->drawing()->key(2)->accessibleDescription());

    QVERIFY(sim.classicRules().press(u"8"_s, 2, u"short_release"_s));
    QTRY_VERIFY(page->card(2)->isHighlighted());
    // Makes sure the comparison below isn't one of two empty texts.
    QVERIFY(!key->accessibleDescription().isEmpty());
    QCOMPARE(key->accessibleDescription(), page->drawing()->key(2)->accessibleDescription());
    // A press again of a key already lit sets off its ripple.
    QVERIFY(sim.classicRules().press(u"8"_s, 2, u"short_release"_s));
    // The first press lights the key; this one finds it lit, so only the ripple can tell the user
    // that it was pressed again.
    QTRY_VERIFY(configurator->drawing()->isRippling(2));

    // And lets go of it when the page does.
    m_world->clock.advance(std::chrono::seconds(6));
    QTRY_VERIFY(!page->card(2)->isHighlighted());
    // The configurator takes its state from the page, so both must drop the press together and
    // neither keep it longer.
    QCOMPARE(key->accessibleDescription(), page->drawing()->key(2)->accessibleDescription());
    // Presses coming and going must not close or rebuild the sheet someone is working in.
    QVERIFY(page->sheet() && page->sheet()->isVisible());
}

void TestSwitchPage::drawn()
{
    SwitchesView &screen = view();
    auto &sim = m_bridge->sim.simulator();
    QTRY_VERIFY(sim.eventStreamCount() >= 1);
    V1Datastore &store = m_world->model->v1Stores().store(m_connection->id());
    QTRY_VERIFY(!store.snapshot().rules.empty());
    QVERIFY(sim.classicRules().press(u"8"_s, 1, u"short_release"_s));
    QTRY_VERIFY(screen.page() && screen.page()->card(1) && screen.page()->card(1)->isHighlighted());
    // Waits for both fades to end, so that the picture shows the finished look and is the same in
    // every run.
    QTRY_COMPARE(screen.page()->card(1)->highlight(), 1.0);
    QTRY_COMPARE(screen.page()->tagFade(), 1.0);
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(screen);
    // Tried repeatedly, as the layout may need a few more passes. The message is worked out anew
    // and lists what is still cut.
    QTRY_VERIFY2(pagetest::cutByThePane(*screen.page()).isEmpty(),
        qPrintable(pagetest::cutByThePane(*screen.page()).join(u'\n')));
    vrktest::saveShot(screen, u"switches-page"_s);

    AutoSwitchPage *page = screen.page();
    // Goes straight to the sheet for button 1, without the click on the key.
    page->setEditing(SwitchSheet::takeOver({ 1 }));
    QTRY_VERIFY(page->sheet() && page->sheet()->isVisible());
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(*page->sheet());
    vrktest::saveShot(*page->sheet(), u"switches-takeover"_s);
}

// The switches of the home fixture in a 2,000-light home (253 rooms, 2,000 scenes), in the pane of the default
// window: each switch's page fits it.
void TestSwitchPage::largeHomeFitsThePane()
{
    QFile fixture(QStringLiteral(VRK_FIXTURES_DIR "/home.json"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    const std::optional<pellanor::JSONValue> tree = pellanor::JSONValue::parse(fixture.readAll().toStdString());
    QVERIFY(tree && tree->find("data") && tree->find("data")->asArray());
    // The ids of the devices that own at least one button. A set, because a switch with four
    // buttons turns up four times.
    std::set<std::string> switches;
    for (const pellanor::JSONValue &resource : *tree->find("data")->asArray()) {
        // A resource of type "button" names its device as the owner; that reference is what makes
        // the device a switch here.
        if (const auto *type = resource.find("type")->asString(); type && *type == "button") {
            switches.insert(*resource.findPath("owner.rid")->asString());
        }
    }
    pellanor::JSONArray extra;
    // A second pass is needed because a device may stand before its buttons in the list, when it
    // isn't yet known to be a switch.
    for (const pellanor::JSONValue &resource : *tree->find("data")->asArray()) {
        const pellanor::JSONValue *owner = resource.findPath("owner.rid");
        const pellanor::JSONValue *id = resource.find("id");
        // Takes the device itself, by its own id, and everything it owns, so each switch arrives
        // complete in the large home.
        if ((id && id->asString() && switches.contains(*id->asString()))
            || (owner && owner->asString() && switches.contains(*owner->asString()))) {
            extra.push_back(resource);
        }
    }
    // Without a switch the loop over the pages would check nothing and still pass.
    QVERIFY(!switches.empty());
    vrktest::ScaledHome home;
    // The message is read when the start fails, which is why the home keeps its error as text.
    QVERIFY2(home.start(2000, std::move(extra)), home.error.c_str());
    // Declared after the home, so it is destroyed before the context it works with.
    SwitchesView screen(*home.context);
    screen.setRecordsFolder(home.folder.path() + u"/SwitchTakeovers"_s);
    screen.resize(1100 - 222, 720); // the pane beside the sidebar in a window of the default size
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    // Equal numbers mean that every switch of the fixture arrived and that the large home added
    // none of its own.
    QTRY_COMPARE(screen.all().size(), switches.size());
    for (const AutoSwitchInfo &info : screen.all()) {
        screen.select(info.id());
        // Each page is laid out anew for its switch, so posted events are run before anything is
        // measured.
        QTRY_VERIFY(screen.page());
        testsupport::drainPostedEvents();
        VERIFY_NO_CLIPPED_TEXT(screen);
        QVERIFY2(pagetest::cutByThePane(*screen.page()).isEmpty(),
            qPrintable(pagetest::cutByThePane(*screen.page()).join(u'\n')));
        // The first eight characters of the id keep the pictures of the switches apart without
        // long file names.
        vrktest::saveShot(screen, u"switches-page-large-home-"_s + QString::fromStdString(info.id()).left(8));
    }
}

// As the class is declared in this source file, its meta-object code is included right after it.
VRK_TEST_MAIN(TestSwitchPage)
#include "TestSwitchPage.moc"
#include "features/automation/switches/SwitchActionMetaType.h"
