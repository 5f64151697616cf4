#pragma once

#include <functional>
#include <optional>
#include <string>

class QDialog;
class QWidget;

namespace vantrelisk
{

struct AutomationContext;
struct RulesEditing;

// The content of the Rules screen's editor sheet for one request. `close` ends the sheet with the saved rule's id,
// or none when the user cancels; the screen then clears the request and selects the saved rule.
QWidget *makeRuleEditorSheetContent(QDialog &sheet, const AutomationContext &ctx, const RulesEditing &request,
    std::function<void(std::optional<std::string>)> close);

}
