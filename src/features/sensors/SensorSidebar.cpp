#include "features/sensors/SensorSidebar.h"

#include <cmath>

#include <QHBoxLayout>
#include <QScrollBar>
#include <QLabel>
#include <QVBoxLayout>

#include "features/sensors/SensorCharts.h"
#include "features/sensors/SensorUnits.h"
#include "features/sensors/SensorWidgets.h"
#include "features/system/SysBadges.h"
#include "features/system/SysFormat.h"
#include "pellanor/core/Text.h"
#include "shared/AccessibleTree.h"
#include "shared/ChosenRows.h"
#include "shared/EmptyState.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

using SensorUI::text;

// A row: the badge, two lines of text, then what the caller puts at the trailing end.
struct RowParts
{
    QWidget *row;
    QHBoxLayout *line;
    QHBoxLayout *under;
};

RowParts rowWith(SysMotionDot *dot, const QString &name)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 2, 4, 2);
    line->setSpacing(8);
    dot->setParent(row);
    line->addWidget(dot);
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    QLabel *title = text(name, TextStyle::body, Theme::label, row);
    title->setObjectName(u"name"_s);
    names->addWidget(title);
    auto *under = new QHBoxLayout;
    under->setSpacing(6);
    names->addLayout(under);
    line->addLayout(names, 1);
    line->addSpacing(2);
    return { row, line, under };
}

QLabel *reading(const QString &value, Theme::Role role, QWidget *row)
{
    QLabel *label = text(value, TextStyle::caption, role, row);
    label->setObjectName(u"reading"_s);
    label->setFont(figureFont(TextStyle::caption));
    return label;
}

}

// A unit's row: the readings change in place, the rest is made with the row.
QWidget *SysSensorSidebar::unitRow(const SysSensorUnit &unit, const QString &label)
{
    RowParts parts = rowWith(new SysMotionDot(false, true, unit.symbol(), 26), label);
    LiveRow live { .dot = parts.row->findChild<SysMotionDot *>() };
    if (unit.temperature) {
        live.temperature = reading(QString(), Theme::secondaryLabel, parts.row);
        parts.under->addWidget(live.temperature);
    }
    if (unit.light) {
        live.lux = reading(QString(), Theme::secondaryLabel, parts.row);
        parts.under->addWidget(live.lux);
    }
    if (unit.motion) {
        live.motion = reading(QString(), Theme::orange, parts.row);
        parts.under->addWidget(live.motion);
    }
    parts.under->addStretch();
    if (unit.power && unit.power->powerState) {
        const auto &state = *unit.power->powerState;
        const auto level = state.batteryLevel ? std::optional(static_cast<int>(*state.batteryLevel)) : std::nullopt;
        auto *battery = new SysBattery(level,
            state.batteryState ? std::optional(pellanor::toQString(*state.batteryState)) : std::nullopt,
            level && *level < 30, parts.row);
        battery->setObjectName(u"battery"_s);
        parts.line->addWidget(battery);
    }
    showReadings(live, unit);
    m_units.push_back(live);
    return parts.row;
}

void SysSensorSidebar::showReadings(const LiveRow &row, const SysSensorUnit &unit)
{
    row.dot->setState((unit.motion && unit.motion->isMotion()) || (unit.contact && unit.contact->isOpen()),
        !unit.motion || unit.motion->enabled != false);
    const auto show = [](QLabel *label, const std::optional<QString> &value) {
        if (label) {
            label->setVisible(value.has_value());
            label->setText(value.value_or(QString()));
        }
    };
    const auto celsius = unit.temperature ? unit.temperature->celsius() : std::nullopt;
    show(row.temperature, celsius ? std::optional(SysFormat::temperature(celsius)) : std::nullopt);
    const auto lux = unit.light ? unit.light->lux() : std::nullopt;
    show(row.lux, lux && std::isfinite(*lux) ? std::optional(SysFormat::lux(lux)) : std::nullopt);
    if (row.motion && unit.motion) {
        if (unit.motion->enabled == false) {
            show(row.motion, u"Off"_s);
            SensorUI::showRole(row.motion, Theme::orange);
        } else if (unit.motion->motion && unit.motion->motion->motionValid == false) {
            show(row.motion, u"Unavailable"_s);
            SensorUI::showRole(row.motion, Theme::red);
        } else {
            show(row.motion, std::nullopt);
        }
    }
}

namespace
{

bool areaActive(const SysMotionArea &area)
{
    return (area.convenience && area.convenience->isMotion()) || (area.security && area.security->isMotion());
}

QWidget *areaRow(const SysMotionArea &area)
{
    const bool enabled = area.config.enabled != false;
    RowParts parts = rowWith(new SysMotionDot(areaActive(area), enabled, u"dot.radiowaves.left.and.right"_s, 26),
        area.config.name ? pellanor::toQString(*area.config.name) : u"Motion area"_s);
    const pellanor::JSONValue *health = area.raw.find("health");
    const std::size_t lights = area.config.participants ? area.config.participants->size() : 0;
    parts.under->addWidget(reading(QString::number(lights) + u" lights \u00B7 "_s
            + SysSensorText::health(health ? health->stringValue() : std::nullopt).text,
        Theme::secondaryLabel, parts.row));
    parts.under->addStretch();
    if (!enabled) {
        auto *pill = new SysPill(u"Off"_s, Theme::orange, std::nullopt, parts.row);
        pill->setObjectName(u"off"_s);
        parts.line->addWidget(pill);
    }
    return parts.row;
}

QWidget *plainRow(const QString &symbol, const QString &title)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 4, 4, 4);
    line->setSpacing(8);
    line->addWidget(new SysSymbolView(symbol, Theme::secondaryLabel, 16, row));
    line->addWidget(text(title, TextStyle::body, Theme::label, row), 1);
    return row;
}

}

SysSensorSidebar::SysSensorSidebar(QWidget *parent)
    : QListWidget(parent)
    , m_empty(new EmptyState(u"No sensors"_s, u"sensor"_s, u"Pair a Hue motion or contact sensor from Devices."_s,
          EmptyState::Style::placeholder, std::nullopt, std::nullopt, this))
{
    setObjectName(u"sensors-sidebar"_s);
    setAccessibleName(u"Sensors"_s);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    keepChosenRowWidgets(this);
    exposeRowWidgets(this);
    m_empty->setObjectName(u"no-sensors-here"_s);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents); // "All Sensors" stays within reach under it
    m_empty->hide();
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_filling) {
            return;
        }
        if (const auto selection = selectionAt(row)) {
            emit picked(*selection);
            setFocus(Qt::OtherFocusReason); // the list keeps the keyboard after every pick
        }
    });
}

void SysSensorSidebar::addHeader(const QString &title)
{
    // Drawn as a label in the secondary role: an item without flags would take the palette's faint disabled text.
    auto *item = new QListWidgetItem(this);
    item->setFlags(Qt::NoItemFlags);
    QLabel *label = text(title, TextStyle::caption, Theme::secondaryLabel, nullptr, QFont::DemiBold);
    label->setObjectName(u"header"_s);
    label->setContentsMargins(6, 8, 4, 2);
    item->setSizeHint(label->sizeHint());
    setItemWidget(item, label);
    m_selections.emplace_back();
    m_texts << title.toUpper();
}

void SysSensorSidebar::addRow(QWidget *row, std::optional<SysSensorSelection> selection, const QString &text)
{
    auto *item = new QListWidgetItem(this);
    item->setSizeHint(row->sizeHint());
    setItemWidget(item, row);
    m_selections.push_back(std::move(selection));
    m_texts << text;
}

void SysSensorSidebar::fill(const std::vector<SysSensorUnit> &units, const std::vector<QString> &labels,
    const std::vector<SysMotionArea> &areas, bool wholeHome)
{
    m_filling = true;
    const int scrolled = verticalScrollBar()->value();
    clear();
    m_selections.clear();
    m_texts.clear();
    m_units.clear();
    m_areaDots.clear();
    addRow(plainRow(u"square.grid.2x2"_s, u"All Sensors"_s), SysSensorSelection::overview(), u"All Sensors"_s);
    if (wholeHome) {
        addRow(plainRow(u"house"_s, u"Whole Home"_s), SysSensorSelection::home(), u"Whole Home"_s);
    }
    if (!areas.empty()) {
        addHeader(u"MotionAware"_s);
        for (const SysMotionArea &area : areas) {
            QWidget *row = areaRow(area);
            m_areaDots.push_back(row->findChild<SysMotionDot *>());
            addRow(row, SysSensorSelection::area(area.config.id),
                area.config.name ? pellanor::toQString(*area.config.name) : u"Motion area"_s);
        }
    }
    // Every unit lands in one section: motion wins over contact, and the rest are "other".
    const auto section = [&](const QString &title, auto belongs) {
        bool headed = false;
        for (std::size_t i = 0; i < units.size(); ++i) {
            if (!belongs(units[i])) {
                continue;
            }
            if (!headed) {
                addHeader(title);
                headed = true;
            }
            addRow(unitRow(units[i], labels[i]), SysSensorSelection::device(units[i].device.id), labels[i]);
        }
    };
    section(u"Motion Sensors"_s, [](const SysSensorUnit &unit) { return unit.motion.has_value(); });
    section(u"Contact Sensors"_s, [](const SysSensorUnit &unit) { return !unit.motion && unit.contact; });
    section(u"Other Sensors"_s, [](const SysSensorUnit &unit) { return !unit.motion && !unit.contact; });
    m_empty->setVisible(units.empty() && areas.empty());
    verticalScrollBar()->setValue(scrolled);
    m_filling = false;
}

void SysSensorSidebar::update(const std::vector<SysSensorUnit> &units, const std::vector<SysMotionArea> &areas)
{
    // The rows were made in this order: motion, contact, then the other sensors.
    std::size_t row = 0;
    for (const auto belongs : { +[](const SysSensorUnit &unit) { return unit.motion.has_value(); },
             +[](const SysSensorUnit &unit) { return !unit.motion && unit.contact.has_value(); },
             +[](const SysSensorUnit &unit) { return !unit.motion && !unit.contact; } }) {
        for (const SysSensorUnit &unit : units) {
            if (belongs(unit) && row < m_units.size()) {
                showReadings(m_units[row++], unit);
            }
        }
    }
    for (std::size_t i = 0; i < areas.size() && i < m_areaDots.size(); ++i) {
        m_areaDots[i]->setState(areaActive(areas[i]), areas[i].config.enabled != false);
    }
}

void SysSensorSidebar::highlight(const std::optional<SysSensorSelection> &selection)
{
    m_filling = true;
    const auto found = std::find(m_selections.begin(), m_selections.end(),
        selection.value_or(SysSensorSelection::overview()));
    if (found == m_selections.end()) {
        setCurrentRow(-1);
        clearSelection();
    } else {
        setCurrentRow(static_cast<int>(found - m_selections.begin()));
    }
    m_filling = false;
}

std::optional<SysSensorSelection> SysSensorSidebar::selectionAt(int row) const
{
    return row >= 0 && static_cast<std::size_t>(row) < m_selections.size() ? m_selections[static_cast<std::size_t>(row)]
                                                                            : std::nullopt;
}

QStringList SysSensorSidebar::outline() const
{
    return m_texts;
}

void SysSensorSidebar::resizeEvent(QResizeEvent *event)
{
    QListWidget::resizeEvent(event);
    m_empty->setGeometry(viewport()->geometry());
}

}
