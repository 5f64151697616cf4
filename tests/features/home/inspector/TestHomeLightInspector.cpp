/*
 * Runs the complete light inspector inside a small app world with a model, settings, a screen
 * registry and a simulated bridge. The tests act through the header, the menu and the sliders,
 * then look at what was written to the bridge or requested from the model. In the other direction
 * they change a resource in the simulator and wait until the connection has passed it on and the
 * inspector has followed. Further tests cover the stored section states, the width of the pane and
 * a switch that the bridge refuses.
 */
#include <algorithm>

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "features/home/HomeSettings.h"
#include "features/home/inspector/HomeInspectorScreens.h"
#include "features/home/inspector/HomeLightInspector.h"
#include "features/system/devices/DevicesScreens.h"
#include "features/system/devices/SysDeleteDeviceSheet.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "shared/BrightnessSlider.h"
#include "shared/HomeInspectorSection.h"
#include "shared/PowerToggle.h"
#include "shell/AppModel.h"
#include "shell/ScreenRegistry.h"
#include "support/AppWorld.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/InspectorHome.h"
#include "support/Json.h"
#include "support/Shots.h"
#include "support/ShownText.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::Light;

namespace
{

// Builds a light from the given JSON members plus id, type and owner, which is enough for the pure
// helper functions. Empty members leave out the comma, since the JSON would not parse with a
// trailing one.
Light lightForInspector(const std::string &members)
{
    return *vrktest::decode<Light>(R"({"id": "l", "type": "light", "owner": {"rid": "d", "rtype": "device"})"
        + (members.empty() ? std::string() : ", " + members) + "}");
}

// Finds an item by its text as a user sees it, which may differ from the raw action text. Gives
// null when nothing matches; callers that trigger the result at once depend on the exact label,
// ellipsis included.
QAction *action(QMenu *menu, const QString &text)
{
    for (QAction *item : menu->actions()) {
        if (vrktest::shownText(item->text()) == text) {
            return item;
        }
    }
    return nullptr;
}

}

// A new World is made for each test and each data row, so stored settings, model requests and
// recorded writes do not carry over.
class TestHomeLightInspector final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void raisedBrightness();
    void headerTexts();

    void sectionsFollowTheLight_data();
    void sectionsFollowTheLight();
    void brightnessWrites();
    void headerPowerAndMenu();
    void banners();
    void technicalFactsFollowOnlyWhatTheyShow();
    void deleteLeavesLightNotFound();
    void registeredForTheHomeRow();
    void drawsTheInspector();
    void longRoomNameFitsThePane();
    void failedSwitchNamesTheLightAndTurnsBack_data();
    void failedSwitchNamesTheLightAndTurnsBack();

private:
    // Members are destroyed from the last to the first. The context refers to the other three and
    // therefore stands last, so it goes before anything it points to.
    struct World
    {
        vrktest::ModelWorld model;
        vrktest::InspectorBridge home;
        ScreenRegistry registry; // the delete sheet comes from the devices folder, as in the program
        // Optional because it can be filled only after the model is loaded and the bridge is
        // running; init does this.
        std::optional<ScreenContext> context;
    };
    std::unique_ptr<World> m_world;
    // Valid only between init and cleanup, and only once the context has been set.
    ScreenContext &context() { return *m_world->context; }
    QStringList writes() { return m_world->home.writes(); }
};

void TestHomeLightInspector::init()
{
    m_world = std::make_unique<World>();
    // Comes before the context is built, which dereferences the model.
    m_world->model.loadModel();
    QVERIFY(m_world->home.start());
    registerDevicesScreens(m_world->registry);
    // The inspector gets all of its surroundings from here, so a test that changes a setting or
    // reads a request from the model works on the same objects the inspector uses.
    m_world->context.emplace(ScreenContext { .connection = *m_world->home.connection,
        .model = *m_world->model.model,
        .clock = pellanor::Clock::system(),
        .settings = m_world->model.settings,
        .registry = &m_world->registry });
}

void TestHomeLightInspector::cleanup()
{
    // The inspectors are locals of the test functions and are gone by now. The events left over
    // from them and from the world are run afterwards, so that the next test starts with an empty
    // queue.
    m_world.reset();
    vrktest::drainEvents();
}

void TestHomeLightInspector::raisedBrightness()
{
    // The light cannot go below 5, so 3 is raised to 5, while 5 and 5.5 stay as they are.
    const Light five = lightForInspector(R"("dimming": {"brightness": 50, "min_dim_level": 5})");
    QCOMPARE(homeRaisedBrightness(five, 3), 5.0);
    QCOMPARE(homeRaisedBrightness(five, 5), 5.0);
    QCOMPARE(homeRaisedBrightness(five, 5.5), 5.5);
    // Without a known minimum, whether the level or the whole dimming block is missing, the value
    // passes unchanged.
    QCOMPARE(homeRaisedBrightness(lightForInspector(R"("dimming": {})"), 1), 1.0);
    QCOMPARE(homeRaisedBrightness(lightForInspector({}), 1), 1.0);
}

void TestHomeLightInspector::headerTexts()
{
    // Each name is set off, so a right-to-left room name keeps to itself.
    QCOMPARE(homePlaceLine(std::string("Living"), std::string("Hue go")), u"\u2068Living\u2069 · \u2068Hue go\u2069"_s);
    // When one of the names is missing the dot goes with it, and with neither the line is empty.
    QCOMPARE(homePlaceLine(std::nullopt, std::string("Hue go")), u"\u2068Hue go\u2069"_s);
    QCOMPARE(homePlaceLine(std::string("Living"), std::nullopt), u"\u2068Living\u2069"_s);
    QCOMPARE(homePlaceLine(std::nullopt, std::nullopt), QString());
    // Gives a connectivity record with the status set, or with none when passed null. That is not
    // the same as having no record at all, which is checked separately.
    const auto zigbee = [](const char *status) {
        pellanor::ZigbeeConnectivity link;
        link.status = status ? std::optional<std::string>(status) : std::nullopt;
        return std::optional(link);
    };
    // The status is put into the sentence with its underscore turned into a space.
    QCOMPARE(homeUnreachableText(zigbee("connectivity_issue")),
        std::optional(
            u"The bridge can’t reach this light (connectivity issue). Check that it’s powered at the wall."_s));
    QCOMPARE(homeUnreachableText(zigbee("connected")), std::nullopt);
    // A status that is not known raises no warning, and neither does a missing record: the text
    // appears only when the bridge reports a problem.
    QCOMPARE(homeUnreachableText(zigbee(nullptr)), std::nullopt);
    QCOMPARE(homeUnreachableText(std::nullopt), std::nullopt);
}

void TestHomeLightInspector::sectionsFollowTheLight_data()
{
    QTest::addColumn<QString>("light");
    QTest::addColumn<QStringList>("sections");
    QTest::newRow("colour lamp") << u"light-desk"_s
                                 << QStringList { u"Brightness"_s, u"Wake up & wind down"_s, u"Signal & identify"_s,
                                        u"Power-on behaviour"_s, u"Identity"_s, u"Technical"_s };
    // The hall light lists timed effects, but only no_effect, which leaves nothing to start, so
    // the wake up section is missing.
    QTest::newRow("white lamp, only no_effect timed") << u"light-hall"_s
                                                      << QStringList { u"Brightness"_s, u"Signal & identify"_s,
                                                             u"Power-on behaviour"_s, u"Identity"_s, u"Technical"_s };
    // The porch light is a plug that cannot be dimmed and has no Brightness section.
    QTest::newRow("plug") << u"light-porch"_s
                          << QStringList { u"Signal & identify"_s, u"Power-on behaviour"_s, u"Identity"_s,
                                 u"Technical"_s };
    QTest::newRow("no powerup") << u"light-lamp"_s
                                << QStringList { u"Brightness"_s, u"Signal & identify"_s, u"Identity"_s,
                                       u"Technical"_s };
}

void TestHomeLightInspector::sectionsFollowTheLight()
{
    QFETCH(QString, light);
    QFETCH(QStringList, sections);
    HomeLightInspector inspector(light.toStdString(), context());
    QVERIFY(inspector.isShowingLight());
    // The editors that are not built here yet leave their sections out; the rest keep their order.
    QStringList shown;
    for (const QString &title : inspector.sectionTitles()) {
        if (sections.contains(title)) {
            shown.append(title);
        }
    }
    // Compares the order too, as the titles were collected in the order in which the inspector
    // lists them.
    QCOMPARE(shown, sections);
    // First display with nothing stored: the editing sections open, the rest collapsed.
    for (const QString &title : inspector.sectionTitles()) {
        HomeInspectorSection *section = inspector.section(title);
        const bool collapsed
            = QStringList { u"Signal & identify"_s, u"Power-on behaviour"_s, u"Identity"_s, u"Technical"_s }.contains(
                title);
        // Goes over all titles the inspector has, also those the row does not name: whatever is
        // not in the short list of collapsed sections must be open.
        QCOMPARE(section->isCollapsed(), collapsed);
        // The state is part of the header's accessible name, so a screen reader announces it.
        QVERIFY(section->header()->accessibleName().endsWith(collapsed ? u"collapsed"_s : u"expanded"_s));
    }
}

void TestHomeLightInspector::brightnessWrites()
{
    settings::homeTransitionMs.write(m_world->model.settings, 400);
    HomeLightInspector desk("light-desk", context()); // on, minimum dim level 0.2
    // A drag to 0.1 lies below the light's minimum and is sent as 0.2. The stored transition of
    // 400 goes along as the duration of the change.
    desk.dragBrightness(0.1);
    QTRY_COMPARE(writes(),
        QStringList { uR"(PUT light/light-desk {"dimming":{"brightness":0.2},"dynamics":{"duration":400}})"_s });

    // A negative transition means that none is set, so the writes below have no dynamics block at
    // all.
    settings::homeTransitionMs.write(m_world->model.settings, -1);
    HomeLightInspector hall("light-hall", context()); // off: the write switches it on
    hall.dragBrightness(30);
    QTRY_COMPARE(writes().size(), 2);
    QCOMPARE(writes().last(), uR"(PUT light/light-hall {"dimming":{"brightness":30},"on":{"on":true}})"_s);
    // By now the light is on, so this write carries the brightness alone, without the on block of
    // the one before.
    hall.presetBrightness(1);
    QTRY_COMPARE(writes().size(), 3);
    QCOMPARE(writes().last(), uR"(PUT light/light-hall {"dimming":{"brightness":1}})"_s);
    // The optimistic change shows at once on the slider.
    auto *slider = hall.findChild<BrightnessSlider *>(u"brightness"_s);
    QTRY_COMPARE(slider->value(), 1.0);
}

void TestHomeLightInspector::headerPowerAndMenu()
{
    HomeLightInspector hall("light-hall", context());
    HomeLightInspectorHeader *header = hall.header();
    auto *badge = header->findChild<HomeBadgeButton *>(u"badge"_s);
    // The tooltip names what a click will do, not the present state, so it changes to "Turn off"
    // once the light is on.
    QCOMPARE(badge->toolTip(), u"Turn on"_s);
    // The direction marks around each name are removed first, so the test can state the plain
    // text.
    QCOMPARE(vrktest::withoutIsolates(header->findChild<QLabel *>(u"place"_s)->accessibleName()),
        u"Hallway · Hue ambiance ceiling"_s);
    badge->click();
    QTRY_COMPARE(writes(), QStringList { uR"(PUT light/light-hall {"on":{"on":true}})"_s });
    QTRY_COMPARE(badge->toolTip(), u"Turn off"_s);

    QMenu *menu = header->moreMenu();
    QVERIFY(menu);
    QStringList items;
    for (QAction *item : menu->actions()) {
        // A separator has no text and is entered as a dash, which lets the list check where the
        // dividers stand.
        items.append(item->isSeparator() ? u"—"_s : vrktest::shownText(item->text()));
    }
    // Hall has no older-interface id: the divider follows "Copy Light ID".
    QCOMPARE(items,
        (QStringList { u"Edit Name & Room…"_s, u"Identify"_s, u"—"_s, u"Copy Light ID"_s, u"—"_s,
            u"Replace With Another Light…"_s, u"Delete Light…"_s }));
    action(menu, u"Copy Light ID"_s)->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), u"light-hall"_s);
    action(menu, u"Identify"_s)->trigger();
    // Like the identify button of the signal editor, the menu item addresses the owning device.
    QTRY_COMPARE(writes().last(), uR"(PUT device/dev-hall {"identify":{"action":"identify"}})"_s);
    action(menu, u"Edit Name & Room…"_s)->trigger();
    // Editing opens nothing here by itself; it leaves a request in the model. The request names
    // both the device and the light.
    QCOMPARE(context().model.editDeviceRequest(),
        std::optional(DeviceEditRequest { .deviceID = "dev-hall", .lightID = "light-hall" }));
    action(menu, u"Replace With Another Light…"_s)->trigger();
    QCOMPARE(context().model.replaceRequest()->oldDeviceID, std::optional<std::string>("dev-hall"));
    // Clears the request made from the menu, so that the next check can pass only if the button
    // has made its own.
    context().model.setReplaceRequest(std::nullopt);
    hall.findChild<QPushButton *>(u"replaceLight"_s)->click(); // the identity section's button: the same device
    QCOMPARE(context().model.replaceRequest()->oldDeviceID, std::optional<std::string>("dev-hall"));

    HomeLightInspector desk("light-desk", context());
    // The desk light has an older id, so its menu has one item more than the hall's, with that id
    // in its label.
    QVERIFY(action(desk.header()->moreMenu(), u"Copy v1 ID (/lights/1)"_s));
    HomeLightInspector lamp("light-lamp", context()); // its device is gone: no menu
    QCOMPARE(lamp.header()->moreMenu(), nullptr);
}

void TestHomeLightInspector::banners()
{
    HomeLightInspector hall("light-hall", context());
    auto *unreachable = hall.header()->findChild<HomeBanner *>(u"unreachable"_s);
    auto *streaming = hall.header()->findChild<HomeBanner *>(u"streaming"_s);
    // The hall light has a connectivity issue from the start but is not streaming, so one banner
    // shows and the other is hidden.
    QVERIFY(!unreachable->isHidden());
    QVERIFY(unreachable->text().contains(u"(connectivity issue)"_s));
    QVERIFY(streaming->isHidden());
    QVERIFY(
        m_world->home.sim().changeResource(u"light"_s, u"light-hall"_s, QJsonObject { { u"mode"_s, u"streaming"_s } }));
    QTRY_VERIFY(!streaming->isHidden());
    // The two banners do not exclude each other: streaming appears below or beside the warning
    // without replacing it.
    QVERIFY(!unreachable->isHidden());
}

// The technical section follows every resource; a change that alters none of its facts leaves its rows standing.
void TestHomeLightInspector::technicalFactsFollowOnlyWhatTheyShow()
{
    HomeLightInspector desk("light-desk", context());
    auto *facts = desk.findChild<QWidget *>(u"facts"_s);
    QVERIFY(facts);
    // Finds the label that reads Mode and returns the one after it, which relies on each title
    // being followed by its value in the list of children. Stopping one short of the end keeps
    // that step inside the list. The result is a QPointer, which becomes null when its label is
    // deleted.
    const auto modeValue = [facts] {
        const QList<QLabel *> labels = facts->findChildren<QLabel *>();
        for (qsizetype i = 0; i + 1 < labels.size(); ++i) {
            if (labels[i]->text() == u"Mode"_s) {
                return QPointer<QLabel>(labels[i + 1]);
            }
        }
        return QPointer<QLabel>();
    };
    // Kept as a probe: if the rows were rebuilt, this label would be deleted and the pointer would
    // turn null, even if a new label showed the same text.
    const QPointer<QLabel> mode = modeValue();
    QVERIFY(mode);
    QCOMPARE(mode->text(), u"normal"_s);

    // Changes another light, which alters no fact shown for the desk light.
    QVERIFY(
        m_world->home.sim().changeResource(u"light"_s, u"light-hall"_s, QJsonObject { { u"mode"_s, u"streaming"_s } }));
    QTRY_VERIFY(context().connection.light("light-hall")->mode == "streaming");
    // Every watcher of the inspector has been told, and what that queued has run.
    const auto watchers = desk.findChildren<pellanor::ConnectionWatcher *>();
    // none_of is true for an empty list, so without this check the wait below could pass with
    // nothing to wait for.
    QVERIFY(!watchers.isEmpty());
    QTRY_VERIFY(std::none_of(watchers.begin(), watchers.end(), [](auto *watcher) { return watcher->isPending(); }));
    // Also carries out deletions that were put off, so a replaced label would really be gone
    // before the probe is looked at.
    testsupport::drainPostedEvents();
    QVERIFY(mode);

    QVERIFY(
        m_world->home.sim().changeResource(u"light"_s, u"light-desk"_s, QJsonObject { { u"mode"_s, u"streaming"_s } }));
    // Looks the label up anew each time, because a change to a shown fact may replace the rows and
    // the old pointer with them.
    QTRY_VERIFY(modeValue() && modeValue()->text() == u"streaming"_s);
}

void TestHomeLightInspector::deleteLeavesLightNotFound()
{
    HomeLightInspector desk("light-desk", context());
    desk.show();
    action(desk.header()->moreMenu(), u"Delete Light…"_s)->trigger();
    // The sheet is open while the test goes on, so the trigger does not block until it is closed.
    QDialog *sheet = desk.header()->deleteSheet();
    QVERIFY(sheet);
    auto *content = sheet->findChild<SysDeleteDeviceSheet *>();
    auto *confirm = content->findChild<QLineEdit *>(u"confirm"_s);
    // The name has to be typed to confirm, and the field shows it as its placeholder, so the test
    // need not know it.
    QTest::keyClicks(confirm, confirm->placeholderText()); // the device's name
    content->deleteDevice();
    // Only the device is deleted by the test. The inspector notices that its light has gone as
    // well and changes to the not found page by itself.
    QTRY_VERIFY(!desk.isShowingLight());
    auto *notFound = desk.findChild<QWidget *>(u"lightNotFound"_s);
    QVERIFY(notFound);
    QStringList texts;
    for (const QLabel *label : notFound->findChildren<QLabel *>()) {
        texts.append(label->text());
    }
    QVERIFY(texts.contains(u"Light not found"_s));
    QVERIFY(texts.contains(u"It may have been deleted."_s));
    // The request goes to the device that owns the light, not to the light.
    QVERIFY(writes().contains(u"DELETE device/dev-desk"_s));
}

void TestHomeLightInspector::registeredForTheHomeRow()
{
    // A fresh registry rather than the world's own, so the inspector found in it can only come
    // from the call below.
    ScreenRegistry registry;
    registerLightInspectors(registry);
    // The registry hands out the inspector as a plain widget, and the cast shows which kind was
    // made.
    std::unique_ptr<QWidget> made(registry.makeLightInspector("light-desk", context()));
    QVERIFY(qobject_cast<HomeLightInspector *>(made.get()));
}

void TestHomeLightInspector::drawsTheInspector()
{
    // Stored before the inspector is built. It overrides the default, under which the technical
    // section starts collapsed and would not be in the picture.
    m_world->model.settings.setValue(u"home.inspector.collapsed.tech"_s, false);
    HomeLightInspector desk("light-desk", context());
    desk.setObjectName(u"inspector"_s);
    desk.resize(380, 1500);
    desk.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desk));
    VERIFY_NO_CLIPPED_TEXT(desk);
    vrktest::saveShot(desk, u"home-light-inspector"_s);

    // Drawn as a second case because the header has the extra banner of an unreachable light.
    HomeLightInspector hall("light-hall", context());
    hall.resize(380, 640);
    hall.show();
    QVERIFY(QTest::qWaitForWindowExposed(&hall));
    VERIFY_NO_CLIPPED_TEXT(hall);
    vrktest::saveShot(hall, u"home-light-inspector-unreachable"_s);
}

// A room name of 32 characters, the most a bridge takes, is cut in the header: the inspector never asks for more
// than the Lights screen's 370-point pane, so nothing in it is cut and the pane beside it keeps its divider.
void TestHomeLightInspector::longRoomNameFitsThePane()
{
    const QString longName = u"The long room at the end of hall"_s;
    QCOMPARE(longName.size(), 32);
    QVERIFY(m_world->home.sim().changeResource(
        u"room"_s, u"room-living"_s, QJsonObject { { u"metadata"_s, QJsonObject { { u"name"_s, longName } } } }));
    // Waits until the new name is in the connection's store, so the inspector is built with the
    // long name from the start.
    QTRY_VERIFY(m_world->home.connection->bucket(pellanor::ResourceType::room)
                    .find("room-living")
                    ->findPath("metadata.name")
                    ->stringValue()
        == longName.toStdString());
    // Opens the sections, so that their contents count towards the width and their buttons are
    // checked as well.
    for (const char *key :
        { "brightness", "colour", "gradient", "effects", "timed", "signal", "powerup", "identity", "tech" }) {
        m_world->model.settings.setValue(u"home.inspector.collapsed."_s + QLatin1String(key), false);
    }
    constexpr int pane = 370;
    HomeLightInspector desk("light-desk", context());
    desk.setObjectName(u"inspector"_s);
    // A minimum wider than the pane would push the divider aside, whatever size is set afterwards.
    QVERIFY2(desk.minimumSizeHint().width() <= pane,
        qPrintable(u"the inspector asks for %1 points"_s.arg(desk.minimumSizeHint().width())));
    desk.resize(pane, 2400);
    desk.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desk));
    auto *place = desk.header()->findChild<QLabel *>(u"place"_s);
    // Only the visible text is cut. The accessible name and the tooltip keep the full line, so the
    // name can still be read and heard.
    QVERIFY(vrktest::withoutIsolates(place->accessibleName()).startsWith(longName));
    QCOMPARE(vrktest::withoutIsolates(place->toolTip()), vrktest::withoutIsolates(place->accessibleName()));
    QVERIFY(place->text().contains(u'\u2026'));
    VERIFY_NO_CLIPPED_TEXT(desk);
    // Every control lies inside the pane: the "…" menu, the presets, White, Apply, Stop.
    const QRect inside(QPoint(0, 0), desk.size());
    for (const QAbstractButton *button : desk.findChildren<QAbstractButton *>()) {
        // Buttons that are hidden for the light's present state have no place in the pane and are
        // passed over.
        if (button->isVisibleTo(&desk)) {
            // A button's position is relative to its own parent, so it is mapped to the inspector
            // before it is compared with the pane.
            const QRect shown(button->mapTo(&desk, QPoint(0, 0)), button->size());
            QVERIFY2(
                inside.contains(shown), qPrintable(u"\"%1\" (%2) is cut"_s.arg(button->text(), button->objectName())));
        }
    }
    vrktest::saveShot(desk, u"home-light-inspector-long-room"_s);
}

void TestHomeLightInspector::failedSwitchNamesTheLightAndTurnsBack_data()
{
    QTest::addColumn<bool>("readBackFails");
    // In this row only the write fails, so the connection can ask the bridge for the true state.
    // In the other row that question fails too, and the switch has to turn back without an answer.
    QTest::newRow("the write refused") << false;
    QTest::newRow("the write and its read-back fail") << true;
}

// The bridge refuses a switch: the toast names the light, and the switch shows what the light really is again,
// even when the bridge could not be asked what that is.
void TestHomeLightInspector::failedSwitchNamesTheLightAndTurnsBack()
{
    QFETCH(bool, readBackFails);
    pellanor::BridgeConnection &connection = *m_world->home.connection;
    HomeLightInspector hall("light-hall", context());
    hall.show();
    QVERIFY(QTest::qWaitForWindowExposed(&hall));
    auto *power = hall.header()->findChild<PowerToggle *>(u"power"_s);
    QVERIFY(!power->isOn());
    if (readBackFails) {
        // Two failures: the first for the write, the second for the read that follows it.
        m_world->home.sim().failNextRequests(vantrelisk::sim::BridgeSimulator::Failure::unavailable, 2);
    } else {
        m_world->home.sim().refuseNextWrites(503, 1);
    }
    QTest::mouseClick(power, Qt::LeftButton);
    // Checked without waiting: the click is handled at once and the connection shows the new state
    // before the bridge has answered.
    QCOMPARE(connection.light("light-hall")->isOn(), true); // shown at once
    QTRY_COMPARE(connection.recentErrors().size(), std::size_t(1));
    // The light's name is the context of the error.
    QCOMPARE(connection.recentErrors().front().context, u"Hall"_s);
    // The connection's record turns back first and the switch follows it, so both are waited for.
    QTRY_VERIFY(!connection.light("light-hall")->isOn());
    QTRY_VERIFY(!power->isOn());
    // The simulator's own record never changed, so off is the true state and not just what the
    // inspector shows.
    QVERIFY(
        !m_world->home.sim().resource(u"light"_s, u"light-hall"_s)->value(u"on"_s).toObject().value(u"on"_s).toBool());
}

VRK_TEST_MAIN(TestHomeLightInspector)
#include "TestHomeLightInspector.moc"
