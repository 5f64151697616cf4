/*
 * Runs the whole Effects screen against a simulated bridge, from choosing lights and options to
 * the bodies the bridge receives. ScreenWorld builds bridge, connection, engine, model and screen
 * in that order, and takes them down in reverse. Two kinds of time are at work: the connection and
 * the engine follow a manual clock that the tests advance, while the pause before an edit is
 * applied passes in real time. The tests therefore wait with world.until for writes and with QTRY
 * macros for the interface. The retrust test builds its world differently, with a model that makes
 * the connections itself.
 */
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "features/effects/EffectCards.h"
#include "features/effects/EffectOptionsStore.h"
#include "features/effects/EffectPanel.h"
#include "features/effects/EffectPreview.h"
#include "features/effects/EffectTargetList.h"
#include "features/effects/TimeOfDaySheet.h"
#include "features/entertainment/PlayControls.h"
#include "features/effects/EffectsScreen.h"
#include "pellanor/entertainment/EffectsHome.h"
#include "pellanor/entertainment/LightEffectFrames.h"
#include "pellanor/entertainment/LightEffectsEngine.h"
#include "pellanor/model/Light.h"
#include "shared/SidePanel.h"
#include "features/effects/EffectScreens.h"
#include "shell/AppModel.h"
#include "shell/AppSection.h"
#include "shell/ScreenContext.h"
#include "shell/ScreenRegistry.h"
#include "shared/SymbolView.h"
#include "shared/ElidedLabel.h"
#include "support/AppWorld.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Json.h"
#include "support/Shots.h"
#include "support/Simulator.h"
#include "support/TestMain.h"

using namespace pellanor;
using namespace vantrelisk;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace
{

// The light is on, so it's the lack of a room, not of a lit lamp, that leaves the screen with
// nothing to seed.
const char *const lightsWithoutRooms = R"([
    {"id": "d1", "type": "device", "metadata": {"name": "Lamp"}, "services": [{"rid": "l1", "rtype": "light"}]},
    {"id": "l1", "type": "light", "owner": {"rid": "d1", "rtype": "device"}, "metadata": {"name": "Lamp"},
     "on": {"on": true}, "dimming": {"brightness": 40.0}}
])";

// The Effects screen on a simulated bridge, with one manual clock for the connection and the engine.
struct ScreenWorld : vrktest::ModelWorld
{
    QTemporaryDir dir;
    std::unique_ptr<vrktest::SimulatedBridge> bridge;
    std::unique_ptr<BridgeConnection> connection;
    std::unique_ptr<LightEffectsEngine> engine;
    std::unique_ptr<EffectsScreen> screen;

    // Stops at the first step that fails and returns false, so callers wrap it in QVERIFY before
    // they touch the members, some of which may then still be null.
    bool start(const std::string &home = effectstest::effectsHome())
    {
        bridge = vrktest::startSeededBridge(dir, home.c_str());
        if (!bridge) {
            return false;
        }
        connection = bridge->connect(clock);
        connection->connectToBridge();
        // The home is synced before the engine and the screen are built. Tests read the seeded
        // targets right after start, and the screen could not take them from an empty home.
        if (!QTest::qWaitFor([this] { return connection->lastFullSync().has_value(); })) {
            return false;
        }
        engine = std::make_unique<LightEffectsEngine>(*connection, clock);
        makeModel();
        screen = std::make_unique<EffectsScreen>(*engine, *model, settings, clock);
        screen->resize(1180, 760);
        screen->show();
        return QTest::qWaitForWindowExposed(screen.get());
    }

    // Each object goes before the one it was built on: the screen holds the engine, the engine the
    // connection, the connection talks to the bridge. The drain lets deferred work run while the
    // clock and the model, which belong to the base class, still exist.
    ~ScreenWorld()
    {
        screen.reset();
        engine.reset();
        connection.reset();
        bridge.reset();
        vrktest::drainEvents();
    }

    void run(std::chrono::milliseconds total)
    {
        // Time moves in steps of 50 ms with 2 ms of real time after each, so that network traffic
        // and timers get their turn between steps, as one big jump would not allow. A total that
        // is no multiple is rounded up: 120 ms takes three steps, 150 ms on the clock.
        for (auto done = 0ms; done < total; done += 50ms) {
            clock.advance(50ms);
            QTest::qWait(2);
        }
    }

    QStringList writesTo(const QString &light)
    {
        QStringList bodies;
        for (const QString &write : vrktest::recordedWrites(bridge->sim, 4)) {
            // A recorded write reads "light/l1 {...}". The space at the end of the prefix keeps an
            // id from matching a longer one that begins with it, such as l1 and l10.
            if (write.startsWith(u"light/"_s + light + u' ')) {
                // Takes everything after the first space, so spaces within the body would be kept.
                bodies << write.section(u' ', 1);
            }
        }
        return bodies;
    }

    bool until(const std::function<bool()> &condition)
    {
        // At most 200 steps, which is 10 s on the manual clock but can be less than a second of
        // real time. The condition is tried once more after the last step. It may run some 200
        // times, so it must not change anything.
        for (int i = 0; i < 200; ++i) {
            if (condition()) {
                return true;
            }
            run(50ms);
        }
        return condition();
    }
};

// The effects home with Lamp and Shelf already running their own candle, started by someone else.
std::string candleRunningHome()
{
    QString home = QString::fromStdString(effectstest::effectsHome());
    // The two replacements cover the two forms in which a light reports its effect: the nested
    // status of effects_v2 and the plain status of effects. They work on the text, so they depend
    // on the exact spacing of the fixture. If that changes, nothing is replaced and the candle
    // simply isn't running.
    home.replace(u"\"status\": {\"effect\": \"no_effect\""_s, u"\"status\": {\"effect\": \"candle\""_s);
    home.replace(u"\"effects\": {\"status\": \"no_effect\""_s, u"\"effects\": {\"status\": \"candle\""_s);
    return home.toStdString();
}

// The shown control of the panel by name (a rebuilt panel's old rows gone first).
template<typename Control> Control *shown(EffectsScreen &screen, const QString &name)
{
    vrktest::drainEvents();
    // Goes through all controls of the name rather than taking the first, since a hidden one can
    // carry the same name. Null means that the panel shows no such control, which some callers
    // treat as a failure and showsStored as nothing to compare.
    for (Control *control : screen.findChild<EffectPanel *>()->findChildren<Control *>(name)) {
        if (control->isVisible()) {
            return control;
        }
    }
    return nullptr;
}

// Three lights in two targets, chosen to mix both ways of playing: Lamp and Shelf in the room have
// a candle of their own, while Spot, which is in no room, has to be driven.
std::vector<ResourceRef> livingRoomAndSpot()
{
    return { ResourceRef { .rid = "r1", .rtype = ResourceType::room },
        ResourceRef { .rid = "l3", .rtype = ResourceType::light } };
}

// The body that puts the lamp back as the fixture has it: on, at 40, with its colour. It's built
// by the same restoreBody and written compactly, so that it can be compared with a recorded write
// as text.
const std::string lampBack = restoreBody(vrktest::json(
    R"({"on": {"on": true}, "dimming": {"brightness": 40}, "color": {"xy": {"x": 0.4, "y": 0.4}}})"))->compactString();

}

class TestEffectsScreen final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { vrktest::drainEvents(); }
    void seedsTheFirstRoomWithALightOn();
    void withoutRoomsNothingIsSeeded();
    void candlePlaysOnOwnAndDrivenLightsAndStops();
    void editsReachThePlayingEffectAfterAPause();
    void drawsWithAnEffectPlaying();
    void targetListStaysOnTheScreen();
    void dailyCurveIsEditedInItsSheet();
    void effectsPlayOnAfterARetrust();
    void openingWritesNothing();
    void pairedControlsKeepBoth_data();
    void pairedControlsKeepBoth();
    void aPickedColourGoesToTheEntryItWasPickedFor();
    void stopEndsTheEffectThenPutsTheLightsBack_data();
    void stopEndsTheEffectThenPutsTheLightsBack();
};

void TestEffectsScreen::seedsTheFirstRoomWithALightOn()
{
    ScreenWorld world;
    QVERIFY(world.start());
    EffectsScreen &screen = *world.screen;
    QCOMPARE(screen.targets(), (std::vector<ResourceRef> { ResourceRef { .rid = "r1", .rtype = ResourceType::room } }));
    QCOMPARE(screen.selected().id, "candle");
    QVERIFY(screen.findChild<SidePanel *>()->isPresented());
    QCOMPARE(screen.subtitle(), u"2 lights"_s);
    // Targets already chosen are left alone.
    screen.setTargets(livingRoomAndSpot());
    // Calling seed again by hand shows that it fills in just an empty choice. Otherwise coming
    // back to the screen would throw away what the user chose.
    screen.seed();
    QCOMPARE(screen.targets(), livingRoomAndSpot());
    VERIFY_NO_CLIPPED_TEXT(screen);
}

void TestEffectsScreen::withoutRoomsNothingIsSeeded()
{
    ScreenWorld world;
    QVERIFY(world.start(lightsWithoutRooms));
    QVERIFY(world.screen->targets().empty());
    QTRY_VERIFY(world.screen->findChild<QWidget *>(u"chooseLights"_s));
    QVERIFY(world.screen->findChild<QWidget *>(u"chooseLights"_s)->isVisible());
}

void TestEffectsScreen::candlePlaysOnOwnAndDrivenLightsAndStops()
{
    ScreenWorld world;
    QVERIFY(world.start());
    EffectsScreen &screen = *world.screen;
    screen.setTargets(livingRoomAndSpot());
    // One play splits the three lights in two. Lamp and Shelf get a single write naming the
    // bridge's own candle, and Spot becomes a running effect in the engine, which is why the
    // engine below lists one effect with one light.
    screen.play(*EffectItem::item("candle"));

    // The lamp and the shelf run their own candle; the spot is animated by the program.
    QCOMPARE(world.engine->running().size(), std::size_t(1));
    QCOMPARE(world.engine->running().front()->lightIDs(), std::vector<std::string> { "l3" });
    QCOMPARE(world.engine->running().front()->config().kind, LightEffectKind::candle);
    QVERIFY(world.until([&] { return !world.writesTo(u"l1"_s).isEmpty() && !world.writesTo(u"l2"_s).isEmpty(); }));
    // The two bodies differ by what the light understands: the lamp takes effects_v2 with a speed,
    // the shelf the older effects without one. Both start at brightness 70, the entry's default.
    QCOMPARE(world.writesTo(u"l1"_s).first(),
        u"{\"dimming\":{\"brightness\":70},\"effects_v2\":{\"action\":{\"effect\":\"candle\",\"parameters\":{\"speed\":0.5}}}}"_s);
    QCOMPARE(world.writesTo(u"l2"_s).first(), u"{\"dimming\":{\"brightness\":70},\"effects\":{\"effect\":\"candle\"}}"_s);
    const std::vector<PlayingEffect> playing = screen.nowPlaying();
    QCOMPARE(playing.size(), std::size_t(1));
    // The built-in part and the driven part are joined into one entry, so the subtitle counts one
    // thing playing on three lights.
    QCOMPARE(playing[0].builtInLights, (std::vector<std::string> { "l1", "l2" }));
    QCOMPARE(playing[0].appEffects.size(), std::size_t(1));
    QVERIFY(screen.playing(*EffectItem::item("candle")));
    QCOMPARE(screen.subtitle(), u"3 lights · 1 playing"_s);
    // The card says so with a waveform that keeps moving, and only while it plays.
    const auto candleBadges = [&] {
        QList<PlayingBadge *> badges;
        for (EffectCard *card : screen.findChildren<EffectCard *>(u"effectCard.candle"_s)) {
            badges += card->findChildren<PlayingBadge *>();
        }
        return badges;
    };
    // Returns a guarded pointer because the cards may be rebuilt while a QTRY macro runs the event
    // loop.
    const auto shownBadge = [&]() -> QPointer<PlayingBadge> {
        for (PlayingBadge *badge : candleBadges()) {
            if (badge->isVisible()) {
                return badge;
            }
        }
        return nullptr;
    };
    QTRY_VERIFY(shownBadge());
    const QPointer<PlayingBadge> badge = shownBadge();
    QVERIFY(badge->isAnimating());
    const int step = badge->step();
    // If the badge was replaced during the wait there is no step left to compare, and the check
    // passes.
    QTRY_VERIFY(!badge || badge->step() != step);
    // The spot is in no room.
    QCOMPARE(whereText(*world.connection, screen.lights()), u"Living room · 3 lights"_s);
    QCOMPARE(whereText(*world.connection, { *world.connection->light("l3") }), u"1 light"_s);

    screen.stop(*screen.playing(*EffectItem::item("candle")));
    // The engine lets go of the effect at once, while the writes that end it on the bridge follow
    // as the clock moves.
    QVERIFY(world.engine->running().empty());
    QTRY_VERIFY(!shownBadge());
    for (PlayingBadge *hidden : candleBadges()) {
        QVERIFY(!hidden->isAnimating());
    }
    // The put-back has to be the lamp's last write. If it came before the no_effect that the next
    // check looks for, ending the effect could change the light again.
    QVERIFY(world.until([&] { return !world.writesTo(u"l1"_s).isEmpty() && world.writesTo(u"l1"_s).last().toStdString() == lampBack; }));
    QVERIFY(world.writesTo(u"l1"_s).contains(u"{\"effects_v2\":{\"action\":{\"effect\":\"no_effect\"}}}"_s));
    // Spot had been off before the effect, so putting it back means switching it off.
    QVERIFY(world.until([&] { return world.writesTo(u"l3"_s).last() == u"{\"on\":{\"on\":false}}"_s; }));
}

void TestEffectsScreen::editsReachThePlayingEffectAfterAPause()
{
    ScreenWorld world;
    QVERIFY(world.start());
    EffectsScreen &screen = *world.screen;
    screen.setTargets(livingRoomAndSpot());
    const EffectItem &candle = *EffectItem::item("candle");
    screen.play(candle);
    // Exactly one write so far. The later counts of two depend on this starting point.
    QVERIFY(world.until([&] { return world.writesTo(u"l1"_s).size() == 1; }));

    LightEffectConfig edited = screen.config(candle);
    edited.brightness = 40;
    // Two edits straight after each other. The value 40 must not reach the bridge, because the
    // second edit replaces it before the pause is over.
    screen.setConfig(candle, edited);
    edited.brightness = 35;
    edited.kind = LightEffectKind::disco; // the running effect keeps its own kind
    screen.setConfig(candle, edited);
    const auto effect = world.engine->running().front();
    QCOMPARE(effect->config().brightness, 70.0); // not before the pause
    // Waits in real time with the manual clock standing still, so it is the pause of the screen
    // that is being waited for. The write to the lamp then needs the clock to move, hence until
    // for the next step.
    QTRY_COMPARE(effect->config().brightness, 35.0);
    QCOMPARE(effect->config().kind, LightEffectKind::candle);
    QCOMPARE(effect->config().targets, livingRoomAndSpot());
    QVERIFY(world.until([&] { return world.writesTo(u"l1"_s).size() == 2; }));
    QCOMPARE(world.writesTo(u"l1"_s).last(),
        u"{\"dimming\":{\"brightness\":35},\"effects_v2\":{\"action\":{\"effect\":\"candle\",\"parameters\":{\"speed\":0.5}}}}"_s);
    // The burst was applied once.
    world.run(500ms);
    QTest::qWait(400);
    world.run(200ms);
    QCOMPARE(world.writesTo(u"l1"_s).size(), 2);
    // Stored for the next run.
    QCOMPARE(EffectOptionsStore::load(world.settings).configs.at("candle").brightness, 35.0);
}

// Opened from the lights button of a window that fills the screen, the target list lies wholly on the screen.
void TestEffectsScreen::targetListStaysOnTheScreen()
{
    ScreenWorld world;
    QVERIFY(world.start());
    EffectsScreen &screen = *world.screen;
    const QRect room = screen.screen()->availableGeometry();
    screen.setGeometry(room);
    auto *button = screen.findChild<QToolButton *>(u"targetButton"_s);
    QTRY_VERIFY(button->isVisible());
    // The button as near the screen's right edge as the window lets it be.
    QVERIFY(button->mapToGlobal(QPoint(button->width(), 0)).x() > room.center().x());
    button->click();
    QTRY_VERIFY(screen.findChild<EffectTargetList *>());
    auto *list = screen.findChild<EffectTargetList *>();
    QTRY_VERIFY(list->isVisible());
    // Uses the frame geometry so that a window frame has to fit too. On failure the message gives
    // the list's position and size.
    QVERIFY2(room.contains(list->frameGeometry()),
        qPrintable(u"%1,%2 %3x%4"_s.arg(list->x()).arg(list->y()).arg(list->width()).arg(list->height())));
    list->close();
}

void TestEffectsScreen::drawsWithAnEffectPlaying()
{
    ScreenWorld world;
    QVERIFY(world.start());
    EffectsScreen &screen = *world.screen;
    screen.setTargets(livingRoomAndSpot());
    screen.play(*EffectItem::item("candle"));
    world.run(500ms);
    // The clock is stopped before its time is set, as a running one would move on from the set
    // value before the picture is taken.
    screen.previewClock()->setRunning(false); // one fixed frame for the picture
    screen.previewClock()->setNow(812345.0);
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(screen);
    auto *nowCard = screen.findChild<NowPlayingCard *>();
    QVERIFY(nowCard);
    // The button's text goes through mnemonic handling, where a single ampersand marks a shortcut.
    // The doubled one is shown as "Living room & Spot".
    QCOMPARE(screen.findChild<QToolButton *>(u"targetButton"_s)->text(), u"Living room && Spot"_s);
    // Who runs it, with its symbol; each card's tag with the plan's symbol and text.
    QCOMPARE(nowCard->findChild<QLabel *>(u"nowPlayingWho"_s)->text(), u"Vantrelisk is playing this"_s);
    QCOMPARE(nowCard->findChild<SymbolView *>(u"nowPlayingWhoSymbol"_s)->symbol(), u"macwindow"_s);
    for (const char *id : { "candle", "colorLoop" }) {
        // The expected tag comes from a plan made here for the same lights, so the check is that
        // the card shows its plan, whatever the wording.
        const auto [symbol, text] = EffectPlan(*EffectItem::item(id), screen.lights()).tag();
        auto *card = screen.findChild<EffectCard *>(u"effectCard."_s + QString::fromLatin1(id));
        QCOMPARE(card->findChild<ElidedLabel *>(u"effectTag"_s)->text(), text);
        QCOMPARE(card->findChild<SymbolView *>(u"effectTagSymbol"_s)->symbol(), symbol);
    }
    // A card is a button to assistive tools and the keyboard: Space chooses it.
    auto *colourLoop = screen.findChild<EffectCard *>(u"effectCard.colorLoop"_s);
    QCOMPARE(QAccessible::queryAccessibleInterface(colourLoop)->role(), QAccessible::Button);
    QCOMPARE(QAccessible::queryAccessibleInterface(colourLoop)->text(QAccessible::Name), u"Colour Loop"_s);
    QCOMPARE(colourLoop->focusPolicy(), Qt::StrongFocus);
    QTest::keyClick(colourLoop, Qt::Key_Space);
    QCOMPARE(screen.selected().id, std::string("colorLoop"));
    // So is the now-playing card: it chooses its effect on release, as a button does, and from the keyboard.
    QCOMPARE(QAccessible::queryAccessibleInterface(nowCard)->role(), QAccessible::Button);
    QCOMPARE(QAccessible::queryAccessibleInterface(nowCard)->text(QAccessible::Name), u"Candle"_s);
    QCOMPARE(nowCard->focusPolicy(), Qt::StrongFocus);
    const QPoint onCard(nowCard->width() / 2, 4);
    QTest::mousePress(nowCard, Qt::LeftButton, {}, onCard);
    // Still Colour Loop after the press alone. The choice comes with the release, on the next
    // line.
    QCOMPARE(screen.selected().id, std::string("colorLoop"));
    QTest::mouseRelease(nowCard, Qt::LeftButton, {}, onCard);
    QCOMPARE(screen.selected().id, std::string("candle"));
    // Each key is tried on both cards in turn, so the selection really changes at every step: to
    // Colour Loop, then back to Candle. Selecting the entry already chosen would prove nothing.
    for (Qt::Key key : { Qt::Key_Space, Qt::Key_Return }) {
        QTest::keyClick(colourLoop, key);
        QCOMPARE(screen.selected().id, std::string("colorLoop"));
        QTest::keyClick(nowCard, key);
        QCOMPARE(screen.selected().id, std::string("candle"));
    }
    screen.select(*EffectItem::item("candle"));
    // The plan's explanation sits on a tinted box that stands out from the panel around it.
    auto *panel = screen.findChild<EffectPanel *>();
    auto *box = panel->findChild<QWidget *>(u"effectExplanationBox"_s);
    QVERIFY(box && box->isVisible());
    const QImage drawn = vrktest::rendered(*panel);
    // Two points in the same column, one 3 pixels above the bottom edge of the box and one 6 below
    // it. Keeping to the edges avoids the text, so what is compared is background with background.
    const QPoint inside = box->mapTo(panel, QPoint(3, box->height() - 3));
    const QPoint below = box->mapTo(panel, QPoint(3, box->height() + 6));
    const double ratio = drawn.devicePixelRatio();
    // The image is in device pixels and the points are in logical ones. At a ratio of 2, the point
    // (20, 50) is read at (40, 100).
    QVERIFY(drawn.pixelColor(inside * ratio) != drawn.pixelColor(below * ratio));
    vrktest::saveShot(screen, u"effects-playing"_s);
}

void TestEffectsScreen::dailyCurveIsEditedInItsSheet()
{
    ScreenWorld world;
    QVERIFY(world.start());
    EffectsScreen &screen = *world.screen;
    const EffectItem &timeOfDay = *EffectItem::item("timeOfDay");
    LightEffectConfig stored = screen.config(timeOfDay);
    // Values unlike the usual ones, such as a brightness of 33 that the sheet doesn't edit, so
    // that a field lost on the way through the sheet shows in the comparisons below.
    stored.curve = CircadianCurve::gentle();
    stored.onlyLightsThatAreOn = true;
    stored.brightness = 33;
    screen.setConfig(timeOfDay, stored);
    screen.select(timeOfDay);
    // Waits for a visible button because a rebuilt panel may still hold hidden rows with the same
    // name. Null stands for either failure, no button or no sheet on screen, and the callers check
    // for it.
    const auto openSheet = [&]() -> TimeOfDaySheet * {
        QPushButton *edit = nullptr;
        (void)QTest::qWaitFor([&] {
            for (QPushButton *button : screen.findChildren<QPushButton *>(u"editDailyCurve"_s)) {
                if (button->isVisible()) {
                    edit = button;
                }
            }
            return edit != nullptr;
        });
        if (!edit) {
            return nullptr;
        }
        edit->click();
        auto *sheet = screen.findChild<TimeOfDaySheet *>();
        // The sheet sits in a window of its own, so that window is what must be exposed and,
        // further down, what is measured and pictured.
        return sheet && QTest::qWaitForWindowExposed(sheet->window()) ? sheet : nullptr;
    };
    QTRY_VERIFY(screen.findChild<QPushButton *>(u"editDailyCurve"_s));
    TimeOfDaySheet *sheet = openSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->window()->size(), TimeOfDaySheet::sheetSize);
    QCOMPARE(sheet->curve(), CircadianCurve::gentle());
    QVERIFY(sheet->onlyOn());
    VERIFY_NO_CLIPPED_TEXT(*sheet);
    vrktest::saveShot(*sheet->window(), u"effects-time-of-day-sheet"_s);

    // "Open Smart Scenes" writes nothing and goes to the smart scenes.
    sheet->startFrom(CircadianCurve::focus());
    QTest::mouseClick(sheet->findChild<QPushButton *>(u"openSmartScenes"_s), Qt::LeftButton);
    QTRY_VERIFY(!screen.findChild<TimeOfDaySheet *>());
    QCOMPARE(world.model->selectedSection(), AppSection::scenes);
    QCOMPARE(world.model->scenesTab(), ScenesTab::smart);
    QCOMPARE(screen.config(timeOfDay), stored);

    // Save keeps the curve and the switch, and the rest of the options as they were.
    sheet = openSheet();
    QVERIFY(sheet);
    sheet->startFrom(CircadianCurve::focus());
    sheet->findChild<QCheckBox *>(u"sheetOnlyOn"_s)->setChecked(false);
    QTest::mouseClick(sheet->findChild<QPushButton *>(u"sheetSave"_s), Qt::LeftButton);
    QTRY_VERIFY(!screen.findChild<TimeOfDaySheet *>());
    // Starts from the stored options and alters just the two fields the sheet edits, so the
    // comparison also proves that the brightness of 33 is still there.
    LightEffectConfig expected = stored;
    expected.curve = CircadianCurve::focus();
    expected.onlyLightsThatAreOn = false;
    QCOMPARE(screen.config(timeOfDay), expected);
    QCOMPARE(EffectOptionsStore::load(world.settings).configs.at("timeOfDay").curve.points().size(),
        CircadianCurve::focus().points().size());
    // The panel's chart follows.
    QTRY_COMPARE(screen.findChild<CurveChart *>(u"curveChart"_s)->curve(), CircadianCurve::focus());
}

void TestEffectsScreen::effectsPlayOnAfterARetrust()
{
    vrktest::SimulatedBridge live;
    QVERIFY(live.start());
    vrktest::ModelWorld world;
    // Here the model makes and owns the connections, unlike in ScreenWorld, since replacing one is
    // what the test is about.
    AppModel &model = world.loadModel();
    model.addPairedBridge(live.info(), live.bridgeCredentials());
    QVERIFY(QTest::qWaitFor([&] { return model.current() && model.current()->lastFullSync().has_value(); }, 10'000));
    ScreenRegistry registry;
    registerEffectScreens(registry);
    // Makes the page through the registry, as the section's own registration defines it, for
    // whichever connection is current. The casts below rely on the effects section giving an
    // EffectsScreen.
    const auto screenFor = [&](pellanor::BridgeConnection &connection) {
        return std::unique_ptr<QWidget>(registry.makeScreen(AppSection::effects,
            ScreenContext { .connection = connection, .model = model, .clock = world.clock, .settings = world.settings }));
    };
    BridgeConnection *first = model.current();
    auto page = screenFor(*first);
    auto *screen = static_cast<EffectsScreen *>(page.get());
    QVERIFY(!first->lights()->empty());
    const std::vector<ResourceRef> lamp { ResourceRef { .rid = first->lights()->front().id, .rtype = ResourceType::light } };
    screen->setTargets(lamp);
    QVERIFY(!screen->lights().empty());
    const EffectItem &loop = *EffectItem::item("colorLoop");
    screen->play(loop);
    QVERIFY(screen->playing(loop));
    // A shared pointer, so the effect can still be asked about after the page and the first
    // connection have gone.
    const std::shared_ptr<RunningLightEffect> effect = screen->playing(loop)->appEffects.front();

    // A re-trust replaces the bridge's connection and the old one goes: the effect plays on through the new one.
    model.trustCertificate(first->id(), first->info().certificateSHA256.value());
    page.reset();
    vrktest::drainEvents();
    BridgeConnection *second = model.current();
    QVERIFY(second);
    // No screen exists at this point, so the effect isn't kept going by the page that started it.
    QVERIFY(effect->isRunning());
    QVERIFY(QTest::qWaitFor([&] { return second->lastFullSync().has_value(); }, 10'000));
    page = screenFor(*second);
    screen = static_cast<EffectsScreen *>(page.get());
    screen->setTargets(lamp);
    QVERIFY(screen->playing(loop));
    // The very same object, not one started again with the same options.
    QCOMPARE(screen->playing(loop)->appEffects.front(), effect);
    const int sent = effect->updatesSent();
    // The count has to grow beyond the value just read, which shows that frames are still being
    // sent now that the new connection is in place.
    QTRY_VERIFY_WITH_TIMEOUT(effect->updatesSent() > sent, 10'000);
    screen->stop(*screen->playing(loop));
    QVERIFY(!effect->isRunning());
    page.reset();
}

// Lights that run candle on their own, for someone else, while Candle is the selected card: showing the screen,
// leaving and coming back write nothing, while an edit of Candle's options reaches both of them once it settles, as
// Stop would act on them, and nothing more after. An edit reaches them also from a screen made anew and from one
// that goes at once.
void TestEffectsScreen::openingWritesNothing()
{
    ScreenWorld world;
    QVERIFY(world.start(candleRunningHome()));
    const EffectItem &candle = *EffectItem::item("candle");
    world.screen->setTargets({ ResourceRef { .rid = "r1", .rtype = ResourceType::room } });
    QCOMPARE(world.screen->selected().id, candle.id);
    QVERIFY(world.screen->playing(candle));
    // Lets both clocks pass in turn: the manual one, and real time for longer than the pause
    // before an edit is applied. The second round catches work that the first one set off, and the
    // last run sends anything still queued.
    const auto idle = [&] {
        for (int i = 0; i < 2; ++i) {
            world.run(200ms);
            QTest::qWait(EffectsScreen::reapplyMs + 100);
        }
        world.run(200ms);
    };
    const auto visit = [&] {
        world.screen->hide();
        idle();
        world.screen->show();
        idle();
    };
    // The slider works in fine steps, and the brightness follows as 1 + 99 × position / 100,000.
    // So 50,000 gives 50.5, 20,000 gives 20.8 and 80,000 gives 80.2, the values expected below.
    const auto brightnessTo = [&](int position) {
        PlaySlider *slider = shown<PlaySlider>(*world.screen, u"brightnessSlider"_s);
        QVERIFY(slider);
        slider->slider()->setValue(position);
    };
    idle();
    visit();
    visit();
    // Three idle periods on show and two away have passed, and the candle that someone else
    // started must have been left as it was.
    QCOMPARE(vrktest::recordedWrites(world.bridge->sim), QStringList());
    brightnessTo(50'000);
    const QString edited
        = u"{\"dimming\":{\"brightness\":50.5},\"effects_v2\":{\"action\":{\"effect\":\"candle\",\"parameters\":{\"speed\":0.5}}}}"_s;
    // Taken over from their own candle, as a play would: each is sent the edited candle last.
    QVERIFY(world.until([&] {
        // Compares the whole body for the lamp. The shelf takes the older form, so for it just the
        // brightness and, below, the effect are looked for.
        return !world.writesTo(u"l1"_s).isEmpty() && world.writesTo(u"l1"_s).last() == edited
            && !world.writesTo(u"l2"_s).isEmpty() && world.writesTo(u"l2"_s).last().contains(u"\"brightness\":50.5"_s);
    }));
    QVERIFY(world.writesTo(u"l2"_s).last().contains(u"\"candle\""_s));
    const qsizetype sent = vrktest::recordedWrites(world.bridge->sim).size();
    idle();
    visit();
    // The settled edit must not be sent again when the screen is hidden and shown, so the count
    // stays where it was.
    QCOMPARE(vrktest::recordedWrites(world.bridge->sim).size(), sent);
    QCOMPARE(world.screen->config(candle).brightness, 50.5);
    world.bridge->sim->clearRequests();

    world.screen->play(candle);
    const auto candleSent = [&](const QString &light) {
        return !world.writesTo(light).isEmpty() && world.writesTo(light).last().contains(u"\"candle\""_s);
    };
    QVERIFY(world.until([&] { return candleSent(u"l1"_s) && candleSent(u"l2"_s); }));
    world.run(200ms);
    // The log is emptied so that every write found from here on belongs to the new screen.
    world.bridge->sim->clearRequests();
    // The new screen is built before the assignment destroys the old one, so for a moment both
    // work on the same engine and settings. Neither the arrival of the one nor the departure of
    // the other may write.
    world.screen = std::make_unique<EffectsScreen>(*world.engine, *world.model, world.settings, world.clock);
    world.screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(world.screen.get()));
    idle();
    visit();
    QCOMPARE(vrktest::recordedWrites(world.bridge->sim), QStringList());
    brightnessTo(20'000);
    // One write per light: the fresh screen knows from the bridge and the engine what is playing
    // and applies the edit to it.
    QVERIFY(world.until([&] { return world.writesTo(u"l1"_s).size() == 1 && world.writesTo(u"l2"_s).size() == 1; }));
    QVERIFY(world.writesTo(u"l1"_s).first().contains(u"\"brightness\":20.8"_s));

    // An edit made just before the section is left still reaches the lights.
    world.bridge->sim->clearRequests();
    brightnessTo(80'000);
    // The screen goes before its pause can end, so the edit has to be sent on the way out.
    // Dropping the waiting timer with the screen would lose it.
    world.screen.reset();
    QVERIFY(world.until([&] { return world.writesTo(u"l1"_s).size() == 1 && world.writesTo(u"l2"_s).size() == 1; }));
    QVERIFY(world.writesTo(u"l1"_s).first().contains(u"\"brightness\":80.2"_s));
}

void TestEffectsScreen::pairedControlsKeepBoth_data()
{
    // The pairs come mostly in both orders. A control that writes back options it copied earlier
    // would undo the change made before it, and that shows in one order but not always in the
    // other.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("playing"); // Candle plays, and the lamp is sent both changes
    QTest::newRow("candle: speed, then brightness") << u"candle"_s << u"speed"_s << u"brightness"_s << true;
    QTest::newRow("candle: brightness, then speed") << u"candle"_s << u"brightness"_s << u"speed"_s << true;
    QTest::newRow("candle: brightness, then own colour") << u"candle"_s << u"brightness"_s << u"ownColour"_s << true;
    QTest::newRow("candle: a colour picked, then brightness") << u"candle"_s << u"colour"_s << u"brightness"_s << true;
    QTest::newRow("candle: brightness, then restore") << u"candle"_s << u"brightness"_s << u"restore"_s << false;
    QTest::newRow("colour loop: palette, then speed") << u"colorLoop"_s << u"palette"_s << u"speed"_s << false;
    QTest::newRow("colour loop: speed, then palette") << u"colorLoop"_s << u"speed"_s << u"palette"_s << false;
    QTest::newRow("sunrise: duration, then brightness") << u"sunrise"_s << u"duration"_s << u"brightness"_s << false;
    QTest::newRow("sunrise: brightness, then duration") << u"sunrise"_s << u"brightness"_s << u"duration"_s << false;
    QTest::newRow("time of day: curve, then only lights on") << u"timeOfDay"_s << u"curve"_s << u"onlyOn"_s << false;
    QTest::newRow("time of day: only lights on, then curve") << u"timeOfDay"_s << u"onlyOn"_s << u"curve"_s << false;
    QTest::newRow("time of day: the sheet's switch, then curve") << u"timeOfDay"_s << u"sheetSwitch"_s << u"curve"_s
                                                                 << false;
}

// Two controls of the panel used one after the other: the options stored hold both changes, the controls show
// what is stored after each, and a playing effect is sent both.
void TestEffectsScreen::pairedControlsKeepBoth()
{
    QFETCH(QString, item);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, playing);
    ScreenWorld world;
    QVERIFY(world.start());
    EffectsScreen &screen = *world.screen;
    screen.setTargets(livingRoomAndSpot());
    const EffectItem &effect = *EffectItem::item(item.toStdString());
    screen.select(effect);
    if (playing) {
        screen.play(effect);
        // Waits for the write of the play itself, so that the edits are counted apart from it.
        QVERIFY(world.until([&] { return world.writesTo(u"l1"_s).size() == 1; }));
    }
    // Toggles and the palette have no fixed target value, so they count as changed when they
    // differ from this copy.
    const LightEffectConfig before = screen.config(effect);
    // Ties each control's name to the field it edits, which lets the same lambdas serve for
    // moving, checking and comparing.
    const std::map<QString, double pellanor::LightEffectConfig::*> sliders { { u"speed"_s, &LightEffectConfig::speed },
        { u"brightness"_s, &LightEffectConfig::brightness }, { u"duration"_s, &LightEffectConfig::durationMinutes } };
    // Each slider is moved to its middle.
    const std::map<QString, double> halfway { { u"speed"_s, 2.125 }, { u"brightness"_s, 50.5 }, { u"duration"_s, 30.5 } };
    const std::map<QString, bool pellanor::LightEffectConfig::*> toggles {
        { u"restore"_s, &LightEffectConfig::restoreOnStop }, { u"onlyOn"_s, &LightEffectConfig::onlyLightsThatAreOn } };
    const std::map<QString, QString> toggleNames { { u"restore"_s, u"restoreToggle"_s }, { u"onlyOn"_s, u"onlyOn"_s } };
    // Works each control as a user would. A failed check in here leaves just the lambda and not
    // the test, so the test goes on and the later checks may fail as well.
    const auto use = [&](const QString &control) {
        if (sliders.contains(control)) {
            PlaySlider *slider = shown<PlaySlider>(screen, control + u"Slider"_s);
            QVERIFY2(slider, qPrintable(control));
            // The middle of the slider's range: 2.125 for speed, 50.5 for brightness and 30.5 for
            // duration.
            slider->slider()->setValue(50'000);
        } else if (toggleNames.contains(control)) {
            QCheckBox *box = shown<QCheckBox>(screen, toggleNames.at(control));
            QVERIFY2(box, qPrintable(control));
            box->click();
        } else if (control == u"ownColour" || control == u"colour") {
            QCheckBox *own = shown<QCheckBox>(screen, u"ownColour"_s);
            QVERIFY(own);
            // The swatch works only while an own colour is switched on, so "colour" ticks the box
            // first and then picks, while "ownColour" stops after the tick.
            if (!own->isChecked()) {
                own->click();
            }
            if (control == u"colour") {
                QToolButton *swatch = shown<QToolButton>(screen, u"ownColourPicker"_s);
                QVERIFY(swatch && swatch->isEnabled());
                swatch->click();
                auto *dialog = screen.findChild<QColorDialog *>();
                QVERIFY(dialog);
                emit dialog->colorSelected(QColor(Qt::green));
                dialog->close();
            }
        } else if (control == u"palette") {
            PlayPalettePicker *picker = shown<PlayPalettePicker>(screen, u"palettePicker"_s);
            QVERIFY(picker && picker->chips().size() > 1);
            for (PaletteChip *chip : picker->chips()) {
                if (!chip->isChecked()) {
                    chip->click();
                    // Stops after one click. A click may rebuild the panel, and the chips still to
                    // come in the loop would then belong to the old one.
                    break;
                }
            }
        } else if (control == u"curve" || control == u"sheetSwitch") {
            QPushButton *edit = shown<QPushButton>(screen, u"editDailyCurve"_s);
            QVERIFY(edit);
            edit->click();
            auto *sheet = screen.findChild<TimeOfDaySheet *>();
            QVERIFY(sheet);
            if (control == u"curve") {
                sheet->startFrom(CircadianCurve::focus());
            } else {
                sheet->findChild<QCheckBox *>(u"sheetOnlyOn"_s)->click();
            }
            QTest::mouseClick(sheet->findChild<QPushButton *>(u"sheetSave"_s), Qt::LeftButton);
            // The sheet has to be gone before the next control is used, as a lookup of a new sheet
            // could otherwise find this one.
            QTRY_VERIFY(!screen.findChild<TimeOfDaySheet *>());
        } else {
            QFAIL(qPrintable(u"no control "_s + control));
        }
    };
    const auto holds = [&](const LightEffectConfig &c, const QString &control) {
        if (sliders.contains(control)) {
            // Exact comparison of doubles works here because 2.125, 50.5 and 30.5 have exact
            // binary values.
            return c.*sliders.at(control) == halfway.at(control);
        }
        if (toggles.contains(control)) {
            return c.*toggles.at(control) != before.*toggles.at(control);
        }
        if (control == u"sheetSwitch") {
            return c.onlyLightsThatAreOn != before.onlyLightsThatAreOn;
        }
        if (control == u"ownColour") {
            return c.colorRGB.has_value();
        }
        if (control == u"colour") {
            return c.colorRGB == std::optional(std::vector<double> { 0.0, 1.0, 0.0 });
        }
        if (control == u"palette") {
            return c.paletteID != before.paletteID;
        }
        // What remains is "curve", for which the sheet was started from the focus curve.
        return c.curve == CircadianCurve::focus();
    };
    // Every control shown says what is stored.
    const auto showsStored = [&] {
        const LightEffectConfig c = screen.config(effect);
        for (const auto &[name, field] : sliders) {
            // A control that this entry doesn't show gives null and is skipped. The result is the
            // name of the first control that disagrees, which the test prints, or an empty string
            // when all agree.
            if (PlaySlider *slider = shown<PlaySlider>(screen, name + u"Slider"_s); slider && slider->value() != c.*field) {
                return name;
            }
        }
        for (const auto &[name, field] : toggles) {
            if (QCheckBox *box = shown<QCheckBox>(screen, toggleNames.at(name)); box && box->isChecked() != c.*field) {
                return name;
            }
        }
        return QString();
    };

    use(first);
    // Checked between the two uses as well: a panel still showing old values here would be about
    // to store them again with the second control.
    QCOMPARE(showsStored(), QString());
    use(second);
    QCOMPARE(showsStored(), QString());
    const LightEffectConfig stored = EffectOptionsStore::load(world.settings).configs.at(effect.id);
    QVERIFY2(holds(stored, first), qPrintable(first));
    QVERIFY2(holds(stored, second), qPrintable(second));
    QCOMPARE(stored, screen.config(effect));
    if (!playing) {
        return;
    }
    // Both changes reach the lamp, in one write or, on a slow machine that lets the pause pass between them, two.
    const auto lastBody = [&] { return QJsonDocument::fromJson(world.writesTo(u"l1"_s).last().toUtf8()).object(); };
    QVERIFY(world.until([&] {
        const QStringList writes = world.writesTo(u"l1"_s);
        return writes.size() >= 2 && lastBody()[u"dimming"_s][u"brightness"_s].toDouble() == stored.brightness
            && lastBody()[u"effects_v2"_s][u"action"_s][u"parameters"_s][u"speed"_s].toDouble()
            == std::round(nativeSpeed(stored.speed) * 100) / 100;
    }));
    const QJsonObject body = lastBody();
    const QJsonObject parameters = body[u"effects_v2"_s][u"action"_s][u"parameters"_s].toObject();
    QCOMPARE(body[u"dimming"_s][u"brightness"_s].toDouble(), stored.brightness);
    QCOMPARE(parameters[u"speed"_s].toDouble(), std::round(nativeSpeed(stored.speed) * 100) / 100);
    // The colour belongs in the body just when one is stored, so the rows that never touch it
    // check that none is sent.
    QCOMPARE(parameters.contains(u"color"_s), stored.colorRGB.has_value());
}

// A colour dialog opened for Candle and answered once Fire is shown: the colour is Candle's.
void TestEffectsScreen::aPickedColourGoesToTheEntryItWasPickedFor()
{
    ScreenWorld world;
    QVERIFY(world.start());
    EffectsScreen &screen = *world.screen;
    screen.setTargets(livingRoomAndSpot());
    const EffectItem &candle = *EffectItem::item("candle");
    const EffectItem &fire = *EffectItem::item("fire");
    // Candle is the entry selected from the start, so the panel's controls are Candle's here.
    QCheckBox *own = shown<QCheckBox>(screen, u"ownColour"_s);
    QVERIFY(own);
    own->click();
    QToolButton *swatch = shown<QToolButton>(screen, u"ownColourPicker"_s);
    QVERIFY(swatch);
    swatch->click();
    // Guarded, since changing the entry rebuilds the panel and could take the dialog with it. The
    // check after the drain shows that it's still open.
    const QPointer<QColorDialog> dialog = screen.findChild<QColorDialog *>();
    QVERIFY(dialog);
    screen.select(fire);
    vrktest::drainEvents();
    QVERIFY(dialog);
    emit dialog->colorSelected(QColor(Qt::blue));
    dialog->close();
    // The answer goes to the entry the dialog was opened for, not to the one selected when it
    // comes. The next line makes sure that it hasn't gone to both.
    QCOMPARE(screen.config(candle).colorRGB, std::optional(std::vector<double> { 0.0, 0.0, 1.0 }));
    QCOMPARE(screen.config(fire).colorRGB, std::nullopt);
}

void TestEffectsScreen::stopEndsTheEffectThenPutsTheLightsBack_data()
{
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("playing"); // of the own, already playing on the bridge: the entry joined to theirs
    QTest::addColumn<int>("driven");
    QTest::addColumn<bool>("putBack");
    // Twelve lights with their own candle, six of them already playing it, and four to be driven:
    // sixteen in all. The same numbers with the put-back off show what the switch alone changes.
    QTest::newRow("joined entry, put back") << 12 << 6 << 4 << true;
    QTest::newRow("joined entry, left") << 12 << 6 << 4 << false;
    // Large enough that the writes queue up for a while, so the Stop can be seen under way.
    QTest::newRow("joined entry of 250, put back") << 250 << 240 << 2 << true;
}

// Play and Stop as the user gives them, on an entry joined to lights playing candle on their own: whatever "Put
// lights back when stopped" says, the effect ends on the bridge before any put-back, and the store says what the
// bridge holds.
void TestEffectsScreen::stopEndsTheEffectThenPutsTheLightsBack()
{
    QFETCH(int, own);
    QFETCH(int, playing);
    QFETCH(int, driven);
    QFETCH(bool, putBack);
    ScreenWorld world;
    QVERIFY(world.start(effectstest::candleHome(own, playing, driven)));
    EffectsScreen &screen = *world.screen;
    vantrelisk::sim::BridgeSimulator &sim = world.bridge->sim.simulator();
    std::vector<ResourceRef> targets;
    // Made from the same two counts as the home, so the ids match its lights.
    const effectstest::CandleLights ids = effectstest::candleLights(own, driven);
    const std::vector<std::string> &ownIDs = ids.own;
    const std::vector<std::string> &all = ids.all;
    std::map<std::string, QString> saved;
    for (const std::string &id : all) {
        targets.push_back(ResourceRef { .rid = id, .rtype = ResourceType::light });
        // Taken from the bridge before anything is played, so it is the state that a put-back has
        // to reach.
        saved[id] = effectstest::stateOf(*sim.resource(u"light"_s, QString::fromStdString(id)));
    }
    // held reads what the bridge has and shownOf what the app's store believes. The test ends by
    // requiring the two to agree.
    const auto held = [&](const std::string &id) { return *sim.resource(u"light"_s, QString::fromStdString(id)); };
    const auto shownOf = [&](const std::string &id) { return effectstest::storedLight(*world.connection, id); };
    // 250 lights take their writes at the bridge's pace: the bound is on the time waited, far beyond that.
    const auto until = [&](const std::function<bool()> &condition) {
        const QDeadlineTimer deadline(120s);
        while (!condition()) {
            if (deadline.hasExpired()) {
                return false;
            }
            world.run(100ms);
        }
        return true;
    };

    screen.setTargets(targets);
    const EffectItem &candle = *EffectItem::item("candle");
    screen.select(candle);
    // The switch is on by default, so only the row that leaves the lights needs the click.
    if (!putBack) {
        QCheckBox *restore = shown<QCheckBox>(screen, u"restoreToggle"_s);
        QVERIFY(restore && restore->isChecked());
        restore->click();
    }
    QCOMPARE(screen.config(candle).restoreOnStop, putBack);
    screen.play(candle);
    // Play must have arrived at every light with its own candle before Stop is given. Otherwise a
    // light not yet playing would have nothing to end and the counts below would differ.
    QVERIFY(until([&] {
        return std::all_of(ownIDs.begin(), ownIDs.end(),
            [&](const std::string &id) { return effectstest::effectOf(held(id)) == u"candle"_s; });
    }));
    const std::optional<PlayingEffect> entry = screen.playing(candle);
    QVERIFY(entry);
    // All twelve, not just the six that this play started: the lights already playing have been
    // joined to the entry.
    QCOMPARE(entry->builtInLights.size(), std::size_t(own));
    // From here the log holds the writes of Stop alone, which makes the first body and the number
    // of bodies below meaningful.
    world.bridge->sim->clearRequests();
    screen.stop(*entry);
    // The page says the Stop is under way, in its own words, until the entry's last write has left.
    auto *subtitle = screen.findChild<QLabel *>(u"effectsSubtitle"_s);
    QVERIFY(subtitle);
    const QString stopping = u"Stopping\u2026 "_s;
    // Read directly after stop, with no wait: the text has to change before any write is sent.
    QVERIFY2(subtitle->text().contains(stopping), qPrintable(subtitle->text()));
    if (own > 50) {
        QTRY_VERIFY(subtitle->width() >= subtitle->sizeHint().width()); // laid out for its new text
        vrktest::saveShot(screen, u"effects-stopping"_s);
    }
    // The total may or may not include the driven lights, so both "of 16 lights" and "of 12
    // lights" are accepted for the first row.
    QVERIFY2(subtitle->text().endsWith(u" of "_s + QString::number(own + driven) + u" lights"_s)
            || subtitle->text().endsWith(u" of "_s + QString::number(own) + u" lights"_s),
        qPrintable(subtitle->text()));
    QVERIFY(until([&] { return !subtitle->text().contains(stopping); }));
    // The words may go only when nothing is waiting to be sent. Gone too early, they would tell
    // the user that a Stop still at work was done.
    QCOMPARE(world.connection->scheduler().pendingCount(), std::size_t(0));

    // The store may show changes ahead of the bridge, so this waits until the queue is idle, no
    // overlay is left, and state and effect agree for every light, the driven ones included.
    QVERIFY(until([&] {
        return world.connection->scheduler().isIdle() && world.connection->overlays().empty()
            && std::all_of(all.begin(), all.end(), [&](const std::string &id) {
                   return effectstest::stateOf(shownOf(id)) == effectstest::stateOf(held(id))
                       && effectstest::effectOf(shownOf(id)) == effectstest::effectOf(held(id));
               });
    }));
    QVERIFY(!screen.playing(candle));
    const QString ended = uR"({"effects_v2":{"action":{"effect":"no_effect"}}})"_s;
    for (const std::string &id : ownIDs) {
        QVERIFY2(effectstest::effectOf(held(id)) == u"no_effect"_s, id.c_str());
        const QStringList bodies = world.writesTo(QString::fromStdString(id));
        // The effect must be ended first whichever way the switch is set. A put-back sent before
        // it would be working on a light that still runs the candle.
        QVERIFY2(!bodies.isEmpty() && bodies.first() == ended, id.c_str());
        if (putBack) {
            // Two writes, the end of the effect and the old state. With the put-back off there is
            // just the first, so a repeated write fails in either case.
            QCOMPARE(bodies.size(), 2);
        } else {
            QCOMPARE(bodies.size(), 1);
        }
    }
    if (putBack) {
        for (const std::string &id : all) {
            // Covers the driven lights as well, whose writes aren't examined one by one.
            QVERIFY2(effectstest::stateOf(held(id)) == saved[id], id.c_str());
        }
    }
    // Everything above could also come out right after failed and repeated requests, so the
    // absence of errors is checked by itself.
    QVERIFY(world.connection->recentErrors().empty());
}

VRK_TEST_MAIN(TestEffectsScreen)
#include "TestEffectsScreen.moc"
