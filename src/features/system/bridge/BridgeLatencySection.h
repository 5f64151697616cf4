#pragma once

#include <functional>
#include <vector>

#include <QList>
#include <QPointF>
#include <QWidget>

#include "features/system/bridge/SysLatencyMonitor.h"

class QAreaSeries;
class QChart;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QValueAxis;

namespace vantrelisk
{

// The chart's value axis: from zero up to `top` in lines `step` apart. The step is a whole 1, 2 or 5 × 10ⁿ
// milliseconds giving at most four steps, so every line sits on a whole millisecond and its label names its value.
struct LatencyScale
{
    double top = 0;
    double step = 0;
    bool operator==(const LatencyScale &) const = default;
};
LatencyScale latencyScale(double highestMs);

// The measured samples as the chart's lines, (ms since the epoch, ms) each: a new line starts after a gap no sampling
// made (the page was closed, or sampling paused), so no line climbs across time nothing was measured in. Lost samples
// add no point and break no line.
std::vector<QList<QPointF>> latencyRuns(const std::vector<SysLatencyMonitor::Sample> &samples, double intervalSeconds);

// The latency section's content: the chart of the monitor's samples (lost ones as red rules), six figures and
// Pause/Resume. It follows the monitor itself, so a new sample redraws only this section.
class BridgeLatencySection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BridgeLatencySection)

public:
    BridgeLatencySection(SysLatencyMonitor &monitor, SysLatencyMonitor::ClientProvider client, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColours();
    void update();

    SysLatencyMonitor &m_monitor;
    SysLatencyMonitor::ClientProvider m_client;
    QChart *m_chart;
    QChartView *m_view;
    struct Run
    {
        QLineSeries *line;
        QLineSeries *lower;
        QAreaSeries *area;
    };
    Run &run(std::size_t index); // made on first use, kept for the next redraw
    std::vector<Run> m_runs;
    QDateTimeAxis *m_x;
    QValueAxis *m_y;
    std::vector<QLineSeries *> m_rules; // reused from one redraw to the next
    QLabel *m_measuring;
    std::vector<QLabel *> m_values;
    QPushButton *m_pause;
};

}
