/*
 * Turns timed readings and motion periods into Qt widgets: a step chart with a legend and tooltip,
 * a timeline with one row per source, a sparkline, and the range buttons beside them. Times travel
 * as seconds in doubles and become milliseconds only where Qt's dates and date axis need them.
 * Data goes from a constructor or setter into members, through the widget-free functions of
 * SysChartLogic that thin, look up and label it, and then into pixels. The hovered position is
 * kept as a time, not a pixel, so it can be looked up again when new data moves the window.
 */
#include "features/sensors/SensorCharts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include <QButtonGroup>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QEvent>
#include <QGraphicsLineItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

#include "features/system/SysStatus.h"
#include "shared/DateFormat.h"
#include "shared/Theme.h"
#include "symbols/ColorDot.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// Rounds to the nearest millisecond instead of truncating: 12.3456 s becomes 12346 ms. The result
// is in local time, which the "HH:mm" labels rely on.
QDateTime dateOf(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(seconds * 1000)));
}

// First line of both tooltips. The system time zone matches the local time dateOf() gives the axis
// labels.
QString header(double time)
{
    return DateFormat::abbreviatedDateTime(dateOf(time), QTimeZone::systemTimeZone());
}

// Creates the label hidden and outside any layout, so it floats over its parent; placeTooltip()
// sizes, moves and shows it. Rich text is required because both tooltipText() methods return HTML.
QLabel *tooltipLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(u"chart-tooltip"_s);
    label->setTextFormat(Qt::RichText);
    // The label lies over the plot. If it took mouse events, the chart below would lose its moves
    // and get a leave event as soon as the tooltip appeared.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setMargin(8);
    label->setAutoFillBackground(true);
    label->setFont(textFont(TextStyle::caption));
    label->hide();
    return label;
}

// Writes the parent's palette colours into a style sheet as text, so they don't follow a later
// palette change: callers must run this again. The border uses the ARGB form because plain name()
// would drop the separator's alpha.
void styleTooltip(QLabel *label)
{
    const QPalette palette = label->parentWidget()->palette();
    label->setStyleSheet(u"QLabel { background: %1; border: 1px solid %2; border-radius: 8px; color: %3; }"_s.arg(
        palette.color(QPalette::Base).name(), Theme::color(Theme::separator, palette).name(QColor::HexArgb),
        Theme::color(Theme::label, palette).name()));
}

// The tooltip above the plot, centred on x and kept inside the widget.
void placeTooltip(QLabel *label, double x, int minWidth, int maxWidth)
{
    // The width limits have to be set before adjustSize(), which picks a size within them.
    label->setMinimumWidth(minWidth);
    label->setMaximumWidth(maxWidth);
    label->adjustSize();
    const QWidget *parent = label->parentWidget();
    // In a widget 400 wide, a 160 wide label at x 390 would start at 310 and is held at 240. The
    // inner max keeps clamp's upper bound from falling below 0 when the label is wider than the
    // widget; it then starts at 0.
    const int left = std::clamp(static_cast<int>(x) - label->width() / 2, 0, std::max(0, parent->width() - label->width()));
    label->move(left, 4);
    label->show();
    label->raise();
}

// A fifth of the span, rounded up to 1, 2, 2.5, 5 or 10 times a power of ten: a span of 12 gives
// 2.4 and so 2.5, a span of 37 gives 7.4 and so 10. The span must be above zero, as its logarithm
// is taken; ticks() widens a flat range first.
double niceStep(double span)
{
    const double raw = span / 5;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : { 1.0, 2.0, 2.5, 5.0, 10.0 }) {
        if (raw <= m * power) {
            return m * power;
        }
    }
    // Reached only if rounding in the logarithm leaves raw just above ten times the power.
    return 10 * power;
}

}

namespace SysChartLogic
{

// The reading that still holds at a time: with readings at 10 and 20, time 15 gives the one at 10.
// The search runs from the back and stops at the first match, so the points of a series must be in
// ascending time. Before the first reading there is no value.
std::optional<double> valueAt(const std::vector<SysChartPoint> &points, int series, double time)
{
    for (auto it = points.rbegin(); it != points.rend(); ++it) {
        if (it->series == series && it->t <= time) {
            return it->v;
        }
    }
    return std::nullopt;
}

// perColumn() keeps up to four points a column, so a list no longer than that gains nothing from
// it: with 100 columns, up to 400 points come back unchanged.
std::vector<SysChartPoint> thinned(const std::vector<SysChartPoint> &points, double start, double end, int columns)
{
    if (points.size() <= static_cast<std::size_t>(4 * columns) || end <= start) {
        return points;
    }
    return perColumn(points, start, end, columns);
}

// Expects one series in time order, since a column is a run of neighbouring points. With a window
// of 0 to 100 and 10 columns, readings 4, 9, 6, 1, 5 at 11, 13, 15, 17, 19 share column 1; the 6
// is dropped, the first, highest, lowest and last stay. Points outside the window get columns of
// their own, negative ones before the start, and are thinned alike.
std::vector<SysChartPoint> perColumn(const std::vector<SysChartPoint> &points, double start, double end, int columns)
{
    // Keeps the column width above zero, as it is divided by below.
    if (end <= start || columns < 1) {
        return points;
    }
    std::vector<SysChartPoint> kept;
    kept.reserve(static_cast<std::size_t>(4 * columns));
    const double width = (end - start) / columns;
    std::size_t at = 0;
    while (at < points.size()) {
        const double column = std::floor((points[at].t - start) / width);
        std::size_t last = at;
        std::size_t lowest = at;
        std::size_t highest = at;
        while (last + 1 < points.size() && std::floor((points[last + 1].t - start) / width) == column) {
            ++last;
            // Strict comparisons leave the earliest of equal values in place. In a flat column
            // lowest and highest both stay on the first point, so only the first and last are
            // kept.
            lowest = points[last].v < points[lowest].v ? last : lowest;
            highest = points[last].v > points[highest].v ? last : highest;
        }
        // First, lowest and highest in their order, then the last: the column's line keeps its span and its ends.
        std::array<std::size_t, 4> picks { at, std::min(lowest, highest), std::max(lowest, highest), last };
        // The picks are in ascending order, so duplicates stand side by side and comparing with
        // the last one taken is enough. A column with a single point yields it once.
        std::optional<std::size_t> taken;
        for (const std::size_t pick : picks) {
            if (pick != taken) {
                kept.push_back(points[pick]);
                taken = pick;
            }
        }
        at = last + 1;
    }
    return kept;
}

// Tests time only, so periods from several rows can be found together, in their given order. The
// margin of a sixtieth of the window lets short periods be hit with the pointer: 60 s either side
// in a window of an hour.
std::vector<SysMotionSpan> touched(const std::vector<SysMotionSpan> &spans, double time, double start, double end)
{
    const double tolerance = (end - start) / 60;
    std::vector<SysMotionSpan> found;
    for (const SysMotionSpan &span : spans) {
        if (span.start - tolerance <= time && span.end + tolerance >= time) {
            found.push_back(span);
        }
    }
    return found;
}

// Rounds to whole seconds first, then uses two units at most: 45 s is "45s", 125 s is "2m 5s",
// 3725 s is "1h 2m" with the seconds dropped. A negative length gives an empty string.
QString duration(const SysMotionSpan &span)
{
    if (span.ongoing) {
        return u"now"_s;
    }
    const auto seconds = static_cast<long long>(std::llround(span.end - span.start));
    if (seconds < 0) {
        return {};
    }
    if (seconds < 3600) {
        const long long minutes = seconds / 60;
        return minutes > 0 ? u"%1m %2s"_s.arg(minutes).arg(seconds % 60) : u"%1s"_s.arg(seconds);
    }
    const long long minutes = seconds / 60;
    return u"%1h %2m"_s.arg(minutes / 60).arg(minutes % 60);
}

// Linear marks are multiples of a round step that enclose the range: 18.2 to 23.9 has step 2 and
// gives 18, 20, 22, 24. Log marks are powers of ten starting at or below low: 3 to 450 gives 1,
// 10, 100. The top log mark can lie below high, which plot() allows for when it sets the axis
// range.
std::vector<double> ticks(double low, double high, bool logScale)
{
    std::vector<double> marks;
    // Written as a negation so that NaN fails it too. It also catches the inverted infinities
    // plot() starts from when no reading has replaced them.
    if (!(low <= high) || !std::isfinite(low) || !std::isfinite(high)) {
        return marks;
    }
    if (logScale) {
        // Zero and negative values have no logarithm, so the decades start no lower than 0.1, and
        // high is raised if it falls below that.
        low = std::max(low, 0.1);
        high = std::max(high, low);
        // The slack absorbs rounding from the repeated multiplication, so that a high of exactly
        // 1000 keeps its own mark.
        for (double decade = std::pow(10.0, std::floor(std::log10(low))); decade <= high * 1.0001; decade *= 10) {
            marks.push_back(decade);
        }
        // One mark gives the axis no extent: 20 to 50 yields only 10, so 100 is added.
        if (marks.size() < 2) {
            marks.push_back(marks.empty() ? 1 : marks.back() * 10);
        }
        return marks;
    }
    // A flat range would send zero into niceStep()'s logarithm. A constant 21 is treated as 20 to
    // 22 and gets step 0.5.
    if (high - low < 1e-9) {
        low -= 1;
        high += 1;
    }
    const double step = niceStep(high - low);
    // Just under one step of slack lets in the first multiple at or above high but not a second:
    // with step 2, a high of 23.9 ends at 24, and so does a high of 24.
    for (double mark = std::floor(low / step) * step; mark <= high + step * 0.999; mark += step) {
        // Adding fractional steps can miss zero by a tiny residue, which would be formatted as an
        // odd number or a negative zero.
        marks.push_back(std::abs(mark) < step * 1e-9 ? 0 : mark);
    }
    return marks;
}

}

// Names, scale, height and format are set once here; setData() later replaces only the points and
// the window. A point's series number is its index into names.
SysLineChart::SysLineChart(std::vector<SysChartPoint> points, std::vector<QString> names, double start, double end,
    bool logScale, int height, Format format, QWidget *parent)
    : QWidget(parent)
    , m_points(std::move(points))
    , m_names(std::move(names))
    , m_start(start)
    , m_end(end)
    , m_log(logScale)
    , m_height(height)
    , m_format(std::move(format))
{
    QStringList series(m_names.begin(), m_names.end());
    setAccessibleName(u"History of "_s + series.join(u", "_s));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Has to exist before show(), which reaches style() and passes the tooltip on to be coloured.
    m_tooltip = tooltipLabel(this);
    show(true);
}

// Stores new data at once even when drawing is put off, so a delayed redraw() shows the latest
// state. Unchanged data returns without drawing. The constructor doesn't start the clock, so the
// first change is drawn immediately.
void SysLineChart::setData(std::vector<SysChartPoint> points, double start, double end)
{
    if (points == m_points && start == m_start && end == m_end) {
        return;
    }
    m_points = std::move(points);
    m_start = start;
    m_end = end;
    // Many series of thousands of corners cost a frame to draw: while readings stream in, the chart draws again at
    // most every redrawInterval, about a column of its shortest window (an hour over 700 columns).
    if (m_redrawn.isValid() && m_redrawn.elapsed() < redrawInterval.count()) {
        if (!m_later) {
            m_later = new QTimer(this);
            m_later->setSingleShot(true);
            connect(m_later, &QTimer::timeout, this, &SysLineChart::redraw);
        }
        // A running timer is left alone: restarting it at each reading would let a steady stream
        // postpone the redraw without end.
        if (!m_later->isActive()) {
            // Waits only for what is left of the interval since the last redraw.
            m_later->start(static_cast<int>(redrawInterval.count() - m_redrawn.elapsed()));
        }
        return;
    }
    redraw();
}

// Refreshes the existing chart and rebuilds it only when the set of series has changed. The
// vectors can be compared directly because build() fills m_lines in the ascending order of
// presentSeries().
void SysLineChart::redraw()
{
    m_redrawn.start();
    std::vector<int> drawn;
    for (const auto &[series, line] : m_lines) {
        drawn.push_back(series);
    }
    show(presentSeries() != drawn);
    if (m_tooltip && m_tooltip->isVisible() && m_hover) {
        hoverAt(m_hover); // the reading under the pointer follows the data
    }
}

// Switches between the placeholder and the chart, and keeps the one not in use hidden for later.
// With points it ends in plot(), so the lines match the stored data after every such call; remake
// also replaces the chart's objects first.
void SysLineChart::show(bool remake)
{
    if (m_points.empty()) {
        if (m_view) {
            m_view->hide();
        }
        if (!m_empty) {
            m_empty = new SysChartEmpty(m_height, this);
            layout()->addWidget(m_empty);
        }
        m_empty->show();
        // Lifts the fixed height that an earlier chart set, so the placeholder can take the room
        // its text needs. The chart's height is fixed again once there are points.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        if (m_tooltip) {
            m_tooltip->hide();
        }
        return;
    }
    if (m_empty) {
        m_empty->hide();
    }
    setFixedHeight(m_height);
    if (remake || !m_chart) {
        delete m_view; // with its chart, series and rule
        m_view = nullptr;
        delete m_legend;
        m_legend = nullptr;
        // These went with the view, so the pointers must not outlive it; a null m_chart is also
        // what style() and hoverAt() test.
        m_chart = nullptr;
        m_rule = nullptr;
        build();
        layout()->addWidget(m_view);
        if (m_legend) {
            layout()->addWidget(m_legend);
        }
        style();
    }
    plot();
    m_view->show();
}

// Ascending and without duplicates, so lines, legend and tooltip list the series in the same
// order. Ungrouped points would give the same result with more insertions.
std::vector<int> SysLineChart::presentSeries() const
{
    // Points come grouped by series: the set sees each run once, not every point.
    std::set<int> present;
    std::optional<int> last;
    for (const SysChartPoint &point : m_points) {
        if (point.series != last) {
            present.insert(point.series);
            last = point.series;
        }
    }
    return { present.begin(), present.end() };
}

// Creates the objects but puts no readings in them: plot() fills the lines and axes, style() sets
// the remaining colours and fonts. show() must have deleted the previous view and legend before
// this runs.
void SysLineChart::build()
{
    m_chart = new QChart;
    m_chart->setBackgroundVisible(false);
    m_chart->setMargins(QMargins(0, 4, 4, 0));
    m_x = new QDateTimeAxis(m_chart);
    m_x->setTickCount(6);
    // A category axis takes free text at chosen positions, so labels can come from m_format and,
    // on a log scale, stand at exponents. Placing them on the value puts the text at its grid
    // line, not midway between two.
    m_y = new QCategoryAxis(m_chart);
    m_y->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_chart->addAxis(m_x, Qt::AlignBottom);
    m_chart->addAxis(m_y, Qt::AlignLeft);
    m_lines.clear();
    for (const int series : presentSeries()) {
        auto *line = new QLineSeries(m_chart);
        // A series number without a name gets an empty one instead of an index outside the list.
        line->setName(series >= 0 && series < static_cast<int>(m_names.size()) ? m_names[series] : QString());
        QPen pen(SysChartPalette::color(series, palette()));
        pen.setWidthF(2);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin); // square steps, and no arc to build at each of thousands of corners
        line->setPen(pen);
        m_chart->addSeries(line);
        // An axis can be attached only once both it and the line belong to the chart, hence the
        // axes first, then addSeries().
        line->attachAxis(m_x);
        line->attachAxis(m_y);
        m_lines.emplace_back(series, line);
    }
    // The chart's own legend centres its markers; this one stands under the plot at its leading edge.
    m_chart->legend()->setVisible(false);
    // A single line needs no key, so the legend exists only from two series up.
    if (m_lines.size() > 1) {
        m_legend = new QWidget(this);
        m_legend->setObjectName(u"chartLegend"_s);
        auto *row = new QHBoxLayout(m_legend);
        row->setContentsMargins(0, 8, 0, 0);
        row->setSpacing(12);
        for (const auto &[series, line] : m_lines) {
            auto *entry = new QHBoxLayout;
            entry->setSpacing(4);
            auto *dot = new ColorDot(SysChartPalette::color(series, palette()), 7, m_legend);
            // Lets style() find the dot's colour again after a palette change without rebuilding
            // the legend.
            dot->setProperty("series", series);
            entry->addWidget(dot, 0, Qt::AlignVCenter);
            auto *name = new QLabel(line->name(), m_legend);
            name->setFont(textFont(TextStyle::caption));
            setTextRole(name, Theme::label);
            entry->addWidget(name);
            row->addLayout(entry);
        }
        row->addStretch(1);
    }
    m_view = new QChartView(m_chart, this);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setStyleSheet(u"background: transparent"_s);
    // Without tracking, moves would arrive only while a button is held.
    m_view->setMouseTracking(true);
    // A graphics view receives its mouse events on the viewport, so the filter has to sit there,
    // not on the view.
    m_view->viewport()->installEventFilter(this);
    m_rule = new QGraphicsLineItem(m_chart);
    m_rule->setZValue(10);
    m_rule->hide();
}

// Moves the current points and window into the axes and lines that build() made. It runs on each
// refresh, so it replaces old contents instead of adding to them.
void SysLineChart::plot()
{
    m_x->setRange(dateOf(m_start), dateOf(m_end));
    // Up to two days the labels are clock times; a longer window shows dates, as the same clock
    // times would recur.
    m_x->setFormat(m_end - m_start > 2 * 86400 ? DateFormat::shortPattern(DateFormat::ShortPattern::date) : u"HH:mm"_s);
    // On a log scale the axis stays linear and carries exponents: 100 is plotted at 2 and labelled
    // with the real number. The lower bound keeps the logarithm finite for zero and negative
    // readings.
    const auto plotted = [this](double v) { return m_log ? std::log10(std::max(v, 1e-9)) : v; };
    // Starting inverted lets the first reading set both ends. They cover every drawn series before
    // thinning, so all lines share one scale.
    double low = INFINITY;
    double high = -INFINITY;
    std::vector<SysChartPoint> own;
    QList<QPointF> steps;
    for (const auto &[series, line] : m_lines) {
        // Thinning works on one series at a time, so its points are copied out of the common list
        // first.
        own.clear();
        for (const SysChartPoint &point : m_points) {
            if (point.series == series) {
                own.push_back(point);
                low = std::min(low, point.v);
                high = std::max(high, point.v);
            }
        }
        steps.clear();
        std::optional<double> previous;
        for (const SysChartPoint &point : SysChartLogic::thinned(own, m_start, m_end, thinningColumns)) {
            // The date axis counts in milliseconds. Readings of 20 at 0 s and 22 at 10 s become
            // the corners (0, 20), (10000, 20), (10000, 22).
            const double t = point.t * 1000;
            if (previous) {
                steps.append(QPointF(t, plotted(*previous))); // held level until the next reading
            }
            steps.append(QPointF(t, plotted(point.v)));
            previous = point.v;
        }
        // Swaps all corners in one update, where appending them singly would notify the chart for
        // each.
        line->replace(steps);
    }
    // Labels must be unique and their values ascending, so leftovers from the last plot would make
    // the axis refuse new ones.
    for (const QString &label : m_y->categoriesLabels()) {
        m_y->remove(label);
    }
    const std::vector<double> marks = SysChartLogic::ticks(low, high, m_log);
    if (!marks.empty()) {
        // Takes in the readings as well as the marks: for 3 to 450 on a log scale the marks end at
        // 100, yet the axis runs from 0 to about 2.65, the logarithm of 450.
        m_y->setRange(plotted(std::min(marks.front(), low)), plotted(std::max(marks.back(), high)));
        for (const double mark : marks) {
            m_y->append(m_format(mark), plotted(mark));
        }
    }
}

// Applies everything that depends on the palette, after a build and again when the palette
// changes. It touches no data, and pens keep their width and joins because only their colour is
// replaced.
void SysLineChart::style()
{
    // The palette can change while only the placeholder has been shown.
    if (!m_chart) {
        return;
    }
    const QPalette palette = this->palette();
    const QColor secondary = Theme::color(Theme::secondaryLabel, palette);
    for (QAbstractAxis *axis : m_chart->axes()) {
        axis->setLabelsColor(secondary);
        axis->setLabelsFont(textFont(TextStyle::caption));
        axis->setLinePenColor(withAlpha(secondary, 0.3));
        axis->setGridLineColor(withAlpha(secondary, axis->orientation() == Qt::Vertical ? 0.18 : 0.12));
    }
    QPen rule(withAlpha(secondary, 0.45));
    rule.setWidthF(1);
    m_rule->setPen(rule);
    for (const auto &[series, line] : m_lines) {
        QPen pen = line->pen();
        pen.setColor(SysChartPalette::color(series, palette));
        line->setPen(pen);
    }
    if (m_legend) {
        for (ColorDot *dot : m_legend->findChildren<ColorDot *>()) {
            dot->setColor(SysChartPalette::color(dot->property("series").toInt(), palette));
        }
    }
    styleTooltip(m_tooltip);
}

void SysLineChart::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange) {
        style();
    }
    QWidget::changeEvent(event);
}

// Reads the full points, not the thinned corners, so the figures are real readings. A series with
// no reading yet at this time is left out. Names and formatted values are escaped because the
// label renders HTML.
QString SysLineChart::tooltipText(double time) const
{
    QString html = u"<b>%1</b>"_s.arg(header(time).toHtmlEscaped());
    for (const int series : presentSeries()) {
        const auto value = SysChartLogic::valueAt(m_points, series, time);
        if (!value) {
            continue;
        }
        const QString name = series < static_cast<int>(m_names.size()) ? m_names[series] : QString();
        html += u"<br><span style=\"color:%1\">\u25CF</span> %2 &nbsp; <b>%3</b>"_s.arg(
            SysChartPalette::color(series, palette()).name(), name.toHtmlEscaped(), m_format(*value).toHtmlEscaped());
    }
    return html;
}

// Places the rule and tooltip at a time; nullopt means the pointer has left the plot. The time is
// stored before the early returns so that redraw() can repeat the call. If the window has
// meanwhile slid past that time, both are hidden.
void SysLineChart::hoverAt(std::optional<double> time)
{
    m_hover = time;
    if (!m_chart || !m_view->isVisible()) {
        return;
    }
    if (!time || *time < m_start || *time > m_end) {
        m_rule->hide();
        m_tooltip->hide();
        return;
    }
    const QRectF plot = m_chart->plotArea();
    // With the plot starting at 40 and 700 wide, a time 900 s into an hour lies at 40 + 0.25 * 700
    // = 215. The lower bound of one second avoids dividing by an empty window.
    const double x = plot.left() + (*time - m_start) / std::max(m_end - m_start, 1.0) * plot.width();
    m_rule->setLine(x, plot.top(), x, plot.bottom());
    m_rule->show();
    m_tooltip->setText(tooltipText(*time));
    // The tooltip is a child of this widget, so x goes from the scene to the view and then to this
    // widget's coordinates.
    placeTooltip(m_tooltip, m_view->mapTo(this, m_view->mapFromScene(QPointF(x, 0))).x(), 160, 260);
}

// Turns pointer moves over the viewport into times for hoverAt(), the reverse of its own mapping.
// The events are only observed: the base class result is returned, so the view still handles them.
bool SysLineChart::eventFilter(QObject *watched, QEvent *event)
{
    if (m_view && watched == m_view->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const QPointF scene = m_view->mapToScene(static_cast<QMouseEvent *>(event)->position().toPoint());
            const QRectF plot = m_chart->plotArea();
            if (plot.contains(scene)) {
                // contains() is false for a plot without width, so the division has a nonzero
                // divisor.
                hoverAt(m_start + (scene.x() - plot.left()) / plot.width() * (m_end - m_start));
            } else {
                hoverAt(std::nullopt);
            }
        } else if (event->type() == QEvent::Leave) {
            hoverAt(std::nullopt);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The rows are fixed here; setData() changes only periods and window. Without rows the widget
// holds just the placeholder and has no tooltip, which is why the handlers test m_tooltip.
SysMotionTimeline::SysMotionTimeline(std::vector<SysMotionSpan> spans, std::vector<QString> rows, double start,
    double end, Theme::Role tint, QWidget *parent)
    : QWidget(parent)
    , m_spans(std::move(spans))
    , m_rows(std::move(rows))
    , m_start(start)
    , m_end(end)
    , m_tint(tint)
{
    if (m_rows.empty()) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SysChartEmpty(80, this));
        return;
    }
    setMouseTracking(true);
    // 26 pixels a row, as plotRect() lays them out, plus 34 for the top margin and the time
    // labels: three rows make 112.
    setFixedHeight(26 * static_cast<int>(m_rows.size()) + 34);
    m_tooltip = tooltipLabel(this);
}

// Rows and hovered time stay as they are. The tooltip text is rebuilt because the period under the
// pointer may have ended or slid away.
void SysMotionTimeline::setData(std::vector<SysMotionSpan> spans, double start, double end)
{
    if (spans == m_spans && start == m_start && end == m_end) {
        return;
    }
    m_spans = std::move(spans);
    m_start = start;
    m_end = end;
    if (m_hover && m_tooltip && m_tooltip->isVisible()) {
        m_tooltip->setText(tooltipText(*m_hover)); // the periods under the pointer follow the data
    }
    update();
}

QSize SysMotionTimeline::sizeHint() const
{
    return { 400, m_rows.empty() ? 80 : 26 * static_cast<int>(m_rows.size()) + 34 };
}

// The one source of geometry for painting, hovering and both conversions, worked out anew because
// it depends on the width. The name column is the longest name plus 10, at most a third of the
// widget: 600 wide with a 90 pixel name gives a left edge of 100 and a width of 492. The minimum
// width of 10 keeps timeAt() from dividing by zero.
QRectF SysMotionTimeline::plotRect() const
{
    const QFontMetrics metrics(textFont(TextStyle::caption));
    int labels = 0;
    for (const QString &row : m_rows) {
        labels = std::max(labels, metrics.horizontalAdvance(row));
    }
    labels = std::min(labels + 10, width() / 3);
    return QRectF(labels, 4, std::max(10, width() - labels - 8), 26.0 * static_cast<double>(m_rows.size()));
}

// Not limited to the plot: a period that began before the window gets an x left of it, and
// paintEvent() clips it.
double SysMotionTimeline::xAt(double time) const
{
    const QRectF plot = plotRect();
    return plot.left() + (time - m_start) / std::max(m_end - m_start, 1.0) * plot.width();
}

// Reverse of xAt(), for the pointer: with the plot at 100 and 492 wide, x 346 is the middle of the
// window.
double SysMotionTimeline::timeAt(double x) const
{
    const QRectF plot = plotRect();
    return m_start + (x - plot.left()) / plot.width() * (m_end - m_start);
}

QString SysMotionTimeline::tooltipText(double time) const
{
    QString html = u"<b>%1</b>"_s.arg(header(time).toHtmlEscaped());
    const std::vector<SysMotionSpan> found = SysChartLogic::touched(m_spans, time, m_start, m_end);
    if (found.empty()) {
        const QFont caption = textFont(TextStyle::caption);
        // A font sized in points reports a pixel size of -1, so the size is written in whichever
        // unit the font has.
        const QString size = caption.pixelSize() > 0 ? QString::number(caption.pixelSize()) + u"px"_s
                                                     : QString::number(caption.pointSizeF()) + u"pt"_s;
        return html
            + u"<br><span style=\"font-size:%1; color:%2\">No motion</span>"_s.arg(
                size, Theme::color(Theme::secondaryLabel, palette()).name());
    }
    // At most six periods are listed, so the tooltip stays small when many overlap.
    for (std::size_t i = 0; i < found.size() && i < 6; ++i) {
        const SysMotionSpan &span = found[i];
        const QString row = span.series < static_cast<int>(m_rows.size()) ? m_rows[span.series] : QString();
        // The multi-argument arg() fills all places in one pass, so a percent sign in a row name
        // isn't taken for a placeholder. It goes by number, hence %4 may stand before %3.
        html += u"<br>%1 &nbsp; %2 &nbsp; <span style=\"color:%4\">%3</span>"_s.arg(row.toHtmlEscaped(),
            QLocale().toString(dateOf(span.start).time(), DateFormat::shortPattern(DateFormat::ShortPattern::time)), SysChartLogic::duration(span),
            Theme::color(Theme::secondaryLabel, palette()).name());
    }
    return html;
}

// Paints from back to front: time lines, row names, periods, then the hover line on top.
void SysMotionTimeline::paintEvent(QPaintEvent *)
{
    if (m_rows.empty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette palette = this->palette();
    const QColor secondary = Theme::color(Theme::secondaryLabel, palette);
    const QRectF plot = plotRect();
    painter.setFont(figureFont(TextStyle::caption));
    // Time marks.
    for (int i = 0; i <= 5; ++i) {
        // Six marks split the window into fifths: every 720 s for an hour.
        const double t = m_start + (m_end - m_start) * i / 5;
        const double x = xAt(t);
        painter.setPen(withAlpha(secondary, 0.12));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(secondary);
        const QString text = m_end - m_start > 2 * 86400 ? QLocale().toString(dateOf(t).date(), DateFormat::shortPattern(DateFormat::ShortPattern::date))
                                                          : dateOf(t).toString(u"HH:mm"_s);
        const int w = painter.fontMetrics().horizontalAdvance(text);
        // Holds the first and last labels within the plot: text 32 wide centred on the right edge
        // at 592 would start at 576 and is moved to 560. The inner max keeps the bounds in order
        // when the text is wider than the plot.
        const double left = std::clamp(x - w / 2.0, plot.left(), std::max(plot.left(), plot.right() - w));
        painter.drawText(QPointF(left, plot.bottom() + 16), text);
    }
    const QColor tint = Theme::color(m_tint, palette);
    painter.setFont(textFont(TextStyle::caption)); // the rows' names, as plotRect measures them
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        const double top = plot.top() + 26.0 * static_cast<double>(row);
        painter.setPen(secondary);
        const QString label = painter.fontMetrics().elidedText(m_rows[row], Qt::ElideRight, static_cast<int>(plot.left()) - 8);
        painter.drawText(QRectF(0, top, plot.left() - 8, 26), Qt::AlignVCenter | Qt::AlignLeft, label);
    }
    painter.setPen(Qt::NoPen);
    // Cuts periods that reach beyond the window at the plot's edges, so they don't run over the
    // row names.
    painter.setClipRect(plot.adjusted(0, -2, 0, 2));
    for (const SysMotionSpan &span : m_spans) {
        // The bar takes 55% of the row with 22.5% above and below: in 26 pixels it starts 5.85
        // down and is 14.3 high.
        const double top = plot.top() + 26.0 * span.series + 26 * 0.225;
        const double left = xAt(span.start);
        // No width of its own: the spans come with the shortest duration the range can show.
        const double right = xAt(span.end);
        painter.setBrush(span.ongoing ? tint : withAlpha(tint, 0.8));
        painter.drawRoundedRect(QRectF(left, top, right - left, 26 * 0.55), 2, 2);
    }
    if (m_hover) {
        painter.setClipping(false);
        painter.setPen(QPen(withAlpha(secondary, 0.45), 1));
        painter.drawLine(QPointF(xAt(*m_hover), plot.top()), QPointF(xAt(*m_hover), plot.bottom()));
    }
}

void SysMotionTimeline::mouseMoveEvent(QMouseEvent *event)
{
    const QRectF plot = plotRect();
    // Over the row names or time labels the pointer counts as gone. The null test covers a
    // timeline without rows, where moves can still arrive while a button is held.
    if (!m_tooltip || !plot.contains(event->position())) {
        leaveEvent(event);
        return;
    }
    m_hover = timeAt(event->position().x());
    // Styled on each move because the constructor doesn't do it, and so that a changed palette
    // reaches the tooltip.
    styleTooltip(m_tooltip);
    m_tooltip->setText(tooltipText(*m_hover));
    placeTooltip(m_tooltip, event->position().x(), 180, 280);
    update();
}

// Ignores its event, which lets mouseMoveEvent() call it with a mouse event.
void SysMotionTimeline::leaveEvent(QEvent *)
{
    m_hover.reset();
    if (m_tooltip) {
        m_tooltip->hide();
    }
    update();
}

SysSymbolView::SysSymbolView(QString name, int role, int size, QWidget *parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_role(role)
    , m_size(size)
{
    setFixedSize(size, size);
}

void SysSymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The colour is looked up at paint time, so the symbol follows the palette. The role is held
    // as an int and cast back here.
    symbolIcon(m_name, Theme::color(static_cast<Theme::Role>(m_role), palette())).paint(&painter, rect());
}

// Places no corners yet: the width isn't known until the first resizeEvent().
SysSparkline::SysSparkline(std::vector<SysChartPoint> points, Theme::Role tint, QWidget *parent)
    : QWidget(parent)
    , m_points(std::move(points))
    , m_tint(tint)
{
    setFixedHeight(26);
}

// Places the new line and compares it with the old one corner by corner, to repaint from the first
// difference rightwards.
void SysSparkline::setPoints(std::vector<SysChartPoint> points)
{
    if (points == m_points) {
        return;
    }
    m_points = std::move(points);
    const QPolygonF before = m_line;
    place();
    // A new reading moves only the line's end: only the columns whose corners moved are drawn again.
    if (before.size() == 0 || m_line.size() == 0) {
        update();
        return;
    }
    const qsizetype common = std::min(before.size(), m_line.size());
    qsizetype first = 0;
    while (first < common && before[first] == m_line[first]) {
        ++first;
    }
    if (first == common && before.size() == m_line.size()) {
        return; // nothing that shows has moved
    }
    // Starts one corner before the first difference, as the stroke leading to it moves as well. If
    // corner 10 is the first to differ, repainting starts at corner 9, less two pixels for the
    // stroke's width.
    const qreal from = std::min(before[std::max<qsizetype>(first - 1, 0)].x(), m_line[std::max<qsizetype>(first - 1, 0)].x());
    update(QRect(static_cast<int>(std::floor(from)) - 2, 0, width(), height()));
}

// The corners are stored in pixels, so a new size makes them stale.
void SysSparkline::resizeEvent(QResizeEvent *event)
{
    place();
    QWidget::resizeEvent(event);
}

// Converts the readings to pixel corners once, so that painting needs no scaling. Fewer than two
// readings leave the line empty, and paintEvent() then draws nothing.
void SysSparkline::place()
{
    m_line.clear();
    if (m_points.size() < 2) {
        return;
    }
    const auto [low, high] = std::minmax_element(
        m_points.begin(), m_points.end(), [](const auto &a, const auto &b) { return a.v < b.v; });
    const double t0 = m_points.front().t;
    // At least one second and, below, a nonzero value range, so the scaling never divides by zero.
    // With all values equal the line lies along the bottom.
    const double t1 = std::max(m_points.back().t, t0 + 1);
    const double v0 = low->v;
    const double v1 = high->v > low->v ? high->v : low->v + 1;
    // The inset keeps the stroke from being cut off at the edges.
    const QRectF area = QRectF(rect()).adjusted(1, 2, -1, -2);
    // To a quarter pixel: a window that slides by less draws the same line.
    const auto at = [&](double t, double v) {
        // The value is subtracted from the bottom because y grows downwards.
        return QPointF(std::round((area.left() + (t - t0) / (t1 - t0) * area.width()) * 4) / 4,
            std::round((area.bottom() - (v - v0) / (v1 - v0) * area.height()) * 4) / 4);
    };
    // A line 1.5 pixels wide shows no more than a few readings a column: many more only cost strokes.
    const std::vector<SysChartPoint> shown = SysChartLogic::perColumn(m_points, t0, t1, std::max(width() / 2, 1));
    m_line.reserve(static_cast<qsizetype>(shown.size() * 2));
    m_line << at(shown.front().t, shown.front().v);
    for (std::size_t i = 1; i < shown.size(); ++i) {
        // Two corners for a reading: across to its time at the old value, then up or down to the
        // new one.
        m_line << at(shown[i].t, shown[i - 1].v) << at(shown[i].t, shown[i].v);
    }
}

void SysSparkline::paintEvent(QPaintEvent *event)
{
    if (m_line.size() < 2) {
        return;
    }
    // Only the corners in the part to draw, and one either side of it, are stroked.
    const QRect dirty = event->rect();
    // The binary searches need corners ordered by x, which holds as long as the readings come in
    // time order. The two pixels allow for the stroke's width.
    const auto left = std::lower_bound(m_line.begin(), m_line.end(), dirty.left() - 2.0,
        [](const QPointF &point, double x) { return point.x() < x; });
    const auto right = std::upper_bound(left, m_line.end(), dirty.right() + 2.0,
        [](double x, const QPointF &point) { return x < point.x(); });
    // The extra corner on each side keeps strokes that cross the border of the region. With
    // corners at 0, 10, 20, 30, 40 and a region from 18 to 22, the corners at 10, 20 and 30 are
    // drawn; last is exclusive.
    const qsizetype first = std::max<qsizetype>(left - m_line.begin() - 1, 0);
    const qsizetype last = std::min<qsizetype>(right - m_line.begin() + 1, m_line.size());
    if (last - first < 2) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Square steps: no cap or join to work out at each corner.
    painter.setPen(QPen(Theme::color(m_tint, palette()), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPolyline(m_line.constData() + first, static_cast<int>(last - first));
}

// The height is a minimum, not fixed, so the wrapped message can grow. The stretches above and
// below centre the contents.
SysChartEmpty::SysChartEmpty(int height, QWidget *parent)
    : QWidget(parent)
{
    setMinimumHeight(height);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->addStretch();
    auto *symbol = new SysSymbolView(u"chart.xyaxis.line"_s, Theme::tertiaryLabel, 20, this);
    auto *title = new QLabel(u"No history yet"_s, this);
    title->setFont(textFont(TextStyle::callout));
    title->setAlignment(Qt::AlignCenter);
    setTextRole(title, Theme::secondaryLabel);
    auto *message = new QLabel(u"Values are recorded from the bridge's event stream while Vantrelisk is running."_s, this);
    message->setFont(textFont(TextStyle::caption));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    setTextRole(message, Theme::tertiaryLabel);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    layout->addWidget(title);
    layout->addWidget(message);
    layout->addStretch();
}

SysRangePicker::SysRangePicker(SysHistoryRange range, QWidget *parent)
    : QWidget(parent)
    , m_range(range)
    , m_group(new QButtonGroup(this))
{
    setToolTip(u"History range"_s);
    setAccessibleName(u"Range"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    int index = 0;
    for (const SysHistoryRange each : SysHistoryRanges::all()) {
        auto *button = new QToolButton(this);
        button->setText(SysHistoryRanges::label(each).toString());
        button->setCheckable(true);
        button->setChecked(each == range);
        button->setAutoRaise(false);
        button->setObjectName(u"range-"_s + button->text());
        // The button's id is its index in SysHistoryRanges::all(); the click handler and
        // setRange() both depend on that.
        m_group->addButton(button, index++);
        layout->addWidget(button);
    }
    m_group->setExclusive(true);
    // idClicked comes from clicks only, not from setChecked(), so setRange() emits no
    // rangeChanged. A click on the range already chosen emits nothing either.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        const SysHistoryRange chosen = SysHistoryRanges::all()[static_cast<std::size_t>(id)];
        if (chosen != m_range) {
            m_range = chosen;
            emit rangeChanged(chosen);
        }
    });
}

void SysRangePicker::setRange(SysHistoryRange range)
{
    m_range = range;
    const auto all = SysHistoryRanges::all();
    const auto found = std::find(all.begin(), all.end(), range);
    // A range missing from the list gives an id one past the last button, so no button is found
    // and the checked one stays.
    if (QAbstractButton *button = m_group->button(static_cast<int>(found - all.begin()))) {
        // The exclusive group unchecks the previous button.
        button->setChecked(true);
    }
}

}
