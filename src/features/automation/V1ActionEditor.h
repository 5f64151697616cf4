#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QWidget>

#include "features/automation/AutomationContext.h"
#include "features/automation/V1Pickers.h"
#include "pellanor/v1/V1Address.h"
#include "pellanor/v1/V1Models.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace vantrelisk
{

class AutoJSONEditor;
class V1BodyBuilder;

// What an action writes to, in the order of the target pop-up.
enum class AutoActionTargetKind
{
    group,
    light,
    sensor,
    schedule,
    rule,
    raw
};
inline constexpr AutoActionTargetKind allActionTargetKinds[]
    = { AutoActionTargetKind::group, AutoActionTargetKind::light, AutoActionTargetKind::sensor,
          AutoActionTargetKind::schedule, AutoActionTargetKind::rule, AutoActionTargetKind::raw };
QString rawValue(AutoActionTargetKind kind); // the title shown
std::optional<AutoActionTargetKind> actionTargetKindFromRaw(const QString &title); // exact
AutoActionTargetKind actionTargetKind(const pellanor::V1Address &address);

// The stored address without its "/api/<key>" start, when the caller's addresses carry one.
std::string actionAddressWithoutPrefix(std::string_view stored, std::string_view apiPrefix);
pellanor::V1Address parsedActionAddress(std::string_view stored, std::string_view apiPrefix);
// "PUT /groups/1/action"; with a prefix, the key reads "<key>" and the real one is never shown.
QString actionCaption(const pellanor::V1Action &action, std::string_view apiPrefix);
// Where an action of that kind starts when the user picks the kind (nothing for raw), prefix included.
std::optional<std::string> defaultActionAddress(
    const AutomationContext &ctx, AutoActionTargetKind kind, std::string_view apiPrefix);

std::vector<PopupEntry> actionSensorEntries(const pellanor::V1Snapshot &snapshot);
std::vector<PopupEntry> actionScheduleEntries(const pellanor::V1Snapshot &snapshot, const QString &currentID);
std::vector<PopupEntry> actionRuleEntries(const pellanor::V1Snapshot &snapshot);

// One classic action: its target by kind and name, and its body as form rows or JSON. Every pick is written into
// the action at once; the caller keeps it.
class V1ActionEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(V1ActionEditor)

public:
    // `apiPrefix` is what stored addresses start with ("/api/" and the key for a schedule), empty for rules.
    V1ActionEditor(
        const AutomationContext &ctx, pellanor::V1Action action, std::string apiPrefix, QWidget *parent = nullptr);

    void setAction(const pellanor::V1Action &action); // the caller's value; no signal
    const pellanor::V1Action &action() const { return m_action; }
    AutoActionTargetKind shownKind() const;
    bool isJSONMode() const { return m_rawMode; }
    void setJSONMode(bool json);
    void refresh();

    QComboBox *targetPopup() const { return m_target; }
    V1GroupPicker *groupPicker() const { return m_group; }
    QComboBox *lightPopup() const { return m_light; }
    QComboBox *sensorPopup() const { return m_sensor; }
    QComboBox *attributePopup() const { return m_attribute; }
    QComboBox *schedulePopup() const { return m_schedule; }
    QComboBox *rulePopup() const { return m_rule; }
    QComboBox *methodPopup() const { return m_method; }
    QLineEdit *addressField() const { return m_address; }
    QLabel *caption() const { return m_caption; }
    AutoSegmented *modePicker() const { return m_mode; }
    V1BodyBuilder *builder() const { return m_builder; }
    AutoJSONEditor *jsonEditor() const { return m_json; }

signals:
    void actionEdited();

private:
    void edited();
    void chooseKind(AutoActionTargetKind kind);
    void setAddress(const pellanor::V1Address &address);
    void applyText(const QString &text);

    AutomationContext m_ctx;
    pellanor::V1Action m_action;
    std::string m_prefix;
    bool m_rawMode = false;
    bool m_forceRawAddress = false;

    QComboBox *m_target;
    V1GroupPicker *m_group;
    QComboBox *m_light;
    QComboBox *m_sensor;
    QComboBox *m_attribute;
    QComboBox *m_schedule;
    QComboBox *m_rule;
    QComboBox *m_method;
    QLineEdit *m_address;
    QLabel *m_caption;
    AutoSegmented *m_mode;
    QStackedWidget *m_body;
    V1BodyBuilder *m_builder;
    AutoJSONEditor *m_json;
};

}
