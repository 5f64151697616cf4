/*
 * Edits one classic rule as a working draft, through condition and action editors or as JSON text,
 * and hands it to a save job. Edits change m_draft and then call draftChanged(), which redraws
 * name, switch, preview, editors, issues and the Save button from the draft; the widget an edit
 * came from is passed along so that its input is not overwritten. Editors are matched to the
 * draft's entries by id, so they survive when others are added, removed or moved. A successful
 * save calls m_onClose with the saved id and a cancel calls it with nothing, while a failed save
 * keeps the editor open with its error.
 */
#include "features/automation/rules/AutoRuleEditor.h"
#include "features/automation/ClassicSaveJob.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/automation/AutoJSONEditor.h"
#include "features/automation/AutomationViews.h"
#include "features/automation/RuleTexts.h"
#include "features/automation/rules/RuleEditorPresets.h"
#include "features/automation/V1ActionEditor.h"
#include "features/automation/V1ConditionEditor.h"
#include "features/automation/V1Pickers.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/Buttons.h"
#include "shared/PowerToggle.h"
#include "shared/Separator.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;
using pellanor::V1Action;
using pellanor::V1Condition;
using pellanor::V1Rule;
namespace Limits = pellanor::V1Limits;

namespace vantrelisk
{

namespace
{

// Plain text format makes markup characters in a text, such as the rule id in the header, appear
// as they are.
QLabel *editorSecondaryLine(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    setTextRole(label, Theme::secondaryLabel);
    return label;
}

// The caller makes the count label and the add button and keeps its pointers to update them later.
// Adding them to the layout makes them children of the returned row.
QWidget *editorCardHeader(const QString &title, const QString &symbol, QLabel *count, QToolButton *add, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new SymbolView(symbol, QSize(14, 14), Theme::label, row));
    auto *label = new QLabel(title, row);
    label->setFont(textFont(TextStyle::headline, QFont::DemiBold));
    layout->addWidget(label);
    count->setFont(textFont(TextStyle::caption));
    layout->addWidget(count);
    layout->addStretch(1);
    layout->addWidget(add);
    return row;
}

QFrame *ruleDivider(QWidget *parent)
{
    auto *line = separatorLine(Qt::Horizontal, parent);
    return line;
}

// The menu starts empty and is filled by fillAddMenus(). With InstantPopup a press opens it
// straight away, so the button needs no click handler; as the button's child the menu is deleted
// with it.
QToolButton *editorAddMenu(const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(u"Add"_s);
    button->setIcon(symbolIcon(u"plus"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setMenu(new QMenu(button));
    return button;
}

QToolButton *editorIconButton(const QString &name, const QString &symbol, const QString &help, QWidget *parent,
    std::optional<Theme::Role> tint = std::nullopt)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    // A tint becomes a fixed colour here, taken from the parent's palette at this moment. The
    // parent must therefore not be null when a tint is given.
    button->setIcon(tint ? symbolIcon(symbol, Theme::color(*tint, parent->palette())) : symbolIcon(symbol));
    button->setAutoRaise(true);
    setSymbolHelp(button, help);
    return button;
}

// An action's position, on a small faint disc.
class EditorPositionBadge final : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(Theme::quaternaryLabel, palette()));
        // The half pixel on each side keeps the smoothed edge inside the widget: a badge of 18 by
        // 18 gets a disc 17 wide.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // The painter has to end before the base class opens its own on the same widget. The label
        // then draws the number on top of the disc.
        painter.end();
        QLabel::paintEvent(event);
    }
};

// A rounded, faintly filled box behind one action.
class EditorActionBox final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Draws just the background. The action's controls are child widgets and are painted over it
    // afterwards.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Theme::color(Theme::secondaryLabel, palette()), 0.06));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

}

// Counts in the same way as ruleNameIsTooLong(), so the number shown and its change to red agree.
QString ruleNameCounterText(const std::string &name)
{
    return QString::number(pellanor::characterCount(toQString(name))) + u"/"_s + QString::number(Limits::maxNameLength);
}

bool ruleNameIsTooLong(const std::string &name)
{
    // A name of exactly the maximum length is still accepted.
    return pellanor::characterCount(toQString(name)) > std::size_t(Limits::maxNameLength);
}

// The lead "run in order" with count 3 and limit 8 gives "run in order · 3/8". The count may
// exceed the limit and is shown as it is.
QString ruleCountText(const QString &lead, std::size_t count, int limit)
{
    return lead + u" · "_s + QString::number(count) + u"/"_s + QString::number(limit);
}

// Gives a warning only for an existing rule that was not made with this app key; a new rule has no
// other owner to confuse.
std::optional<QString> ruleOwnershipWarning(
    const std::optional<V1Rule> &original, const pellanor::V1Snapshot &snapshot, std::string_view appKey)
{
    if (!original || ruleMadeHere(*original, appKey)) {
        return std::nullopt;
    }
    // Stays empty when the rule names no owner. If no name is found for the key, the sentence
    // speaks of "another app".
    std::optional<std::string> key;
    if (original->owner) {
        key = original->owner->str();
    }
    const std::string owner = snapshot.ownerName(key).value_or("another app");
    return u"This rule was created by "_s + toQString(owner) + u". Editing it here may confuse that app."_s;
}

bool moveRuleAction(V1Rule &draft, std::size_t index, int offset)
{
    // Worked out in signed numbers, so moving index 0 by -1 gives -1 and is refused instead of
    // wrapping to a huge index. With three actions, moving index 2 by 1 gives 3 and is refused as
    // well.
    const auto target = std::int64_t(index) + offset;
    if (index >= draft.actions.size() || target < 0 || target >= std::int64_t(draft.actions.size())) {
        return false;
    }
    // Exchanges the two places and leaves any actions between them alone, which amounts to a move
    // for the offsets of 1 and -1 used here.
    std::swap(draft.actions[index], draft.actions[std::size_t(target)]);
    return true;
}

// Both the Save button's state and the check in save() come from this function, so they apply the
// same rules.
std::vector<pellanor::V1Issue> ruleDraftIssues(const V1Rule &draft, const pellanor::V1Snapshot &snapshot, bool isNew)
{
    return pellanor::V1Validator::validate(draft, &snapshot, isNew);
}

// An empty original means a new rule, which changes the caption, the footer, the validation and
// the kind of save. All widgets are built first and filled from the draft at the end.
AutoRuleEditor::AutoRuleEditor(
    const AutomationContext &ctx, std::optional<V1Rule> original, V1Rule draft, OnClose onClose, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_original(std::move(original))
    , m_draft(std::move(draft))
    , m_onClose(std::move(onClose))
{
    setObjectName(u"ruleEditor"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(ruleDivider(this));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"scroll"_s);
    scroll->setAccessibleName(u"Rule"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A scroll bar that is always there keeps the page width steady when conditions or actions
    // come and go.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *page = new QWidget(scroll);
    auto *stack = new QVBoxLayout(page);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(16);

    m_ownership = new QLabel(page);
    m_ownership->setObjectName(u"ownership"_s);
    m_ownership->setWordWrap(true);
    m_ownership->setFont(textFont(TextStyle::callout));
    setTextRole(m_ownership, Theme::orange);
    auto *ownershipRow = new QWidget(page);
    auto *ownershipLayout = new QHBoxLayout(ownershipRow);
    ownershipLayout->setContentsMargins(0, 0, 0, 0);
    ownershipLayout->addWidget(
        new SymbolView(u"exclamationmark.triangle"_s, QSize(14, 14), Theme::orange, ownershipRow), 0, Qt::AlignTop);
    ownershipLayout->addWidget(m_ownership, 1);
    // Worked out once on opening; later snapshots do not change this line.
    const auto warning = ruleOwnershipWarning(m_original, m_ctx.store->snapshot(), m_ctx.bridge->credentials().appKey);
    m_ownership->setText(warning.value_or(QString()));
    ownershipRow->setVisible(warning.has_value());
    stack->addWidget(ownershipRow);

    m_preview = new AutoPhraseText({}, textFont(TextStyle::title3), page);
    m_preview->setObjectName(u"preview"_s);
    stack->addWidget(new AutoCard(u"Preview"_s, u"text.quote"_s, m_preview, page));

    m_builder = makeBuilder();
    m_jsonCard = makeJSONView();
    stack->addWidget(m_builder);
    stack->addWidget(m_jsonCard);

    m_issues = new AutoIssuesList({}, page);
    m_issues->setObjectName(u"issues"_s);
    stack->addWidget(m_issues);

    m_errorRow = new QWidget(page);
    auto *errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->addWidget(
        new SymbolView(u"xmark.octagon.fill"_s, QSize(14, 14), Theme::red, m_errorRow), 0, Qt::AlignTop);
    m_errorText = new QLabel(m_errorRow);
    m_errorText->setObjectName(u"error"_s);
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    setTextRole(m_errorText, Theme::red);
    errorLayout->addWidget(m_errorText, 1);
    m_errorRow->hide();
    stack->addWidget(m_errorRow);
    stack->addStretch(1);
    scroll->setWidget(page);
    column->addWidget(scroll, 1);

    column->addWidget(ruleDivider(this));
    column->addWidget(makeFooter());

    // A new snapshot can change the presets, the names in the sentences and the issues found, so
    // all of these are made again. The draft itself is left as edited.
    connect(m_ctx.store, &pellanor::V1Datastore::snapshotChanged, this, [this] {
        fillAddMenus();
        draftChanged();
    });
    fillAddMenus();
    setJSONMode(false);
    // Has to come last, because it writes to widgets from the header, the builder and the footer,
    // down to the Save button.
    draftChanged();
}

QWidget *AutoRuleEditor::makeHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(new SymbolView(u"point.3.connected.trianglepath.dotted"_s, QSize(22, 22), Theme::accent, header));

    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *caption
        = editorSecondaryLine(m_original ? u"Edit rule "_s + toQString(m_original->id) : u"New rule"_s, header);
    caption->setFont(textFont(TextStyle::caption));
    titles->addWidget(caption);
    m_name = new QLineEdit(header);
    m_name->setObjectName(u"name"_s);
    m_name->setFrame(false);
    m_name->setPlaceholderText(u"Rule name"_s);
    m_name->setAccessibleName(u"Rule name"_s);
    m_name->setFont(textFont(TextStyle::title2, QFont::Bold));
    m_name->setMinimumWidth(320);
    QPalette fieldPalette = m_name->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent); // a borderless title that edits in place
    m_name->setPalette(fieldPalette);
    titles->addWidget(m_name);
    row->addLayout(titles, 1);

    m_counter = new QLabel(header);
    m_counter->setObjectName(u"nameCount"_s);
    m_counter->setFont(figureFont(TextStyle::caption));
    row->addWidget(m_counter);
    row->addStretch(0);

    m_enabled = new HueSwitch(u"Enabled"_s, header);
    m_enabled->setObjectName(u"enabled"_s);
    row->addWidget(m_enabled);
    m_mode = new AutoSegmented({ { u"Builder"_s, u"builder"_s }, { u"JSON"_s, u"json"_s } }, 0, header);
    m_mode->setObjectName(u"mode"_s);
    row->addWidget(m_mode);

    // textEdited fires for typing only, so the setText() in draftChanged() does not come back here
    // as another edit.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_draft.name = pellanor::toStdString(text);
        draftChanged(m_name);
    });
    connect(m_enabled, &HueSwitch::toggled, this, [this](bool on) {
        m_draft.status = on ? "enabled" : "disabled";
        draftChanged(m_enabled);
    });
    connect(m_mode, &AutoSegmented::valueChosen, this, [this](const QString &mode) { setJSONMode(mode == u"json"_s); });
    return header;
}

// Both cards are built alike: a header with count and add button, an empty list layout and a hint
// below it. The editors are added later by syncConditions() and syncActions(), which also show or
// hide the hints.
QWidget *AutoRuleEditor::makeBuilder()
{
    auto *builder = new QWidget;
    auto *column = new QVBoxLayout(builder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto *conditions = new QWidget;
    auto *conditionColumn = new QVBoxLayout(conditions);
    conditionColumn->setContentsMargins(0, 0, 0, 0);
    conditionColumn->setSpacing(8);
    m_conditionCount = new QLabel(conditions);
    m_conditionCount->setObjectName(u"conditionCount"_s);
    m_addCondition = editorAddMenu(u"addCondition"_s, conditions);
    conditionColumn->addWidget(
        editorCardHeader(u"Conditions"_s, u"questionmark.diamond"_s, m_conditionCount, m_addCondition, conditions));
    m_conditionList = new QVBoxLayout;
    m_conditionList->setSpacing(8);
    conditionColumn->addLayout(m_conditionList);
    m_noConditions = editorSecondaryLine(u"No conditions yet."_s, conditions);
    conditionColumn->addWidget(m_noConditions);
    column->addWidget(new AutoCard({}, {}, conditions, builder));

    auto *actions = new QWidget;
    auto *actionColumn = new QVBoxLayout(actions);
    actionColumn->setContentsMargins(0, 0, 0, 0);
    actionColumn->setSpacing(8);
    m_actionCount = new QLabel(actions);
    m_actionCount->setObjectName(u"actionCount"_s);
    m_addAction = editorAddMenu(u"addAction"_s, actions);
    actionColumn->addWidget(editorCardHeader(u"Actions"_s, u"bolt"_s, m_actionCount, m_addAction, actions));
    m_actionList = new QVBoxLayout;
    m_actionList->setSpacing(8);
    actionColumn->addLayout(m_actionList);
    m_noActions = editorSecondaryLine(u"No actions yet."_s, actions);
    actionColumn->addWidget(m_noActions);
    column->addWidget(new AutoCard({}, {}, actions, builder));
    return builder;
}

QWidget *AutoRuleEditor::makeJSONView()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_json = new AutoJSONEditor(320, content);
    m_json->setObjectName(u"ruleJSON"_s);
    column->addWidget(m_json);
    auto *note = editorSecondaryLine(
        u"Edits here update the builder. Only name, status, conditions and actions are sent."_s, content);
    note->setFont(textFont(TextStyle::caption));
    note->setWordWrap(true);
    column->addWidget(note);
    connect(m_json, &AutoJSONEditor::textEdited, this, [this](const QString &text) {
        // Text that applyRuleJSON() turns down, as while something is half typed, causes no
        // redraw. Passing m_json as the source matches none of the checks further on, so the name
        // field and all the editors take over the new values.
        if (applyRuleJSON(m_draft, text)) {
            draftChanged(m_json);
        }
    });
    return new AutoCard(u"Rule body"_s, u"curlybraces"_s, content);
}

QWidget *AutoRuleEditor::makeFooter()
{
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(14, 14, 14, 14);
    // A new rule has nothing on the bridge to replace, so the note is left out.
    if (m_original) {
        auto *note = editorSecondaryLine(u"Saving replaces the rule's conditions and actions on the bridge."_s, footer);
        note->setFont(textFont(TextStyle::caption));
        row->addWidget(note);
    }
    row->addStretch(1);
    m_cancel = new QPushButton(u"Cancel"_s, footer);
    m_cancel->setObjectName(u"cancel"_s);
    m_cancel->setToolTip(u"Esc"_s);
    row->addWidget(m_cancel);
    m_save = makeProminentButton(m_original ? u"Save"_s : u"Create Rule"_s, footer);
    m_save->setObjectName(u"save"_s);
    m_save->setToolTip(u"Return"_s);
    row->addWidget(m_save);
    connect(m_cancel, &QPushButton::clicked, this, &AutoRuleEditor::cancel);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    return footer;
}

void AutoRuleEditor::fillAddMenus()
{
    QMenu *conditionMenu = m_addCondition->menu();
    // Clearing deletes the menu's old actions together with their handlers, so filling it again
    // for each snapshot does not pile them up.
    conditionMenu->clear();
    for (const ConditionPreset &preset : conditionPresets(m_ctx)) {
        // A preset with an empty label stands for a separator and its make function is not used.
        if (preset.label.isEmpty()) {
            conditionMenu->addSeparator();
            continue;
        }
        // The make function is copied into the handler because the preset list is gone once the
        // loop ends. One condition preset may add several conditions, while an action preset adds
        // exactly one action.
        conditionMenu->addAction(preset.label, this, [this, make = preset.make] {
            for (V1Condition &condition : make()) {
                m_draft.conditions.push_back(std::move(condition));
            }
            draftChanged();
        });
    }
    QMenu *actionMenu = m_addAction->menu();
    actionMenu->clear();
    for (const ActionPreset &preset : actionPresets(m_ctx)) {
        if (preset.label.isEmpty()) {
            actionMenu->addSeparator();
            continue;
        }
        actionMenu->addAction(preset.label, this, [this, make = preset.make] {
            m_draft.actions.push_back(make());
            draftChanged();
        });
    }
}

void AutoRuleEditor::setJSONMode(bool json)
{
    // The text is written only on the change from builder to JSON. Later changes to the draft do
    // not rewrite it, so the user's own layout and cursor stay put while typing.
    if (json && !m_jsonMode) {
        m_json->setText(toQString(m_draft.body(true).prettyString()));
    }
    m_jsonMode = json;
    m_mode->setValue(json ? u"json"_s : u"builder"_s);
    m_builder->setVisible(!json);
    m_jsonCard->setVisible(json);
}

std::vector<V1ConditionEditor *> AutoRuleEditor::conditionEditors() const
{
    // The editors are stored by id, so their order on screen has to come from m_conditionOrder.
    // syncConditions() keeps the two in step; an id without an editor would make at() throw.
    std::vector<V1ConditionEditor *> editors;
    for (const std::uint64_t id : m_conditionOrder) {
        editors.push_back(m_conditionEditors.at(id));
    }
    return editors;
}

std::vector<V1ActionEditor *> AutoRuleEditor::actionEditors() const
{
    std::vector<V1ActionEditor *> editors;
    for (const ActionRow &row : m_actionRows) {
        editors.push_back(row.editor);
    }
    return editors;
}

// Null for an index past the last row, as with the two functions that follow.
QToolButton *AutoRuleEditor::moveUpButton(std::size_t index) const
{
    return index < m_actionRows.size() ? m_actionRows[index].up : nullptr;
}

QToolButton *AutoRuleEditor::moveDownButton(std::size_t index) const
{
    return index < m_actionRows.size() ? m_actionRows[index].down : nullptr;
}

QToolButton *AutoRuleEditor::removeActionButton(std::size_t index) const
{
    return index < m_actionRows.size() ? m_actionRows[index].remove : nullptr;
}

// Turns a row's lasting id into its present position. Callers pass ids of rows that syncActions()
// keeps matched to the draft; an id that is not there gives 0, just like the first action.
std::size_t AutoRuleEditor::actionIndex(std::uint64_t id) const
{
    const auto found = std::ranges::find_if(m_draft.actions, [id](const V1Action &a) { return a.id == id; });
    return found == m_draft.actions.end() ? 0 : std::size_t(found - m_draft.actions.begin());
}

void AutoRuleEditor::removeCondition(std::uint64_t id)
{
    // Removes by id, as positions shift with every change. The matching editor is then dropped by
    // syncConditions().
    std::erase_if(m_draft.conditions, [id](const V1Condition &c) { return c.id == id; });
    draftChanged();
}

void AutoRuleEditor::removeAction(std::uint64_t id)
{
    std::erase_if(m_draft.actions, [id](const V1Action &a) { return a.id == id; });
    draftChanged();
}

// The one path from draft to screen. The source is the widget that made the change, or null for
// menus, buttons and snapshots; only that widget keeps its contents, and everything else is
// written from the draft.
void AutoRuleEditor::draftChanged(QWidget *source)
{
    // setText() would move the cursor to the end, so the field is left alone while it is the
    // source or already holds the name.
    if (source != m_name && m_name->text() != toQString(m_draft.name)) {
        m_name->setText(toQString(m_draft.name));
    }
    m_counter->setText(ruleNameCounterText(m_draft.name));
    setTextRole(m_counter, ruleNameIsTooLong(m_draft.name) ? Theme::red : Theme::secondaryLabel);
    // Any status other than "disabled" counts as on, so a draft without a usual status shows as
    // enabled.
    m_enabled->setOn(m_draft.status != "disabled");
    const pellanor::V1Describer describer = m_ctx.describer();
    m_preview->setPhrases(describer.summarize(m_draft).sentence());
    syncConditions(source);
    syncActions(source);
    showIssues();
}

void AutoRuleEditor::syncConditions(QWidget *source)
{
    const std::size_t count = m_draft.conditions.size();
    m_conditionCount->setText(ruleCountText(u"all must be true"_s, count, Limits::maxConditions));
    // More than the limit can still occur, for instance through the JSON text. The count then
    // turns red, and the menu stays off until there is room again.
    setTextRole(m_conditionCount, count > std::size_t(Limits::maxConditions) ? Theme::red : Theme::secondaryLabel);
    m_addCondition->setEnabled(count < std::size_t(Limits::maxConditions));
    m_noConditions->setVisible(count == 0);

    std::vector<std::uint64_t> order;
    for (const V1Condition &condition : m_draft.conditions) {
        order.push_back(condition.id);
    }
    // The layout is taken apart only when ids were added, removed or reordered. A changed value
    // alone leaves the widgets where they are, and with them the keyboard focus.
    if (order != m_conditionOrder) {
        for (auto it = m_conditionEditors.begin(); it != m_conditionEditors.end();) {
            if (std::ranges::find(order, it->first) == order.end()) {
                // Deletion waits for the event loop, so the editor is hidden at once to keep it
                // from showing until then.
                it->second->hide();
                it->second->deleteLater(); // its own remove button may be the caller
                it = m_conditionEditors.erase(it);
            } else {
                // Takes the editor out of the layout without deleting it. The next loop adds all
                // of them again in draft order: going from 1, 2, 3 to 1, 3 deletes editor 2 and
                // puts 1 and 3 back in place.
                m_conditionList->removeWidget(it->second);
                ++it;
            }
        }
        for (const V1Condition &condition : m_draft.conditions) {
            auto found = m_conditionEditors.find(condition.id);
            if (found == m_conditionEditors.end()) {
                auto *editor = new V1ConditionEditor(m_ctx, condition);
                // Handlers keep the id and not a reference, because the conditions move in memory
                // as the draft grows or shrinks.
                const std::uint64_t id = condition.id;
                connect(editor, &V1ConditionEditor::conditionEdited, this, [this, editor, id] {
                    for (V1Condition &c : m_draft.conditions) {
                        if (c.id == id) {
                            // The condition given back has to carry the same id. With another one,
                            // the comparison of ids would take it for a new entry and replace the
                            // editor in the middle of an edit.
                            c = editor->condition();
                        }
                    }
                    draftChanged(editor);
                });
                connect(editor, &V1ConditionEditor::removeRequested, this, [this, id] { removeCondition(id); });
                found = m_conditionEditors.emplace(condition.id, editor).first;
            }
            m_conditionList->addWidget(found->second);
        }
        m_conditionOrder = std::move(order);
    }
    for (const V1Condition &condition : m_draft.conditions) {
        // Cannot miss, since the block above has made an editor for each id in the draft.
        V1ConditionEditor *editor = m_conditionEditors.at(condition.id);
        if (editor != source) {
            editor->setCondition(condition);
        }
    }
}

// Works like syncConditions(), but each action has a whole row with number, sentence and buttons.
// The rows are held in screen order, so the old order is read from them and not from a separate
// list.
void AutoRuleEditor::syncActions(QWidget *source)
{
    const std::size_t count = m_draft.actions.size();
    m_actionCount->setText(ruleCountText(u"run in order"_s, count, Limits::maxActions));
    setTextRole(m_actionCount, count > std::size_t(Limits::maxActions) ? Theme::red : Theme::secondaryLabel);
    m_addAction->setEnabled(count < std::size_t(Limits::maxActions));
    m_noActions->setVisible(count == 0);

    std::vector<std::uint64_t> order;
    for (const V1Action &action : m_draft.actions) {
        order.push_back(action.id);
    }
    std::vector<std::uint64_t> shown;
    for (const ActionRow &row : m_actionRows) {
        shown.push_back(row.id);
    }
    if (order != shown) {
        std::vector<ActionRow> kept;
        for (ActionRow &row : m_actionRows) {
            if (std::ranges::find(order, row.id) == order.end()) {
                row.box->hide();
                // The box owns the buttons and the editor, so they go with it. Deletion is put off
                // because the click that led here may come from the remove button inside.
                row.box->deleteLater();
            } else {
                m_actionList->removeWidget(row.box);
                // Copies the row's pointers, not its widgets, so the same box is put back below
                // with whatever its editor is showing.
                kept.push_back(row);
            }
        }
        m_actionRows.clear();
        for (const V1Action &action : m_draft.actions) {
            const auto found = std::ranges::find_if(kept, [&](const ActionRow &row) { return row.id == action.id; });
            if (found != kept.end()) {
                m_actionRows.push_back(*found);
                m_actionList->addWidget(found->box);
                continue;
            }
            ActionRow row;
            row.id = action.id;
            row.box = new EditorActionBox;
            auto *column = new QVBoxLayout(row.box);
            column->setContentsMargins(10, 10, 10, 10);
            column->setSpacing(6);
            auto *line = new QHBoxLayout;
            row.position = new EditorPositionBadge(row.box);
            row.position->setFont(textFont(TextStyle::caption, QFont::Bold));
            row.position->setAlignment(Qt::AlignCenter);
            row.position->setFixedSize(18, 18);
            line->addWidget(row.position);
            row.phrase = new AutoPhraseText({}, textFont(TextStyle::callout), row.box);
            line->addWidget(row.phrase, 1);
            // The buttons remember the id and look up the position on each click; a stored
            // position would be wrong after the first move.
            const std::uint64_t id = action.id;
            row.up = editorIconButton(u"up"_s, u"chevron.up"_s, u"Move up"_s, row.box);
            row.down = editorIconButton(u"down"_s, u"chevron.down"_s, u"Move down"_s, row.box);
            row.remove = editorIconButton(u"remove"_s, u"minus.circle.fill"_s, u"Remove action"_s, row.box, Theme::red);
            connect(row.up, &QToolButton::clicked, this, [this, id] {
                // At the top or bottom the move is refused, and nothing is redrawn.
                if (moveRuleAction(m_draft, actionIndex(id), -1)) {
                    draftChanged();
                }
            });
            connect(row.down, &QToolButton::clicked, this, [this, id] {
                if (moveRuleAction(m_draft, actionIndex(id), 1)) {
                    draftChanged();
                }
            });
            connect(row.remove, &QToolButton::clicked, this, [this, id] { removeAction(id); });
            line->addWidget(row.up);
            line->addWidget(row.down);
            line->addWidget(row.remove);
            column->addLayout(line);
            row.editor = new V1ActionEditor(m_ctx, action, {}, row.box);
            V1ActionEditor *editor = row.editor;
            // The new value is written to the action with this id wherever it now stands. It must
            // keep that id, as the rows are matched by it.
            connect(editor, &V1ActionEditor::actionEdited, this, [this, editor, id] {
                for (V1Action &a : m_draft.actions) {
                    if (a.id == id) {
                        a = editor->action();
                    }
                }
                draftChanged(editor);
            });
            column->addWidget(row.editor);
            m_actionList->addWidget(row.box);
            m_actionRows.push_back(row);
        }
    }
    const pellanor::V1Describer describer = m_ctx.describer();
    // Pairs rows and actions by position. This relies on the rebuild above having left both with
    // the same length and order.
    for (std::size_t i = 0; i < m_actionRows.size(); ++i) {
        ActionRow &row = m_actionRows[i];
        const V1Action &action = m_draft.actions[i];
        row.position->setText(QString::number(i + 1));
        row.phrase->setPhrases(describer.describe(action));
        // With three actions the first can only go down, the middle one both ways and the last
        // only up. Writing i + 1 < size avoids subtracting from an unsigned size.
        row.up->setEnabled(i > 0);
        row.down->setEnabled(i + 1 < m_actionRows.size());
        // Number, sentence and buttons are updated even for the row being edited; just its editor
        // is spared, so typing is not disturbed.
        if (row.editor != source) {
            row.editor->setAction(action);
        }
    }
}

// Decides alone whether Save can be pressed: no validation errors and no save under way. It also
// draws the last error, so m_error has to be set before this runs.
void AutoRuleEditor::showIssues()
{
    const auto issues = ruleDraftIssues(m_draft, m_ctx.store->snapshot(), isNew());
    m_issues->setIssues(issues);
    m_save->setEnabled(!pellanor::hasErrors(issues) && !m_saving);
    m_errorText->setText(m_error.value_or(QString()));
    m_errorRow->setVisible(m_error.has_value());
}

void AutoRuleEditor::setSaving(bool saving)
{
    m_saving = saving;
    // Applies the new state to the button right away, without redrawing the editors.
    showIssues();
}

void AutoRuleEditor::cancel()
{
    if (m_onClose) {
        // The empty value tells the owner that nothing was saved, in contrast to the id that
        // save() passes.
        m_onClose(std::nullopt);
    }
}

AutoRuleEditor::~AutoRuleEditor()
{
    // The editor can go away while a job from save() is still held; the job is then released and
    // not deleted here.
    if (m_job) {
        m_job->release();
    }
}

void AutoRuleEditor::save()
{
    // Repeats the conditions of the Save button, so a call from elsewhere keeps to them too. The
    // store is tested before its snapshot is read.
    if (m_saving || !m_ctx.store || pellanor::hasErrors(ruleDraftIssues(m_draft, m_ctx.store->snapshot(), isNew()))) {
        return;
    }
    // Comes before the job starts, so a second click or Return finds the button disabled.
    setSaving(true);
    // The original's id makes the job replace that rule, and no id makes it create one. The signal
    // hands the started job to whoever listens.
    ClassicSaveJob::saveFor(this, m_job, *m_ctx.store,
        ClassicSaveJob::rule(m_original ? std::optional(m_original->id) : std::nullopt, m_draft),
        [this](ClassicSaveJob *job) { emit saveStarted(job); },
        [this](const std::optional<QString> &error, const std::string &savedID) {
            if (error) {
                // Stored before setSaving(false), because that call is what puts the error on
                // screen.
                m_error = error;
            }
            setSaving(false);
            // Closing comes last, since the owner may delete the editor in this call and no member
            // is touched after it. After an error the editor stays open with the draft intact.
            if (!error && m_onClose) {
                m_onClose(savedID);
            }
        });
}

// Keys get here only when the focused child has not used them itself.
void AutoRuleEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    // Return in a field saves; the JSON text keeps Return for its new lines.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Follows the button's state, so a draft with errors or a running save is not sent. Enter
        // on the number pad counts as Return, while a press with Shift or Ctrl goes on to the base
        // class.
        if (m_save->isEnabled()) {
            save();
        }
        // The key counts as handled even when saving is not possible, so it does not travel on to
        // a parent widget and trigger something there.
        return;
    }
    QWidget::keyPressEvent(event);
}

}
