#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "features/automation/AutomationContext.h"
#include "pellanor/v1/V1Describer.h"

class QPushButton;
class QSettings;
class QVBoxLayout;

namespace vantrelisk
{

class RulesViewState;
class ScreenRegistry;
struct RulesEditing;

// The rules the bridge's daylight sensor fires at sunset and at sunrise; editing goes to the rule editor sheet, which
// the registry offers (without it, a request opens nothing).
class DaylightPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DaylightPage)

public:
    // Rules with both a "dx" and an "eq" test of the daylight sensor, the value "false" at sunset and "true" at
    // sunrise, in the snapshot's order.
    static std::vector<pellanor::V1Rule> rules(const AutomationContext &ctx, bool sunset);
    static QString summary(const AutomationContext &ctx); // "Nothing happens yet", "1 thing happens", …
    // "on time", "15 minutes early", "1 minute late"; whole minutes, truncated.
    static QString offset(double minutes);
    // What the page says of the daylight sensor's configuration; none when it says nothing.
    static bool needsLocation(const pellanor::V1Snapshot &snapshot);
    static std::optional<QString> offsetNote(const pellanor::V1Snapshot &snapshot);
    // A rule's actions as the cards show them, and its gates after "Only if "; none without gates.
    static pellanor::V1Phrases actionPhrases(const pellanor::V1RuleSummary &summary);
    static std::optional<QString> gatesText(const pellanor::V1RuleSummary &summary);
    static RulesEditing addRequest(const AutomationContext &ctx, bool sunset);
    static RulesEditing editRequest(const pellanor::V1Rule &rule);

    DaylightPage(QSettings &settings, const ScreenRegistry *registry, const AutomationContext &ctx,
        QWidget *parent = nullptr);
    ~DaylightPage() override;

    void refresh(const AutomationContext &ctx);

    RulesViewState &state() const { return *m_state; }
    QObject *editor() const { return m_editor; } // the registry's rule editor sheet; null without one
    QPushButton *addButton(bool sunset) const { return sunset ? m_addSunset : m_addSunrise; }

private:
    QWidget *makeCard(bool sunset);

    AutomationContext m_ctx;
    RulesViewState *m_state;
    QObject *m_editor = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
    QPushButton *m_addSunset = nullptr;
    QPushButton *m_addSunrise = nullptr;
};

}
