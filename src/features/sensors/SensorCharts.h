#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <QElapsedTimer>
#include <QPolygonF>
#include <QString>
#include <QWidget>

#include "features/sensors/history/SysChartData.h"
#include "shared/Theme.h"

class QCategoryAxis;
class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QLabel;
class QGraphicsLineItem;
class QButtonGroup;
class QTimer;

namespace vantrelisk
{

// What the charts decide beyond drawing.
namespace SysChartLogic
{
// The latest value of the series at or before `time`.
std::optional<double> valueAt(const std::vector<SysChartPoint> &points, int series, double time);
// One series' points in time order cut to what `columns` columns of [start, end] can show: per column its first,
// lowest, highest and last point. Fewer than four a column come back as they are.
std::vector<SysChartPoint> thinned(const std::vector<SysChartPoint> &points, double start, double end, int columns);
// The same cut for every column that holds more than one point, however few the points are in all.
std::vector<SysChartPoint> perColumn(const std::vector<SysChartPoint> &points, double start, double end, int columns);
// The spans a hovered time touches, within a sixtieth of the visible span, in list order.
std::vector<SysMotionSpan> touched(const std::vector<SysMotionSpan> &spans, double time, double start, double end);
// "now" for an ongoing span; else minutes and seconds under an hour, hours and minutes from an hour on.
QString duration(const SysMotionSpan &span);
// Value-axis marks: about five round values over [low, high]; on a log axis the powers of ten between.
std::vector<double> ticks(double low, double high, bool logScale);
}

// A stepped line per series over a fixed time window, with a value axis labelled by `format`, a legend when there
// is more than one series, and a rule with the values at the time under the pointer.
class SysLineChart final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysLineChart)

public:
    using Format = std::function<QString(double)>;
    // About a column for every two pixels of a wide pane: a 2-pixel line shows no difference.
    static constexpr int thinningColumns = 700;
    static constexpr std::chrono::milliseconds redrawInterval { 5000 };
    SysLineChart(std::vector<SysChartPoint> points, std::vector<QString> names, double start, double end, bool logScale,
        int height, Format format, QWidget *parent = nullptr);

    // New data drawn in the same chart: an open reading under the pointer stays open.
    void setData(std::vector<SysChartPoint> points, double start, double end);
    // Whether new data would be drawn now rather than after the rest between redraws.
    bool wantsData() const { return !m_redrawn.isValid() || m_redrawn.elapsed() >= redrawInterval.count(); }
    // The series drawn, by index, and the text the tooltip shows at a time (tests).
    std::vector<int> presentSeries() const;
    QString tooltipText(double time) const;
    void hoverAt(std::optional<double> time);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void redraw();
    void show(bool remake);
    void build();
    void plot();
    void style();

    std::vector<SysChartPoint> m_points;
    std::vector<QString> m_names;
    double m_start;
    double m_end;
    bool m_log;
    int m_height;
    Format m_format;
    QChart *m_chart = nullptr;
    QChartView *m_view = nullptr;
    QWidget *m_legend = nullptr; // with more than one series
    QDateTimeAxis *m_x = nullptr;
    QCategoryAxis *m_y = nullptr;
    std::vector<std::pair<int, QLineSeries *>> m_lines;
    QGraphicsLineItem *m_rule = nullptr;
    QLabel *m_tooltip = nullptr;
    QWidget *m_empty = nullptr;
    std::optional<double> m_hover;
    QElapsedTimer m_redrawn; // since the last new data was drawn
    QTimer *m_later = nullptr;
};

// One lane of motion bars per row over a fixed time window, with the periods under the pointer.
class SysMotionTimeline final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysMotionTimeline)

public:
    SysMotionTimeline(std::vector<SysMotionSpan> spans, std::vector<QString> rows, double start, double end,
        Theme::Role tint, QWidget *parent = nullptr);

    // New periods in the same lanes; the periods under the pointer stay shown.
    void setData(std::vector<SysMotionSpan> spans, double start, double end);
    QSize sizeHint() const override;
    QString tooltipText(double time) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRectF plotRect() const;
    double timeAt(double x) const;
    double xAt(double time) const;

    std::vector<SysMotionSpan> m_spans;
    std::vector<QString> m_rows;
    double m_start;
    double m_end;
    Theme::Role m_tint;
    std::optional<double> m_hover;
    QLabel *m_tooltip = nullptr;
};

// A system symbol in a theme role, drawn afresh in the palette of the moment.
class SysSymbolView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysSymbolView)

public:
    SysSymbolView(QString name, int role, int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    int m_role;
    int m_size;
};

// A small stepped line without axes; present but invisible with fewer than two points.
class SysSparkline final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysSparkline)

public:
    SysSparkline(std::vector<SysChartPoint> points, Theme::Role tint, QWidget *parent = nullptr);
    void setPoints(std::vector<SysChartPoint> points);
    QSize sizeHint() const override { return { 120, 26 }; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    std::vector<SysChartPoint> m_points;
    Theme::Role m_tint;
    QPolygonF m_line; // as drawn
};

// In place of a chart with nothing to draw.
class SysChartEmpty final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysChartEmpty)

public:
    explicit SysChartEmpty(int height, QWidget *parent = nullptr);
};

// The five history ranges as one segmented control.
class SysRangePicker final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysRangePicker)

public:
    explicit SysRangePicker(SysHistoryRange range, QWidget *parent = nullptr);
    SysHistoryRange range() const { return m_range; }
    void setRange(SysHistoryRange range);

signals:
    void rangeChanged(SysHistoryRange range);

private:
    SysHistoryRange m_range;
    QButtonGroup *m_group;
};

}
