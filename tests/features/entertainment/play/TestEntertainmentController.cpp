/*
 * Drives an EntertainmentController against a simulated bridge, captures that only write down
 * their calls, and a preview clock moved by hand. The usual path is an edit through editPrefs,
 * then settle for the tasks it posted, then a look at the recorded capture calls, the session's
 * phase and the start and stop actions the simulator counted for an area. Taking the capture calls
 * empties the record, so a case takes and drops whatever its setup caused before the step it wants
 * to judge. The last two cases leave the world's own controller aside and check the per-bridge
 * registry and the realtime request of the stream thread.
 */
#include <atomic>

#include <unistd.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "features/entertainment/EntertainmentWorld.h"
#include "features/entertainment/capture/ScreenCaptureSource.h"
#include "pellanor/entertainment/AmbientEffects.h"
#include "pellanor/entertainment/EntertainmentStreamer.h"
#include "platform/RealtimeKitRights.h"
#include "support/Awaiting.h"
#include "support/DrainPostedEvents.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using enttest::EntertainmentWorld;
using enttest::tvArea;
using Phase = pellanor::EntertainmentSession::Phase;

namespace
{

// Stands in for the desktop's RealtimeKit: writes down who asked, and grants nothing.
class RecordingGrant final : public pellanor::RealtimeGrant
{
public:
    // Called on the thread that wants the priority, while the test reads the fields from its own
    // thread. Answering false makes the caller carry on as an ordinary thread.
    bool makeThreadRealtime(std::int64_t threadID, int priority) override
    {
        thread = threadID;
        asked = priority;
        return false;
    }
    // Zero stands for "nobody has asked yet", which is what the waiting test polls for. The fields
    // are atomic because the asking thread writes them while the test thread reads.
    std::atomic<std::int64_t> thread = 0;
    std::atomic<int> asked = 0;
};

// Lets the tasks a change of the preferences posted run.
void settle()
{
    testsupport::drainPostedEvents();
}

}

class TestEntertainmentController final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function, so that nothing one case posted is left to run
    // in the middle of the next.
    void cleanup() { testsupport::drainPostedEvents(); }
    void eachPreferenceChangeDrivesItsTargets();
    void preferencesAreSavedAndReloaded();
    void streamSwitchesModeWithoutRestarting();
    void changingTheAreaRestartsOnlyAStream();
    void selectedAreaFallsBackToTheFirstByName();
    void screenSyncWithoutPermissionStartsWithANotice();
    void previewRendersTheModeCappedWhileShown();
    void previewEndsWithTheLastScreenOrTheSection();
    void quitReleasesTheArea();
    void oneControllerPerBridgeForAsLongAsItsConnection();
    void streamThreadAsksTheGrantTheSchedulerRefuses();
};

void TestEntertainmentController::eachPreferenceChangeDrivesItsTargets()
{
    // All steps share this one world, and the controller keeps its preferences from step to step.
    EntertainmentWorld w;
    QVERIFY(w.start());
    EntertainmentController &controller = *w.controller;
    QVERIFY(w.captures->take().isEmpty()); // nothing is asked at construction

    // One edit with the capture calls it must cause: those made inside editPrefs itself and those
    // made by the tasks it posts. The order within a list counts, since the lists are compared
    // whole.
    struct Step
    {
        const char *what;
        std::function<void(EntertainmentPreferences &)> edit;
        QStringList atOnce; // before the posted tasks run
        QStringList later;
    };
    // The area has five channels, and the smoothing stays 0.12 until the row that sets 0.3, so one
    // text serves every row that expects an update later.
    const QString update = u"update 5 screen 0.12"_s;
    // The rows build on one another and cannot be reordered: the rate row expects "startScreen 7
    // 60" because the display row before it chose display 7. A change of mode stops the other
    // mode's capture and starts its own. A change of source or display within the active mode also
    // stops that mode's capture first, so "stopAudio" comes before "startAudio system".
    const std::vector<Step> steps {
        { "source in Ambience stops both", [](auto &p) { p.audioSource = AudioInputSource::microphone; }, {},
            { update, u"stopScreen"_s, u"stopAudio"_s } },
        { "to Music starts the source", [](auto &p) { p.mode = EntertainmentMode::music; }, {},
            { update, u"stopScreen"_s, u"startAudio microphone"_s } },
        { "source in Music restarts it", [](auto &p) { p.audioSource = AudioInputSource::system; }, {},
            { update, u"stopScreen"_s, u"stopAudio"_s, u"startAudio system"_s } },
        { "mode and source at once take the mode path",
            [](auto &p) {
                // Two fields change in one edit, yet a single round of calls is expected. If the
                // source were handled on its own as well, a second update or an extra stop would
                // turn up in the list.
                p.mode = EntertainmentMode::screen;
                p.audioSource = AudioInputSource::microphone;
            },
            {}, { update, u"stopAudio"_s, u"startScreen any 30"_s } },
        { "display restarts the screen", [](auto &p) { p.displayID = 7; }, {},
            { update, u"stopAudio"_s, u"stopScreen"_s, u"startScreen 7 30"_s } },
        { "rate restarts the screen", [](auto &p) { p.captureFPS = 60; }, {},
            { update, u"stopAudio"_s, u"stopScreen"_s, u"startScreen 7 60"_s } },
        { "screen settings go to the capture at once", [](auto &p) { p.screen.smoothing = 0.3; },
            { u"update 5 screen 0.3"_s }, {} },
        { "brightness reaches nothing of the captures", [](auto &p) { p.brightnessCap = 0.8; }, {}, {} },
        { "an equal record changes nothing", [](auto &) {}, {}, {} },
    };
    for (const Step &step : steps) {
        controller.editPrefs(step.edit);
        // Read before the event loop has turned, so only calls made directly inside editPrefs can
        // be here. Of these rows only the one for the screen settings has such a call.
        QVERIFY2(w.captures->take() == step.atOnce, step.what);
        settle();
        const QStringList later = w.captures->take();
        // The message carries the calls that were really made, so a failing row can be read
        // without a debugger.
        QVERIFY2(later == step.later, qPrintable(QString::fromUtf8(step.what) + u": "_s + later.join(u", "_s)));
    }
    // The cap goes to the session instead, where the brightness row left it.
    QCOMPARE(w.session().brightnessCap(), 0.8);
}

void TestEntertainmentController::preferencesAreSavedAndReloaded()
{
    EntertainmentWorld w;
    QVERIFY(w.start());
    QSignalSpy changed(w.controller.get(), &EntertainmentController::prefsChanged);
    w.controller->editPrefs([](auto &p) {
        p.ambientEffect = pellanor::AmbientEffect::plasma;
        p.ambientPaletteID = "ocean";
    });
    w.controller->editPrefs([](auto &) {});
    QCOMPARE(changed.count(), 1); // the equal record is saved again, unheard
    // Reads a fresh record from the settings, past the controller, which shows that the edit was
    // written out and not just held in memory.
    QCOMPARE(EntertainmentPreferences::load(w.world.settings).ambientEffect, pellanor::AmbientEffect::plasma);
    // The palette override reaches the renderer, not the stored parameters.
    auto ambient = std::static_pointer_cast<pellanor::AmbientRenderer>(w.controller->renderer(EntertainmentMode::ambience));
    // The renderer is fetched once and kept. The edit further down must reach this same object, or
    // a running stream would go on drawing with old parameters.
    QCOMPARE(ambient->effect(), pellanor::AmbientEffect::plasma);
    QCOMPARE(ambient->parameters().palette->id, std::string("ocean"));
    // The override is applied on the way to the renderer. If it leaked into the stored parameters,
    // clearing the palette id could not bring the effect's own colours back.
    QVERIFY(!w.controller->prefs().ambient.palette);
    w.controller->editPrefs([](auto &p) { p.ambientPaletteID.reset(); });
    QVERIFY(!ambient->parameters().palette);

    // A second controller over the same settings stands for the next launch. Its whole record is
    // compared, not just the two fields edited above.
    EntertainmentController again({ .bridge = *w.bridge,
        .model = &w.model(),
        .settings = w.world.settings,
        .clock = w.previewClock,
        .captures = std::make_unique<enttest::RecordingCaptures>() });
    QCOMPARE(again.prefs(), w.controller->prefs());
}

void TestEntertainmentController::streamSwitchesModeWithoutRestarting()
{
    EntertainmentWorld w;
    QVERIFY(w.start());
    EntertainmentController &controller = *w.controller;
    controller.editPrefs([](auto &p) { p.mode = EntertainmentMode::music; });
    settle();
    // Drops the calls made by switching to Music while idle, so that the next list holds only what
    // start causes.
    w.captures->take();

    vrktest::finish(controller.start());
    QCOMPARE(w.session().phase(), Phase::streaming());
    // A start goes through the whole round again, update included, although the mode change had
    // already started the audio.
    QCOMPARE(w.captures->take(), (QStringList { u"update 5 screen 0.12"_s, u"stopScreen"_s, u"startAudio system"_s }));
    QCOMPARE(controller.channels().size(), std::size_t(5));
    // Frames arrive at the simulator from the running stream, so the count is polled rather than
    // read once.
    QTRY_VERIFY(w.live.sim->entertainment().frames().size() >= 5);

    controller.editPrefs([](auto &p) { p.mode = EntertainmentMode::screen; });
    // A second edit before the posted tasks have run. The capture calls below still show one
    // round: the mode's, with nothing added for the brightness.
    controller.editPrefs([](auto &p) { p.brightnessCap = 0.2; });
    settle();
    QCOMPARE(w.captures->take(), (QStringList { u"update 5 screen 0.12"_s, u"stopAudio"_s, u"startScreen any 30"_s }));
    QCOMPARE(w.session().phase(), Phase::streaming());
    QCOMPARE(w.session().brightnessCap(), 0.2);
    // One start and no stop across the mode change: the renderer was exchanged under a stream that
    // kept running.
    QCOMPARE(w.areaActions(tvArea, "start"), 1);
    QCOMPARE(w.areaActions(tvArea, "stop"), 0);
    vrktest::finish(w.session().stop());
}

void TestEntertainmentController::changingTheAreaRestartsOnlyAStream()
{
    EntertainmentWorld w;
    QVERIFY(w.start());
    EntertainmentController &controller = *w.controller;
    const std::string desk = w.addDeskArea();
    controller.editPrefs([](auto &p) { p.areaID = tvArea; });
    settle();
    controller.editPrefs([&](auto &p) { p.areaID = desk; });
    settle();
    // The two counts are added so that a start on either area would show.
    QCOMPARE(w.areaActions(desk, "start") + w.areaActions(tvArea, "start"), 0); // idle: nothing starts

    // Goes back to the TV area before starting, so that the later edit is a real change of area
    // under a running stream.
    controller.editPrefs([](auto &p) { p.areaID = tvArea; });
    vrktest::finish(controller.start());
    QCOMPARE(w.session().configurationID(), std::optional(tvArea));
    controller.editPrefs([&](auto &p) { p.areaID = desk; });
    // The edit alone must bring about the stop, the start and the new stream. Each needs answers
    // from the simulator, hence the polling.
    QTRY_COMPARE(w.session().configurationID(), std::optional(desk));
    QTRY_COMPARE(w.session().phase(), Phase::streaming());
    // Exactly one stop on the old area and one start on the new: the old one is released and the
    // new one is not started twice.
    QCOMPARE(w.areaActions(tvArea, "stop"), 1);
    QCOMPARE(w.areaActions(desk, "start"), 1);
    QCOMPARE(controller.selectedArea()->id, desk);
    vrktest::finish(w.session().stop());
}

void TestEntertainmentController::selectedAreaFallsBackToTheFirstByName()
{
    EntertainmentWorld w;
    QVERIFY(w.start());
    EntertainmentController &controller = *w.controller;
    // Nothing is stored yet, so this is already the fallback, with a single area to fall back to.
    QCOMPARE(controller.selectedArea()->id, tvArea);
    QVERIFY(controller.isScreenArea());
    QSignalSpy areas(&controller, &EntertainmentController::areasChanged);
    const std::string desk = w.addDeskArea();
    // Only the fact of a signal is checked, not how many came, since one new area may be announced
    // in several steps.
    QVERIFY(areas.count() > 0);
    QCOMPARE(controller.selectedArea()->id, desk); // "Desk area" sorts first
    QVERIFY(!controller.isScreenArea());
    controller.editPrefs([](auto &p) { p.areaID = tvArea; });
    QCOMPARE(controller.selectedArea()->id, tvArea);
    // An id that no area has counts like no id: the first by name is selected again.
    controller.editPrefs([](auto &p) { p.areaID = "gone"; });
    QCOMPARE(controller.selectedArea()->id, desk);

    // Light names: the owners of the channel's services, sorted; channel geometry follows the area.
    const auto channels = controller.channels();
    QCOMPARE(channels.size(), std::size_t(5));
    QVERIFY(!controller.lightNames(channels.front()).isEmpty());
    // A real channel with its services swapped for an unknown one, so the empty answer can only
    // come from the failed lookup.
    pellanor::EntertainmentChannelGeometry orphan = channels.front();
    orphan.serviceIDs = { "no-such-service" };
    QVERIFY(controller.lightNames(orphan).isEmpty());
}

void TestEntertainmentController::screenSyncWithoutPermissionStartsWithANotice()
{
    EntertainmentWorld w;
    QVERIFY(w.start());
    EntertainmentController &controller = *w.controller;
    controller.editPrefs([](auto &p) { p.mode = EntertainmentMode::screen; });
    settle();
    // Set after settling, so that it is start which meets the refusal and not the task posted by
    // the mode change.
    w.captures->permission = CapturePermission::denied;
    vrktest::finish(controller.start());
    QCOMPARE(controller.notice(), std::optional(EntertainmentController::screenPermissionNotice));
    QCOMPARE(w.session().phase(), Phase::streaming()); // started all the same
    vrktest::finish(w.session().stop());

    w.captures->permission = CapturePermission::granted;
    vrktest::finish(controller.start());
    // A start without trouble clears the notice of the one before, which would otherwise linger on
    // the screen.
    QCOMPARE(controller.notice(), std::nullopt);
    vrktest::finish(w.session().stop());
}

void TestEntertainmentController::previewRendersTheModeCappedWhileShown()
{
    EntertainmentWorld w;
    QVERIFY(w.start());
    EntertainmentController &controller = *w.controller;
    // The preview runs only while this section is selected; without this line the first round
    // would end it.
    w.model().setSelectedSection(AppSection::entertainment);
    controller.editPrefs([](auto &p) {
        p.ambientEffect = pellanor::AmbientEffect::rainbowSweep;
        p.brightnessCap = 0.45;
    });
    QSignalSpy preview(&controller, &EntertainmentController::previewColorsChanged);
    controller.viewAppeared();
    QVERIFY(controller.isPreviewRunning());
    // Appearing starts the preview but draws nothing; the first colours come one interval later.
    QVERIFY(controller.previewColors().empty());

    w.previewClock.advance(EntertainmentController::previewInterval);
    QCOMPARE(preview.count(), 1);
    // The same frame from a renderer of its own, times the cap.
    pellanor::AmbientRenderer reference(pellanor::AmbientEffect::rainbowSweep, controller.prefs().ambient);
    const auto channels = controller.channels();
    pellanor::EntertainmentFrameContext context;
    // Same time and step as the preview's first round, 0.05 s each. With other values the moving
    // rainbow would stand elsewhere and the colours would differ.
    context.time = 0.05;
    context.dt = 0.05;
    context.channels = channels;
    const std::vector<pellanor::RGB> colors = reference.render(context);
    QCOMPARE(controller.previewColors().size(), channels.size());
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const pellanor::RGB shown = controller.previewColors().at(channels[i].id);
        // A red of 0.8 has to be shown as 0.8 × 0.45 = 0.36. The tolerance only absorbs rounding.
        QVERIFY(std::abs(shown.r - colors[i].r * 0.45) < 1e-9 && std::abs(shown.b - colors[i].b * 0.45) < 1e-9);
    }

    // A still picture writes nothing: breathing at speed 0 never moves.
    controller.editPrefs([](auto &p) {
        p.ambientEffect = pellanor::AmbientEffect::breathing;
        p.ambient.speed = 0;
    });
    w.previewClock.advance(EntertainmentController::previewInterval);
    // Counted after one more round, because the first picture of the new effect may still be
    // written. The three rounds after it must stay silent.
    const int afterChange = preview.count();
    w.previewClock.advance(EntertainmentController::previewInterval * 3);
    QCOMPARE(preview.count(), afterChange);

    // While a stream runs the preview keeps its last picture.
    vrktest::finish(controller.start());
    const auto kept = controller.previewColors();
    // At speed 3 the breathing would move if the preview were still drawing, so an unchanged
    // picture after two rounds means that it is holding still.
    controller.editPrefs([](auto &p) { p.ambient.speed = 3; });
    w.previewClock.advance(EntertainmentController::previewInterval * 2);
    QCOMPARE(controller.previewColors(), kept);
    vrktest::finish(w.session().stop());
}

void TestEntertainmentController::previewEndsWithTheLastScreenOrTheSection()
{
    EntertainmentWorld w;
    QVERIFY(w.start());
    EntertainmentController &controller = *w.controller;
    w.model().setSelectedSection(AppSection::entertainment);
    // Appearing twice stands for two visible screens. The controller counts them, and only the
    // last one to go ends the preview.
    controller.viewAppeared();
    controller.viewAppeared();
    settle();
    w.captures->take();
    controller.viewDisappeared();
    QVERIFY(controller.isPreviewRunning());
    QVERIFY(w.captures->take().isEmpty());
    controller.viewDisappeared();
    QVERIFY(!controller.isPreviewRunning());
    // Taken without settling: the captures are stopped inside viewDisappeared itself.
    QCOMPARE(w.captures->take(), (QStringList { u"stopScreen"_s, u"stopAudio"_s }));
    // One call too many must leave the count at 0. At −1 the next viewAppeared would only bring it
    // back to 0 and no preview would start.
    controller.viewDisappeared();
    QCOMPARE(controller.visibleCount(), 0);

    // Another section: the next round ends the preview and, while idle, the captures.
    controller.viewAppeared();
    settle();
    w.captures->take();
    w.model().setSelectedSection(AppSection::lights);
    w.previewClock.advance(EntertainmentController::previewInterval);
    QVERIFY(!controller.isPreviewRunning());
    // The count is cleared as well, although viewDisappeared was not called, so the next
    // viewAppeared starts from nothing.
    QCOMPARE(controller.visibleCount(), 0);
    QCOMPARE(w.captures->take(), (QStringList { u"stopScreen"_s, u"stopAudio"_s }));

    // Streaming: the preview ends at its next round, the captures keep feeding the stream.
    w.model().setSelectedSection(AppSection::entertainment);
    controller.viewAppeared();
    vrktest::finish(controller.start());
    // Drops what start caused, so that the empty list below speaks of the change of section alone.
    w.captures->take();
    w.model().setSelectedSection(AppSection::lights);
    w.previewClock.advance(EntertainmentController::previewInterval);
    QVERIFY(!controller.isPreviewRunning());
    QVERIFY(w.captures->take().isEmpty());
    vrktest::finish(w.session().stop());
}

void TestEntertainmentController::quitReleasesTheArea()
{
    QCOMPARE(EntertainmentController::quitTimeout, std::chrono::milliseconds(1500));
    {
        // The simulator answers on this very thread, blocked while the quit waits: with a short wait the release
        // lands once the wait is over.
        EntertainmentWorld w;
        QVERIFY(w.start(true, 300ms));
        vrktest::finish(w.controller->start());
        QCOMPARE(w.session().phase(), Phase::streaming());
        w.captures->take();
        w.controller->shutDown();
        // Idle as soon as shutDown returns, even though the bridge has yet to answer the release.
        QCOMPARE(w.session().phase(), Phase::idle());
        QCOMPARE(w.captures->take(), (QStringList { u"stopScreen"_s, u"stopAudio"_s }));
        QTRY_COMPARE_WITH_TIMEOUT(w.areaActions(tvArea, "stop"), 1, 15'000);
    }
    // A bridge that never answers holds the quit for the whole wait, and no longer.
    EntertainmentWorld w;
    QVERIFY(w.start());
    vrktest::finish(w.controller->start());
    QCOMPARE(w.session().phase(), Phase::streaming());
    // Answers now take a minute, far longer than the 1500 ms the quit is willing to wait.
    w.live.sim->setResponseDelay(60'000);
    QElapsedTimer timer;
    timer.start();
    w.controller->shutDown();
    // The lower bound leaves 100 ms for coarse timers, the upper one 500 ms for a busy machine.
    QVERIFY(timer.elapsed() >= 1400 && timer.elapsed() < 1500 + 500);
    QCOMPARE(w.session().phase(), Phase::idle());
    w.live.sim->setResponseDelay(0);
}

void TestEntertainmentController::oneControllerPerBridgeForAsLongAsItsConnection()
{
    pellanor::ManualClock clock;
    vrktest::ModelWorld world;
    AppModel &model = world.loadModel();
    auto connection = vrktest::syncedConnection(clock, "HOME");
    // A separate connection object with the same bridge id. It must find the first one's
    // controller, so the registry goes by id and not by object.
    auto sameID = vrktest::syncedConnection(clock, "HOME");
    auto other = vrktest::syncedConnection(clock, "OTHER");
    EntertainmentControllers controllers;
    EntertainmentController &first = controllers.controller(*connection, &model, world.settings, clock);
    QCOMPARE(&controllers.controller(*sameID, &model, world.settings, clock), &first);
    QVERIFY(&controllers.controller(*other, &model, world.settings, clock) != &first);
    QCOMPARE(&first.bridge(), connection.get());
    QVERIFY(!first.isShownInWindow()); // the model shows none of these connections
    // The controller goes with the connection it was made for, although another connection with
    // the same id is still there. The reference taken above must not be used from here on.
    connection.reset();
    QCOMPARE(controllers.find("HOME"), nullptr);
    QVERIFY(controllers.find("OTHER"));
}

void TestEntertainmentController::streamThreadAsksTheGrantTheSchedulerRefuses()
{
    EntertainmentWorld w;
    QVERIFY(w.start());
    // Declared before the registry so that it is destroyed after it: the controllers hold its
    // address and their stream threads write into it.
    RecordingGrant grant;
    EntertainmentControllers controllers(&grant);
    {
        // The session's stream thread starts with its controller.
        const WithoutRealtimeRights ordinary;
        controllers.controller(*w.bridge, &w.model(), w.world.settings, w.previewClock);
        // The wait belongs inside this scope. Were the rights given back earlier, the scheduler
        // might grant the priority itself and the thread would have no reason to ask.
        QTRY_VERIFY(grant.thread.load() != 0);
    }
    QVERIFY(grant.thread.load() != gettid()); // the stream thread's own id, not the caller's
    QVERIFY(grant.asked.load() >= 1);
}

// The include that follows is needed because the Q_OBJECT class is declared in this source file;
// without the generated code the test would not link.
VRK_TEST_MAIN(TestEntertainmentController)
#include "TestEntertainmentController.moc"
