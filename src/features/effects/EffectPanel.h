#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "features/effects/EffectCatalog.h"
#include "pellanor/entertainment/LightEffects.h"

class QLabel;
class QTimer;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vantrelisk
{

class EffectPreview;
class PreviewClock;

// "1×", "0.25×", "1.5×": two significant digits.
QString speedText(double speed);
// How many of the three groups of options an entry offers: "timeOfDay", "timed" or "effect".
QString optionGroup(const EffectItem &item);

// A box on the foreground colour at a low strength with rounded corners: the tinted background of notes.
class TintedBox final : public QWidget
{
public:
    explicit TintedBox(double strength, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_strength;
};

// The daily curve as a colour band with the brightness line, hour labels and a marker at now.
class CurveChart final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CurveChart)

public:
    explicit CurveChart(QWidget *parent = nullptr);
    void setCurve(const pellanor::CircadianCurve &curve);
    const pellanor::CircadianCurve &curve() const { return m_curve; }
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    pellanor::CircadianCurve m_curve;
    QTimer *m_minute; // moves the marker at now while shown
    std::function<QDateTime()> m_now;
};

// A change of one option, applied to the options as they stand when it lands.
using EffectConfigEdit = std::function<void(pellanor::LightEffectConfig &)>;

// The side panel of the selected effect: preview, what the chosen lights do with it, its options and Play or Stop.
// Every control hands its change at once through `edited`, named by the entry it was made for; the owner applies it
// to that entry's options as they stand then, and shows the result through `present`.
class EffectPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EffectPanel)

public:
    EffectPanel(PreviewClock *clock, QWidget *parent = nullptr);
    void present(const EffectPlan &plan, const QString &lightsName, const pellanor::LightEffectConfig &config,
        bool playing);
    // The time the curve's marker shows; the system's local time when unset.
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }

signals:
    void edited(const std::string &itemID, const vantrelisk::EffectConfigEdit &change);
    void playRequested();
    void stopRequested();
    void editTimeOfDay();
    void smartScenes();

protected:
    void changeEvent(QEvent *event) override;

private:
    void showStopSymbol();
    void rebuild(const EffectPlan &plan, const pellanor::LightEffectConfig &config);
    void edit(const std::string &itemID, const EffectConfigEdit &change);
    void showOwnColour(const pellanor::LightEffectConfig &config);
    void showValues(const pellanor::LightEffectConfig &config);

    PreviewClock *m_clock;
    std::function<QDateTime()> m_now;
    QWidget *m_body = nullptr;
    QPointer<CurveChart> m_chart; // the time-of-day curve, which the sheet edits
    QPointer<EffectPreview> m_preview;
    QPointer<QToolButton> m_swatch; // the own colour's chip, where the effect offers one
    QVBoxLayout *m_bodyLayout = nullptr;
    QPushButton *m_action;
    QLabel *m_liveNote;
    QString m_structure;
    // Bring the built controls to the options shown, without a rebuild (which would end a drag).
    std::vector<std::function<void(const pellanor::LightEffectConfig &)>> m_showValue;
    pellanor::LightEffectConfig m_config;
    bool m_playing = false;
};

}
