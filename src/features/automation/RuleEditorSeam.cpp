/*
 * Builds the editor sheet's content: a column with a heading, the rule's name when there is an
 * original rule, and a Cancel button that calls `close` with no id. The returned widget is a child
 * of the sheet, which owns it.
 */
#include "features/automation/RuleEditorSeam.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/automation/RulesViewState.h"
#include "pellanor/core/Text.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

// Until the rule editor joins, the sheet names the request and can only be cancelled.
QWidget *makeRuleEditorSheetContent(QDialog &sheet, const AutomationContext &, const RulesEditing &request,
    std::function<void(std::optional<std::string>)> close)
{
    auto *content = new QWidget(&sheet);
    content->setObjectName(u"ruleEditorPlaceholder"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    const std::optional<pellanor::V1Rule> &original = request.original();
    auto *title = new QLabel(original ? u"Edit Rule"_s : u"New Rule"_s, content);
    title->setFont(textFont(TextStyle::title3, QFont::DemiBold));
    column->addWidget(title);
    if (original) {
        auto *name = new QLabel(pellanor::toQString(original->name.view()), content);
        // Rule names are free text; QLabel would otherwise detect markup in one and render it as
        // rich text.
        name->setTextFormat(Qt::PlainText);
        setTextRole(name, Theme::secondaryLabel);
        column->addWidget(name);
    }
    column->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(u"Cancel"_s, content);
    cancel->setObjectName(u"ruleEditorCancel"_s);
    // The lambda keeps its own copy of `close`, since the parameter is gone by the time the button
    // is clicked.
    QObject::connect(cancel, &QPushButton::clicked, content, [close] { close(std::nullopt); });
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    return content;
}

}
