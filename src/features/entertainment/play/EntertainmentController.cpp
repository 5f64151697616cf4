/*
 * Drives the light show of one bridge: it picks the renderer for the chosen mode, feeds it from
 * screen or audio capture, and gives it to the session that streams. While no session is active, a
 * timed preview renders the same colours for the window. Preference changes are pushed to the
 * renderers at once, while restarts of captures and session are put off to the event loop.
 * Captures are kept while a view is visible or a session is active. A registry at the end keeps
 * one controller per bridge id and drops it when the bridge is destroyed.
 */
#include "features/entertainment/play/EntertainmentController.h"

#include <algorithm>
#include <set>

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#include "features/entertainment/capture/ScreenCaptureSource.h"
#include "pellanor/core/Clock.h"
#include "pellanor/core/Text.h"
#include "pellanor/entertainment/EntertainmentSession.h"
#include "pellanor/entertainment/ScreenSync.h"
#include "pellanor/store/BridgeConnection.h"
#include "shell/AppModel.h"

using namespace pellanor;

namespace vantrelisk
{

namespace
{

// The program's own captures: the two sources the controller owns.
class SourceCaptureLayer final : public EntertainmentCaptureLayer
{
public:
    // Holds references only, so both sources must outlive this layer.
    SourceCaptureLayer(ScreenCaptureSource &screen, AudioCaptureSource &audio)
        : m_screen(screen)
        , m_audio(audio)
    {
    }
    void updateScreen(std::vector<EntertainmentChannelGeometry> channels, bool screenArea,
        const ScreenSyncSettings &settings) override
    {
        m_screen.update(std::move(channels), screenArea, settings);
    }
    void startScreen(std::optional<std::uint32_t> displayID, int fps) override { m_screen.start(displayID, fps); }
    void stopScreen() override { m_screen.stop(); }
    bool isScreenRunning() const override { return m_screen.isRunning(); }
    CapturePermission screenPermission() const override { return m_screen.permission(); }
    void startAudio(AudioInputSource source) override { m_audio.start(source); }
    void stopAudio() override { m_audio.stop(); }

private:
    ScreenCaptureSource &m_screen;
    AudioCaptureSource &m_audio;
};

double seconds(const Clock &clock)
{
    // Counts from the clock's own epoch, so only differences between two readings mean anything;
    // the preview uses it that way.
    return std::chrono::duration<double>(clock.now().time_since_epoch()).count();
}

}

EntertainmentController::EntertainmentController(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_bridge(dependencies.bridge)
    , m_model(dependencies.model)
    , m_settings(dependencies.settings)
    , m_clock(dependencies.clock)
    , m_quitWait(dependencies.quitWait)
    , m_screen(std::make_unique<ScreenCaptureSource>())
    , m_audio(std::make_unique<AudioCaptureSource>())
    , m_captures(std::move(dependencies.captures))
    , m_prefs(EntertainmentPreferences::load(dependencies.settings))
{
    // Captures handed in replace the layer but not the sources: m_audio still supplies the
    // analyser that the music renderer and the preview read.
    if (!m_captures) {
        m_captures = std::make_unique<SourceCaptureLayer>(*m_screen, *m_audio);
    }
    m_session = std::make_unique<EntertainmentSession>(m_bridge, nullptr, nullptr, dependencies.realtime);
    m_ambientRenderer = std::make_shared<AmbientRenderer>(m_prefs.ambientEffect, m_prefs.ambient);
    m_screenRenderer = std::make_shared<ScreenSyncRenderer>(m_prefs.screen);
    AudioSpectrumAnalyzer *analyzer = &m_audio->analyzer();
    // The renderer keeps a bare pointer to the analyser, so m_audio has to outlive any rendering.
    m_audioRenderer = std::make_shared<AudioReactiveRenderer>(m_prefs.audio, [analyzer] { return analyzer->features(); });
    m_session->setBrightnessCap(m_prefs.brightnessCap);
    // With no old preferences this only pushes settings, among them the palette looked up by id;
    // no capture or session is started.
    applyPrefs(std::nullopt);

    // On the capture thread; the renderer guards what it is handed.
    m_screen->setOnColors([renderer = std::weak_ptr(m_screenRenderer)](
                              const std::vector<RGB> &colors, const ScreenRegion &content, double capturedAt) {
        // The weak pointer does not keep the renderer alive; a frame that arrives after it is gone
        // is dropped.
        if (const auto held = renderer.lock()) {
            held->submit(colors, content, capturedAt);
        }
    });
    if (QCoreApplication *app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { shutDown(); });
    }
    const auto areas = [this] { emit areasChanged(); };
    connect(&m_bridge.bucket(ResourceType::entertainmentConfiguration), &ResourceBucket::revisionChanged, this, areas);
    // lightNames() takes its names from the devices, so a change there counts as a change of the
    // areas.
    connect(&m_bridge.bucket(ResourceType::device), &ResourceBucket::revisionChanged, this, areas);
    connect(&m_bridge, &BridgeConnection::credentialsChanged, this, areas);
}

EntertainmentController::~EntertainmentController()
{
    m_session.reset(); // its stream thread reads the renderers and the analyser
}

void EntertainmentController::setPrefs(const EntertainmentPreferences &prefs)
{
    // Kept because applyPrefs() works out what to restart by comparing the old values with
    // m_prefs, which is overwritten below.
    const EntertainmentPreferences old = m_prefs;
    const bool differs = !(prefs == m_prefs);
    m_prefs = prefs;
    if (differs) {
        emit prefsChanged();
    }
    // Saving and applying also happen for equal preferences; applyPrefs() then finds no difference
    // and restarts nothing.
    m_prefs.save(m_settings);
    applyPrefs(old);
}

void EntertainmentController::applyPrefs(const std::optional<EntertainmentPreferences> &old)
{
    AmbientParameters parameters = m_prefs.ambient;
    // The chosen id decides the palette: without one, any palette stored in the ambient parameters
    // is cleared.
    parameters.palette = m_prefs.ambientPaletteID
        ? std::optional(EntertainmentPalette::named(*m_prefs.ambientPaletteID))
        : std::nullopt;
    m_ambientRenderer->setEffect(m_prefs.ambientEffect);
    m_ambientRenderer->setParameters(parameters);
    m_screenRenderer->setSettings(m_prefs.screen);
    m_audioRenderer->setSettings(m_prefs.audio);
    m_audio->analyzer().setSensitivity(m_prefs.sensitivity);
    m_session->setBrightnessCap(m_prefs.brightnessCap);
    if (!old) {
        return;
    }
    const QPointer<EntertainmentController> self(this);
    // A mode change already starts the new mode's source with the current settings, so the branch
    // that forces a restart is needed only within a mode.
    if (old->mode != m_prefs.mode) {
        m_session->setRenderer(renderer(m_prefs.mode));
        m_session->setLatencyProbe(latencyProbe(m_prefs.mode));
        // syncSources() reads m_prefs when it runs, so after several changes in one turn the last
        // values count. With this as context, the call is dropped if the controller is destroyed
        // first.
        QTimer::singleShot(0, this, [this] { syncSources(false); });
    } else if (old->audioSource != m_prefs.audioSource || old->displayID != m_prefs.displayID
        || old->captureFPS != m_prefs.captureFPS) {
        // Asks for a restart because a screen capture that is already running ignores start(), and
        // would keep its old display and rate.
        QTimer::singleShot(0, this, [this] { syncSources(true); });
    }
    // Only an active session has to move to the new area. When idle, channels() notices the
    // changed id by itself.
    if (old->areaID != m_prefs.areaID && m_session->phase().isActive()) {
        if (std::optional<EntertainmentConfiguration> area = selectedArea()) {
            QTimer::singleShot(0, this, [this, area = std::move(*area)] {
                m_session->start(area, renderer(m_prefs.mode)); // reports through the phase
            });
        }
    }
    // Sends new analysis settings to a running capture without restarting it, which through the
    // portal would bring up the chooser again.
    if (!(old->screen == m_prefs.screen)) {
        m_captures->updateScreen(channels(), isScreenArea(), m_prefs.screen);
    }
}

std::shared_ptr<EntertainmentRenderer> EntertainmentController::renderer(EntertainmentMode mode) const
{
    switch (mode) {
    case EntertainmentMode::music:
        return m_audioRenderer;
    case EntertainmentMode::screen:
        return m_screenRenderer;
    case EntertainmentMode::ambience:
        break;
    }
    // Ambience leaves the switch and ends here, so there is a renderer for any value.
    return m_ambientRenderer;
}

EntertainmentStreamer::LatencyProbe EntertainmentController::latencyProbe(EntertainmentMode mode) const
{
    switch (mode) {
    case EntertainmentMode::music:
        // On the stream thread; the analyser outlives the session.
        return [analyzer = &m_audio->analyzer()]() -> std::optional<double> {
            const double stamp = analyzer->features().timestamp;
            // Latency is the age of the last analysis: at an uptime of 100.25 s a stamp of 100.0
            // gives 0.25 s. A stamp of 0 yields no value rather than the whole uptime.
            return stamp > 0 ? std::optional(systemUptime() - stamp) : std::nullopt;
        };
    case EntertainmentMode::screen:
        return [renderer = std::weak_ptr(m_screenRenderer)]() -> std::optional<double> {
            const auto held = renderer.lock();
            return held ? held->inputAge() : std::nullopt;
        };
    case EntertainmentMode::ambience:
        break;
    }
    // Ambience captures nothing, so it has an empty probe.
    return {};
}

std::optional<EntertainmentConfiguration> EntertainmentController::selectedArea() const
{
    const SharedList<EntertainmentConfiguration> areas = m_bridge.entertainmentConfigurations();
    if (!areas || areas->empty()) {
        return std::nullopt;
    }
    if (m_prefs.areaID) {
        for (const EntertainmentConfiguration &area : *areas) {
            if (area.id == *m_prefs.areaID) {
                return area;
            }
        }
    }
    // An id that matches no area falls back to the first one. The preference itself is left alone,
    // so the area is selected again if it returns.
    return areas->front();
}

const std::vector<EntertainmentChannelGeometry> &EntertainmentController::channels() const
{
    // An active session's own channels win, since the colours must match what is being streamed.
    if (m_session->phase().isActive() && !m_session->channels().empty()) {
        return m_session->channels();
    }
    const SharedList<EntertainmentConfiguration> areas = m_bridge.entertainmentConfigurations();
    // The geometry is worked out again only when the list of areas or the chosen id has changed,
    // or when no list has been stored yet. The returned reference points at this cache, so a later
    // call can change what it shows.
    if (!m_geometryFrom || areas != m_geometryFrom || m_prefs.areaID != m_geometryArea) {
        const std::optional<EntertainmentConfiguration> area = selectedArea();
        m_geometry = area ? entertainmentGeometry(*area) : std::vector<EntertainmentChannelGeometry> {};
        m_geometryFrom = areas;
        m_geometryArea = m_prefs.areaID;
    }
    return m_geometry;
}

bool EntertainmentController::isScreenArea() const
{
    const std::optional<EntertainmentConfiguration> area = selectedArea();
    // Without an area the answer is true, the same default the capture inputs start with.
    return !area || isScreenConfiguration(*area);
}

QStringList EntertainmentController::lightNames(const EntertainmentChannelGeometry &channel) const
{
    std::vector<std::string> seen;
    QStringList names;
    for (const std::string &service : channel.serviceIDs) {
        // A service listed twice is named once: the ids a, a, b give at most two names. Services
        // without a known device are left out.
        if (std::find(seen.begin(), seen.end(), service) != seen.end()) {
            continue;
        }
        seen.push_back(service);
        if (const auto device = m_bridge.owner(service, ResourceType::entertainment)) {
            names.append(toQString(device->name()));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool EntertainmentController::isShownInWindow() const
{
    // Without a model this is false, so the preview ends at its first round.
    return m_model && m_model->selectedSection() == AppSection::entertainment && m_model->current() == &m_bridge;
}

void EntertainmentController::setNotice(std::optional<QString> notice)
{
    if (notice != m_notice) {
        m_notice = std::move(notice);
        emit noticeChanged();
    }
}

void EntertainmentController::syncSources(bool restart)
{
    // Sent before any start, so the first captured frame already has channels to be analysed for.
    m_captures->updateScreen(channels(), isScreenArea(), m_prefs.screen);
    // Each mode stops the source it does not use before starting its own, so the two never run
    // together on its behalf.
    switch (m_prefs.mode) {
    case EntertainmentMode::ambience:
        m_captures->stopScreen();
        m_captures->stopAudio();
        return;
    case EntertainmentMode::music:
        m_captures->stopScreen();
        if (restart) {
            m_captures->stopAudio();
        }
        m_captures->startAudio(m_prefs.audioSource);
        return;
    case EntertainmentMode::screen:
        m_captures->stopAudio();
        if (restart) {
            // Needed for a restart because startScreen() leaves a running capture as it is.
            m_captures->stopScreen();
        }
        m_captures->startScreen(m_prefs.displayID, m_prefs.captureFPS);
        return;
    }
}

QCoro::Task<> EntertainmentController::start()
{
    std::optional<EntertainmentConfiguration> area = selectedArea();
    if (!area) {
        co_return;
    }
    setNotice(std::nullopt);
    // Captures start before the session, so the renderer can have input by the time streaming
    // begins.
    syncSources(false);
    // Also true while the portal's chooser is open: permission is still unknown then and nothing
    // runs. A capture that failed with permission granted gives no notice here.
    if (m_prefs.mode == EntertainmentMode::screen && !m_captures->isScreenRunning()
        && m_captures->screenPermission() != CapturePermission::granted) {
        setNotice(screenPermissionNotice); // started all the same
    }
    const QPointer<EntertainmentController> self(this);
    co_await m_session->start(std::move(*area), renderer(m_prefs.mode));
    // The controller can be destroyed while the session is starting, so no member may be touched
    // before this check. The mode is read again because it may have changed during the wait.
    if (self) {
        m_session->setLatencyProbe(latencyProbe(m_prefs.mode));
    }
}

void EntertainmentController::shutDown()
{
    // The session stops first, so it is not left streaming from renderers whose captures have
    // ended.
    m_session->stopSynchronously(m_quitWait);
    stopCaptures();
}

void EntertainmentController::stopCaptures()
{
    m_captures->stopScreen();
    m_captures->stopAudio();
}

void EntertainmentController::viewAppeared()
{
    // Counted because several views can show the controller at once; startPreview() does nothing
    // when the preview already runs.
    ++m_visibleCount;
    startPreview();
    QTimer::singleShot(0, this, [this] { syncSources(false); });
}

void EntertainmentController::viewDisappeared()
{
    // previewRound() may have set the count to 0 before the view reports leaving; the clamp keeps
    // it from reaching -1, which would swallow the next appearance.
    m_visibleCount = std::max(m_visibleCount - 1, 0);
    // An active session still needs its captures, so they outlive the view.
    if (m_visibleCount == 0 && !m_session->phase().isActive()) {
        endPreview();
        stopCaptures();
    }
}

void EntertainmentController::startPreview()
{
    if (m_previewRunning) {
        return;
    }
    m_previewRunning = true;
    m_previewStart = seconds(m_clock);
    m_previewLast = m_previewStart;
    m_previewFrame = 0;
    // A new generation for each start keeps two chains of rounds from running side by side.
    schedulePreviewRound(++m_previewGeneration);
}

void EntertainmentController::endPreview()
{
    m_previewRunning = false;
    ++m_previewGeneration; // a round already asked for does nothing
}

void EntertainmentController::schedulePreviewRound(std::uint64_t generation)
{
    // Asks for one round only. Each round asks for the next, so an early return in previewRound()
    // ends the chain.
    m_clock.callAt(m_clock.now() + previewInterval, this, [this, generation] { previewRound(generation); });
}

void EntertainmentController::previewRound(std::uint64_t generation)
{
    // For example, a round asked for under 1 finds 3 after an end and a new start, and stops here.
    if (generation != m_previewGeneration) {
        return;
    }
    const bool active = m_session->phase().isActive();
    if (!isShownInWindow()) {
        endPreview();
        // The count is cleared without waiting for the views to report, so the preview stays off
        // until viewAppeared() is called again.
        m_visibleCount = 0;
        if (!active) {
            stopCaptures();
        }
        return;
    }
    const double now = seconds(m_clock);
    // Features and content bounds are refreshed during streaming too; only the colours below
    // depend on the session being idle.
    const AudioFeatures features = m_audio->analyzer().features();
    if (!(features == m_audioFeatures)) {
        m_audioFeatures = features;
        emit audioFeaturesChanged();
    }
    const ScreenRegion content = m_screenRenderer->contentBounds();
    if (!(content == m_screenContent)) {
        m_screenContent = content;
        emit screenContentChanged();
    }
    // While a session is active it has the renderer to itself, and the last preview colours stay
    // as they were.
    if (!active) {
        const std::vector<EntertainmentChannelGeometry> &geometry = channels();
        EntertainmentFrameContext context;
        context.time = now - m_previewStart;
        context.dt = now - m_previewLast;
        context.frame = m_previewFrame;
        context.channels = geometry;
        const std::vector<RGB> colors = renderer(m_prefs.mode)->render(context);
        ColorMap preview;
        // The session was given its own cap, so the preview applies the same one here: a cap of
        // 0.5 turns a red of 0.8 into 0.4.
        const double cap = m_prefs.brightnessCap;
        // Stops at the shorter list, in case the renderer returns fewer colours than there are
        // channels.
        for (std::size_t i = 0; i < std::min(geometry.size(), colors.size()); ++i) {
            preview[geometry[i].id] = RGB { colors[i].r * cap, colors[i].g * cap, colors[i].b * cap };
        }
        if (preview != m_previewColors) {
            m_previewColors = std::move(preview);
            emit previewColorsChanged();
        }
    }
    ++m_previewFrame;
    // Also updated while a session is active, so the first preview step afterwards covers one
    // round and not the whole stream.
    m_previewLast = now;
    // Passes on its own generation, not the current one: if a listener above ended the preview,
    // the next round sees the mismatch and stops.
    schedulePreviewRound(generation);
}

EntertainmentControllers::~EntertainmentControllers() = default;

EntertainmentController &EntertainmentControllers::controller(
    BridgeConnection &bridge, AppModel *model, QSettings &settings, Clock &clock)
{
    const auto found = m_controllers.find(bridge.id());
    if (found != m_controllers.end()) {
        // An existing controller is returned as it is; the model, settings and clock of this call
        // are then ignored.
        return *found->second;
    }
    auto made = std::make_unique<EntertainmentController>(EntertainmentController::Dependencies {
        .bridge = bridge,
        .model = model,
        .settings = settings,
        .clock = clock,
        .captures = nullptr,
        .realtime = m_realtime });
    // Taken before the pointer is moved into the map; the move leaves the object at the same
    // address.
    EntertainmentController &result = *made;
    // The session holds the connection: the controller goes with it.
    QObject::connect(&bridge, &QObject::destroyed, &result,
        [this, id = bridge.id()] { m_controllers.erase(id); });
    m_controllers.emplace(bridge.id(), std::move(made));
    return result;
}

EntertainmentController *EntertainmentControllers::find(const std::string &bridgeID) const
{
    // Never creates a controller: an unknown id gives null.
    const auto found = m_controllers.find(bridgeID);
    return found == m_controllers.end() ? nullptr : found->second.get();
}

}
