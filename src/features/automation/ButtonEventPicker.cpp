/*
 * Turns a condition's raw button code into a button row, a gesture and a text field, and turns
 * each edit of those back into a new code text. buttonEventChoice works out what to show,
 * showCondition keeps that as m_choice and fills the widgets, and the two pop-up handlers combine
 * the picked part with the code in m_choice. An edit only emits valueEdited and leaves m_choice
 * alone, so the owner has to call showCondition with the changed condition before the next pick
 * can build on it.
 */
#include "features/automation/ButtonEventPicker.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>

#include "features/automation/V1Pickers.h"
#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Address.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;
using pellanor::ButtonEventKind;
using pellanor::V1ButtonCode;

namespace vantrelisk
{

namespace
{

// No gesture counts as suffix 2, so button 3 without one becomes 3002; a gesture that has no
// suffix of its own gives 0.
std::int64_t suffixOf(std::optional<ButtonEventKind> gesture)
{
    if (!gesture) {
        return 2;
    }
    return pellanor::v1Suffix(*gesture).value_or(0);
}

}

ButtonEventChoice buttonEventChoice(const AutomationContext &ctx, const pellanor::V1Condition &condition)
{
    // A condition without a value keeps the default code 1002, and text that doesn't parse as an
    // integer falls back to the same number.
    ButtonEventChoice choice;
    if (condition.value) {
        choice.code = pellanor::v1ParseInteger(*condition.value).value_or(1002);
    }
    choice.decoded = V1ButtonCode::fromRaw(choice.code);
    // The fallback is for display only: decoded.event stays empty when the code names no known
    // gesture.
    choice.gesture = choice.decoded.event.value_or(ButtonEventKind::shortRelease);

    const pellanor::V1Address address = condition.parsedAddress();
    const pellanor::V1Sensor *sensor = address.id ? ctx.store->snapshot().sensor(*address.id) : nullptr;
    std::optional<std::string> modelID;
    if (sensor && sensor->modelID) {
        modelID = sensor->modelID->str();
    }
    const pellanor::SwitchModel model = pellanor::SwitchModel::forModel(modelID, 4);
    const int count = model.shape == pellanor::SwitchModel::Shape::smartButton ? 1 : 4;
    for (int button = 1; button <= count; ++button) {
        choice.buttons.emplace_back(
            button, QString::number(button) + u" · "_s + pellanor::toQString(model.label(button)));
    }
    // A code may name a button the switch doesn't have. With four rows and a decoded button 5, a
    // plain row "5" is added, so showCondition still finds a row to select.
    if (choice.decoded.button < 1 || choice.decoded.button > count) {
        choice.buttons.emplace_back(choice.decoded.button, QString::number(choice.decoded.button));
    }
    return choice;
}

std::string buttonEventValueForButton(std::int64_t code, std::int64_t button)
{
    const V1ButtonCode decoded = V1ButtonCode::fromRaw(code);
    return std::to_string(button * 1000 + suffixOf(decoded.event));
}

std::string buttonEventValueForGesture(std::int64_t code, ButtonEventKind gesture)
{
    const V1ButtonCode decoded = V1ButtonCode::fromRaw(code);
    // A decoded button below 1 is raised to 1, so the result is at least 1000 plus the gesture's
    // suffix.
    return std::to_string(std::max<std::int64_t>(decoded.button, 1) * 1000 + suffixOf(gesture));
}

ButtonEventPicker::ButtonEventPicker(QWidget *parent)
    : QWidget(parent)
    , m_buttons(new QComboBox(this))
    , m_gestures(new QComboBox(this))
    , m_code(new QLineEdit(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_buttons->setObjectName(u"button"_s);
    m_buttons->setAccessibleName(u"Button"_s);
    m_buttons->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_gestures->setObjectName(u"gesture"_s);
    m_gestures->setAccessibleName(u"Gesture"_s);
    m_gestures->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const ButtonEventKind kind : pellanor::configurableButtonEvents) {
        m_gestures->addItem(pellanor::toQString(pellanor::label(kind)), int(kind));
    }
    m_code->setObjectName(u"code"_s);
    m_code->setToolTip(u"Raw buttonevent code"_s);
    m_code->setAccessibleName(u"Raw buttonevent code"_s);
    m_code->setFont(monospacedFont(10));
    m_code->setFixedWidth(56);
    row->addWidget(m_buttons);
    row->addWidget(m_gestures);
    row->addWidget(m_code);

    // QComboBox::activated fires only on a user's choice, so filling the pop-ups from code never
    // comes back as an edit.
    connect(m_buttons, &QComboBox::activated, this, [this](int index) {
        const std::int64_t button = m_buttons->itemData(index).toLongLong();
        emit valueEdited(buttonEventValueForButton(m_choice.code, button));
    });
    connect(m_gestures, &QComboBox::activated, this, [this](int index) {
        const auto gesture = ButtonEventKind(m_gestures->itemData(index).toInt());
        emit valueEdited(buttonEventValueForGesture(m_choice.code, gesture));
    });
    connect(m_code, &QLineEdit::textEdited, this,
        [this](const QString &text) { emit valueEdited(pellanor::toStdString(text)); });
}

void ButtonEventPicker::showCondition(const AutomationContext &ctx, const pellanor::V1Condition &condition)
{
    m_choice = buttonEventChoice(ctx, condition);
    {
        // Clearing and refilling moves the current index; the blocker keeps those passing states
        // from anyone listening to the combo box.
        const QSignalBlocker blocker(m_buttons);
        m_buttons->clear();
        for (const auto &[button, text] : m_choice.buttons) {
            m_buttons->addItem(text, qlonglong(button));
        }
        m_buttons->setCurrentIndex(m_buttons->findData(qlonglong(m_choice.decoded.button)));
    }
    {
        const QSignalBlocker blocker(m_gestures);
        // A gesture that isn't among the configurable ones gives index -1, which leaves the pop-up
        // without a selection.
        m_gestures->setCurrentIndex(m_gestures->findData(int(m_choice.gesture)));
    }
    const QString text = condition.value ? pellanor::toQString(*condition.value) : QString();
    // setText moves the cursor to the end, so equal text is left alone; otherwise typing in the
    // middle of the code would lose its place once the edit is shown back.
    if (m_code->text() != text) {
        m_code->setText(text);
    }
}

}
