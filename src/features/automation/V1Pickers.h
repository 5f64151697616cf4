#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "features/automation/AutomationContext.h"

class QComboBox;
class QLabel;
class QToolButton;

namespace vantrelisk
{

// One row of an automation pop-up: a choice, a section header or a divider.
struct PopupEntry
{
    enum class Kind
    {
        choice,
        header,
        divider
    };
    Kind kind = Kind::choice;
    QString text;
    QString value;
    QString symbol; // none when empty

    static PopupEntry choice(QString text, QString value, QString symbol = {})
    {
        return { Kind::choice, std::move(text), std::move(value), std::move(symbol) };
    }
    static PopupEntry header(QString text) { return { Kind::header, std::move(text), {}, {} }; }
    static PopupEntry divider() { return { Kind::divider, {}, {}, {} }; }
    bool operator==(const PopupEntry &) const = default;
};

// A pop-up as wide as its choices, at most `maxWidth` when that is positive; `name` finds it in tests.
QComboBox *namedPopup(const QString &name, QWidget *parent, int maxWidth = 0);

// Refills the pop-up without a signal and selects the first choice holding `selected`; none is selected when no
// choice holds it. The user's pick reaches the caller through QComboBox::activated and popupValue().
void fillPopup(QComboBox &popup, const std::vector<PopupEntry> &entries, const QString &selected);
QString popupValue(const QComboBox &popup, int index);
// The choices' texts and values, for a reader that does not care about headers and dividers.
std::vector<PopupEntry> popupChoices(const QComboBox &popup);

// The snapshot's lights by name (code points, ties in snapshot order).
std::vector<PopupEntry> lightPopupEntries(const pellanor::V1Snapshot &snapshot);

// A deleted group stays chosen as "Group 7 (missing)"; "0" is all lights and never missing.
std::vector<PopupEntry> groupPickerEntries(const AutomationContext &ctx, const QString &selection, bool includeAll);
// The group's own scenes under its name, then the others; "Deleted scene (…)" for a scene the bridge lost.
std::vector<PopupEntry> scenePickerEntries(
    const AutomationContext &ctx, const std::optional<std::string> &group, const QString &selection);

// A row of segments of which at most one is chosen: a value no segment holds leaves none chosen.
class AutoSegmented final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoSegmented)

public:
    // (title, value) per segment; a width of 0 keeps the natural size.
    AutoSegmented(const std::vector<std::pair<QString, QString>> &segments, int width, QWidget *parent = nullptr);

    void setValue(const QString &value); // the caller's value; no signal
    const QString &value() const { return m_value; }
    QToolButton *segment(int index) const { return m_buttons.at(std::size_t(index)); }

signals:
    void valueChosen(const QString &value);

private:
    std::vector<std::pair<QString, QString>> m_segments;
    std::vector<QToolButton *> m_buttons;
    QString m_value;
};

// Chooses a classic group by name. Shows the caller's selection and reports picks; it follows the datastore.
class V1GroupPicker final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(V1GroupPicker)

public:
    V1GroupPicker(const AutomationContext &ctx, const QString &label, bool includeAll, QWidget *parent = nullptr);

    void setSelection(const QString &id); // the caller's value; no signal
    const QString &selection() const { return m_selection; }
    QComboBox *popup() const { return m_popup; }
    void refresh();

signals:
    void selectionEdited(const QString &id);

private:
    AutomationContext m_ctx;
    bool m_includeAll;
    QString m_selection;
    QLabel *m_label;
    QComboBox *m_popup;
};

// Chooses a classic scene, the scenes of `group` first.
class V1ScenePicker final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(V1ScenePicker)

public:
    V1ScenePicker(const AutomationContext &ctx, const QString &label, QWidget *parent = nullptr);

    void setGroup(std::optional<std::string> group);
    void setSelection(const QString &id); // the caller's value; no signal
    const QString &selection() const { return m_selection; }
    QComboBox *popup() const { return m_popup; }
    void refresh();

signals:
    void selectionEdited(const QString &id);

private:
    AutomationContext m_ctx;
    std::optional<std::string> m_group;
    QString m_selection;
    QLabel *m_label;
    QComboBox *m_popup;
};

}
