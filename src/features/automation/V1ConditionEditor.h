#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "features/automation/AutomationContext.h"
#include "features/automation/V1Pickers.h"
#include "pellanor/v1/V1Address.h"
#include "pellanor/v1/V1Models.h"
#include "pellanor/v1/V1Time.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QCheckBox;
class QToolButton;

namespace vantrelisk
{

class AutoDurationField;
class AutoPhraseText;
class AutoTimeOfDayPicker;
class AutoWeekdayToggles;
class ButtonEventPicker;

// What a condition looks at, in the order of the subject pop-up.
enum class AutoConditionSubjectKind
{
    sensor,
    group,
    light,
    time,
    schedule,
    raw
};
inline constexpr AutoConditionSubjectKind allConditionSubjectKinds[]
    = { AutoConditionSubjectKind::sensor, AutoConditionSubjectKind::group, AutoConditionSubjectKind::light,
          AutoConditionSubjectKind::time, AutoConditionSubjectKind::schedule, AutoConditionSubjectKind::raw };
QString rawValue(AutoConditionSubjectKind kind); // the title shown
std::optional<AutoConditionSubjectKind> conditionSubjectKindFromRaw(const QString &title); // exact
AutoConditionSubjectKind conditionSubjectKind(const pellanor::V1Address &address);

// A new address from the pop-ups: the operator brought into what the attribute allows and the value into its type.
void setConditionAddress(pellanor::V1Condition &condition, const pellanor::V1Address &address);
// A new operator: the value brought into the form it expects.
void setConditionOperator(pellanor::V1Condition &condition, pellanor::V1Operator op);
// Where a condition of that kind starts when the user picks the kind (nothing for raw).
std::optional<pellanor::V1Address> defaultConditionAddress(const AutomationContext &ctx, AutoConditionSubjectKind kind);
// The attribute kept, or the sensor type's first, when the user picks another sensor.
std::string conditionAttributeForSensor(
    const pellanor::V1Snapshot &snapshot, const std::string &sensorID, const std::string &currentAttribute);

// The pop-ups' rows.
std::vector<PopupEntry> conditionSensorEntries(
    const pellanor::V1Snapshot &snapshot, const pellanor::V1Address &address);
std::vector<PopupEntry> conditionScheduleEntries(
    const pellanor::V1Snapshot &snapshot, const pellanor::V1Address &address);
std::vector<std::string> conditionAttributesOffered(
    const pellanor::V1Snapshot &snapshot, AutoConditionSubjectKind kind, const pellanor::V1Address &address);
// The current attribute first, then the offered ones, each once, shown without "state/".
std::vector<PopupEntry> conditionAttributeEntries(const std::string &current, const std::vector<std::string> &offered);
// The operators the address allows, the condition's own in front when it is not among them.
std::vector<pellanor::V1Operator> conditionOperatorRows(const pellanor::V1Condition &condition);

enum class ConditionValueEditor
{
    buttonEvent,
    boolean,
    text,
    none,
    duration,
    timeRange
};
ConditionValueEditor conditionValueEditor(const pellanor::V1Condition &condition);
// The range the time-range row shows: the value, else 07:00 to 22:00 every day.
pellanor::V1TimeInterval conditionShownInterval(const std::optional<std::string> &value);
// Days limited: weekdays that are not all seven.
bool conditionIntervalHasDays(const pellanor::V1TimeInterval &interval);

// One condition as a small card: subject, attribute, operator and a value control fitting both, and the
// condition in words. Every pick is written into the condition at once; the caller keeps it.
class V1ConditionEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(V1ConditionEditor)

public:
    V1ConditionEditor(const AutomationContext &ctx, pellanor::V1Condition condition, QWidget *parent = nullptr);

    void setCondition(const pellanor::V1Condition &condition); // the caller's value; no signal
    const pellanor::V1Condition &condition() const { return m_condition; }
    AutoConditionSubjectKind shownKind() const;
    void refresh();

    QComboBox *subjectPopup() const { return m_subject; }
    QComboBox *sensorPopup() const { return m_sensor; }
    V1GroupPicker *groupPicker() const { return m_group; }
    QComboBox *lightPopup() const { return m_light; }
    QComboBox *schedulePopup() const { return m_schedule; }
    QLineEdit *rawField() const { return m_rawAddress; }
    QComboBox *attributePopup() const { return m_attribute; }
    QComboBox *operatorPopup() const { return m_operator; }
    ButtonEventPicker *buttonEventPicker() const { return m_buttonEvent; }
    AutoSegmented *boolValue() const { return m_bool; }
    QLineEdit *textValue() const { return m_text; }
    AutoDurationField *durationValue() const { return m_duration; }
    QWidget *timeRange() const { return m_range; }
    AutoTimeOfDayPicker *rangeStart() const { return m_from; }
    AutoTimeOfDayPicker *rangeEnd() const { return m_to; }
    QCheckBox *daysBox() const { return m_days; }
    AutoWeekdayToggles *dayToggles() const { return m_weekdays; }
    AutoPhraseText *phrase() const { return m_phrase; }
    QToolButton *removeButton() const { return m_remove; }

signals:
    void conditionEdited();
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void edited();
    void chooseKind(AutoConditionSubjectKind kind);
    void chooseAddress(const pellanor::V1Address &address);
    void writeInterval(const pellanor::V1TimeInterval &interval);

    AutomationContext m_ctx;
    pellanor::V1Condition m_condition;
    bool m_raw = false;

    QComboBox *m_subject;
    QComboBox *m_sensor;
    V1GroupPicker *m_group;
    QComboBox *m_light;
    QLabel *m_time;
    QComboBox *m_schedule;
    QLineEdit *m_rawAddress;
    QComboBox *m_attribute;
    QToolButton *m_remove;
    QComboBox *m_operator;
    ButtonEventPicker *m_buttonEvent;
    AutoSegmented *m_bool;
    QLineEdit *m_text;
    AutoDurationField *m_duration;
    QWidget *m_range;
    AutoTimeOfDayPicker *m_from;
    AutoTimeOfDayPicker *m_to;
    QCheckBox *m_days;
    AutoWeekdayToggles *m_weekdays;
    AutoPhraseText *m_phrase;
};

}
