#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "features/automation/AutomationContext.h"
#include "features/automation/motion/MotionSensorInfo.h"
#include "pellanor/v1/MotionSetup.h"

class QAction;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vantrelisk
{

class AppModel;
class AutoBatteryBadge;
class MoreMenu;
class MotionSetupSheet;
class SheetDialog;
class SymbolView;

// One line of a set-up told in words: the symbol beside it and the sentence.
struct MotionDescription
{
    QString symbol;
    QString sentence;
    bool operator==(const MotionDescription &) const = default;
};

// The detail of one motion sensor on the Motion screen: what it sees now, what the application's set-up on the
// bridge makes it do, and the other rules that use it; it opens the set-up sheet. It writes nothing itself.
class MotionSensorPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MotionSensorPage)

public:
    // The screen's clock moved: the relative time of the last motion is written again in place.
    void setNow(const QDateTime &now);
    // What the Motion screens say about a sensor, from the context's current snapshot; nothing is kept.
    static std::optional<QString> statusText(
        const AutomationContext &ctx, const MotionSensorInfo &info, const QDateTime &now);
    static QString whatItDoesShort(const AutomationContext &ctx, const MotionSensorInfo &info);
    static std::vector<MotionDescription> describe(const AutomationContext &ctx, const pellanor::MotionSetup &setup);
    // Rules on the bridge that read or write this sensor and are not part of its set-up, in the snapshot's order.
    static std::vector<pellanor::V1Rule> otherRules(const AutomationContext &ctx, const MotionSensorInfo &info);
    // The classic id of the picker group whose name shares the most words with `name`; rooms win ties.
    static std::optional<std::string> matchingGroup(const AutomationContext &ctx, std::string_view name);
    static pellanor::MotionSetup suggested(const AutomationContext &ctx, const MotionSensorInfo &info);
    // The set-up read back from the application's rules on the bridge; none without any, or without a classic id.
    static std::optional<pellanor::MotionSetup> existingSetup(
        const AutomationContext &ctx, const MotionSensorInfo &info);

    // The live strip's light item: "Dark" below 1 lx, else whole lux rounded half away from zero.
    static QString luxText(double lux);
    // "21.5°C" whatever the locale.
    static QString temperatureText(double celsius);
    // Who made a rule: the application, a registered application by name, else "Other app".
    static QString ruleOrigin(const AutomationContext &ctx, const pellanor::V1Rule &rule);

    MotionSensorPage(AppModel &model, const AutomationContext &ctx, MotionSensorInfo info, const QDateTime &now,
        QWidget *parent = nullptr);
    ~MotionSensorPage() override;

    // Shows the sensor afresh from a new context (the screen's redraw).
    void refresh(const AutomationContext &ctx, MotionSensorInfo info, const QDateTime &now);

    const MotionSensorInfo &info() const { return m_info; }
    const std::optional<pellanor::MotionSetup> &editing() const { return m_editing; }
    // Opens the set-up sheet on the existing set-up, else on the suggested one; nothing without a classic id.
    void openSetup();
    SheetDialog *sheet() const; // out of line: the type is only declared here
    MotionSetupSheet *setupSheet() const;
    MoreMenu *moreMenu() const { return m_more; }
    QAction *setupAction() const { return m_setupAction; }
    QWidget *body() const { return m_body; }

private:
    // The other rules, once the set-up's own objects are known.
    static std::vector<pellanor::V1Rule> otherRulesBeside(
        const AutomationContext &ctx, const MotionSensorInfo &info, const pellanor::ExistingObjects &own);
    // The same, pointing into the snapshot: for counting without copies.
    static std::vector<const pellanor::V1Rule *> otherRulesOf(
        const AutomationContext &ctx, const MotionSensorInfo &info, const pellanor::ExistingObjects &own);

    void rebuild();
    QWidget *makeHeader();
    QWidget *makeLiveStrip(const QDateTime &now);
    QWidget *makeSetupCard(const std::optional<pellanor::MotionSetup> &existing, bool hasOtherRules);
    QWidget *makeUnknownCard();
    QWidget *makeOtherRulesCard(const std::vector<pellanor::V1Rule> &rules);
    void edit(pellanor::MotionSetup setup, bool isNew);

    AppModel &m_model;
    AutomationContext m_ctx;
    MotionSensorInfo m_info;
    QDateTime m_now;
    std::optional<pellanor::MotionSetup> m_editing;
    QPointer<SheetDialog> m_sheet;

    SymbolView *m_symbol = nullptr;
    QVBoxLayout *m_nameHolder = nullptr;
    QWidget *m_battery = nullptr;
    AutoBatteryBadge *m_badge = nullptr;
    QLabel *m_batteryText = nullptr;
    MoreMenu *m_more = nullptr;
    QAction *m_setupSeparator = nullptr;
    QAction *m_setupAction = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
};

}
