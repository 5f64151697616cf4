#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "features/automation/AutomationContext.h"
#include "features/automation/RuleTexts.h"
#include "pellanor/v1/V1Models.h"
#include "pellanor/v1/V1RuleRecipe.h"

class QSettings;
class QVBoxLayout;
class QPushButton;
class QLabel;

namespace pellanor
{
class Clock;
}

namespace vantrelisk
{

class BusyIndicator;
class HueSwitch;

// What the inspector asks of the screen; it writes nothing itself except through "Try It".
struct RuleInspectorActions
{
    std::function<void()> onEdit;
    std::function<void()> onDuplicate;
    std::function<void()> onDelete;
    std::function<void(bool)> onToggle;
    std::function<void(std::optional<pellanor::V1Rule>)> onRepair;
};

// One rule in detail beside the rules table: what sets it off, what it does, what is broken, its facts and JSON.
// Its "Try It" state belongs to the rule it was made for; the screen makes a new one for another rule.
class RuleInspector final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RuleInspector)

public:
    static constexpr std::chrono::seconds resultShown { 3 };

    RuleInspector(const AutomationContext &ctx, pellanor::V1Rule rule, RuleInspectorActions actions,
        QSettings &settings, pellanor::Clock &clock, QWidget *parent = nullptr);

    const pellanor::V1Rule &rule() const { return m_rule; }
    // The same rule as the store now holds it; the "Try It" state stays.
    void setRule(const AutomationContext &ctx, pellanor::V1Rule rule);
    // The screen's wall time: the relative time of the last run follows it in place.
    void setNow(QDateTime now);

    bool isTrying() const { return m_trying; }
    const std::optional<QString> &tryResult() const { return m_tryResult; }
    QPushButton *tryButton() const { return m_tryButton; }
    HueSwitch *enabledSwitch() const { return m_enabled; }
    QWidget *banner() const { return m_banner; }
    QPushButton *repairButton() const { return m_repair; }

    // Runs the rule's actions once, as "Try It" does.
    void tryIt();

signals:
    void tryFinished(); // the outcome is showing

private:
    void rebuild();
    void showTryState();
    QWidget *makeHeader(const pellanor::V1RuleSummary &summary);
    QWidget *makeBanner(const pellanor::V1RuleHealth &health, const QString &headline);
    QWidget *makeConditions();
    QWidget *makeActions();
    QWidget *makeDetails();
    QWidget *makeJSON();

    AutomationContext m_ctx;
    pellanor::V1Rule m_rule;
    RuleInspectorActions m_actions;
    QSettings &m_settings;
    pellanor::Clock &m_clock;
    std::optional<QString> m_tryResult;
    QDateTime m_now = QDateTime::currentDateTimeUtc();
    QPointer<QLabel> m_lastRun;
    bool m_trying = false;
    std::uint64_t m_tryGeneration = 0;

    QVBoxLayout *m_column = nullptr;
    QWidget *m_page = nullptr;
    QPushButton *m_tryButton = nullptr;
    BusyIndicator *m_trySpinner = nullptr;
    HueSwitch *m_enabled = nullptr;
    QWidget *m_banner = nullptr;
    QPushButton *m_repair = nullptr;
};

}
