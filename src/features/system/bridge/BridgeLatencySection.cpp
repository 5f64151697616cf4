#include "features/system/bridge/BridgeLatencySection.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include "features/system/bridge/BridgeSettingsTexts.h"
#include "pellanor/network/HueClient.h"
#include "shared/Theme.h"

namespace vantrelisk
{

using namespace Qt::StringLiterals;

LatencyScale latencyScale(double highestMs)
{
    // Headroom above the highest sample; a round trip is never near the limit of a double.
    const double wanted = std::clamp(std::isfinite(highestMs) ? highestMs : 1.0, 1.0, 1e12) * 1.15;
    for (double magnitude = 1;; magnitude *= 10) {
        for (const double factor : { 1.0, 2.0, 5.0 }) {
            const double step = factor * magnitude;
            const double steps = std::ceil(wanted / step);
            if (steps <= 4) {
                return { .top = steps * step, .step = step };
            }
        }
    }
}

BridgeLatencySection::BridgeLatencySection(
    SysLatencyMonitor &monitor, SysLatencyMonitor::ClientProvider client, QWidget *parent)
    : QWidget(parent)
    , m_monitor(monitor)
    , m_client(std::move(client))
{
    setObjectName(u"latencySection"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_chart = new QChart;
    m_chart->legend()->hide();
    m_chart->setBackgroundVisible(false);
    m_chart->setMargins(QMargins(0, 0, 0, 0));
    m_x = new QDateTimeAxis(m_chart);
    m_x->setFormat(u"HH:mm:ss"_s);
    m_x->setTickCount(4);
    m_y = new QValueAxis(m_chart);
    m_y->setLabelFormat(u"%d ms"_s); // a tick's whole milliseconds, truncated
    m_y->setTickType(QValueAxis::TicksDynamic);
    m_y->setTickAnchor(0);
    m_y->setLabelsFont(figureFont(TextStyle::caption));
    m_x->setLabelsFont(figureFont(TextStyle::caption));
    m_chart->addAxis(m_x, Qt::AlignBottom);
    m_chart->addAxis(m_y, Qt::AlignLeft);
    applyColours(); // after the axes join the chart, whose theme decorates them
    run(0);
    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(u"latencyChart"_s);
    m_view->setAccessibleName(u"Network latency"_s);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setFixedHeight(120);
    m_view->setStyleSheet(u"background: transparent"_s);
    layout->addWidget(m_view);
    m_measuring = new QLabel(u"Measuring\u2026"_s, m_view);
    m_measuring->setObjectName(u"measuring"_s);
    setTextRole(m_measuring, Theme::secondaryLabel);
    auto *overlay = new QVBoxLayout(m_view);
    overlay->addWidget(m_measuring, 0, Qt::AlignCenter);

    auto *figures = new QHBoxLayout;
    figures->setSpacing(16);
    for (const BridgeTexts::Row &figure : BridgeTexts::latencyFigures(m_monitor)) {
        auto *column = new QVBoxLayout;
        column->setSpacing(0);
        auto *label = new QLabel(figure.label, this);
        label->setFont(textFont(TextStyle::caption));
        setTextRole(label, Theme::secondaryLabel);
        auto *value = new QLabel(figure.value, this);
        value->setObjectName(u"figure"_s + figure.label);
        value->setFont(figureFont(TextStyle::callout));
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(u"8888 ms"_s));
        column->addWidget(label);
        column->addWidget(value);
        m_values.push_back(value);
        figures->addLayout(column);
    }
    figures->addStretch();
    m_pause = new QPushButton(this);
    m_pause->setObjectName(u"pauseLatency"_s);
    connect(m_pause, &QPushButton::clicked, this, [this] {
        if (m_monitor.isRunning()) {
            m_monitor.stop();
        } else {
            m_monitor.start(m_client);
        }
    });
    figures->addWidget(m_pause);
    layout->addLayout(figures);

    connect(&m_monitor, &SysLatencyMonitor::changed, this, &BridgeLatencySection::update);
    update();
}

std::vector<QList<QPointF>> latencyRuns(const std::vector<SysLatencyMonitor::Sample> &samples, double intervalSeconds)
{
    // Neighbours further apart than one wait and a request's longest life were not sampled in between.
    const double longest = intervalSeconds * 1000 + double(pellanor::HueClient::requestTimeout.count()) + 1000;
    std::vector<QList<QPointF>> runs;
    std::optional<qint64> previous;
    for (const SysLatencyMonitor::Sample &sample : samples) {
        const qint64 at = sample.date.toMSecsSinceEpoch();
        if (runs.empty() || (previous && double(at - *previous) > longest)) {
            runs.emplace_back();
        }
        previous = at;
        if (sample.ms) {
            runs.back().append({ double(at), *sample.ms });
        }
    }
    std::erase_if(runs, [](const QList<QPointF> &run) { return run.isEmpty(); });
    return runs;
}

BridgeLatencySection::Run &BridgeLatencySection::run(std::size_t index)
{
    while (m_runs.size() <= index) {
        const QColor accent = Theme::color(Theme::accent, palette());
        auto *line = new QLineSeries(m_chart);
        auto *lower = new QLineSeries(m_chart);
        line->setPen(QPen(accent, 2));
        auto *area = new QAreaSeries(line, lower);
        QLinearGradient fill(QPointF(0, 0), QPointF(0, 1));
        fill.setCoordinateMode(QGradient::ObjectBoundingMode);
        fill.setColorAt(0, withAlpha(accent, 0.18));
        fill.setColorAt(1, withAlpha(accent, 0));
        area->setBrush(fill);
        area->setPen(Qt::NoPen);
        m_chart->addSeries(area);
        m_chart->addSeries(line);
        for (QAbstractSeries *series : { static_cast<QAbstractSeries *>(area), static_cast<QAbstractSeries *>(line) }) {
            series->attachAxis(m_x);
            series->attachAxis(m_y);
        }
        m_runs.push_back({ line, lower, area });
    }
    return m_runs[index];
}

void BridgeLatencySection::applyColours()
{
    const QColor secondary = Theme::color(Theme::secondaryLabel, palette());
    const QColor rule = withAlpha(secondary, 0.18);
    for (QAbstractAxis *axis : { static_cast<QAbstractAxis *>(m_x), static_cast<QAbstractAxis *>(m_y) }) {
        axis->setLabelsColor(secondary);
        axis->setGridLineColor(rule);
        axis->setLinePenColor(rule);
    }
}

void BridgeLatencySection::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyColours();
    }
}

void BridgeLatencySection::update()
{
    const std::vector<SysLatencyMonitor::Sample> &samples = m_monitor.samples();
    double top = 1;
    const std::vector<QList<QPointF>> runs = latencyRuns(samples, m_monitor.interval());
    for (std::size_t i = 0; i < std::max(runs.size(), m_runs.size()); ++i) {
        const QList<QPointF> points = i < runs.size() ? runs[i] : QList<QPointF>();
        QList<QPointF> floor;
        for (const QPointF &point : points) {
            floor.append({ point.x(), 0 });
            top = std::max(top, point.y());
        }
        Run &shown = run(i);
        shown.line->replace(points);
        shown.lower->replace(floor);
    }
    const LatencyScale scale = latencyScale(top);
    top = scale.top;

    std::size_t rules = 0;
    const QColor red = withAlpha(Theme::color(Theme::red, palette()), 0.6);
    for (const SysLatencyMonitor::Sample &sample : samples) {
        if (sample.ms) {
            continue;
        }
        if (rules == m_rules.size()) {
            auto *rule = new QLineSeries(m_chart);
            rule->setPen(QPen(red, 1.5));
            m_chart->addSeries(rule);
            rule->attachAxis(m_x);
            rule->attachAxis(m_y);
            m_rules.push_back(rule);
        }
        const double x = double(sample.date.toMSecsSinceEpoch());
        m_rules[rules]->replace(QList<QPointF> { { x, 0 }, { x, top } });
        m_rules[rules]->setVisible(true);
        ++rules;
    }
    for (std::size_t i = rules; i < m_rules.size(); ++i) {
        m_rules[i]->setVisible(false);
    }

    if (!samples.empty()) {
        const QDateTime first = samples.front().date;
        const QDateTime last = samples.back().date;
        m_x->setRange(first, last > first ? last : first.addSecs(1));
    } else {
        const QDateTime now = QDateTime::currentDateTime();
        m_x->setRange(now.addSecs(-60), now);
    }
    m_y->setTickInterval(scale.step);
    m_y->setRange(0, scale.top);

    m_measuring->setVisible(samples.empty());

    const std::vector<BridgeTexts::Row> figures = BridgeTexts::latencyFigures(m_monitor);
    for (std::size_t i = 0; i < figures.size() && i < m_values.size(); ++i) {
        m_values[i]->setText(figures[i].value);
    }
    m_pause->setText(m_monitor.isRunning() ? u"Pause"_s : u"Resume"_s);
}

}
