/*
 * Shows the real entertainment screen in a window, works it with mouse and keyboard, and compares
 * what it displays with the controller's preferences and the session's state. The cases that need
 * a bridge to talk to build an EntertainmentWorld and open the screen with showScreen; others make
 * a bare ChannelLayoutView or an offline bridge. Data runs both ways: clicks and slider moves must
 * end up in the preferences, while preview rounds, session changes and new areas must end up in
 * labels, menus and colours. Channel layouts draw their frames away from the event loop, so
 * settleLayouts has to come before any look at their pixels.
 */
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "shared/ElidedLabel.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "features/entertainment/ChannelLayoutView.h"
#include "features/entertainment/EntertainmentWorld.h"
#include "features/entertainment/PlayControls.h"
#include "features/entertainment/capture/ScreenCaptureSource.h"
#include "features/entertainment/play/EntertainmentPieces.h"
#include "features/entertainment/play/EntertainmentScreen.h"
#include "features/entertainment/play/ModeCards.h"
#include "features/entertainment/play/ModePanel.h"
#include "shell/AppSection.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Json.h"
#include "support/Shots.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;
using enttest::EntertainmentWorld;
using enttest::tvArea;
using Phase = pellanor::EntertainmentSession::Phase;

namespace
{

// Lists the banners that exist under the screen, hidden ones too, in the order of the widget tree.
// An empty list therefore means that no banner was built, and comparing whole lists also checks
// their order.
QStringList bannerTitles(const QWidget &screen)
{
    QStringList titles;
    for (const PlayBanner *banner : screen.findChildren<PlayBanner *>()) {
        titles.append(banner->banner().title);
    }
    return titles;
}

// Looks a widget up by object name at any depth, and by type when one is given. Callers use the
// result without checking it, so the warning is what tells a misspelt or missing name from other
// crashes.
template <class T = QWidget> T *child(const QWidget &root, const QString &name)
{
    T *found = root.findChild<T *>(name);
    if (!found) {
        qWarning("no %s", qPrintable(name));
    }
    return found;
}

// Counts the paint events a widget gets.
class PaintCount final : public QObject
{
public:
    // The filter sees each event before the widget does. Only what comes after construction is
    // counted, so create it once the first drawing is over.
    explicit PaintCount(QWidget &widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        // False lets the event go on to the widget; true would swallow it and the widget would
        // never paint.
        return false;
    }
};

// Once the channel layouts under `widget` have shown every frame asked for, and the updates they asked for are
// done.
void settleLayouts(QWidget &widget)
{
    // findChildren leaves out the widget itself, so it is added by hand. The cast gives null when
    // the widget is not a layout, which is why the loop tests the pointer.
    const QList<ChannelLayoutView *> layouts = widget.findChildren<ChannelLayoutView *>()
        + QList<ChannelLayoutView *> { qobject_cast<ChannelLayoutView *>(&widget) };
    for (ChannelLayoutView *layout : layouts) {
        // Keeps the event loop turning while the frame is drawn elsewhere, and gives up after Qt's
        // default of five seconds. A plain blocking wait would keep the finished frame from being
        // delivered.
        if (layout && !QTest::qWaitFor([layout] { return !layout->isDrawing(); })) {
            qWarning("a layout frame was never drawn");
        }
    }
    // A finished frame still has to be painted into the window, and that update is itself a posted
    // event.
    testsupport::drainPostedEvents();
}

// What the window shows now, after its updates, beside the widget drawn afresh.
std::pair<QImage, QImage> shownAndFresh(QWidget &widget)
{
    settleLayouts(widget);
    // The first picture is read back from the screen, the second is rendered anew by the widget. A
    // region that should have been updated but was not differs between the two. Both are brought
    // to one format so that the images can be compared directly.
    const QImage shown = widget.screen()->grabWindow(widget.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage fresh = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    return { shown, fresh };
}

// A screen for the world's controller in a window of its own, shown.
std::unique_ptr<EntertainmentScreen> showScreen(EntertainmentWorld &w, QSize size = QSize(1180, 1000))
{
    // Selected before the screen appears, because the preview ends at its next round when another
    // section is selected.
    w.model().setSelectedSection(AppSection::entertainment);
    auto screen = std::make_unique<EntertainmentScreen>(*w.controller, EntertainmentScreen::EditorOpener {});
    screen->resize(size);
    screen->show();
    // The keyboard cases need an active window: without it setFocus would not give the widget the
    // real focus.
    screen->activateWindow();
    if (!QTest::qWaitForWindowExposed(screen.get())) {
        qWarning("the screen was not shown");
    }
    return screen;
}

}

using ColorMap = std::map<std::int64_t, pellanor::RGB>;
// Both types go through Qt Test's data table, which stores QVariants and needs them declared. The
// map has an alias because the comma in its type would split the macro's argument in two.
Q_DECLARE_METATYPE(ColorMap)
Q_DECLARE_METATYPE(vantrelisk::LayoutProjection)

class TestEntertainmentScreen final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void bridgeWithoutAreasOffersToCreateOne();
    void startsAndStopsAStream();
    void withoutAClientKeyNothingStarts();
    void areaMenuSelectsAnArea();
    void areaMenuStaysPutWhileTheSessionChanges();
    void ambienceCardsWriteTheirFields();
    void storedValuesOutOfRangeShowAsStored();
    void musicAndScreenCards();
    void layoutDrawsColoursWhereTheyChange_data();
    void layoutDrawsColoursWhereTheyChange();
    void legendSwatchesFollowThePreview();
    void layoutGoesWhileAFrameIsDrawn();
};

void TestEntertainmentScreen::bridgeWithoutAreasOffersToCreateOne()
{
    pellanor::ManualClock clock;
    vrktest::ModelWorld world;
    AppModel &model = world.loadModel();
    // A connection that is filled from a list of resources and never goes online; no simulator is
    // involved in this case.
    pellanor::BridgeConnection bridge(vrktest::bridgeInfo("HOME", "Home"), vrktest::keyFor("HOME"), nullptr, clock);
    pellanor::JSONArray withoutAreas;
    for (const pellanor::JSONValue &resource : vrktest::homeResources()) {
        // Drops the areas and keeps the lights, rooms and whatever else the home has. A resource
        // without a type compares unequal and is kept too.
        if (resource["type"] != std::optional(pellanor::JSONValue("entertainment_configuration"))) {
            withoutAreas.push_back(resource);
        }
    }
    bridge.loadOffline(withoutAreas);
    EntertainmentController controller({ .bridge = bridge,
        .model = &model,
        .settings = world.settings,
        .clock = clock,
        .captures = std::make_unique<enttest::RecordingCaptures>() });
    // Starts with a text because the expected answer is "no id". An empty optional here could not
    // tell a call without an id from no call at all.
    std::optional<std::string> asked = "none yet";
    // Takes the place of the area editor and only notes which area it was asked to open. The
    // callback for a saved area is not used.
    EntertainmentScreen screen(controller,
        [&](QWidget &, std::optional<std::string> areaID, std::function<void(const std::string &)>) {
            asked = areaID;
        });
    screen.resize(900, 600);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QVERIFY(child(screen, u"entertainmentEmpty"_s)->isVisible());
    // With no area there is nothing to choose, edit or stream, so those controls are hidden, while
    // the button for a new area stays.
    QVERIFY(!child(screen, u"areaMenu"_s)->isVisible());
    QVERIFY(!child(screen, u"editArea"_s)->isVisible());
    QVERIFY(!screen.startStopButton()->isVisible());
    QVERIFY(child(screen, u"newArea"_s)->isVisible());
    QCOMPARE(screen.subtitle(), QString());
    QPushButton *create = nullptr;
    // The button in the empty state has no name to look it up by, so it is found by its text.
    for (QPushButton *button : child(screen, u"entertainmentEmpty"_s)->findChildren<QPushButton *>()) {
        create = button->text() == u"Create Entertainment Area…"_s ? button : create;
    }
    QVERIFY(create);
    QTest::mouseClick(create, Qt::LeftButton);
    QCOMPARE(asked, std::nullopt); // a new area
    VERIFY_NO_CLIPPED_TEXT(screen);
}

void TestEntertainmentScreen::startsAndStopsAStream()
{
    EntertainmentWorld w;
    QVERIFY(w.start());
    auto screen = showScreen(w);
    EntertainmentController &controller = *w.controller;
    // Showing the screen counts as one appearance at the controller, which is what starts the
    // preview.
    QCOMPARE(controller.visibleCount(), 1);
    QCOMPARE(screen->subtitle(), u"Screen · 5 channels · Idle"_s);
    QCOMPARE(child<QToolButton>(*screen, u"areaMenu"_s)->text(), u"TV area"_s);
    QCOMPARE(screen->startStopButton()->text(), u"Start"_s);
    QCOMPARE(screen->startStopButton()->toolTip(), u"Start streaming (Space)"_s);
    QVERIFY(bannerTitles(*screen).isEmpty());
    QCOMPARE(child<QLabel>(*screen, u"liveBadge"_s)->text(), u"PREVIEW"_s);
    // The preview fills the legend and the layout.
    w.previewClock.advance(EntertainmentController::previewInterval);
    auto *legend = child<ChannelLegend>(*screen, u"channelLegend"_s);
    QCOMPARE(legend->cells().size(), std::size_t(5));
    // The colours came with the preview round just advanced; no stream has run yet.
    QVERIFY(legend->cells().front().color.has_value());

    QTest::mouseClick(screen->startStopButton(), Qt::LeftButton);
    // The click only begins the start. The phase follows once the simulator has answered.
    QTRY_COMPARE(w.session().phase(), Phase::streaming());
    QCOMPARE(screen->startStopButton()->text(), u"Stop"_s);
    QCOMPARE(screen->subtitle(), u"Screen · 5 channels · Streaming"_s);
    QCOMPARE(child<QLabel>(*screen, u"liveBadge"_s)->text(), u"LIVE"_s);
    // Waited for first, because the lookup further down throws when the channel has no live colour
    // yet.
    QTRY_VERIFY(!w.session().liveColors().empty());
    QTRY_VERIFY(child<StatsStrip>(*screen, u"statsStrip"_s)->shownTexts().filter(u"fps Frame rate"_s).size() == 1);
    QTRY_VERIFY(w.session().stats().framesSent > 40);
    QTRY_VERIFY(w.session().stats().fps > 0); // a whole second of frames, for the picture
    // While a stream runs the legend shows the session's live colours, no longer those of the
    // preview.
    QCOMPARE(legend->cells().front().color, std::optional(w.session().liveColors().at(legend->cells().front().id)));
    // Lets outstanding layout and paint events finish, so that text is measured and the picture
    // taken at the final sizes.
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(*screen);
    vrktest::saveShot(*screen, u"entertainment"_s);
    screen->visualiser()->setProjection(LayoutProjection::top);
    vrktest::saveShot(*screen, u"entertainment-plan"_s);

    // The space bar stops it again, unless a control that takes the space bar has the focus.
    screen->findChild<QSlider *>()->setFocus();
    // The key is sent to the focused slider. It has to stay there and must not reach the screen as
    // its shortcut.
    QTest::keyClick(screen->findChild<QSlider *>(), Qt::Key_Space);
    // Nothing is meant to happen, so there is no change to poll for. A short fixed wait gives a
    // wrong stop the time to show.
    QTest::qWait(50);
    QCOMPARE(w.session().phase(), Phase::streaming());
    screen->setFocus();
    QTest::keyClick(screen.get(), Qt::Key_Space);
    QTRY_COMPARE(w.session().phase(), Phase::idle());
    QCOMPARE(w.areaActions(tvArea, "stop"), 1);
    QCOMPARE(screen->startStopButton()->text(), u"Start"_s);
    QCOMPARE(child<QLabel>(*screen, u"liveBadge"_s)->text(), u"PREVIEW"_s);

    // Destroying the screen must count as its disappearance. Otherwise the controller would go on
    // drawing a preview that nobody sees.
    screen.reset();
    QCOMPARE(controller.visibleCount(), 0);
    QVERIFY(!controller.isPreviewRunning());
}

void TestEntertainmentScreen::withoutAClientKeyNothingStarts()
{
    EntertainmentWorld w;
    // Started without a client key, which streaming needs. The banner names the remedy and the
    // button is disabled.
    QVERIFY(w.start(false));
    auto screen = showScreen(w, QSize(1180, 700));
    QCOMPARE(bannerTitles(*screen), QStringList { u"Re-pair to enable streaming"_s });
    QVERIFY(!screen->startStopButton()->isEnabled());
    screen->setFocus();
    // The space bar is a way of its own to start a stream, so it is tried apart from the disabled
    // button.
    QTest::keyClick(screen.get(), Qt::Key_Space);
    testsupport::drainPostedEvents();
    QCOMPARE(w.session().phase(), Phase::idle());
    // Idle alone could also mean a start that failed; a count of 0 shows that the bridge was never
    // asked.
    QCOMPARE(w.areaActions(tvArea, "start"), 0);

    // Another application holds the area: its banner, and Start stays as it was.
    QVERIFY(w.live.sim->changeResource(u"entertainment_configuration"_s, QString::fromStdString(tvArea),
        QJsonObject { { u"status"_s, u"active"_s } }));
    // The status change comes in as an event from the simulator, hence the polling. The new banner
    // stands before the older one, and both remain.
    QTRY_COMPARE(bannerTitles(*screen), (QStringList { u"In use by another app"_s, u"Re-pair to enable streaming"_s }));
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(*screen);
}

void TestEntertainmentScreen::areaMenuSelectsAnArea()
{
    EntertainmentWorld w;
    QVERIFY(w.start());
    auto screen = showScreen(w);
    // An id that matches no area, so the screen has to fall back to the first by name.
    w.controller->editPrefs([](auto &p) { p.areaID = "no longer there"; });
    const std::string desk = w.addDeskArea();
    auto *menuButton = child<QToolButton>(*screen, u"areaMenu"_s);
    // The new area arrives from the bridge, and with it the fallback moves from the TV area to the
    // desk, which sorts first.
    QTRY_COMPARE(menuButton->text(), u"Desk area"_s); // the fallback is the one ticked
    QMenu *menu = menuButton->menu();
    QCOMPARE(menu->actions().size(), 2);
    QVERIFY(menu->actions()[0]->isChecked());
    QCOMPARE(menu->actions()[1]->text(), u"TV area"_s);
    // Triggering the action is the same as choosing it with the mouse. Preference, button text and
    // tick all follow within the call, so nothing below is polled.
    menu->actions()[1]->trigger();
    QCOMPARE(w.controller->prefs().areaID, std::optional(tvArea));
    QCOMPARE(menuButton->text(), u"TV area"_s);
    QVERIFY(menu->actions()[1]->isChecked());
    QCOMPARE(screen->subtitle(), u"Screen · 5 channels · Idle"_s);
}

void TestEntertainmentScreen::areaMenuStaysPutWhileTheSessionChanges()
{
    EntertainmentWorld w;
    QVERIFY(w.start());
    auto screen = showScreen(w);
    const std::string desk = w.addDeskArea();
    // Renames the area on the bridge, so that the new name reaches the menu the way a rename from
    // another app would.
    QVERIFY(w.live.sim->changeResource(u"entertainment_configuration"_s, QString::fromStdString(desk),
        QJsonObject { { u"metadata"_s, QJsonObject { { u"name"_s, u"Desk & Study"_s } } } }));
    auto *menuButton = child<QToolButton>(*screen, u"areaMenu"_s);
    QMenu *menu = menuButton->menu();
    QTRY_COMPARE(menu->actions().size(), 2);
    // A name's "&" is shown, not taken for a mnemonic.
    QTRY_COMPARE(menu->actions()[0]->text(), u"Desk && Study"_s);
    w.controller->editPrefs([&](auto &p) { p.areaID = desk; });
    QCOMPARE(menuButton->text(), u"Desk && Study"_s);
    QVERIFY(menu->actions()[0]->isChecked());

    // Ten thousand session changes make no object and replace none.
    const QList<QObject *> before = screen->findChildren<QObject *>();
    // Pointers are kept, not texts. A menu that was cleared and filled again with equal items
    // would pass a comparison of texts but not this one.
    const QList<QAction *> actions = menu->actions();
    // The signal is sent by hand with nothing really changed, so a listener that rebuilds widgets
    // on each signal is caught at once.
    for (int i = 0; i < 10'000; ++i) {
        emit w.session().changed();
    }
    testsupport::drainPostedEvents();
    QCOMPARE(screen->findChildren<QObject *>(), before);
    QCOMPARE(menu->actions(), actions);

    // An open menu stays open, with its items, while a stream changes the session many times a second.
    w.controller->editPrefs([&](auto &p) { p.areaID = tvArea; });
    // Unlike exec, popup returns at once, so the test can go on while the menu is open.
    menu->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    // Called directly, because an open menu grabs mouse and keyboard and a click on the button
    // would close it first.
    screen->toggleStream();
    QTRY_COMPARE(w.session().phase(), Phase::streaming());
    const auto framesBefore = w.session().stats().framesSent;
    // Twenty more frames make sure that the session has gone on changing while the menu was open.
    QTRY_VERIFY(w.session().stats().framesSent > framesBefore + 20);
    QVERIFY(menu->isVisible());
    QCOMPARE(menu->actions(), actions);
    // The tick follows the switch back to the TV area, although the items themselves were not
    // replaced.
    QVERIFY(menu->actions()[1]->isChecked());
    vrktest::saveShot(*menu, u"entertainment-area-menu"_s);
    menu->hide();
    screen->toggleStream();
    QTRY_COMPARE(w.session().phase(), Phase::idle());
}

void TestEntertainmentScreen::ambienceCardsWriteTheirFields()
{
    EntertainmentWorld w;
    QVERIFY(w.start());
    auto screen = showScreen(w);
    EntertainmentController &controller = *w.controller;
    // These first checks pin down the defaults of a new record as the controls word them.
    QVERIFY(child<QAbstractButton>(*screen, u"effect-aurora"_s)->isChecked());
    QCOMPARE(child<QLabel>(*screen, u"effectSummary"_s)->text(),
        u"Slow ribbons of green, teal and violet drifting overhead."_s);
    QCOMPARE(child<PlaySlider>(*screen, u"speed"_s)->valueText(), u"1.0×"_s);
    QCOMPARE(child<PlaySlider>(*screen, u"intensity"_s)->valueText(), u"70%"_s);
    QCOMPARE(child<PlaySlider>(*screen, u"scale"_s)->valueText(), u"1.0×"_s);
    auto *limit = child<PlaySlider>(*screen, u"brightnessLimit"_s);
    QCOMPARE(limit->valueText(), u"45%"_s);
    // The brightness card's heading: the sun before a semibold subheadline title, the value in callout type.
    const QList<QLabel *> texts = limit->findChildren<QLabel *>();
    const auto title = std::find_if(
        texts.begin(), texts.end(), [](const QLabel *label) { return label->text() == u"Brightness limit"_s; });
    QVERIFY(title != texts.end());
    QCOMPARE((*title)->font().weight(), QFont::DemiBold);
    // The sizes go through QFontInfo, which gives the size really used, so a font set in points
    // can be compared with one set in pixels.
    QCOMPARE(QFontInfo((*title)->font()).pixelSize(), QFontInfo(textFont(TextStyle::subheadline)).pixelSize());
    const auto value = std::find_if(
        texts.begin(), texts.end(), [](const QLabel *label) { return label->text() == u"45%"_s; });
    QVERIFY(value != texts.end());
    QCOMPARE(QFontInfo((*value)->font()).pixelSize(), QFontInfo(textFont(TextStyle::callout)).pixelSize());
    const auto symbols = [](const QWidget &slider) { // a symbol view has no meta-object of its own
        QStringList names;
        // Every descendant widget is fetched and tested with a dynamic_cast, since findChildren
        // tells classes apart by their meta-object.
        for (QWidget *widget : slider.findChildren<QWidget *>()) {
            if (const auto *symbol = dynamic_cast<SymbolView *>(widget)) {
                names << symbol->symbol();
            }
        }
        return names;
    };
    QCOMPARE(symbols(*limit), QStringList { u"sun.max"_s });
    // The speed slider shows that the symbol belongs to the brightness card and is not part of
    // every slider.
    QCOMPARE(symbols(*child<PlaySlider>(*screen, u"speed"_s)), QStringList());
    auto *paletteCard = child(*screen, u"paletteCard"_s);
    QVERIFY(paletteCard->isVisible());
    QVERIFY(child<QAbstractButton>(*screen, u"palette-default"_s)->isChecked());

    QTest::mouseClick(child<QAbstractButton>(*screen, u"palette-neon"_s), Qt::LeftButton);
    QCOMPARE(controller.prefs().ambientPaletteID, std::optional<std::string>("neon"));
    QTest::mouseClick(child<QAbstractButton>(*screen, u"effect-fire"_s), Qt::LeftButton);
    QCOMPARE(controller.prefs().ambientEffect, pellanor::AmbientEffect::fire);
    // Fire has no use for a palette, so its card goes. The stored palette is left alone, and the
    // next lines find neon still checked once Ocean brings the card back.
    QVERIFY(!paletteCard->isVisible());
    QTest::mouseClick(child<QAbstractButton>(*screen, u"effect-ocean"_s), Qt::LeftButton);
    QVERIFY(paletteCard->isVisible());
    QVERIFY(child<QAbstractButton>(*screen, u"palette-neon"_s)->isChecked()); // kept while hidden
    QTest::mouseClick(child<QAbstractButton>(*screen, u"palette-default"_s), Qt::LeftButton);
    // The default chip clears the field instead of storing a palette of its own, which leaves the
    // choice to the effect.
    QCOMPARE(controller.prefs().ambientPaletteID, std::nullopt);

    // A slider's movement writes a continuous value and its text follows.
    QSlider *intensity = child<PlaySlider>(*screen, u"intensity"_s)->slider();
    // The slider counts in whole steps, and 29 hundredths of them stand for an intensity of 0.29.
    intensity->setValue(PlaySlider::steps * 29 / 100);
    QCOMPARE(controller.prefs().ambient.intensity, 0.29);
    // The text cuts off rather than rounds: 0.29 × 100 is 28.999999999999996 in a double, so it
    // reads 28%.
    QCOMPARE(child<PlaySlider>(*screen, u"intensity"_s)->valueText(), u"28%"_s);
    QSlider *cap = child<PlaySlider>(*screen, u"brightnessLimit"_s)->slider();
    // The limit's slider begins at 0.05, not at 0, so the cap comes out near 0.05 + 0.95 × 75 /
    // 950 = 0.125. That lies on the edge between two percentages, so the text is compared with the
    // formatter's own answer instead of a fixed one.
    cap->setValue(PlaySlider::steps * 75 / 950); // 0.05 + 0.95 · 0.075…
    QCOMPARE(child<PlaySlider>(*screen, u"brightnessLimit"_s)->valueText(),
        brightnessLimitText(controller.prefs().brightnessCap));
    // The cap reaches the session together with the preference, even while no stream runs.
    QCOMPARE(w.session().brightnessCap(), controller.prefs().brightnessCap);
    // By keyboard: an arrow key moves about 1 % of the range, a Page key about 10 %.
    intensity->setFocus();
    QTest::keyClick(intensity, Qt::Key_Right);
    // One step of the arrow key from 0.29 gives 0.30, a Page key adds 0.10 to reach 0.40, and Home
    // goes to the lower end. Doubles are compared with a tolerance here, so small step errors do
    // not matter.
    QCOMPARE(controller.prefs().ambient.intensity, 0.30);
    QTest::keyClick(intensity, Qt::Key_PageUp);
    QCOMPARE(controller.prefs().ambient.intensity, 0.40);
    QTest::keyClick(intensity, Qt::Key_Home);
    QCOMPARE(controller.prefs().ambient.intensity, 0.0);

    QTest::mouseClick(child<QAbstractButton>(*screen, u"mode-music"_s), Qt::LeftButton);
    QCOMPARE(controller.prefs().mode, EntertainmentMode::music);
    // The panel of the old mode must be gone, not merely hidden: a hidden one would still be
    // found.
    QVERIFY(!screen->findChild<AmbiencePanel *>());
    QVERIFY(child(*screen, u"musicPanel"_s)->isVisible());
}

void TestEntertainmentScreen::storedValuesOutOfRangeShowAsStored()
{
    EntertainmentWorld w;
    QVERIFY(w.start());
    // As a hand-edited record loads: far outside every slider's range.
    w.controller->editPrefs([](auto &p) {
        p.brightnessCap = 1e300;
        p.ambient.speed = -1e300;
        p.ambient.intensity = 1e18;
    });
    // Kept before the screen is built, because building it is what could change the record.
    const EntertainmentPreferences stored = w.controller->prefs();
    auto screen = showScreen(w, QSize(1180, 900));
    // Texts stop at this percentage. The cap of 1e300 and the intensity of 1e18 both end there,
    // where a plain conversion to an integer would overflow.
    QCOMPARE(child<PlaySlider>(*screen, u"brightnessLimit"_s)->valueText(), u"1000000000%"_s);
    // The handles go to the nearest end: the huge cap to the last step, the negative speed to 0.
    QCOMPARE(child<PlaySlider>(*screen, u"brightnessLimit"_s)->slider()->value(), PlaySlider::steps);
    QCOMPARE(child<PlaySlider>(*screen, u"speed"_s)->slider()->value(), 0);
    QCOMPARE(child<PlaySlider>(*screen, u"intensity"_s)->valueText(), u"1000000000%"_s);
    // Placing a handle at its end changes the slider's value. If that counted as the user's
    // movement, the clamped value would replace the stored one.
    QCOMPARE(w.controller->prefs(), stored); // showing them writes nothing back
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(*screen);
}

void TestEntertainmentScreen::musicAndScreenCards()
{
    EntertainmentWorld w;
    QVERIFY(w.start());
    w.controller->editPrefs([](auto &p) { p.mode = EntertainmentMode::music; });
    auto screen = showScreen(w);
    QVERIFY(child(*screen, u"musicPanel"_s));
    // Without a tempo the label shows a dash, not a zero.
    QCOMPARE(child<QLabel>(*screen, u"tempo"_s)->text(), u"— BPM"_s);
    // A beat lights the dot by easing towards full pink, and 90 ms on it eases back; the first count only starts it.
    auto *dot = child<BeatDot>(*screen, u"beatDot"_s);
    QCOMPARE(dot->strength(), BeatDot::restStrength);
    // The count is a running number. The first one seen is only the starting point, since the dot
    // cannot know how long ago that beat was; 42 after 41 is a new beat and lights it.
    dot->setCount(41);
    dot->setCount(42);
    QVERIFY(dot->isLit());
    QCOMPARE(dot->strength(), BeatDot::restStrength); // no jump: the fade starts where the dot stands
    QTRY_VERIFY(dot->strength() > BeatDot::restStrength);
    // Lit ends before the colour is back at rest: the flag drops first and the fade then runs
    // down, so the two are waited for in this order.
    QTRY_VERIFY(!dot->isLit());
    QTRY_COMPARE(dot->strength(), BeatDot::restStrength);
    QTest::mouseClick(child<QAbstractButton>(*screen, u"source-microphone"_s), Qt::LeftButton);
    // The source chips write the preference within the click.
    QCOMPARE(w.controller->prefs().audioSource, AudioInputSource::microphone);
    // The palette here has no automatic chip and stores the whole palette.
    QVERIFY(!screen->findChild<QAbstractButton *>(u"palette-default"_s));
    QTest::mouseClick(child<QAbstractButton>(*screen, u"palette-fire"_s), Qt::LeftButton);
    QCOMPARE(w.controller->prefs().audio.palette, pellanor::EntertainmentPalette::fire());
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(*screen);
    vrktest::saveShot(*screen, u"entertainment-music"_s);

    QTest::mouseClick(child<QAbstractButton>(*screen, u"mode-screen"_s), Qt::LeftButton);
    QVERIFY(child(*screen, u"screenPanel"_s));
    // The stored smoothing is 0.12 s, shown in milliseconds.
    QCOMPARE(child<PlaySlider>(*screen, u"smoothing"_s)->valueText(), u"120 ms"_s);
    // X11 asks no permission: no callout.
    QVERIFY(!child(*screen, u"permissionCallout"_s)->isVisible());
    testsupport::drainPostedEvents();
    VERIFY_NO_CLIPPED_TEXT(*screen);
    vrktest::saveShot(*screen, u"entertainment-screen-sync"_s);

    // The displays follow the desktop's screens as they come and go, and an open list stays open.
    auto *displays = child<QComboBox>(*screen, u"display"_s);
    // The number of entries depends on the machine's screens, so the later checks count from here.
    const int listed = displays->count();
    std::vector<ScreenCaptureSource::Display> desktop = w.controller->screen().displays();
    // The lister refers to the local vector, so each push or pop below is seen the next time it is
    // asked. It has to be taken out again before the vector goes, as is done once the card checks
    // are over.
    w.controller->screen().setDisplayLister([&desktop] { return desktop; });
    displays->showPopup();
    desktop.push_back({ .id = 77, .name = u"Projector"_s, .width = 1920, .height = 1080, .area = QRect(0, 0, 1920, 1080) });
    // Only the signal is sent; no screen is really added. It makes the card ask the lister again,
    // and the projector is found there.
    emit qGuiApp->screenAdded(QGuiApplication::primaryScreen());
    QCOMPARE(displays->count(), listed + 1);
    // New displays go to the end, at the index that was the count before. The earlier entries keep
    // their places under the open list.
    QCOMPARE(displays->itemText(listed), u"Projector (1920×1080)"_s);
    QVERIFY(displays->view()->isVisible());
    displays->hidePopup();
    desktop.pop_back();
    emit qGuiApp->screenRemoved(QGuiApplication::primaryScreen());
    QCOMPARE(displays->count(), listed);
    // Each time the card appears it asks again, without waiting for the desktop to say a screen came or went.
    QWidget *card = displays->parentWidget();
    // No signal is sent this time. Hiding the card, changing the list and showing it again must be
    // enough for the new display to turn up.
    card->hide();
    desktop.push_back({ .id = 78, .name = u"Side"_s, .width = 1280, .height = 1024, .area = QRect(0, 0, 1280, 1024) });
    card->show();
    QCOMPARE(displays->count(), listed + 1);
    QCOMPARE(displays->itemText(listed), u"Side (1280×1024)"_s);
    w.controller->screen().setDisplayLister({});
    // Both drop-downs show their titles.
    const auto titleOf = [&screen](const QString &picker) {
        auto *combo = child<QComboBox>(*screen, picker);
        // A label belongs to a picker by being its buddy. Hidden labels do not count, and without
        // a visible one the answer is empty and the comparison fails.
        for (QLabel *label : screen->findChildren<QLabel *>()) {
            if (label->buddy() == combo && label->isVisible()) {
                return label->text();
            }
        }
        return QString();
    };
    QCOMPARE(titleOf(u"display"_s), u"Display"_s);
    QCOMPARE(titleOf(u"latencyTarget"_s), u"Latency target"_s);

    // The preview: letterboxed content, a sample box inside it, and the hue of its channel.
    const QRectF content = previewContentRect(QSizeF(320, 180), { 0, 0.125, 1, 0.75 });
    // The content covers the full width and three quarters of the height, from an eighth down: 180
    // × 0.125 = 22.5 and 180 × 0.75 = 135.
    QCOMPARE(content, QRectF(0, 22.5, 320, 135));
    // The box is measured in parts of the content, not of the view: 0.2 × 135 = 27 below the
    // content's top and 0.4 × 135 = 54 high, 0.5 × 320 = 160 across and 80 wide.
    QCOMPARE(previewSampleBox(content, { 0.5, 0.2, 0.25, 0.4 }), QRectF(160, 22.5 + 27, 80, 54));
    // The largest component is raised to 1 and the others keep their ratio: 0.2 and 0.1 become 1
    // and 0.5, so a dim channel's hue can still be seen.
    QCOMPARE(previewBoxColor(pellanor::RGB { 0.2, 0.1, 0 }), (pellanor::RGB { 1, 0.5, 0 }));
    // Black has no largest component to divide by and stays black. A channel without a colour gets
    // white.
    QCOMPARE(previewBoxColor(pellanor::RGB { 0, 0, 0 }), (pellanor::RGB { 0, 0, 0 }));
    QCOMPARE(previewBoxColor(std::nullopt), (pellanor::RGB { 1, 1, 1 }));

    // The spectrum's bars: slot by slot on the bottom edge, at least 2 high.
    QCOMPARE(SpectrumMeter::bar(0, 16, 0, QSizeF(320, 70)), QRectF(1.5, 68, 17, 2));
    // Sixteen bars in 320 give slots of 20, each with a bar 17 wide and 1.5 free on either side.
    // Slot 15 begins at 15 × 20 + 1.5 = 301.5, and level 0.5 reaches half of the 70, from 35 down
    // to the edge.
    QCOMPARE(SpectrumMeter::bar(15, 16, 0.5, QSizeF(320, 70)), QRectF(301.5, 35, 17, 35));
}

// Qt Test calls this before the test of the same name and then runs that test once for each row.
// Names and types of the columns have to match what it fetches.
void TestEntertainmentScreen::layoutDrawsColoursWhereTheyChange_data()
{
    QTest::addColumn<LayoutProjection>("projection");
    QTest::addColumn<ColorMap>("before");
    QTest::addColumn<ColorMap>("after");
    QTest::addColumn<bool>("redraws");
    const pellanor::RGB green { 0.1, 0.8, 0.2 };
    // Each row is repeated for every projection, since the place and extent of a channel's mark,
    // and so the region to redraw, depend on it. The projection's name keeps the row names apart.
    for (const LayoutProjection projection : allLayoutProjections()) {
        const QByteArray in = " in " + rawValue(projection).toLatin1();
        QTest::newRow(QByteArray("a new hue" + in).constData()) << projection << ColorMap { { 0, { 1, 0, 0 } }, { 1, green } }
                                        << ColorMap { { 0, { 0, 0, 1 } }, { 1, green } } << true;
        // The same hue at a fifth of the strength: a view that compared hues alone would miss it.
        QTest::newRow(QByteArray("dimmer" + in).constData()) << projection << ColorMap { { 0, { 1, 0.5, 0 } }, { 1, green } }
                                     << ColorMap { { 0, { 0.2, 0.1, 0 } }, { 1, green } } << true;
        // A channel missing from the map has no colour, which is not the same as being black. This
        // row and the next cross that line in both directions.
        QTest::newRow(QByteArray("a colour gone" + in).constData()) << projection << ColorMap { { 0, { 1, 0, 0 } }, { 1, green } }
                                            << ColorMap { { 1, green } } << true;
        QTest::newRow(QByteArray("a colour come" + in).constData()) << projection << ColorMap { { 1, green } }
                                            << ColorMap { { 0, { 1, 1, 0.9 } }, { 1, green } } << true;
        // A millionth is far less than one of the 255 steps of a colour channel, so the picture
        // would come out the same and no paint at all is expected.
        QTest::newRow(QByteArray("less than a shade" + in).constData()) << projection << ColorMap { { 0, { 0.5, 0.2, 0.1 } }, { 1, green } }
                                                << ColorMap { { 0, { 0.500001, 0.2, 0.1 } }, { 1, green } } << false;
    }
}

// Only the changed channels are drawn again, and what the window shows afterwards is the whole drawing.
void TestEntertainmentScreen::layoutDrawsColoursWhereTheyChange()
{
    QFETCH(LayoutProjection, projection);
    QFETCH(ColorMap, before);
    QFETCH(ColorMap, after);
    QFETCH(bool, redraws);
    // Three channels, but the rows colour only the first two, so the third is drawn without a
    // colour until the steps further down give it one.
    std::vector<pellanor::EntertainmentChannelGeometry> channels(3);
    const std::array<pellanor::Position3D, 3> places { { { -0.6, 0.5, 0.2 }, { 0.6, -0.4, -0.3 }, { 0.1, 0.9, 0.8 } } };
    for (std::size_t i = 0; i < channels.size(); ++i) {
        channels[i].id = std::int64_t(i);
        channels[i].position = places[i];
    }
    // Sets up both views alike. Any difference in size, projection or channels would spoil the
    // comparison of pixels at the end.
    const auto layout = [&](ChannelLayoutView &view, const ColorMap &colors) {
        view.resize(520, 380);
        view.setProjection(projection);
        view.setChannels(channels);
        view.setColors(colors);
    };
    ChannelLayoutView view;
    layout(view, before);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The first frame has to be finished before counting starts, or its paints would be taken for
    // those of the colour change.
    settleLayouts(view);
    const PaintCount count(view);
    view.setColors(after);
    settleLayouts(view);
    // The settling before this line matters for the rows that expect no paint as well: a frame
    // still on its way would otherwise go unnoticed.
    QCOMPARE(count.paints > 0, redraws);
    // Each frame is drawn over the one before the last, brought up to date where the last one changed: one
    // channel at a time, so that a part left behind would show.
    ColorMap stepped = after;
    for (std::int64_t id = 0; id < 3; ++id) {
        // Ids 0, 1 and 2 get reds of 0.1, 0.2 and 0.3 in turn. The index also adds a channel that
        // the row had left out, so all three are coloured in the end.
        stepped[id] = { 0.1 * double(id + 1), 0.9, 0.3 };
        view.setColors(stepped);
        // Settled after each step, so that every change gets a frame of its own and is not merged
        // with the next.
        settleLayouts(view);
    }
    // The frames drawn away from the event loop add up to the whole drawing of the last colours.
    ChannelLayoutView fresh;
    // This view gets the final colours in one go and is never shown, so it has no earlier frame
    // whose remains could be in its picture.
    layout(fresh, stepped);
    // Both in the window and in what the view holds for its next whole repaint.
    const QImage drawn = fresh.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32) == drawn);
    QVERIFY(view.grab().toImage().convertToFormat(QImage::Format_RGB32) == drawn);
}

void TestEntertainmentScreen::legendSwatchesFollowThePreview()
{
    EntertainmentWorld w;
    QVERIFY(w.start());
    auto screen = showScreen(w);
    auto *legend = child<ChannelLegend>(*screen, u"channelLegend"_s);
    for (int round = 0; round < 3; ++round) {
        w.previewClock.advance(EntertainmentController::previewInterval);
        // The legend's first cell and the first entry of the preview's map are the same channel.
        // Three rounds show that the swatch goes on following and does not stop after its first
        // colour.
        QCOMPARE(legend->cells().front().color, std::optional(w.controller->previewColors().begin()->second));
    }
    const auto [shown, fresh] = shownAndFresh(*screen);
    // Compares the whole screen, so a swatch that updated its value but not its pixels is found
    // here.
    QVERIFY(shown == fresh);
    // A swatch paints the cell's face around its circle.
    QWidget *cell = child(*legend, u"legendCell"_s);
    // The swatch is 22 across, starts 8 from the cell's left and is centred in height, which puts
    // the top left of its square 11 above the middle. A circle leaves that corner free, so it must
    // show the cell's face.
    const QPoint swatchCorner = cell->mapTo(screen.get(), QPoint(8, cell->height() / 2 - 11));
    // A point in the margin left of the swatch, which shows the plain face to compare with.
    const QPoint face = cell->mapTo(screen.get(), QPoint(4, cell->height() / 2));
    QCOMPARE(fresh.pixelColor(swatchCorner), fresh.pixelColor(face));
    // The names take the cell's whole width beside the swatch, however wide the cell is.
    auto *names = cell->findChild<vantrelisk::ElidedLabel *>(u"legendNames"_s);
    QVERIFY(names);
    // From the left: margin 8, swatch 22, gap 8, names, margin 8. A cell 200 wide leaves 154 for
    // the names.
    QCOMPARE(names->width(), cell->width() - 8 - 22 - 8 - 8);
}

// A colour change is drawn away from the event loop; a view that goes meanwhile waits for its frame, and nothing
// is drawn into it once gone.
void TestEntertainmentScreen::layoutGoesWhileAFrameIsDrawn()
{
    // Twenty channels spread around a circle, at heights from 0 to 0.4, give each frame a good
    // deal to draw.
    std::vector<pellanor::EntertainmentChannelGeometry> channels(20);
    for (std::size_t i = 0; i < channels.size(); ++i) {
        channels[i].id = std::int64_t(i);
        channels[i].position = { std::sin(double(i)), std::cos(double(i)), 0.1 * double(i % 5) };
    }
    // Repeated because the outcome depends on how far the drawing has got when the view goes,
    // which differs from round to round.
    for (int round = 0; round < 10; ++round) {
        auto view = std::make_unique<ChannelLayoutView>();
        view->resize(640, 420);
        view->setChannels(channels);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        settleLayouts(*view);
        ColorMap colors;
        for (const auto &channel : channels) {
            colors[channel.id] = { 1, 0.1 * double(round), 0.5 };
        }
        view->setColors(colors);
        // Confirms that a frame really is under way. If the drawing were already over, the next
        // line would test nothing.
        QVERIFY(view->isDrawing());
        // Destroyed with no turn of the event loop in between. The destructor has to wait for the
        // frame, and the round passes if nothing touches the view afterwards.
        view.reset();
    }
}

// As this class has its Q_OBJECT in a source file too, the generated code has to be included after
// it.
VRK_TEST_MAIN(TestEntertainmentScreen)
#include "TestEntertainmentScreen.moc"
