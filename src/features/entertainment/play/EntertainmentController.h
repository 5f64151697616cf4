#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include "features/entertainment/EntertainmentPreferences.h"
#include "features/entertainment/capture/CaptureSources.h"
#include "pellanor/color/RGB.h"
#include "pellanor/entertainment/EntertainmentGeometry.h"
#include "pellanor/entertainment/EntertainmentStreamer.h"

class QSettings;

namespace pellanor
{
class BridgeConnection;
class Clock;
class EntertainmentSession;
class RealtimeGrant;
class ScreenSyncRenderer;
}

namespace vantrelisk
{

class AppModel;
class ScreenCaptureSource;

// What the controller asks of the capture inputs; the program's own drives the two capture sources, tests stand
// in for the desktop with one that records.
class EntertainmentCaptureLayer
{
public:
    virtual ~EntertainmentCaptureLayer() = default;
    virtual void updateScreen(std::vector<pellanor::EntertainmentChannelGeometry> channels, bool screenArea,
        const pellanor::ScreenSyncSettings &settings)
        = 0;
    virtual void startScreen(std::optional<std::uint32_t> displayID, int fps) = 0;
    virtual void stopScreen() = 0;
    virtual bool isScreenRunning() const = 0;
    virtual CapturePermission screenPermission() const = 0;
    virtual void startAudio(AudioInputSource source) = 0;
    virtual void stopAudio() = 0;
};

// The Entertainment screen's brain for one bridge: the session, the capture sources, one renderer per mode and
// the live preferences. Every change of the preferences is saved and pushed into the renderers, the session and
// the captures; while a screen shows it and nothing streams, it renders the chosen mode every 50 ms as a preview.
// Main thread only.
class EntertainmentController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EntertainmentController)

public:
    using ColorMap = std::map<std::int64_t, pellanor::RGB>;
    static constexpr std::chrono::milliseconds previewInterval { 50 };
    static constexpr std::chrono::milliseconds quitTimeout { 1500 };
    static inline const QString screenPermissionNotice
        = QStringLiteral("Permission to share the screen is needed for Screen Sync.");

    struct Dependencies
    {
        pellanor::BridgeConnection &bridge;
        AppModel *model = nullptr; // which section and bridge the window shows; none: never shown
        QSettings &settings; // where the preferences are kept
        pellanor::Clock &clock; // the preview's pace
        std::unique_ptr<EntertainmentCaptureLayer> captures; // none: the capture sources themselves
        std::chrono::milliseconds quitWait = quitTimeout; // how long the quit waits for the bridge's answer
        // Asked for real-time scheduling of the stream thread where the scheduler refuses it (the desktop's
        // RealtimeKit); outlives the controller. None: the thread stays normal then.
        pellanor::RealtimeGrant *realtime = nullptr;
    };

    explicit EntertainmentController(Dependencies dependencies, QObject *parent = nullptr);
    ~EntertainmentController() override;

    pellanor::BridgeConnection &bridge() const { return m_bridge; }
    pellanor::EntertainmentSession &session() const { return *m_session; }
    ScreenCaptureSource &screen() const { return *m_screen; }
    AudioCaptureSource &audio() const { return *m_audio; }

    const EntertainmentPreferences &prefs() const { return m_prefs; }
    // Stores, saves and applies; observers hear of it only when the record differs.
    void setPrefs(const EntertainmentPreferences &prefs);
    template <class Edit> void editPrefs(Edit edit)
    {
        EntertainmentPreferences changed = m_prefs;
        edit(changed);
        setPrefs(changed);
    }

    const ColorMap &previewColors() const { return m_previewColors; }
    const pellanor::AudioFeatures &audioFeatures() const { return m_audioFeatures; }
    const pellanor::ScreenRegion &screenContent() const { return m_screenContent; }
    const std::optional<QString> &notice() const { return m_notice; }
    int visibleCount() const { return m_visibleCount; }
    bool isPreviewRunning() const { return m_previewRunning; }

    std::optional<pellanor::EntertainmentConfiguration> selectedArea() const;
    const std::vector<pellanor::EntertainmentChannelGeometry> &channels() const;
    bool isScreenArea() const;
    QStringList lightNames(const pellanor::EntertainmentChannelGeometry &channel) const;
    bool isShownInWindow() const;
    std::shared_ptr<pellanor::EntertainmentRenderer> renderer(EntertainmentMode mode) const;

    void viewAppeared();
    void viewDisappeared();
    void syncSources(bool restart);
    QCoro::Task<> start();
    // At quit: the bridge is told to release the area (waiting at most the quit's wait), then the captures stop.
    void shutDown();
    void stopCaptures();

signals:
    void prefsChanged();
    void previewColorsChanged();
    void audioFeaturesChanged();
    void screenContentChanged();
    void noticeChanged();
    void areasChanged(); // the bridge's areas, or the devices that name their lights

private:
    void applyPrefs(const std::optional<EntertainmentPreferences> &old);
    pellanor::EntertainmentStreamer::LatencyProbe latencyProbe(EntertainmentMode mode) const;
    void setNotice(std::optional<QString> notice);
    void startPreview();
    void endPreview();
    void schedulePreviewRound(std::uint64_t generation);
    void previewRound(std::uint64_t generation);

    pellanor::BridgeConnection &m_bridge;
    AppModel *m_model;
    QSettings &m_settings;
    pellanor::Clock &m_clock;
    std::chrono::milliseconds m_quitWait;
    // The captures outlive the session, whose stream thread reads the analyser through the probes.
    std::unique_ptr<ScreenCaptureSource> m_screen;
    std::unique_ptr<AudioCaptureSource> m_audio;
    std::unique_ptr<EntertainmentCaptureLayer> m_captures;
    std::shared_ptr<pellanor::AmbientRenderer> m_ambientRenderer;
    std::shared_ptr<pellanor::ScreenSyncRenderer> m_screenRenderer;
    std::shared_ptr<pellanor::AudioReactiveRenderer> m_audioRenderer;
    std::unique_ptr<pellanor::EntertainmentSession> m_session;

    EntertainmentPreferences m_prefs;
    ColorMap m_previewColors;
    pellanor::AudioFeatures m_audioFeatures;
    pellanor::ScreenRegion m_screenContent;
    std::optional<QString> m_notice;
    int m_visibleCount = 0;
    // The selected area's geometry, worked out again only when the areas or the choice change.
    mutable std::shared_ptr<const void> m_geometryFrom;
    mutable std::optional<std::string> m_geometryArea;
    mutable std::vector<pellanor::EntertainmentChannelGeometry> m_geometry;

    bool m_previewRunning = false;
    std::uint64_t m_previewGeneration = 0;
    double m_previewStart = 0;
    double m_previewLast = 0;
    std::int64_t m_previewFrame = 0;
};

// One controller per bridge id for as long as the owner lives (the program: its screen registration). A
// controller goes with its connection object, so it never outlives the bridge it streams to.
class EntertainmentControllers final
{
public:
    // `realtime` is handed to every controller's session; it outlives them.
    explicit EntertainmentControllers(pellanor::RealtimeGrant *realtime = nullptr)
        : m_realtime(realtime)
    {
    }
    ~EntertainmentControllers();
    EntertainmentControllers(const EntertainmentControllers &) = delete;
    EntertainmentControllers &operator=(const EntertainmentControllers &) = delete;

    EntertainmentController &controller(
        pellanor::BridgeConnection &bridge, AppModel *model, QSettings &settings, pellanor::Clock &clock);
    EntertainmentController *find(const std::string &bridgeID) const;

private:
    pellanor::RealtimeGrant *m_realtime;
    std::map<std::string, std::unique_ptr<EntertainmentController>, std::less<>> m_controllers;
};

}
