#pragma once

#include <QFrame>
#include <QWidget>

#include "features/entertainment/ChannelLayoutView.h"
#include "features/entertainment/EntertainmentTexts.h"

class QLabel;

namespace vantrelisk
{

class AdaptiveGridLayout;
class SegmentButton;
class EntertainmentController;

// A tinted notice: symbol, title and a message that wraps onto as many lines as it needs.
class PlayBanner final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlayBanner)

public:
    explicit PlayBanner(const EntertainmentBanner &banner, QWidget *parent = nullptr);
    const EntertainmentBanner &banner() const { return m_banner; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    EntertainmentBanner m_banner;
};

// One row of the session's figures under the visualiser; the uptime moves on once a second.
class StatsStrip final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatsStrip)

public:
    explicit StatsStrip(EntertainmentController &controller, QWidget *parent = nullptr);
    QStringList shownTexts() const; // "value label" per figure, for checks

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    EntertainmentController &m_controller;
    std::vector<StatFigure> m_figures;
};

// One cell per channel: its number on a swatch of its colour, its lights and its position.
class ChannelLegend final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChannelLegend)

public:
    explicit ChannelLegend(EntertainmentController &controller, QWidget *parent = nullptr);
    const std::vector<LegendCell> &cells() const { return m_cells; }

private:
    void refresh();
    void refreshColors();

    EntertainmentController &m_controller;
    AdaptiveGridLayout *m_grid;
    std::vector<LegendCell> m_cells;
};

// The channel layout of the shown area in the live or preview colours, with the projection picker, the
// LIVE/PREVIEW badge and, in 3D, the orbit hint.
class EntertainmentVisualiser final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EntertainmentVisualiser)

public:
    explicit EntertainmentVisualiser(EntertainmentController &controller, QWidget *parent = nullptr);
    ChannelLayoutView *layoutView() const { return m_layout; }
    LayoutProjection projection() const { return m_layout->projection(); }
    void setProjection(LayoutProjection projection);
    bool isLive() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void refreshColors();
    void place();

    EntertainmentController &m_controller;
    ChannelLayoutView *m_layout;
    QWidget *m_picker;
    SegmentButton *m_top;
    SegmentButton *m_perspective;
    QLabel *m_badge;
    QLabel *m_hint;
};

}
