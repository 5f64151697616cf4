/*
 * Drives the overview page as a user would and checks both what it shows and what the bridge ends
 * up with. Most tests sync a connection to a simulated bridge and make the view from a context
 * that ties that connection to an application model. A click travels from the view through the
 * connection to the simulator, whose events come back the same way and redraw the view, so results
 * are awaited with the QTRY macros. Other steps apply events to the connection directly and leave
 * the simulator as it was. The view is declared last in each test, so it is destroyed before the
 * connection it draws from.
 */
#include <QtTest>

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include "features/home/HomeSceneChip.h"
#include "features/home/HomeSettings.h"
#include "features/home/overview/HomeGroupTile.h"
#include "features/home/overview/HomeLazySlot.h"
#include "features/home/overview/HomeLightViews.h"
#include "features/home/overview/HomeOverviewHeader.h"
#include "features/home/overview/HomeSensorStrip.h"
#include "features/home/overview/OverviewView.h"
#include "home-gen/HomeGen.h"
#include "pellanor/core/Clock.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"
#include "shared/BrightnessSlider.h"
#include "shared/EmptyState.h"
#include "shared/PowerToggle.h"
#include "shared/Theme.h"
#include "support/AppWorld.h"
#include "support/ClippedText.h"
#include "support/Shots.h"
#include "support/Simulator.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::BridgeConnection;

namespace
{

// Ids of records in the simulator's home. Those used mainly to look things up in the view or the
// store are std::string, those handed to the simulator QString; a few are converted where they
// serve both.
const std::string overviewLivingRoom = "e0ee17b5-3df3-4ef7-a1d9-121b5b5b7850";
const std::string overviewDownstairs = "54447f58-364e-4434-b658-d6269a9cc70f";
const std::string hallwaySensor = "fe81b02b-7b80-4eed-925d-510005465a5f";
const QString hallwayMotion = u"5d20f095-1140-4c7a-805b-95bdbb2fab1d"_s;
const QString overviewRelax = u"82919a75-79c9-4a5b-82f3-66dbbef2de3c"_s;
const QString overviewLivingCeiling = u"4d665e8f-1dfa-460b-a05c-b9983a432e71"_s;

// The simulator's home, a connection synced to it, and an application model beside it.
struct OverviewWorld
{
    // Members are destroyed in reverse order: the context first, then the connection, then the
    // bridge and the model. Keep this order, as the later ones are built from the earlier ones.
    vrktest::ModelWorld model;
    vrktest::SimulatedBridge bridge;
    std::unique_ptr<BridgeConnection> connection;
    std::optional<ScreenContext> context;

    explicit OverviewWorld(vantrelisk::sim::BridgeSimulator::Options options = {})
        : bridge(std::move(options))
    {
        bridge.consequences = true;
        // Has to happen before start(), which dereferences model.model when it fills the context.
        model.loadModel();
    }

    // Returns false if the simulator does not start, and then leaves connection and context empty.
    // Tests check the result before they dereference w.context.
    bool start()
    {
        if (!bridge.start()) {
            return false;
        }
        pellanor::BridgeInfo info = bridge.info();
        // The subtitle starts with this name, so the texts expected below hold only while it is
        // set before the connection is made.
        info.name = "Hue Bridge Simulator";
        connection
            = std::make_unique<BridgeConnection>(info, bridge.bridgeCredentials(), nullptr, pellanor::Clock::system());
        context.emplace(ScreenContext { .connection = *connection,
            .model = *model.model,
            .clock = pellanor::Clock::system(),
            .settings = model.settings });
        // Only sets the connection going. The sync needs the event loop, so a test that counts on
        // the records being there has to call synced() next.
        connection->connectToBridge();
        return true;
    }

    // Synced, and following the event stream.
    bool synced()
    {
        // Both conditions are needed. The sync brings the records, but a change made on the
        // simulator before its event stream has a listener could go by unseen. The wait ends after
        // 10 seconds, and false is returned.
        return QTest::qWaitFor(
            [this] { return connection->lastFullSync().has_value() && bridge.sim->eventStreamCount() == 1; }, 10000);
    }

    // Reads the simulator's own record and not the connection's copy, so a test can tell a change
    // that reached the bridge from one made locally. An unknown id gives an empty object.
    QJsonObject resource(const QString &type, const QString &id)
    {
        return bridge.sim->resource(type, id).value_or(QJsonObject());
    }
};

// A missing key reads as false at either level, as QJsonValue falls back to an empty object and to
// false.
bool overviewIsOn(const QJsonObject &resource)
{
    return resource.value(u"on"_s).toObject().value(u"on"_s).toBool();
}

}

// Each test builds its own world or connection, so the tests do not depend on each other or on
// their order.
class TestOverviewView final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void dashboardOnTheSimulatorsHome();
    void emptyBridgeInvitesToAddLights();
    void progressWhileNotConnected();
    void allOffAsksFirst();
    void allOffEndsTheActiveScenes();
    void roomSwitchReachesItsLights();
    void roomSwitchReturnsWhenTheBridgeIsGone();
    void recallChangesNothingUntilTheBridgeSays();
    void motionTurnsTheSensorGreen();
    void unreachableTileOpensTheLights();
    void unreachableCountFollowsTheLinks();
    void openingACardSelectsItsGroup();
    void burstOfEventsRedrawsOnce();
    void cardsRedrawFromTheirOwnRecords();
    void largeHomeMakesWhatItShows();
};

// Runs after each test, when its view and world are already gone, so that what is still queued is
// handled before the next test begins.
void TestOverviewView::cleanup()
{
    vrktest::drainEvents();
}

// Checks the page as first drawn, with nothing clicked. The numbers come from the simulator's home
// and have to agree with each other: 5 lights lit in the subtitle, in the first tile and in the
// number of chips under the lit lights.
void TestOverviewView::dashboardOnTheSimulatorsHome()
{
    OverviewWorld w;
    QVERIFY(w.start());
    QVERIFY(w.synced());
    OverviewView view(*w.context);
    view.resize(1180, 1500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.form(), OverviewForm::dashboard);
    QCOMPARE(view.findChild<QLabel *>(u"homeSubtitle"_s)->text(), u"Hue Bridge Simulator · 5 of 8 lights on"_s);
    QStringList tiles;
    for (const HomeStatTile *tile : view.header()->tiles()) {
        tiles << tile->accessibleName();
    }
    QCOMPARE(tiles,
        (QStringList {
            u"Lights on: 5 of 8"_s, u"Rooms lit: 3 of 4"_s, u"Active scenes: 4 of 8"_s, u"Unreachable: 1 light"_s }));
    QVERIFY(view.sensors()->chip(hallwaySensor));
    QVERIFY(view.roomCard(overviewLivingRoom));
    QVERIFY(view.zoneTile(overviewDownstairs));
    QCOMPARE(view.litNow()->count(), 5);
    // An empty section must be hidden and one with chips shown, whichever applies to this home.
    QVERIFY(view.unassigned()->isVisible() == (view.unassigned()->count() > 0));
    // The lit lights' hint in the caption font, quieter than the title.
    const auto *hint = view.litNow()->findChild<QLabel *>(u"homeSectionHint"_s);
    QVERIFY(hint && hint->isVisible());
    QCOMPARE(hint->text(), u"Click a light to turn it off"_s);
    QCOMPARE(hint->font().pixelSize(), textFont(TextStyle::caption).pixelSize());
    QCOMPARE(hint->palette().color(QPalette::WindowText), Theme::color(Theme::tertiaryLabel, view.palette()));

    // The living room's scenes: the active one first, then by name.
    const HomeSceneRow *row = view.roomCard(overviewLivingRoom)->sceneRow();
    QVERIFY(row->chip("ab00b322-1ec8-4051-b5d2-1ea397d2e3dd")->x()
        < row->chip("11537b2f-7e89-4203-85c5-5c85a61d91d0")->x());
    QVERIFY(row->chip("11537b2f-7e89-4203-85c5-5c85a61d91d0")->x() < row->chip(overviewRelax.toStdString())->x());

    vrktest::saveShot(view, u"overview"_s);
    VERIFY_NO_CLIPPED_TEXT(view);
    const QString dir = qEnvironmentVariable("VRK_SHOTS_DIR");
    // The extra picture is written only when the environment names a directory; an ordinary run
    // leaves no file from this step.
    if (!dir.isEmpty()) {
        view.grab().save(dir + u"/screenshot-overview.png"_s);
    }

    // Narrow, the buttons move under the greeting and the room grid keeps one column.
    view.resize(440, 1500);
    // The button and the label may have different parents, so their own y values cannot be
    // compared. Both are mapped to the view first.
    const auto top = [&view](const QWidget *widget) { return widget->mapTo(&view, QPoint()).y(); };
    // The new arrangement may take a turn of the event loop after the resize, so the position is
    // polled and not read once.
    QTRY_VERIFY(top(view.findChild<QPushButton *>(u"homeAllOn"_s)) > top(view.findChild<QLabel *>(u"homeSubtitle"_s)));
    vrktest::saveShot(view, u"overview-narrow"_s);
    VERIFY_NO_CLIPPED_TEXT(view);
}

// Follows a bridge from no lights to its first. The simulator is given a state with nothing but
// the bridge's own record, so the sync succeeds and yet finds no light.
void TestOverviewView::emptyBridgeInvitesToAddLights()
{
    // Declared ahead of the world, so the directory outlives the simulator that is given a file in
    // it.
    QTemporaryDir dir;
    QFile state(dir.filePath(u"empty.json"_s));
    QVERIFY(state.open(QIODevice::WriteOnly));
    state.write(R"({"errors": [], "data": [{"id": "b", "type": "bridge", "bridge_id": "001788fffe5a1b2c"}]})");
    // Closing flushes the text to disk. The simulator is started afterwards and would otherwise
    // find the file empty or cut short.
    state.close();
    vantrelisk::sim::BridgeSimulator::Options options;
    options.stateFile = state.fileName();
    OverviewWorld w(options);
    QVERIFY(w.start());
    OverviewView view(*w.context);
    view.resize(800, 600);
    view.show();
    // The view is made before the sync has finished, so the empty form comes only after a while.
    QTRY_COMPARE(view.form(), OverviewForm::empty);
    // Once the stream is open, the light added further down arrives as an event, which is the path
    // this test is about.
    QTRY_COMPARE(w.bridge.sim->eventStreamCount(), 1);
    auto *add = view.findChild<EmptyState *>(u"overviewEmpty"_s)->findChild<QPushButton *>();
    QCOMPARE(add->text(), u"Add Lights…"_s);
    // Leaves a room behind as if devices had last been added to it. The button on the overview
    // belongs to no room, so its click must clear this, as checked below.
    w.model.model->setAddDevicesRoomID("somewhere");
    add->click();
    QVERIFY(w.model.model->isAddingDevices());
    QCOMPARE(w.model.model->addDevicesRoomID(), std::nullopt);
    VERIFY_NO_CLIPPED_TEXT(view);
    vrktest::saveShot(view, u"overview-empty"_s);

    // The first light that arrives brings the dashboard.
    w.bridge.sim->addResource(QJsonObject { { u"type"_s, u"light"_s }, { u"id"_s, u"new-light"_s },
        { u"owner"_s, QJsonObject { { u"rid"_s, u"d"_s }, { u"rtype"_s, u"device"_s } } },
        { u"on"_s, QJsonObject { { u"on"_s, true } } } });
    QTRY_COMPARE(view.form(), OverviewForm::dashboard);
    QCOMPARE(view.unassigned()->count(), 1);
}

// This connection is never told to connect and holds no records. The form therefore stays at
// progress, and its label repeats the connection's own status text.
void TestOverviewView::progressWhileNotConnected()
{
    OverviewWorld w;
    QVERIFY(w.bridge.start());
    auto connection = std::make_unique<BridgeConnection>(
        vrktest::bridgeInfo("PROGRESS", "Attic"), vrktest::keyFor("PROGRESS"), nullptr, pellanor::Clock::system());
    const ScreenContext context { .connection = *connection,
        .model = *w.model.model,
        .clock = pellanor::Clock::system(),
        .settings = w.model.settings };
    OverviewView view(context);
    view.resize(600, 400);
    view.show();
    QCOMPARE(view.form(), OverviewForm::progress);
    QCOMPARE(view.findChild<QLabel *>(u"overviewProgressLabel"_s)->text(), connection->status().label());
    VERIFY_NO_CLIPPED_TEXT(view);
}

// Goes through the confirmation three times: cancelled by its button, closed by its window, and
// confirmed. Only the last may send anything to the bridge.
void TestOverviewView::allOffAsksFirst()
{
    OverviewWorld w;
    QVERIFY(w.start());
    QVERIFY(w.synced());
    OverviewView view(*w.context);
    view.resize(1180, 900);
    view.show();
    // Written before the click, since the duration expected in the request below is this setting's
    // value.
    settings::homeTransitionMs.write(w.model.settings, 400);
    // Drops what the sync itself requested, so the counts below start from zero.
    w.bridge.sim->clearRequests();

    // The click returns while the box is still open, which is what lets the test look at the box
    // and press its buttons.
    view.findChild<QPushButton *>(u"homeAllOff"_s)->click();
    QMessageBox *box = view.header()->confirmation();
    QVERIFY(box);
    QCOMPARE(box->text(), u"Turn off every light in the house?"_s);
    QCOMPARE(box->informativeText(), u"All 5 lights that are on will turn off."_s);
    // The value is optional: false means that turning everything off is waiting for an answer, and
    // no value means that nothing is. It is the second that must hold once the box has gone.
    QCOMPARE(view.header()->pendingConfirmation(), false);
    box->button(QMessageBox::Cancel)->click();
    QTRY_VERIFY(!view.header()->confirmation());
    QCOMPARE(view.header()->pendingConfirmation(), std::nullopt);
    QCOMPARE(w.bridge.count(u"PUT"_s, u"/clip/v2/resource"_s), 0);

    view.findChild<QPushButton *>(u"homeAllOn"_s)->click();
    QCOMPARE(view.header()->confirmation()->informativeText(), u"All 8 lights will come on."_s);
    // Closing the box without a choice has to count as a cancel. The single PUT expected below
    // would be two if it did not.
    view.header()->confirmation()->close();
    QTRY_VERIFY(!view.header()->confirmation());

    view.findChild<QPushButton *>(u"homeAllOff"_s)->click();
    view.header()->confirmation()->findChild<QPushButton *>(u"homeConfirmButton"_s)->click();
    // One request to one grouped light serves the whole house, not one request for each light.
    QTRY_COMPARE(w.bridge.count(u"PUT"_s, u"/clip/v2/resource/grouped_light/"_s), 1);
    vantrelisk::sim::RecordedRequest put;
    // Leaves the last PUT in put. As exactly one was counted, that is the request to look at.
    for (const auto &request : w.bridge.sim->requests()) {
        if (request.method == u"PUT"_s) {
            put = request;
        }
    }
    // The body is compared as a whole, so a field too many fails as well. Without the transition
    // setting, the duration could not be the expected 400.
    QCOMPARE(QJsonDocument::fromJson(put.body).object(),
        QJsonObject({ { u"on"_s, QJsonObject { { u"on"_s, false } } },
            { u"dynamics"_s, QJsonObject { { u"duration"_s, 400 } } } }));
    QTRY_COMPARE(view.findChild<QLabel *>(u"homeSubtitle"_s)->text(), u"Hue Bridge Simulator · Everything is off"_s);
    // Asked of the simulator, so that it is the lamp's state on the bridge that has changed and
    // not only the text on the page.
    QVERIFY(!overviewIsOn(w.resource(u"light"_s, overviewLivingCeiling)));
}

// Follows the count of active scenes through a recall and then through turning everything off.
// Recalling Relax adds one and ends two, so 4 becomes 4 + 1 - 2 = 3; with every light off it is 0.
void TestOverviewView::allOffEndsTheActiveScenes()
{
    OverviewWorld w;
    QVERIFY(w.start());
    QVERIFY(w.synced());
    OverviewView view(*w.context);
    view.resize(1180, 900);
    view.show();
    // The scenes tile is the third, at index 2. It is looked up again on each call, so the lambda
    // can be polled.
    const auto activeScenes = [&view] { return view.header()->tiles().at(2)->accessibleName(); };
    QCOMPARE(activeScenes(), u"Active scenes: 4 of 8"_s);
    HomeSceneChip *chip = view.roomCard(overviewLivingRoom)->sceneRow()->chip(overviewRelax.toStdString());
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
    QTRY_VERIFY(w.connection->scene(overviewRelax.toStdString())->isActive());
    // Relax took the place of the room's active scene, and a zone's scene on the same lights ended.
    QTRY_COMPARE(activeScenes(), u"Active scenes: 3 of 8"_s);

    view.findChild<QPushButton *>(u"homeAllOff"_s)->click();
    view.header()->confirmation()->findChild<QPushButton *>(u"homeConfirmButton"_s)->click();
    QTRY_COMPARE(view.findChild<QLabel *>(u"homeSubtitle"_s)->text(), u"Hue Bridge Simulator · Everything is off"_s);
    QTRY_COMPARE(activeScenes(), u"Active scenes: 0 of 8"_s);
    // This is the chip clicked at the start. Reading it after several redraws relies on the row
    // keeping its chips and giving them new scenes.
    QVERIFY(!chip->scene().isActive());
}

// Two of the living room's 3 lights are lit to begin with. Switching the room off takes those 2
// from the 5 lit in the house, which leaves 3 of 8 in the subtitle.
void TestOverviewView::roomSwitchReachesItsLights()
{
    OverviewWorld w;
    QVERIFY(w.start());
    QVERIFY(w.synced());
    OverviewView view(*w.context);
    view.resize(1180, 900);
    view.show();
    HomeGroupTile *card = view.roomCard(overviewLivingRoom);
    QCOMPARE(card->stateLine(), u"2 of 3 on"_s);
    QVERIFY(card->power()->isOn());
    QTest::mouseClick(card->power(), Qt::LeftButton);
    // The switch follows the local change; the lights follow when the bridge reports them.
    QTRY_VERIFY(!card->power()->isOn());
    // The simulator is asked here, so the check passes only when the switch's request has arrived
    // and reached the light.
    QTRY_VERIFY(!overviewIsOn(w.resource(u"light"_s, overviewLivingCeiling)));
    QTRY_COMPARE(card->stateLine(), u"All off · 3 lights"_s);
    QTRY_COMPARE(view.findChild<QLabel *>(u"homeSubtitle"_s)->text(), u"Hue Bridge Simulator · 3 of 8 lights on"_s);
}

// Shows both halves of a local change: it is made at once, before any answer, and it is taken back
// when the bridge cannot be reached.
void TestOverviewView::roomSwitchReturnsWhenTheBridgeIsGone()
{
    OverviewWorld w;
    QVERIFY(w.start());
    QVERIFY(w.synced());
    OverviewView view(*w.context);
    view.resize(1180, 900);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    HomeGroupTile *card = view.roomCard(overviewLivingRoom);
    QVERIFY(card->power()->isOn());
    // Stopped after the sync and before the click, so the connection has its records but the write
    // finds no one to take it.
    w.bridge.sim->stop();
    QTest::mouseClick(card->power(), Qt::LeftButton);
    // Shown off at once, as asked, until the bridge answers.
    QVERIFY(!pellanor::groupedLight(*w.connection, *w.connection->room(overviewLivingRoom))->isOn());
    // Neither the write nor the read that follows it reaches the bridge: the switch shows what it last reported.
    QTRY_VERIFY_WITH_TIMEOUT(card->power()->isOn(), 15'000);
    QCOMPARE(card->stateLine(), u"2 of 3 on"_s);
    // And stays there, animation over.
    QTest::qWait(600);
    QVERIFY(card->power()->isOn());
}

// A recall differs from a room switch in that nothing is changed locally in advance. A scene
// becomes active when the bridge reports it, both in the connection's record and on the chip.
void TestOverviewView::recallChangesNothingUntilTheBridgeSays()
{
    OverviewWorld w;
    QVERIFY(w.start());
    QVERIFY(w.synced());
    OverviewView view(*w.context);
    view.resize(1180, 900);
    view.show();
    // Holds the answer back for 150 ms, so the scene is still inactive while the request is under
    // way.
    w.bridge.sim->setResponseDelay(150);
    HomeSceneChip *chip = view.roomCard(overviewLivingRoom)->sceneRow()->chip(overviewRelax.toStdString());
    QVERIFY(!chip->scene().isActive());
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
    // Read directly after the click with no wait between. A local change made in the click itself
    // would already show here.
    QVERIFY(!w.connection->scene(overviewRelax.toStdString())->isActive());
    QVERIFY(!chip->scene().isActive());
    QTRY_VERIFY(chip->scene().isActive());
    QCOMPARE(chip->accessibleName(), u"Scene Relax, active"_s);
    // The scene that was active is no more.
    QTRY_VERIFY(!view.roomCard(overviewLivingRoom)
                     ->sceneRow()
                     ->chip("ab00b322-1ec8-4051-b5d2-1ea397d2e3dd")
                     ->scene()
                     .isActive());
}

void TestOverviewView::motionTurnsTheSensorGreen()
{
    OverviewWorld w;
    QVERIFY(w.start());
    QVERIFY(w.synced());
    QTRY_COMPARE(w.connection->status(), BridgeConnection::Status::connected());
    OverviewView view(*w.context);
    view.resize(1180, 900);
    view.show();
    QVERIFY(view.sensors()->chip(hallwaySensor));
    // Sets a known starting point: whatever the simulator's home says about motion, the sensor
    // reads "no motion" before the real change is made.
    w.bridge.sim->changeResource(u"motion"_s, hallwayMotion,
        QJsonObject { { u"motion"_s,
            QJsonObject { { u"motion"_s, false }, { u"motion_report"_s, QJsonObject { { u"motion"_s, false } } } } } });
    // Compared with an optional false, which a missing reading would not equal. The wait thus ends
    // when the sensor has a reading and that reading says no motion.
    QTRY_COMPARE(view.sensors()->chip(hallwaySensor)->entry().motion, std::optional(false));
    QVERIFY(!view.sensors()->chip(hallwaySensor)->valueText().contains(u"Motion"_s));
    // The report carries the current time, as a real one would, so the sensor's state is not
    // judged by an old time stamp.
    w.bridge.sim->changeResource(u"motion"_s, hallwayMotion,
        QJsonObject { { u"motion"_s,
            QJsonObject { { u"motion"_s, true },
                { u"motion_report"_s,
                    QJsonObject { { u"motion"_s, true },
                        { u"changed"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) } } } } } });
    QTRY_COMPARE(view.sensors()->chip(hallwaySensor)->entry().motion, std::optional(true));
    QVERIFY(view.sensors()->chip(hallwaySensor)->valueText().endsWith(u"Motion"_s));
}

// Tries the tile by key and by mouse, and the first tile with both, to show that just one of them
// leads anywhere. Opening it must switch the section and also turn on the setting that shows the
// unreachable lights.
void TestOverviewView::unreachableTileOpensTheLights()
{
    OverviewWorld w;
    QVERIFY(w.start());
    QVERIFY(w.synced());
    OverviewView view(*w.context);
    view.resize(1180, 900);
    view.show();
    HomeStatTile *tile = view.header()->tiles().back();
    QCOMPARE(tile->toolTip(), u"Show unreachable lights"_s);
    // Only the "Unreachable" tile is a button, for the keyboard and for assistive tools alike.
    HomeStatTile *first = view.header()->tiles().front();
    QCOMPARE(first->focusPolicy(), Qt::NoFocus);
    QCOMPARE(QAccessible::queryAccessibleInterface(first)->role(), QAccessible::StaticText);
    QCOMPARE(QAccessible::queryAccessibleInterface(first)->childCount(), 0);
    QCOMPARE(tile->focusPolicy(), Qt::StrongFocus);
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(tile);
    QCOMPARE(button->role(), QAccessible::Button);
    QCOMPARE(button->text(QAccessible::Name), u"Unreachable: 1 light"_s);
    // Neither a click nor Space on the lit lights' tile may leave the overview, as the next
    // comparison shows.
    QTest::mouseClick(first, Qt::LeftButton);
    QTest::keyClick(first, Qt::Key_Space);
    QCOMPARE(w.model.model->selectedSection(), AppSection::overview);
    QTest::keyClick(tile, Qt::Key_Space);
    QCOMPARE(w.model.model->selectedSection(), AppSection::lights);
    QCOMPARE(settings::homeLightsShowUnreachable.read(w.model.settings), true);
    // Undoes what the key press did. Otherwise the setting and the section would already have the
    // expected values, and the mouse click would pass without doing anything.
    w.model.settings.remove(settings::homeLightsShowUnreachable.key());
    w.model.model->setSelectedSection(AppSection::overview);
    QTest::mouseClick(tile, Qt::LeftButton);
    QCOMPARE(w.model.model->selectedSection(), AppSection::lights);
    QCOMPARE(settings::homeLightsShowUnreachable.read(w.model.settings), true);
}

void TestOverviewView::unreachableCountFollowsTheLinks()
{
    // The count is kept between redraws; a link that comes back, and one that goes again, are counted at once.
    OverviewWorld w;
    QVERIFY(w.start());
    QVERIFY(w.synced());
    QTRY_COMPARE(w.connection->status(), BridgeConnection::Status::connected());
    OverviewView view(*w.context);
    view.resize(1180, 900);
    view.show();
    // Gives the last tile's model as it is now. The tile is fetched anew on each call, so the
    // lambda can be polled while events come in.
    const auto shown = [&view] { return view.header()->tiles().back()->model(); };
    QCOMPARE(shown().label, u"Unreachable"_s);
    QCOMPARE(shown().value, u"1"_s);
    // The one link in the simulator's home that is down. When it is connected nothing is
    // unreachable, and the tile turns to its other label.
    const QString link = u"c643f3d5-b8e1-49cd-9c32-8f1e211436ec"_s;
    // First the link comes back, then it goes again. The second pass catches a count that is
    // lowered but not raised afterwards.
    for (const auto &[status, label] :
        { std::pair(u"connected"_s, u"Connectivity"_s), std::pair(u"connectivity_issue"_s, u"Unreachable"_s) }) {
        // The change is made at the bridge, so it reaches the tile by way of the event stream.
        w.bridge.sim->changeResource(u"zigbee_connectivity"_s, link, QJsonObject { { u"status"_s, status } });
        QTRY_COMPARE(shown().label, label);
        QCOMPARE(shown().value, label == u"Unreachable"_s ? u"1"_s : u"All"_s);
    }
}

void TestOverviewView::openingACardSelectsItsGroup()
{
    OverviewWorld w;
    QVERIFY(w.start());
    QVERIFY(w.synced());
    OverviewView view(*w.context);
    view.resize(1180, 900);
    view.show();
    HomeGroupTile *card = view.roomCard(overviewLivingRoom);
    // Half way across and 6 pixels down, near the top edge, so that the card itself is hit and not
    // its switch or its slider. One click must not open the room; the double click below does.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 6));
    QCOMPARE(w.model.model->selectedSection(), AppSection::overview);
    QTest::mouseDClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 6));
    QCOMPARE(w.model.model->selectedSection(), AppSection::rooms);
    QCOMPARE(settings::homeSelectedRoom.read(w.model.settings), QString::fromStdString(overviewLivingRoom));
    // Opened by a direct call here, as the mouse has been tried on the room's card.
    view.zoneTile(overviewDownstairs)->open();
    QCOMPARE(w.model.model->selectedSection(), AppSection::zones);
    QCOMPARE(settings::homeSelectedZone.read(w.model.settings), QString::fromStdString(overviewDownstairs));

    // The section is already zones at this point, so without going back the last check would hold
    // whatever the button did.
    w.model.model->setSelectedSection(AppSection::overview);
    view.findChild<QPushButton *>(u"overviewShowAllZones"_s)->click();
    QCOMPARE(w.model.model->selectedSection(), AppSection::zones);
}

// Each event would be reason enough to redraw, yet a burst handled in one turn of the event loop
// must cost a single redraw, made after the last of them.
void TestOverviewView::burstOfEventsRedrawsOnce()
{
    OverviewWorld w;
    QVERIFY(w.start());
    QVERIFY(w.synced());
    OverviewView view(*w.context);
    view.show();
    // Lets the redraws that come with showing the view finish, so they are not counted along with
    // the burst.
    vrktest::drainEvents();
    const int before = view.refreshCount();
    // A whole home's worth of changes handled in one turn of the loop.
    for (const pellanor::Light &light : *w.connection->lights()) {
        w.connection->apply(pellanor::HueEvent { .id = "burst-" + light.id,
            .kind = pellanor::HueEvent::Kind::update,
            .creationTime = {},
            .data = { vrktest::json(R"({"id":")" + light.id + R"(","type":"light","on":{"on":false}})") } });
    }
    // Waits for the one redraw to come. The loop is then drained and the count compared again,
    // since a second redraw queued behind the first would pass this line.
    QTRY_COMPARE(view.refreshCount(), before + 1);
    vrktest::drainEvents();
    QCOMPARE(view.refreshCount(), before + 1);
    // The single redraw must show the end of the burst, with every light off, and not a state from
    // the middle of it.
    QCOMPARE(view.litNow()->count(), 0);
}

// A card skips redrawing while its records stay as they were; each record it draws from must still reach it.
void TestOverviewView::cardsRedrawFromTheirOwnRecords()
{
    OverviewWorld w;
    QVERIFY(w.start());
    QVERIFY(w.synced());
    OverviewView view(*w.context);
    view.resize(1180, 900);
    view.show();
    HomeGroupTile *card = view.roomCard(overviewLivingRoom);
    // Both are taken before the changes and used throughout, so the grouped light's id is still at
    // hand after its record has been deleted.
    const auto room = w.connection->room(overviewLivingRoom);
    const auto grouped = pellanor::groupedLight(*w.connection, *room);
    QVERIFY(room && grouped);
    // Applies an update straight to the connection. The simulator knows nothing of it, so each
    // step has exactly one changed record to redraw from.
    const auto apply = [&](const std::string &item) {
        w.connection->apply(pellanor::HueEvent { .id = "local",
            .kind = pellanor::HueEvent::Kind::update,
            .creationTime = {},
            .data = { vrktest::json(item) } });
    };
    apply(R"({"id":")" + grouped->id + R"(","type":"grouped_light","dimming":{"brightness":12.0}})");
    QTRY_COMPARE(card->brightness()->value(), 12.0);
    // A grouped light that goes takes the switch off the card, and its place in the grid is as tall as the card
    // then is, though the rooms did not change.
    auto *place = qobject_cast<HomeLazySlot *>(card->parentWidget());
    QVERIFY(place);
    const int tall = place->heightForWidth(place->width());
    // The full record is copied before the delete, because the add event further down needs it
    // whole to bring the grouped light back.
    const pellanor::JSONValue groupedJSON
        = *w.connection->bucket(pellanor::ResourceType::groupedLight).find(grouped->id);
    // Asks whether the switch would be shown if the card were. isVisible() would also depend on
    // the windows and widgets around the card.
    const auto power = [&] { return card->findChild<PowerToggle *>(u"homeGroupPower"_s)->isVisibleTo(card); };
    w.connection->apply(pellanor::HueEvent { .id = "local",
        .kind = pellanor::HueEvent::Kind::delete_,
        .creationTime = {},
        .data = { vrktest::json(R"({"id":")" + grouped->id + R"(","type":"grouped_light"})") } });
    QTRY_VERIFY(!power());
    QTRY_VERIFY(place->heightForWidth(place->width()) < tall);
    // The place must be exactly as tall as the card wants to be at this width, not merely lower
    // than before.
    QCOMPARE(place->heightForWidth(place->width()), card->heightForWidth(place->width()));
    w.connection->apply(pellanor::HueEvent {
        .id = "local", .kind = pellanor::HueEvent::Kind::add, .creationTime = {}, .data = { groupedJSON } });
    QTRY_VERIFY(power());
    QTRY_COMPARE(place->heightForWidth(place->width()), tall);
    // Turns on the room's lights one by one. The grouped light is left alone, so the state line
    // must be counted from the lights.
    for (const pellanor::Light &light : pellanor::lights(*w.connection, *room)) {
        apply(R"({"id":")" + light.id + R"(","type":"light","on":{"on":true}})");
    }
    QTRY_COMPARE(card->stateLine(), u"3 of 3 on"_s);
    // This light was lit from the start, so its chip is there before the redraw. The pointer is
    // used up to the end of the test, which relies on the section reusing the chip.
    HomeLightChip *ceiling = view.litNow()->chip(overviewLivingCeiling.toStdString());
    // The two characters around the room's name are Unicode directional isolates. They keep a name
    // written from right to left from disturbing the text after it, and they belong to the
    // accessible name, so the search text needs them.
    QTRY_VERIFY(ceiling && ceiling->accessibleName().contains(u"\u2068Living room\u2069 · "_s));
    apply(R"({"id":")" + overviewLivingRoom + R"(","type":"room","metadata":{"name":"Lounge"}})");
    QTRY_COMPARE(card->findChild<QLabel *>(u"homeGroupName"_s)->text(), u"Lounge"_s);
    // A light chip's room name comes from the room, which its light record does not carry.
    QTRY_VERIFY(ceiling->accessibleName().contains(u"\u2068Lounge\u2069 · "_s));
    apply(R"({"id":")" + overviewLivingCeiling.toStdString() + R"(","type":"light","dimming":{"brightness":33.0}})");
    QTRY_VERIFY(ceiling->accessibleName().contains(u"\u2068Lounge\u2069 · 33%"_s));
    // A room lists devices: a device that no longer offers its light takes it out of the card, though neither
    // the room nor the light changed.
    const std::string device = w.connection->light(overviewLivingCeiling.toStdString())->owner.rid;
    // The room still lists the device and the light still names it as its owner. Emptying the
    // device's services breaks the path between them, so 3 lights become 2, both lit.
    apply(R"({"id":")" + device + R"(","type":"device","services":[]})");
    QTRY_COMPARE(card->stateLine(), u"2 of 2 on"_s);
    // A room that lets the device go leaves its light in no room, though no light changed.
    const int unassigned = view.unassigned()->count();
    // Builds the room's list of children again without that device. The update carries the whole
    // list, so the other devices have to be named too or their lights would leave the room as
    // well.
    std::string children;
    for (const pellanor::ResourceRef &child : w.connection->room(overviewLivingRoom)->children) {
        if (child.rid != device) {
            children += std::string(children.empty() ? "" : ",") + R"({"rid":")" + child.rid + R"(","rtype":"device"})";
        }
    }
    apply(R"({"id":")" + overviewLivingRoom + R"(","type":"room","children":[)" + children + "]}");
    QTRY_COMPARE(view.unassigned()->count(), unassigned + 1);
    // A button from the keyboard too: it takes the focus, reads as a button, and Space switches the lit light off.
    QCOMPARE(ceiling->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(QAccessible::queryAccessibleInterface(ceiling)->role(), QAccessible::Button);
    ceiling->setFocus();
    QTest::keyClick(ceiling, Qt::Key_Space);
    QTRY_VERIFY(!w.connection->light(overviewLivingCeiling.toStdString())->isOn());
}

// A large home: the page makes the cards and chips near what it shows, the rest as they are scrolled to, and
// leaves no place on the screen empty.
void TestOverviewView::largeHomeMakesWhatItShows()
{
    vrktest::ModelWorld model;
    model.loadModel();
    std::string error;
    // The fixed seed gives the same home on each run, so the limits below are tested against the
    // same numbers.
    const std::string bytes = homegen::scaledFixture({ .lights = 1000, .scenes = 2000, .seed = 1 }, &error);
    std::optional<pellanor::JSONValue> tree = pellanor::JSONValue::parse(bytes);
    // Points into tree, which has to stay alive until the records have been taken out of it. A
    // failed parse or a missing "data" ends in a null pointer and is reported with the generator's
    // error text.
    pellanor::JSONValue *data = tree && tree->asObject() ? tree->asObject()->find("data") : nullptr;
    QVERIFY2(data && data->asArray(), error.c_str());
    pellanor::ManualClock clock;
    BridgeConnection connection(vrktest::bridgeInfo("LARGE", "Large home"), vrktest::keyFor("LARGE"), nullptr, clock);
    // Moves the records out of the parsed tree to avoid copying a large home. The array that data
    // points to is not read after this.
    connection.loadOffline(std::move(*data->asArray()));
    const ScreenContext context {
        .connection = connection, .model = *model.model, .clock = clock, .settings = model.settings
    };
    OverviewView view(context);
    view.resize(1180, 900);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    vrktest::drainEvents();
    auto *scroll = view.findChild<QScrollArea *>(u"overviewDashboard"_s);
    QWidget *viewport = scroll->viewport();
    // Counts the places in view and returns -1 as soon as one is found without its widget. Callers
    // ask for more than 0, which fails both on a gap and when nothing at all is in view.
    const auto shownPlacesAreMade = [&] {
        int shown = 0;
        for (const HomeLazySlot *slot : view.findChildren<HomeLazySlot *>()) {
            // A widget scrolled out of sight still counts as visible to Qt, so its rectangle is
            // also held against the viewport's, both in the viewport's coordinates.
            if (slot->isVisible()
                && QRect(slot->mapTo(viewport, QPoint()), slot->size()).intersects(viewport->rect())) {
                ++shown;
                if (!slot->content()) {
                    return -1;
                }
            }
        }
        // Chips have no place widgets: each place in view must hold its light's chip, and no other.
        for (HomeLightChipSection *section : { view.litNow(), view.unassigned() }) {
            if (!section->isVisible()) {
                continue;
            }
            // place() is relative to the grid. This offset turns it into viewport coordinates for
            // the test of what is in view.
            const QPoint origin = section->grid()->mapTo(viewport, QPoint());
            for (int index = 0; index < section->count(); ++index) {
                const QRect place = section->place(index);
                if (!place.translated(origin).intersects(viewport->rect())) {
                    continue;
                }
                ++shown;
                const auto chips = section->grid()->findChildren<HomeLightChip *>(Qt::FindDirectChildrenOnly);
                // Chips are direct children of the grid, so their geometry and the place share one
                // coordinate system and can be compared without mapping. Hidden chips do not
                // count.
                const auto at = std::find_if(chips.begin(), chips.end(),
                    [&](const HomeLightChip *chip) { return chip->isVisible() && chip->geometry() == place; });
                if (at == chips.end()) {
                    return -1;
                }
            }
        }
        return shown;
    };
    const std::size_t rooms = connection.rooms()->size();
    // Makes sure the home is large enough for the limit below to mean something: fewer than 40
    // tiles for more than 100 rooms shows that most cards have not been made.
    QVERIFY(rooms > 100);
    QVERIFY(shownPlacesAreMade() > 0);
    QVERIFY(view.findChildren<HomeGroupTile *>().size() < 40);
    QVERIFY(view.litNow()->count() > 300);
    QVERIFY(view.litNow()->builtCount() <= 1); // far below the rooms: only the chip measured for the rest
    vrktest::saveShot(view, u"overview-large"_s);
    VERIFY_NO_CLIPPED_TEXT(view);

    // Down the page and to its end: what comes into view is made, and the page keeps its height.
    const int height = scroll->widget()->height();
    // Both positions are worked out before the first scroll. The second is the true end of the
    // page only because the height does not change as cards are made, which is checked after the
    // loop.
    for (const int value : { scroll->verticalScrollBar()->maximum() / 2, scroll->verticalScrollBar()->maximum() }) {
        scroll->verticalScrollBar()->setValue(value);
        // Scrolling only moves the page; the new cards and chips may be made in a later turn of
        // the loop.
        vrktest::drainEvents();
        QVERIFY(shownPlacesAreMade() > 0);
    }
    // Which of the two sections lies in view at these positions depends on the home, so it is
    // enough that one of them has made chips.
    QVERIFY(view.litNow()->builtCount() > 1 || view.unassigned()->builtCount() > 1);
    QVERIFY(view.litNow()->builtCount() < view.litNow()->count());
    QCOMPARE(scroll->widget()->height(), height);
    vrktest::saveShot(view, u"overview-large-end"_s);
    VERIFY_NO_CLIPPED_TEXT(view);

    // A room not made yet keeps a place of its card's shape: when its grouped light goes, though the rooms do not
    // change, the place is as tall as a card without the switch.
    const QList<HomeLazySlot *> places = view.findChildren<HomeLazySlot *>(); // the rooms' first, in their order
    const pellanor::SharedList<pellanor::HueGroup> roomList = connection.rooms();
    HomeLazySlot *unmade = nullptr;
    std::string grouped;
    // Relies on the room slots coming first and in the order of the rooms, so one index serves
    // both lists. Looks for a room that has no card yet but does have a grouped light, as only
    // there can the switch go away.
    for (std::size_t index = 0; index < roomList->size() && !unmade; ++index) {
        if (!places[qsizetype(index)]->content() && pellanor::groupedLight(connection, (*roomList)[index])) {
            unmade = places[qsizetype(index)];
            grouped = *(*roomList)[index].groupedLightID();
        }
    }
    QVERIFY(unmade);
    const int tall = unmade->heightForWidth(unmade->width());
    connection.apply(pellanor::HueEvent { .id = "local",
        .kind = pellanor::HueEvent::Kind::delete_,
        .creationTime = {},
        .data = { vrktest::json(R"({"id":")" + grouped + R"(","type":"grouped_light"})") } });
    // No card exists to ask for its height, so the place has to work it out from the records again
    // when the grouped light goes.
    QTRY_VERIFY(unmade->heightForWidth(unmade->width()) < tall);

    // A room far down is made when asked for, and follows its events like the others.
    const pellanor::HueGroup last = connection.rooms()->back();
    HomeGroupTile *card = view.roomCard(last.id);
    QVERIFY(card);
    QCOMPARE(card->group().id, last.id);
}

VRK_TEST_MAIN(TestOverviewView)
#include "TestOverviewView.moc"
