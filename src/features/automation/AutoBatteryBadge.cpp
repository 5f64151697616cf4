/*
 * Shows one battery reading as a small icon beside a percentage, and hides the whole badge while
 * there is no level. Each new reading goes through static functions that pick the icon, its colour
 * and the tooltip from the numbers alone, so they need no widget. The getters read the result back
 * from the child widgets.
 */
#include "features/automation/AutoBatteryBadge.h"

#include <QHBoxLayout>
#include <QLabel>

#include "shared/SymbolView.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

AutoBatteryBadge::AutoBatteryBadge(QWidget *parent)
    : QWidget(parent)
    , m_symbol(new SymbolView(u"battery.100percent"_s, QSize(20, 12), Theme::green, this))
    , m_level(new QLabel(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    m_level->setFont(figureFont(TextStyle::caption));
    m_level->setTextFormat(Qt::PlainText);
    row->addWidget(m_level, 0, Qt::AlignVCenter);
    setVisible(false);
}

void AutoBatteryBadge::setBattery(std::optional<std::int64_t> level, const std::optional<QString> &state)
{
    // Without a level the icon and label keep their last values behind the hidden badge; only the
    // tooltip is cleared.
    setVisible(level.has_value());
    if (!level) {
        setToolTip({});
        return;
    }
    m_symbol->setSymbol(symbol(*level));
    m_symbol->setRole(symbolRole(*level, state));
    m_level->setText(QString::number(*level) + u'%');
    // The figure's colour follows the level alone: at 50 with the state "critical" the icon is red
    // and the figure stays secondary.
    m_textRole = *level > 10 ? Theme::secondaryLabel : Theme::red;
    setTextRole(m_level, m_textRole);
    setToolTip(help(*level, state));
}

// Each bound belongs to the step above it: 9 gives the empty icon, 10 and 34 the 25 one, 35 the 50
// one, 85 the full one.
QString AutoBatteryBadge::symbol(std::int64_t level)
{
    if (level < 10) {
        return u"battery.0percent"_s;
    }
    if (level < 35) {
        return u"battery.25percent"_s;
    }
    if (level < 60) {
        return u"battery.50percent"_s;
    }
    if (level < 85) {
        return u"battery.75percent"_s;
    }
    return u"battery.100percent"_s;
}

Theme::Role AutoBatteryBadge::symbolRole(std::int64_t level, const std::optional<QString> &state)
{
    // An absent state equals no string, so then the level decides: 10 is red, 11 to 25 orange, 26
    // green.
    if (level <= 10 || state == u"critical"_s) {
        return Theme::red;
    }
    if (level <= 25) {
        return Theme::orange;
    }
    return Theme::green;
}

QString AutoBatteryBadge::help(std::int64_t level, const std::optional<QString> &state)
{
    return u"Battery "_s + QString::number(level) + u"% ("_s + state.value_or(u"unknown"_s) + u')';
}

QString AutoBatteryBadge::text() const
{
    // isHidden() tells only whether the badge itself was hidden, so the text can be read before
    // the window around it is shown.
    return isHidden() ? QString() : m_level->text();
}

QString AutoBatteryBadge::symbolName() const
{
    return m_symbol->symbol();
}

Theme::Role AutoBatteryBadge::symbolRole() const
{
    return m_symbol->role();
}

}
