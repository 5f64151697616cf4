#pragma once

#include <functional>
#include <optional>

#include <QWidget>

#include "features/effects/EffectCatalog.h"
#include "pellanor/entertainment/LightEffects.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vantrelisk
{

class PreviewClock;

// "1×", "0.25×", "1.5×": two significant digits.
QString speedText(double speed);
// How many of the three groups of options an entry offers: "timeOfDay", "timed" or "effect".
QString optionGroup(const EffectItem &item);

// The daily curve as a colour band with the brightness line, hour labels and a marker at now.
class CurveChart final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CurveChart)

public:
    explicit CurveChart(QWidget *parent = nullptr);
    void setCurve(const pellanor::CircadianCurve &curve);
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    pellanor::CircadianCurve m_curve;
    std::function<QDateTime()> m_now;
};

// The side panel of the selected effect: preview, what the chosen lights do with it, its options and Play or Stop.
// Every control writes the options at once through `edited`.
class EffectPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EffectPanel)

public:
    EffectPanel(PreviewClock *clock, QWidget *parent = nullptr);
    void present(const EffectPlan &plan, const QString &lightsName, const pellanor::LightEffectConfig &config,
        bool playing);

signals:
    void edited(const pellanor::LightEffectConfig &config);
    void playRequested();
    void stopRequested();
    void smartScenes();

private:
    void rebuild(const EffectPlan &plan, const pellanor::LightEffectConfig &config);
    void edit(const std::function<void(pellanor::LightEffectConfig &)> &change);

    PreviewClock *m_clock;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QPushButton *m_action;
    QLabel *m_liveNote;
    QString m_structure;
    pellanor::LightEffectConfig m_config;
    bool m_playing = false;
};

}
