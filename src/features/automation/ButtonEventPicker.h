#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "features/automation/AutomationContext.h"
#include "pellanor/v1/V1Buttons.h"

class QComboBox;
class QLineEdit;

namespace vantrelisk
{

// What the button and gesture pop-ups of a "buttonevent" condition show for its value and its switch.
struct ButtonEventChoice
{
    std::int64_t code = 1002; // the value read as a whole number, else a short press of button 1
    pellanor::V1ButtonCode decoded;
    std::vector<std::pair<std::int64_t, QString>> buttons; // (button, row text), an unknown decoded button last
    pellanor::ButtonEventKind gesture = pellanor::ButtonEventKind::shortRelease; // shown
};

ButtonEventChoice buttonEventChoice(const AutomationContext &ctx, const pellanor::V1Condition &condition);
// The value once the user picks a button, keeping the gesture (a short press when there is none).
std::string buttonEventValueForButton(std::int64_t code, std::int64_t button);
// The value once the user picks a gesture, keeping the button (at least button 1).
std::string buttonEventValueForGesture(std::int64_t code, pellanor::ButtonEventKind gesture);

// A switch's button, its gesture and the raw code, in place of a number field. It writes only the value.
class ButtonEventPicker final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ButtonEventPicker)

public:
    explicit ButtonEventPicker(QWidget *parent = nullptr);

    void showCondition(const AutomationContext &ctx, const pellanor::V1Condition &condition); // no signal
    QComboBox *buttonPopup() const { return m_buttons; }
    QComboBox *gesturePopup() const { return m_gestures; }
    QLineEdit *codeField() const { return m_code; }

signals:
    void valueEdited(const std::optional<std::string> &value);

private:
    ButtonEventChoice m_choice;
    QComboBox *m_buttons;
    QComboBox *m_gestures;
    QLineEdit *m_code;
};

}
