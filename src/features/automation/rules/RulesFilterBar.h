#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QWidget>

#include "features/automation/RulesViewState.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QToolButton;

namespace vantrelisk
{

class AutoCapacityGauge;

// The counts at the end of the bar: the wide layout's "3 of 42" (empty while every rule is listed), the compact
// layout's text and its tooltip.
struct RulesCountTexts
{
    QString wide;
    QString compact;
    QString compactTip;
    bool operator==(const RulesCountTexts &) const = default;
};
RulesCountTexts rulesCountTexts(std::size_t shown, std::size_t total);
// "Clear" shows while any filter or any search text (blanks too) is set.
bool rulesClearShown(RulesFilter filter, const RulesMadeBy &madeBy, const QString &search);

// The maker picker's entries: "Any app", "Vantrelisk", a divider (no value), then one per other app.
struct RulesMadeByEntry
{
    QString title;
    std::optional<RulesMadeBy> value; // none: the divider
};
std::vector<RulesMadeByEntry> rulesMadeByEntries(const std::vector<std::pair<std::string, std::string>> &owners);

// What the bar shows; it keeps nothing else and reports what the user picks.
struct RulesFilterBarState
{
    RulesFilter filter = RulesFilter::all;
    RulesMadeBy madeBy;
    QString search; // as typed
    bool grouped = true;
    std::vector<std::pair<std::string, std::string>> owners;
    std::size_t total = 0;
    std::size_t broken = 0;
    std::size_t shown = 0;
    bool countsKnown = true; // false until the rules were read: no count and no gauge claims how many there are
};

// The bar above the rules table: status filter, maker filter, grouping switch, "Clear", the count and how full the
// bridge is. A wide layout when it fits, else a compact one without "Clear" and the gauge.
class RulesFilterBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RulesFilterBar)

public:
    explicit RulesFilterBar(QWidget *parent = nullptr);

    void setState(const RulesFilterBarState &state);
    bool isCompact() const { return m_compactShown; }

    QWidget *wideRow() const { return m_wide; }
    QWidget *compactRow() const { return m_compact; }
    QComboBox *madeByPicker(bool compact) const { return compact ? m_compactMadeBy : m_wideMadeBy; }
    QComboBox *compactStatusPicker() const { return m_compactStatus; }
    QButtonGroup *statusSegments() const { return m_segments; }
    QToolButton *clearButton() const { return m_clear; }
    QLabel *wideCount() const { return m_wideCount; }
    QLabel *compactCount() const { return m_compactCount; }
    AutoCapacityGauge *gauge() const { return m_gauge; }

signals:
    void filterEdited(vantrelisk::RulesFilter filter);
    void madeByEdited(const vantrelisk::RulesMadeBy &madeBy);
    void groupedEdited(bool grouped);
    void clearRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    QComboBox *makeMadeByPicker(QWidget *parent);
    QToolButton *makeGroupToggle(QWidget *parent);
    void fillMadeBy(QComboBox *picker);
    void arrange(int width);

    RulesFilterBarState m_state;
    std::vector<RulesMadeByEntry> m_entries;
    QWidget *m_wide = nullptr;
    QWidget *m_compact = nullptr;
    QButtonGroup *m_segments = nullptr;
    QComboBox *m_compactStatus = nullptr;
    QComboBox *m_wideMadeBy = nullptr;
    QComboBox *m_compactMadeBy = nullptr;
    QToolButton *m_wideGroup = nullptr;
    QToolButton *m_compactGroup = nullptr;
    QToolButton *m_clear = nullptr;
    QLabel *m_wideCount = nullptr;
    QLabel *m_compactCount = nullptr;
    AutoCapacityGauge *m_gauge = nullptr;
    bool m_compactShown = false;
};

}
