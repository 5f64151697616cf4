#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "features/effects/EffectCatalog.h"
#include "features/effects/NowPlaying.h"
#include "pellanor/entertainment/LightEffects.h"

class QLabel;
class QSettings;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace pellanor
{
class Clock;
class ConnectionWatcher;
class LightEffectsEngine;
struct Light;
}

namespace vantrelisk
{

class AppModel;
class EffectCard;
class EffectPanel;
class EffectTargetList;
class NowPlayingCard;
class PreviewClock;
class SidePanel;
class SysScreenTime;

// The native speed of a speed multiplier: 0 at 0.25× and below, 0.5 at 1×, 1 at 4× and above.
double nativeSpeed(double speed);
// The own colour of a config: its three numbers, else none.
std::optional<pellanor::RGB> ownColour(const pellanor::LightEffectConfig &config);
// "3 lights · 1 playing".
QString effectsSubtitle(std::size_t lights, std::size_t playing);
// "3 more effects are built into some Hue lights, but not the ones you've chosen."
QString hiddenEffectsNote(int hidden);

// The Effects section: the chosen lights, the catalogue in its groups, what plays now, and the selected effect's
// panel. It keeps view state only; effects play on in the engine when the screen goes.
class EffectsScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EffectsScreen)

public:
    static constexpr int reapplyMs = 300;

    // `clock` tells the times shown (the playing effects' running times, the curve's time of day).
    EffectsScreen(pellanor::LightEffectsEngine &engine, AppModel &model, QSettings &settings, pellanor::Clock &clock,
        QWidget *parent = nullptr);
    ~EffectsScreen() override;

    std::vector<pellanor::ResourceRef> targets() const;
    void setTargets(const std::vector<pellanor::ResourceRef> &targets);
    std::vector<pellanor::Light> lights() const;
    const EffectItem &selected() const;
    void select(const EffectItem &item);
    pellanor::LightEffectConfig config(const EffectItem &item) const;
    void setConfig(const EffectItem &item, const pellanor::LightEffectConfig &config);
    std::vector<PlayingEffect> nowPlaying() const;
    QString subtitle() const;
    PreviewClock *previewClock() const { return m_previewClock; }

    void play(const EffectItem &item);
    void stop(const PlayingEffect &playing);
    std::optional<PlayingEffect> playing(const EffectItem &item) const;
    void applyLive(const EffectItem &item);
    void seed();
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makeToolRow();
    void rebuildGallery();
    void applyEdited();
    void showTargets();
    void openTimeOfDay();
    void goToSmartScenes();

    pellanor::LightEffectsEngine &m_engine;
    AppModel &m_model;
    QSettings &m_settings;
    pellanor::EffectOptions m_options;
    std::map<std::string, pellanor::LightEffectConfig> m_liveApplied;
    std::set<std::string> m_edited; // entries whose options the user changed since they last reached the lights
    std::string m_selectedID;
    std::string m_panelItem; // the entry whose options the panel holds
    PreviewClock *m_previewClock;
    pellanor::ConnectionWatcher *m_watcher;
    QTimer *m_reapply;
    SysScreenTime *m_seconds; // the running times, to the second
    QLabel *m_subtitle;
    QToolButton *m_targetButton;
    QToolButton *m_stopAll;
    QToolButton *m_inspector;
    SidePanel *m_side = nullptr;
    QWidget *m_gallery = nullptr;
    QVBoxLayout *m_galleryLayout = nullptr;
    QWidget *m_emptyPage = nullptr;
    EffectPanel *m_panel = nullptr;
    QPointer<EffectTargetList> m_targetList;
    QPointer<QWidget> m_timeOfDay;
    std::vector<EffectCard *> m_cards;
    std::vector<NowPlayingCard *> m_nowCards;
    QString m_galleryShape;
};

}
