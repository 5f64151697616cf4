#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "features/automation/AutomationContext.h"
#include "pellanor/color/XY.h"
#include "pellanor/json/JSONValue.h"
#include "pellanor/v1/V1Address.h"

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace vantrelisk
{

// The control a body row edits its member with.
enum class BodyRowControl
{
    scene,
    onOff,
    brightness,
    brightnessChange,
    colorTemperature,
    color,
    transition,
    alert,
    effect,
    toggle,
    sensorStatus,
    ruleStatus
};

// One row of the body form: ticking it adds `key` with `defaultValue`, unticking removes it.
struct BodyRow
{
    QString label;
    std::string key;
    pellanor::JSONValue defaultValue;
    BodyRowControl control = BodyRowControl::toggle;
    bool operator==(const BodyRow &) const = default;
};

// The rows a target offers, in order; none for a target the form does not know (only JSON edits it).
std::vector<BodyRow> bodyRows(
    const AutomationContext &ctx, const pellanor::V1Address &target, const pellanor::JSONValue &body);
bool bodyHasRows(const pellanor::V1Address &target);

// Present: the body is an object holding the member, whatever its value.
bool bodyRowPresent(const pellanor::JSONValue &body, const std::string &key);
// The body after the row's box is ticked or cleared; a body that is not an object becomes {} first, so that
// click adds nothing and the next one does.
pellanor::JSONValue bodyWithRow(pellanor::JSONValue body, const BodyRow &row, bool ticked);

// What the rows' controls read and write of one member. Reads fall back when the member is missing or of another
// type; numbers never reach an integer conversion unless they fit one.
std::string bodyString(const pellanor::JSONValue &body, const std::string &key);
bool bodyBool(const pellanor::JSONValue &body, const std::string &key);
std::int64_t bodyInteger(const pellanor::JSONValue &body, const std::string &key); // truncated, else 0
double bodyNumber(const pellanor::JSONValue &body, const std::string &key, double lower); // else `lower`
// Writes keep the value within the range; numbers are rounded half away from zero to whole ones.
void setBodyInteger(
    pellanor::JSONValue &body, const std::string &key, std::int64_t value, std::int64_t lower, std::int64_t upper);
void setBodyNumber(pellanor::JSONValue &body, const std::string &key, double value, double lower, double upper);
void setBodyMember(pellanor::JSONValue &body, const std::string &key, pellanor::JSONValue value);

// The readouts beside the controls.
QString bodyBrightnessText(const pellanor::JSONValue &body); // "50%"
QString bodyBrightnessChangeText(const pellanor::JSONValue &body); // "+56"
pellanor::XY bodyColorPoint(const pellanor::JSONValue &body); // 0.45, 0.41 where missing
QString bodyColorText(const pellanor::JSONValue &body); // "x 0.450  y 0.410"
pellanor::XY roundedColorPoint(const pellanor::XY &xy); // four decimals
QString bodyTransitionText(const pellanor::JSONValue &body); // "0.4 s"
std::int64_t bodyMirek(const pellanor::JSONValue &body); // 366 where missing

// An action body as form rows fitting its target; members without a row stay as they are.
class V1BodyBuilder final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(V1BodyBuilder)

public:
    explicit V1BodyBuilder(const AutomationContext &ctx, QWidget *parent = nullptr);

    void setTarget(const pellanor::V1Address &target); // no signal
    void setBody(const pellanor::JSONValue &body); // the caller's value; no signal
    const pellanor::JSONValue &body() const { return m_body; }
    void refresh();

    // The shown rows, for a reader that wants to press one.
    QStringList rowLabels() const;
    QCheckBox *rowBox(const QString &label) const;
    QWidget *rowContent(const QString &label) const;
    QLabel *jsonOnlyNote() const { return m_note; }

signals:
    void bodyEdited();

private:
    struct Row
    {
        BodyRow definition;
        QCheckBox *box = nullptr;
        QWidget *content = nullptr;
        std::function<void()> sync; // shows the body's member in the controls
    };

    void rebuild(std::vector<BodyRow> definitions);
    QWidget *makeContent(const BodyRow &definition, std::function<void()> &sync);
    void write(pellanor::JSONValue body);

    AutomationContext m_ctx;
    pellanor::V1Address m_target;
    pellanor::JSONValue m_body = pellanor::JSONObject {};
    std::vector<Row> m_rows;
    QVBoxLayout *m_column;
    QLabel *m_note;
};

}
