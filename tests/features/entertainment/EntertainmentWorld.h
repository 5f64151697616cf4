/*
 * Gives entertainment tests a complete setup: a simulated bridge, an application model paired with
 * it and a controller whose captures only keep a log. A test calls start() first, and the pointers
 * and accessors are usable only once it has returned true. From then on the controller's requests
 * to its captures gather as text in the log, which take() hands over and empties, while its
 * requests to the bridge gather in the simulator, where areaActions() counts them. addDeskArea()
 * changes the home on the simulator's side and waits until the model has heard of it.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTest>

#include "bridge-sim/EntertainmentEndpoint.h"
#include "features/entertainment/play/EntertainmentController.h"
#include "pellanor/core/Clock.h"
#include "pellanor/core/Text.h"
#include "pellanor/entertainment/EntertainmentSession.h"
#include "pellanor/store/BridgeConnection.h"
#include "support/AppWorld.h"
#include "support/Simulator.h"

namespace enttest
{

// The simulator must hold an entertainment configuration under this id, because addDeskArea()
// dereferences the lookup without a check.
inline const std::string tvArea = "2206aab1-ba47-4efe-827d-ba75f0351021";

// Stands in for the desktop's capture inputs and writes down what the controller asks of them.
class RecordingCaptures final : public vantrelisk::EntertainmentCaptureLayer
{
public:
    void updateScreen(std::vector<pellanor::EntertainmentChannelGeometry> channels, bool screenArea,
        const pellanor::ScreenSyncSettings &settings) override
    {
        // Logs the channel count, not the channels, so three channels with a screen area and
        // smoothing 0.2 read "update 3 screen 0.2".
        log.append(QStringLiteral("update %1 %2 %3")
                       .arg(channels.size())
                       .arg(screenArea ? QStringLiteral("screen") : QStringLiteral("room"))
                       .arg(settings.smoothing));
    }
    void startScreen(std::optional<std::uint32_t> displayID, int fps) override
    {
        // The test is for a missing id, not for zero: display 0 is logged as "0", and only an
        // empty optional as "any".
        log.append(QStringLiteral("startScreen %1 %2")
                       .arg(displayID ? QString::number(*displayID) : QStringLiteral("any"))
                       .arg(fps));
        // The request is logged even when it is refused. Without the permission the capture stays
        // stopped, so a test sets the permission before the controller asks.
        screenRunning = permission == vantrelisk::CapturePermission::granted;
    }
    void stopScreen() override
    {
        log.append(QStringLiteral("stopScreen"));
        screenRunning = false;
    }
    bool isScreenRunning() const override { return screenRunning; }
    vantrelisk::CapturePermission screenPermission() const override { return permission; }
    void startAudio(vantrelisk::AudioInputSource source) override
    {
        log.append(source == vantrelisk::AudioInputSource::system ? QStringLiteral("startAudio system")
                                                                   : QStringLiteral("startAudio microphone"));
    }
    void stopAudio() override { log.append(QStringLiteral("stopAudio")); }

    // What was asked since the last call.
    QStringList take()
    {
        // Copy first, then clear, so that each call returns just the entries added since the one
        // before.
        QStringList taken = log;
        log.clear();
        return taken;
    }

    QStringList log;
    bool screenRunning = false;
    vantrelisk::CapturePermission permission = vantrelisk::CapturePermission::granted;
};

// The simulator's home on loopback, paired into an application model that shows it, and the bridge's controller
// with recording captures and a preview clock of its own.
struct EntertainmentWorld
{
    // Members are destroyed in reverse order of declaration. The controller is declared last and
    // so goes first, while the bridge, model, settings and clock it was given still exist. Keep it
    // below them.
    vrktest::SimulatedBridge live;
    vrktest::ModelWorld world;
    pellanor::ManualClock previewClock;
    // Not owned, and null until start() has paired the bridge.
    pellanor::BridgeConnection *bridge = nullptr;
    // Owned by the controller once start() has run, so this pointer dangles if a test resets the
    // controller.
    RecordingCaptures *captures = nullptr;
    std::unique_ptr<vantrelisk::EntertainmentController> controller;

    // `quitWait`: the controller's wait for the release at quit.
    bool start(bool withClientKey = true,
        std::chrono::milliseconds quitWait = vantrelisk::EntertainmentController::quitTimeout)
    {
        if (!live.start()) {
            return false;
        }
        vantrelisk::AppModel &model = world.loadModel();
        pellanor::BridgeCredentials credentials = live.bridgeCredentials();
        if (!withClientKey) {
            // Dropped before pairing, so that the model only ever sees a bridge without a client
            // key.
            credentials.clientKey.reset();
        }
        model.addPairedBridge(live.info(), credentials);
        bridge = model.current();
        // Both conditions matter. The full sync fills the store, and the open event stream is what
        // carries later changes, so a resource added in the simulator before the stream is open
        // might go unnoticed. Gives up after 10 seconds.
        if (!bridge
            || !QTest::qWaitFor(
                [&] { return bridge->lastFullSync().has_value() && live.sim->eventStreamCount() > 0; }, 10'000)) {
            return false;
        }
        auto recording = std::make_unique<RecordingCaptures>();
        // Taken before the move below, which leaves the unique pointer empty.
        captures = recording.get();
        controller = std::make_unique<vantrelisk::EntertainmentController>(
            vantrelisk::EntertainmentController::Dependencies { .bridge = *bridge,
                .model = &model,
                .settings = world.settings,
                .clock = previewClock,
                .captures = std::move(recording),
                .quitWait = quitWait });
        // The session has to be told the simulator's own port before a test starts a stream, or it
        // would not reach the simulator.
        controller->session().setStreamPort(live.sim->entertainment().port());
        return true;
    }

    vantrelisk::AppModel &model() { return *world.model; }
    pellanor::EntertainmentSession &session() { return controller->session(); }

    // A second area over the same lights, "Desk area", which sorts before "TV area".
    std::string addDeskArea()
    {
        // Starts from a copy of the TV area, so the new one keeps the same channels and lights.
        QJsonObject area = *live.sim->resource(QStringLiteral("entertainment_configuration"),
            QString::fromStdString(tvArea));
        // The copy must not carry the TV area's id; addResource returns the id the new area goes
        // by.
        area.remove(QStringLiteral("id"));
        area[QStringLiteral("metadata")] = QJsonObject { { QStringLiteral("name"), QStringLiteral("Desk area") } };
        // The name is held in two places, in the metadata and at the top level, and both must
        // change together.
        area[QStringLiteral("name")] = QStringLiteral("Desk area");
        area[QStringLiteral("configuration_type")] = QStringLiteral("monitor");
        const std::string id = live.sim->addResource(area).toStdString();
        // Counts the TV area plus this one, so it tells of an arrival only on the first call in a
        // world. An empty id means that the area did not arrive within 5 seconds.
        const bool arrived = QTest::qWaitFor([&] { return bridge->entertainmentConfigurations()->size() == 2; }, 5'000);
        return arrived ? id : std::string();
    }

    int areaActions(const std::string &areaID, const char *action)
    {
        int n = 0;
        for (const auto &request : live.sim->requests()) {
            // The action is searched for with its quotation marks, so "start" does not match a
            // body that only holds "restart". Requests are counted from the beginning of the
            // simulator's list, so compare two counts to see what one step added.
            n += request.method == QStringLiteral("PUT") && request.path.endsWith(QString::fromStdString(areaID))
                    && request.body.contains(QByteArray(QByteArray("\"") + action + '"'))
                ? 1
                : 0;
        }
        return n;
    }
};

}
