/*
 * Draws one state in two alternative rows, wide and compact, and turns clicks into signals. Data
 * comes in through setState, which stores the state, rebuilds the maker entries, refills the
 * controls of both rows and then lets arrange choose the row that fits. A click changes no stored
 * state: it is only emitted, and the owner's next setState brings the controls in line. Both maker
 * pickers share one entry list, whose positions must match their rows.
 */
#include "features/automation/rules/RulesFilterBar.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QToolButton>

#include "features/automation/AutomationViews.h"
#include "features/automation/rules/RuleRows.h"
#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Models.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

QString countText(std::size_t value)
{
    return QString::number(qulonglong(value));
}

const QString groupToggleTitle = u"Group by trigger"_s;

}

// With 3 of 42 rules listed, both layouts read "3 of 42". With all 42 listed, the wide text is
// empty and the compact one is "42/" followed by the rule limit. The tooltip counts the total,
// whatever the filters hide.
RulesCountTexts rulesCountTexts(std::size_t shown, std::size_t total)
{
    const QString limit = QString::number(pellanor::V1Limits::maxRules);
    const QString partial = countText(shown) + u" of "_s + countText(total);
    return { .wide = shown != total ? partial : QString(),
        .compact = shown != total ? partial : countText(shown) + u'/' + limit,
        .compactTip = countText(total) + u" of the bridge's "_s + limit + u" rules are in use"_s };
}

bool rulesClearShown(RulesFilter filter, const RulesMadeBy &madeBy, const QString &search)
{
    return filter != RulesFilter::all || !(madeBy == RulesMadeBy {}) || !search.isEmpty();
}

// The order here fixes the pickers' rows: 0 and 1 are the fixed choices, 2 is the divider, and the
// first owner lands on 3. The divider comes even when there are no owners.
std::vector<RulesMadeByEntry> rulesMadeByEntries(const std::vector<std::pair<std::string, std::string>> &owners)
{
    std::vector<RulesMadeByEntry> entries { { u"Any app"_s, RulesMadeBy {} },
        { u"Vantrelisk"_s, RulesMadeBy { RulesMadeBy::Kind::vantrelisk, {} } }, { {}, std::nullopt } };
    for (const auto &[key, label] : owners) {
        entries.push_back({ pellanor::toQString(label), RulesMadeBy::app(key) });
    }
    return entries;
}

// Builds both rows once and for good; later updates only change texts, checks and visibility, so
// the pointers handed out by the getters stay the same for the bar's life.
RulesFilterBar::RulesFilterBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"rulesFilterBar"_s);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 8, 12, 8);
    outer->setSpacing(0);

    m_wide = new QWidget(this);
    m_wide->setObjectName(u"rulesFilterWide"_s);
    auto *wide = new QHBoxLayout(m_wide);
    wide->setContentsMargins(0, 0, 0, 0);
    wide->setSpacing(10);
    auto *segments = new QWidget(m_wide);
    segments->setObjectName(u"rulesStatusSegments"_s);
    segments->setAccessibleName(u"Show"_s);
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_segments = new QButtonGroup(segments);
    m_segments->setExclusive(true);
    for (const RulesFilter filter : allRulesFilters) {
        auto *button = new QToolButton(segments);
        button->setObjectName(u"rulesStatus-"_s + rawValue(filter));
        button->setText(rawValue(filter));
        button->setCheckable(true);
        button->setAutoRaise(true);
        // The button's id is the filter's enum value, so the click handler and setState can both
        // get the filter back with a plain cast.
        m_segments->addButton(button, int(filter));
        segmentRow->addWidget(button);
    }
    connect(m_segments, &QButtonGroup::idClicked, this, [this](int id) { emit filterEdited(RulesFilter(id)); });
    wide->addWidget(segments);
    m_wideMadeBy = makeMadeByPicker(m_wide);
    wide->addWidget(m_wideMadeBy);
    m_wideGroup = makeGroupToggle(m_wide);
    wide->addWidget(m_wideGroup);
    m_clear = new QToolButton(m_wide);
    m_clear->setObjectName(u"rulesClear"_s);
    m_clear->setText(u"Clear"_s);
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    setTextRole(m_clear, Theme::link);
    connect(m_clear, &QToolButton::clicked, this, &RulesFilterBar::clearRequested);
    wide->addWidget(m_clear);
    wide->addStretch(1);
    wide->addSpacing(6);
    m_wideCount = new QLabel(m_wide);
    m_wideCount->setObjectName(u"rulesShownCount"_s);
    setTextRole(m_wideCount, Theme::secondaryLabel);
    wide->addWidget(m_wideCount);
    m_gauge = new AutoCapacityGauge(0, pellanor::V1Limits::maxRules, u"rules"_s, m_wide);
    m_gauge->setObjectName(u"rulesGauge"_s);
    wide->addWidget(m_gauge);
    outer->addWidget(m_wide, 1);

    m_compact = new QWidget(this);
    m_compact->setObjectName(u"rulesFilterCompact"_s);
    auto *compact = new QHBoxLayout(m_compact);
    compact->setContentsMargins(0, 0, 0, 0);
    compact->setSpacing(8);
    m_compactStatus = new QComboBox(m_compact);
    m_compactStatus->setObjectName(u"rulesStatusPicker"_s);
    m_compactStatus->setAccessibleName(u"Show"_s);
    m_compactStatus->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // `activated` fires only for a user's choice, not when setState refills the box, so an update
    // from outside is not echoed back as an edit.
    connect(m_compactStatus, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < int(allRulesFilters.size())) {
            emit filterEdited(allRulesFilters[std::size_t(index)]);
        }
    });
    compact->addWidget(m_compactStatus);
    m_compactMadeBy = makeMadeByPicker(m_compact);
    compact->addWidget(m_compactMadeBy);
    m_compactGroup = makeGroupToggle(m_compact);
    compact->addWidget(m_compactGroup);
    compact->addStretch(1);
    compact->addSpacing(4);
    m_compactCount = new QLabel(m_compact);
    m_compactCount->setObjectName(u"rulesCompactCount"_s);
    m_compactCount->setFont(figureFont(TextStyle::body));
    setTextRole(m_compactCount, Theme::secondaryLabel);
    compact->addWidget(m_compactCount);
    outer->addWidget(m_compact, 1);
    m_compact->hide();

    // Fills the pickers and labels from the default state, so the bar is usable before its owner
    // first sets one.
    setState({});
}

// Serves both rows. The handler looks the row up in `m_entries` at the time of the choice, so the
// list and the picker have to be refilled together.
QComboBox *RulesFilterBar::makeMadeByPicker(QWidget *parent)
{
    auto *picker = new QComboBox(parent);
    picker->setObjectName(u"rulesMadeBy"_s);
    picker->setAccessibleName(u"Made by"_s);
    picker->setToolTip(u"Only rules made by one app"_s);
    picker->setMinimumWidth(70);
    picker->setMaximumWidth(170);
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(picker, &QComboBox::activated, this, [this](int index) {
        // The divider holds a row but no value, so it must be ruled out before the value is read.
        if (index >= 0 && index < int(m_entries.size()) && m_entries[std::size_t(index)].value) {
            emit madeByEdited(*m_entries[std::size_t(index)].value);
        }
    });
    return picker;
}

QToolButton *RulesFilterBar::makeGroupToggle(QWidget *parent)
{
    auto *toggle = new QToolButton(parent);
    toggle->setObjectName(u"rulesGroupToggle"_s);
    toggle->setAccessibleName(groupToggleTitle);
    toggle->setText(groupToggleTitle);
    toggle->setIcon(symbolIcon(u"rectangle.grid.1x2"));
    toggle->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toggle->setToolTip(u"Group rules by what sets them off"_s);
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    // `clicked` rather than `toggled`: setChecked in setState does not set it off.
    connect(toggle, &QToolButton::clicked, this, [this](bool checked) { emit groupedEdited(checked); });
    return toggle;
}

// Gives every entry exactly one row, the divider included, so that row i always stands for entry
// i. Relies on `m_state` and `m_entries` being up to date already.
void RulesFilterBar::fillMadeBy(QComboBox *picker)
{
    // Clearing and refilling moves the current index several times; those passing values are kept
    // from listeners.
    const QSignalBlocker blocker(picker);
    picker->clear();
    int current = -1;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const RulesMadeByEntry &entry = m_entries[i];
        if (!entry.value) {
            picker->insertSeparator(picker->count());
            continue;
        }
        picker->addItem(entry.title);
        if (*entry.value == m_state.madeBy) {
            current = int(i);
        }
    }
    picker->setCurrentIndex(current); // a maker whose rules are all gone shows no entry, and stays in force
}

// Replaces everything the bar shows; a field left at its default resets that part instead of
// keeping the earlier value.
void RulesFilterBar::setState(const RulesFilterBarState &state)
{
    m_state = state;
    // Must come before the fillMadeBy calls, which read this list and the state stored above.
    m_entries = rulesMadeByEntries(state.owners);
    for (QAbstractButton *button : m_segments->buttons()) {
        const auto filter = RulesFilter(m_segments->id(button));
        button->setText(rulesFilterLabel(filter, state.broken));
        const QSignalBlocker blocker(button);
        // The exclusive group ignores unchecking its checked button, so the old segment may stay
        // on for a few turns of the loop; checking the new one then switches it off.
        button->setChecked(filter == state.filter);
    }
    {
        const QSignalBlocker blocker(m_compactStatus);
        m_compactStatus->clear();
        for (const RulesFilter filter : allRulesFilters) {
            m_compactStatus->addItem(rulesFilterLabel(filter, state.broken));
        }
        // Uses the enum value as the row, which holds only while `allRulesFilters` lists the
        // filters in the order of their values, starting at 0.
        m_compactStatus->setCurrentIndex(int(state.filter));
    }
    fillMadeBy(m_wideMadeBy);
    fillMadeBy(m_compactMadeBy);
    for (QToolButton *toggle : { m_wideGroup, m_compactGroup }) {
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(state.grouped);
    }
    m_clear->setVisible(rulesClearShown(state.filter, state.madeBy, state.search));
    // While the counts are unknown, all three texts are empty, which also hides the wide label
    // below.
    const RulesCountTexts counts
        = state.countsKnown ? rulesCountTexts(state.shown, state.total) : RulesCountTexts {};
    m_wideCount->setText(counts.wide);
    m_wideCount->setVisible(!counts.wide.isEmpty());
    m_compactCount->setText(counts.compact);
    m_compactCount->setToolTip(counts.compactTip);
    // Follows the total and not the shown count, since filtering frees no room on the bridge.
    m_gauge->setUsed(std::int64_t(state.total));
    m_gauge->setVisible(state.countsKnown);
    // New labels or a "Clear" that comes or goes can change the width the wide row needs, though
    // the bar itself was not resized.
    arrange(width());
}

bool RulesFilterBar::event(QEvent *event)
{
    // A child whose size hint changed asks for a new layout without any resize, so the choice of
    // row is made again here.
    if (event->type() == QEvent::LayoutRequest) {
        arrange(width());
    }
    return QWidget::event(event);
}

void RulesFilterBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(event->size().width());
}

// Compares the bar's width with what the wide row would like, whichever row is on show, so
// switching rows does not by itself change the answer. If the wide row wants 700 and the side
// margins are 12 each, 724 is wide and 723 is compact.
void RulesFilterBar::arrange(int width)
{
    const QMargins margins = layout()->contentsMargins();
    const bool compact = width < m_wide->sizeHint().width() + margins.left() + margins.right();
    // Stops here when nothing changes, as showing or hiding a row requests another layout, which
    // leads back through event(). The hidden flag is tested too, so that the row is still set when
    // the recorded layout matches but the widget does not.
    if (compact == m_compactShown && m_wide->isHidden() == compact) {
        return;
    }
    m_compactShown = compact;
    m_wide->setVisible(!compact);
    m_compact->setVisible(compact);
}

}
