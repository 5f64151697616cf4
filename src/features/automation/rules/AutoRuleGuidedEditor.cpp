/*
 * Edits one rule as a recipe of a trigger, checks and steps, each shown as a row of pickers. A
 * row's control copies m_recipe, changes the copy and hands it to setRecipe() or applyEdit(),
 * which store it, refresh the suggested name and update the views. rebuildCards() remakes the rows
 * from the recipe, while showDerived() brings the summary, issues, messages and buttons in line
 * with it. Both need the widgets the constructor makes, so they first run at its end. save() and
 * tryIt() turn the recipe into a rule through currentRule() and report back through showDerived().
 */
#include "features/automation/rules/AutoRuleGuidedEditor.h"
#include "features/automation/ClassicSaveJob.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/automation/rules/AutoRuleEditor.h"
#include "features/automation/AutomationViews.h"
#include "features/automation/RuleGuidedModel.h"
#include "features/automation/V1Pickers.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/HueClient.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1Validation.h"
#include "shared/BusyIndicator.h"
#include "shared/Buttons.h"
#include "shared/Separator.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "shared/TimeMenu.h"
#include "shell/PageWrite.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;
using pellanor::V1Rule;
using pellanor::V1RuleRecipe;

namespace vantrelisk
{

namespace
{

QLabel *secondaryText(const QString &text, QWidget *parent, TextStyle style = TextStyle::body)
{
    auto *label = new QLabel(text, parent);
    label->setFont(textFont(style));
    setTextRole(label, Theme::secondaryLabel);
    return label;
}

QFrame *guidedDivider(QWidget *parent)
{
    auto *line = separatorLine(Qt::Horizontal, parent);
    return line;
}

// A row of a card: its controls on a faint rounded plate.
class GuidedRow final : public QWidget
{
public:
    explicit GuidedRow(QWidget *parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is looked up in the palette at every paint, so a row drawn after a palette
        // change has the new shade without being rebuilt.
        const QColor fill = withAlpha(Theme::color(Theme::label, palette()), 0.04);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// The template cards: fixed-size tiles with a faint fill and border.
class TemplateCard final : public QToolButton
{
public:
    TemplateCard(const RuleTemplate &item, QWidget *parent)
        : QToolButton(parent)
    {
        // templateCards() finds the cards by this prefix, so the two have to change together.
        setObjectName(u"template-"_s + item.id);
        // makeTemplateStrip() fixes its scroll area to the same height of 96, so a taller card
        // would be cut off there.
        setFixedSize(200, 96); // wide enough for the longest title in the desktop's fonts
        setCursor(Qt::PointingHandCursor);
        setToolTip(item.subtitle);
        setAccessibleName(item.title); // the title is a label inside, which a reader does not take for the name
        setAccessibleDescription(item.subtitle);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(4);
        column->addWidget(new SymbolView(item.symbol, QSize(18, 18), Theme::accent, this), 0, Qt::AlignLeft);
        auto *title = new QLabel(item.title, this);
        title->setFont(textFont(TextStyle::callout, QFont::DemiBold));
        title->setWordWrap(true);
        column->addWidget(title);
        auto *subtitle = secondaryText(item.subtitle, this, TextStyle::caption);
        subtitle->setWordWrap(true);
        subtitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        column->addWidget(subtitle);
        column->addStretch(1);
        for (QLabel *label : { title, subtitle }) {
            // Clicks on the text have to reach the button beneath it, since the labels cover a
            // good part of the card.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The base class's paintEvent() is not called, so the button's own frame and text are not
        // drawn. What the card shows is this plate plus the child widgets laid out on it.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor label = Theme::color(Theme::label, palette());
        const QColor fill = withAlpha(label, underMouse() ? 0.08 : 0.04);
        const QColor border = withAlpha(label, 0.08);
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        // A pen one pixel wide is centred on the path, so the path is moved in by half a pixel to
        // keep the border sharp and inside the widget. For a card of 200 by 96 it runs from 0.5 to
        // 199.5 across and from 0.5 to 95.5 down.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// Each entry is a pair of the text shown and the value stored behind it; `selected` is compared as
// a value, not as a text. Callers read the choice back with popupValue(). A maxWidth of 0 leaves
// the width to the contents.
QComboBox *popupOf(
    const std::vector<std::pair<QString, QString>> &entries, const QString &selected, QWidget *parent, int maxWidth = 0)
{
    auto *popup = new QComboBox(parent);
    std::vector<PopupEntry> items;
    for (const auto &[text, value] : entries) {
        items.push_back(PopupEntry::choice(text, value));
    }
    fillPopup(*popup, items, selected);
    popup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    if (maxWidth > 0) {
        popup->setMaximumWidth(maxWidth);
    }
    return popup;
}

// Changes the case `T` of `value` when it holds that case. A row's control thus acts on its value as it stands, and
// not at all once the row's kind changed under it.
template <class T, class Variant, class Change> void onCase(Variant &value, const Change &change)
{
    // The case is named by the caller, as in onCase<DarkCheck>(check, ...), and the other two
    // types are deduced. When the variant holds another case nothing is called, the value stays
    // equal to what it was, and applyEdit() then drops the edit.
    if (T *current = std::get_if<T>(&value)) {
        change(*current);
    }
}

void clearRows(QVBoxLayout *rows)
{
    // Taking an item moves the later ones up, so index 0 is read until the layout is empty and
    // takeAt() returns null.
    while (QLayoutItem *item = rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Deletion waits for the event loop, so without hiding it the old row would stay
            // visible beside the one that replaces it.
            widget->hide();
            widget->setObjectName({}); // out of reach of lookups by name until it goes
            widget->deleteLater(); // its control may be the one whose signal is running
        }
        // takeAt() passes the layout item to the caller. Deleting the item frees only that
        // wrapper; the widget it pointed to goes by its own deleteLater().
        delete item;
    }
}

// Returns the row widget and hands its layout back through `line`, so that the caller can add
// controls to it. The layout belongs to the row and goes with it.
QWidget *lineOf(QWidget *parent, QHBoxLayout *&line)
{
    auto *row = new QWidget(parent);
    line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    return row;
}

}

// Builds the fixed frame of the editor once: header, scrolling page of cards, footer. Only the
// rows inside the three cards are remade later, by rebuildWhen(), rebuildIf() and rebuildDo(). An
// `original` means a stored rule is being edited; without one the rule is new, the template strip
// appears and the name follows the recipe until the user types one.
AutoRuleGuidedEditor::AutoRuleGuidedEditor(const AutomationContext &ctx, std::optional<V1Rule> original,
    V1RuleRecipe recipe, OnClose onClose, OnAdvanced onAdvanced, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_original(std::move(original))
    , m_onClose(std::move(onClose))
    , m_onAdvanced(std::move(onAdvanced))
    , m_recipe(std::move(recipe))
    , m_nameTouched(m_original.has_value())
{
    setObjectName(u"guidedRuleEditor"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(guidedDivider(this));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"scroll"_s);
    scroll->setAccessibleName(u"Rule"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget(scroll);
    auto *stack = new QVBoxLayout(page);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(16);

    // For a stored rule m_templates is not created here, which is why templateCards() tests it
    // before searching it.
    if (isNew()) {
        m_templates = makeTemplateStrip(page);
        stack->addWidget(m_templates);
    }

    auto *ownershipRow = new QWidget(page);
    auto *ownershipLine = new QHBoxLayout(ownershipRow);
    ownershipLine->setContentsMargins(0, 0, 0, 0);
    ownershipLine->addWidget(
        new SymbolView(u"exclamationmark.triangle"_s, QSize(14, 14), Theme::orange, ownershipRow), 0, Qt::AlignTop);
    m_ownership = new QLabel(ownershipRow);
    m_ownership->setObjectName(u"ownership"_s);
    m_ownership->setWordWrap(true);
    m_ownership->setFont(textFont(TextStyle::callout));
    setTextRole(m_ownership, Theme::orange);
    ownershipLine->addWidget(m_ownership, 1);
    // The warning depends on the stored rule and not on the recipe, so it is worked out once here
    // and showDerived() leaves it alone.
    const auto warning = guided::ownershipWarning(m_original, m_ctx.store->snapshot());
    m_ownership->setText(warning.value_or(QString()));
    ownershipRow->setVisible(warning.has_value());
    stack->addWidget(ownershipRow);

    // Makes an empty container and hands its layout back through `rows`. The container stays for
    // the editor's lifetime; clearRows() and the rebuild methods only exchange what its layout
    // holds. The name is what lookups by object name use.
    auto makeBody = [&](QVBoxLayout *&rows, const char *name) {
        auto *body = new QWidget(page);
        body->setObjectName(QString::fromLatin1(name));
        rows = new QVBoxLayout(body);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(10);
        return body;
    };
    m_when = makeBody(m_whenRows, "when");
    stack->addWidget(new AutoCard(u"When"_s, u"bolt"_s, m_when, page));

    // "Only if": its heading row stays; the rows below it are rebuilt.
    auto *ifContent = new QWidget(page);
    auto *ifColumn = new QVBoxLayout(ifContent);
    ifColumn->setContentsMargins(0, 0, 0, 0);
    ifColumn->setSpacing(10);
    {
        QHBoxLayout *line = nullptr;
        QWidget *head = lineOf(ifContent, line);
        line->addWidget(new SymbolView(u"line.3.horizontal.decrease"_s, QSize(14, 14), Theme::secondaryLabel, head));
        auto *title = new QLabel(u"Only if"_s, head);
        title->setFont(textFont(TextStyle::headline));
        line->addWidget(title);
        m_checksNote = secondaryText({}, head, TextStyle::caption);
        m_checksNote->setObjectName(u"checksNote"_s);
        line->addWidget(m_checksNote);
        line->addStretch(1);
        m_addCheck = new QToolButton(head);
        m_addCheck->setObjectName(u"addCheck"_s);
        m_addCheck->setText(u"Add"_s);
        m_addCheck->setIcon(symbolIcon(u"plus"));
        m_addCheck->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_addCheck->setPopupMode(QToolButton::InstantPopup);
        m_addCheck->setMenu(new QMenu(m_addCheck));
        // The choices are asked for each time the menu opens, so they fit the context of that
        // moment. Clearing first keeps the entries of earlier openings from piling up.
        connect(m_addCheck->menu(), &QMenu::aboutToShow, this, [this] {
            QMenu *menu = m_addCheck->menu();
            menu->clear();
            for (const guided::CheckChoice &choice : guided::checkChoices(m_ctx)) {
                // The check is copied into the slot, because `choice` refers into a temporary list
                // that is gone by the time the user picks an entry.
                menu->addAction(symbolIcon(choice.symbol), choice.title, this, [this, check = choice.check] {
                    V1RuleRecipe next = m_recipe;
                    // A new check goes to the end of the list, so the indexes of the checks
                    // already there stay as they are.
                    next.checks.push_back(check);
                    setRecipe(std::move(next));
                });
            }
        });
        line->addWidget(m_addCheck);
        ifColumn->addWidget(head);
    }
    m_if = makeBody(m_ifRows, "if");
    m_if->setParent(ifContent);
    ifColumn->addWidget(m_if);
    m_checksHint
        = secondaryText(u"Runs every time. Add a check to limit it, such as only after dark or only in the evening."_s,
            ifContent, TextStyle::callout);
    m_checksHint->setObjectName(u"checksHint"_s);
    m_checksHint->setWordWrap(true);
    ifColumn->addWidget(m_checksHint);
    stack->addWidget(new AutoCard({}, {}, ifContent, page));

    auto *doContent = new QWidget(page);
    auto *doColumn = new QVBoxLayout(doContent);
    doColumn->setContentsMargins(0, 0, 0, 0);
    doColumn->setSpacing(10);
    {
        QHBoxLayout *line = nullptr;
        QWidget *head = lineOf(doContent, line);
        line->addWidget(new SymbolView(u"play.circle"_s, QSize(14, 14), Theme::secondaryLabel, head));
        auto *title = new QLabel(u"Do"_s, head);
        title->setFont(textFont(TextStyle::headline));
        line->addWidget(title);
        line->addWidget(secondaryText(u"in order"_s, head, TextStyle::caption));
        line->addStretch(1);
        m_addStep = new QToolButton(head);
        m_addStep->setObjectName(u"addStep"_s);
        m_addStep->setText(u"Add"_s);
        m_addStep->setIcon(symbolIcon(u"plus"));
        m_addStep->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_addStep->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(m_addStep);
        // The kinds of step are a fixed list, so this menu is filled once. What a step starts with
        // is still worked out at the click, when lastGroup() looks at the recipe as it then
        // stands.
        for (const guided::StepKind kind : guided::allStepKinds) {
            menu->addAction(guided::title(kind), this, [this, kind] {
                V1RuleRecipe next = m_recipe;
                // appendStep() can refuse, and then `next` is dropped and the recipe stays as it
                // was. rebuildDo() also disables the Add button once guided::maxSteps is reached.
                if (guided::appendStep(next, guided::defaultStep(kind, guided::lastGroup(m_recipe, m_ctx), m_ctx))) {
                    setRecipe(std::move(next));
                }
            });
        }
        menu->addSeparator();
        menu->addAction(u"Turn everything off"_s, this, [this] {
            V1RuleRecipe next = m_recipe;
            // This is an ordinary power step with the group already chosen, so its row can be
            // edited like any other. The picker of a power step is made with includeAll set,
            // unlike those of the other kinds.
            if (guided::appendStep(next, V1RuleRecipe::PowerStep { .groupID = "0", .on = false })) {
                setRecipe(std::move(next));
            }
        });
        m_addStep->setMenu(menu);
        line->addWidget(m_addStep);
        doColumn->addWidget(head);
    }
    m_do = makeBody(m_doRows, "do");
    m_do->setParent(doContent);
    doColumn->addWidget(m_do);
    stack->addWidget(new AutoCard({}, {}, doContent, page));

    m_summary = new AutoPhraseText({}, textFont(TextStyle::title3), page);
    m_summary->setObjectName(u"summary"_s);
    stack->addWidget(new AutoCard(u"In short"_s, u"text.quote"_s, m_summary, page));

    m_issues = new AutoIssuesList({}, page);
    m_issues->setObjectName(u"issues"_s);
    stack->addWidget(m_issues);

    m_errorRow = new QWidget(page);
    auto *errorLine = new QHBoxLayout(m_errorRow);
    errorLine->setContentsMargins(0, 0, 0, 0);
    errorLine->addWidget(
        new SymbolView(u"xmark.octagon.fill"_s, QSize(14, 14), Theme::red, m_errorRow), 0, Qt::AlignTop);
    m_errorText = new QLabel(m_errorRow);
    m_errorText->setObjectName(u"error"_s);
    m_errorText->setWordWrap(true);
    setTextRole(m_errorText, Theme::red);
    errorLine->addWidget(m_errorText, 1);
    m_errorRow->hide();
    stack->addWidget(m_errorRow);
    stack->addStretch(1);

    scroll->setWidget(page);
    column->addWidget(scroll, 1);
    column->addWidget(guidedDivider(this));
    column->addWidget(makeFooter());

    // The name comes first because the rule that showDerived() validates and sums up carries it.
    // The footer has to exist by now as well, since showDerived() sets the state of its buttons
    // and spinner.
    followName();
    rebuildCards();
    showDerived();
    if (m_ctx.store) {
        // A reload brings new names and objects: the validation and summary follow at once, the cards' pickers
        // when what they list changed.
        followStoreInPlace(this, *m_ctx.store, [this] { showDerived(); }, [this] { rebuildCards(); });
    }
}

QWidget *AutoRuleGuidedEditor::makeHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(12);
    auto *tile = new QLabel(header);
    tile->setFixedSize(36, 36);
    tile->setAlignment(Qt::AlignCenter);
    const QColor fill = withAlpha(Theme::color(Theme::accent, palette()), 0.12);
    tile->setStyleSheet(u"background: %1; border-radius: 9px;"_s.arg(fill.name(QColor::HexArgb)));
    tile->setPixmap(symbolPixmap(u"point.3.connected.trianglepath.dotted", QSize(20, 20),
        symbolOnFaintFill(Theme::color(Theme::accent, palette()), 0.12, palette()), devicePixelRatioF()));
    row->addWidget(tile);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_heading = secondaryText(isNew() ? u"New rule"_s : u"Edit rule"_s, header, TextStyle::caption);
    m_heading->setObjectName(u"heading"_s);
    titles->addWidget(m_heading);
    m_name = new QLineEdit(header);
    m_name->setObjectName(u"name"_s);
    m_name->setFrame(false);
    m_name->setPlaceholderText(u"Rule name"_s);
    m_name->setAccessibleName(u"Rule name"_s); // as the advanced editor's title field
    m_name->setFont(textFont(TextStyle::title2, QFont::Bold));
    QPalette fieldPalette = m_name->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent); // a borderless title that edits in place
    m_name->setPalette(fieldPalette);
    m_name->setText(toQString(m_recipe.name));
    // textEdited is sent for the user's typing only, not for setText(). With textChanged, the name
    // that followName() fills in would count as typed and would stop following the recipe.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_nameTouched = true;
        m_recipe.name = text.toStdString();
        // Typing touches no row, so the cards are not rebuilt; only the validation and the summary
        // have to catch up with the name.
        showDerived();
    });
    titles->addWidget(m_name);
    row->addLayout(titles, 1);
    row->addWidget(secondaryText(u"Runs on the bridge"_s, header, TextStyle::caption));
    return header;
}

QWidget *AutoRuleGuidedEditor::makeTemplateStrip(QWidget *parent)
{
    auto *strip = new QWidget(parent);
    strip->setObjectName(u"templates"_s);
    auto *column = new QVBoxLayout(strip);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *lead = secondaryText(u"Start from"_s, strip, TextStyle::subheadline);
    lead->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    column->addWidget(lead);

    auto *scroll = new QScrollArea(strip);
    scroll->setAccessibleName(u"Steps"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // The height of one TemplateCard, so the strip shows exactly one row of cards; change both
    // numbers together.
    scroll->setFixedHeight(96);
    auto *cards = new QWidget(scroll);
    auto *row = new QHBoxLayout(cards);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const std::vector<RuleTemplate> templates = RuleTemplate::all(m_ctx);
    for (std::size_t i = 0; i < templates.size(); ++i) {
        auto *card = new TemplateCard(templates[i], cards);
        // Only the index is kept, and chooseTemplate() fetches the list anew. The card does not
        // hold a recipe made when the strip was built.
        connect(card, &QToolButton::clicked, this, [this, i] { chooseTemplate(i); });
        row->addWidget(card);
    }
    row->addStretch(1);
    scroll->setWidget(cards);
    column->addWidget(scroll);
    return strip;
}

QWidget *AutoRuleGuidedEditor::makeFooter()
{
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(10);
    m_advanced = new QPushButton(u"Advanced…"_s, footer);
    m_advanced->setObjectName(u"advanced"_s);
    m_advanced->setToolTip(
        u"Open this rule in the full builder, for conditions and actions this editor doesn't cover"_s);
    connect(m_advanced, &QPushButton::clicked, this, [this] {
        if (m_onAdvanced) {
            // The rule is passed on as edited so far, unsaved changes included. Switching editors
            // is left to the callback; nothing is closed or saved here.
            m_onAdvanced(currentRule());
        }
    });
    row->addWidget(m_advanced);
    m_try = new QPushButton(symbolIcon(u"play"), u"Try It"_s, footer);
    m_try->setObjectName(u"tryIt"_s);
    m_try->setToolTip(u"Run the “Do” steps now, without waiting for the trigger"_s);
    connect(m_try, &QPushButton::clicked, this, [this] { tryIt(); });
    row->addWidget(m_try);
    m_tryText = secondaryText({}, footer, TextStyle::caption);
    m_tryText->setObjectName(u"tryResult"_s);
    m_tryText->hide();
    row->addWidget(m_tryText);
    row->addStretch(1);
    m_cancel = new QPushButton(u"Cancel"_s, footer);
    m_cancel->setObjectName(u"cancel"_s);
    m_cancel->setToolTip(u"Escape"_s);
    connect(m_cancel, &QPushButton::clicked, this, &AutoRuleGuidedEditor::cancel);
    row->addWidget(m_cancel);
    m_save = makeProminentButton(isNew() ? u"Create Rule"_s : u"Save"_s, footer);
    m_save->setObjectName(u"save"_s);
    // Pressing Return takes another route to save(), through keyPressEvent(), which tests whether
    // this button is enabled. Whatever disables the button therefore blocks the key too.
    m_save->setToolTip(u"Return"_s);
    // While it saves the button shows a small spinner in place of its label, at the width it had.
    m_save->setMinimumWidth(m_save->sizeHint().width());
    m_savingSpinner = new BusyIndicator(14, m_save);
    m_savingSpinner->setObjectName(u"saving"_s);
    m_savingSpinner->hide();
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    row->addWidget(m_save);
    return footer;
}

// Searches the strip's children instead of keeping a list of its own. The name prefix leaves out
// other tool buttons that a child widget, such as the scroll area, might contain. Empty when a
// stored rule is edited.
std::vector<QToolButton *> AutoRuleGuidedEditor::templateCards() const
{
    std::vector<QToolButton *> cards;
    if (m_templates) {
        for (QToolButton *button : m_templates->findChildren<QToolButton *>()) {
            if (button->objectName().startsWith(u"template-"_s)) {
                cards.push_back(button);
            }
        }
    }
    return cards;
}

// Builds the rule anew from the recipe at every call, with the stored rule, if there is one, as
// the second source. The summary, validation, trial run, save and advanced editor all take their
// rule from here, so they agree on what the recipe means.
V1Rule AutoRuleGuidedEditor::currentRule() const
{
    return m_recipe.rule(m_original);
}

// Keeps the name of a new rule in step with its content until the user types one. A stored rule
// starts with m_nameTouched set, so its name is not replaced by a suggestion. This has to run
// after m_recipe is replaced and before showDerived() reads it.
void AutoRuleGuidedEditor::followName()
{
    if (m_nameTouched) {
        return;
    }
    m_recipe.name = guided::suggestedName(m_recipe, m_ctx);
    // Setting an equal text again would still move the cursor and drop the selection, so the field
    // is written only when the name differs.
    if (m_name && m_name->text() != toQString(m_recipe.name)) {
        m_name->setText(toQString(m_recipe.name));
    }
}

// Replaces the whole recipe and remakes all rows. It is mostly called from the signal of a control
// in one of those rows, which works because clearRows() defers the deletion. The recipe comes by
// value, so a caller's edited copy can be moved in.
void AutoRuleGuidedEditor::setRecipe(V1RuleRecipe recipe)
{
    m_recipe = std::move(recipe);
    followName();
    rebuildCards();
    showDerived();
}

void AutoRuleGuidedEditor::chooseTemplate(std::size_t index)
{
    std::vector<RuleTemplate> templates = RuleTemplate::all(m_ctx);
    // The list is made again at the click and may be shorter than when the card was created, so
    // the index is checked against the new one.
    if (index >= templates.size()) {
        return;
    }
    // A template replaces the whole recipe, so a name typed before goes too. It has to be cleared
    // before setRecipe(), whose followName() would otherwise return early and leave the name that
    // came with the template.
    m_nameTouched = false;
    setRecipe(std::move(templates[index].recipe));
}

void AutoRuleGuidedEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A suggested name is derived from the context, which can change while the editor is hidden,
    // so it is worked out again whenever the editor is shown. A typed or stored name is left
    // alone.
    if (!m_nameTouched) {
        followName();
        showDerived();
    }
}

void AutoRuleGuidedEditor::rebuildCards()
{
    rebuildWhen();
    rebuildIf();
    rebuildDo();
}

// Remakes the trigger card: a picker for the kind, then a row with the controls of the kind now in
// the recipe. Controls get their value before their signal is connected, so building the row does
// not count as an edit. That matters because the visitor below reads the trigger inside m_recipe,
// which an edit could replace under it.
void AutoRuleGuidedEditor::rebuildWhen()
{
    clearRows(m_whenRows);
    // This reference serves only to fill the pickers now. The slots ask the store again when they
    // run, since a reload may have come in between.
    const pellanor::V1Snapshot &snapshot = m_ctx.store->snapshot();
    std::vector<std::pair<QString, QString>> kinds;
    auto *kind = new QComboBox(m_when);
    kind->setObjectName(u"triggerKind"_s);
    kind->setAccessibleName(u"Trigger"_s);
    std::vector<PopupEntry> kindEntries;
    for (const guided::TriggerKind item : guided::allTriggerKinds) {
        // The title is both the text shown and the value stored, and guided::triggerKind() turns
        // it back into a kind. The lookup therefore relies on titles that differ from one another.
        kindEntries.push_back(PopupEntry::choice(guided::title(item), guided::title(item), guided::symbol(item)));
    }
    fillPopup(*kind, kindEntries, guided::title(guided::kindOf(m_recipe.trigger)));
    kind->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(kind, &QComboBox::activated, this, [this, kind](int index) {
        if (const auto chosen = guided::triggerKind(popupValue(*kind, index))) {
            V1RuleRecipe next = m_recipe;
            // Another kind starts from its own default trigger; the settings of the previous one
            // are not carried over.
            next.trigger = guided::startingTrigger(*chosen, m_ctx);
            setRecipe(std::move(next));
        }
    });
    m_whenRows->addWidget(kind, 0, Qt::AlignLeft);

    QHBoxLayout *line = nullptr;
    QWidget *row = lineOf(m_when, line);
    row->setObjectName(u"triggerRow"_s);
    // Each control changes the trigger as it stands when the control acts, never the one this row was made from.
    auto onTrigger = [this]<class T>(std::type_identity<T>, const auto &change, bool rebuild = true) {
        // The references captured here are valid only during this call. That is enough because
        // editTrigger() runs the change before it returns and does not keep it.
        editTrigger([&change](V1RuleRecipe::Trigger &trigger) { onCase<T>(trigger, change); }, rebuild);
    };
    using Button = std::type_identity<V1RuleRecipe::ButtonTrigger>;
    using NoMotion = std::type_identity<V1RuleRecipe::NoMotionTrigger>;
    using Room = std::type_identity<V1RuleRecipe::RoomTrigger>;
    auto sensorPicker = [&](const std::vector<pellanor::V1Sensor> &sensors, const std::string &selection,
                            std::function<void(const std::string &)> set) {
        // The present selection is passed to sensorEntries() along with the sensors, so the helper
        // knows which one the rule names when it makes the list.
        auto *picker = popupOf(guided::sensorEntries(sensors, selection), toQString(selection), row, 220);
        picker->setObjectName(u"sensor"_s);
        connect(picker, &QComboBox::activated, this,
            [picker, set = std::move(set)](int index) { set(popupValue(*picker, index).toStdString()); });
        line->addWidget(picker);
    };
    std::visit(
        [&](const auto &trigger) {
            using T = std::decay_t<decltype(trigger)>;
            if constexpr (std::is_same_v<T, V1RuleRecipe::ButtonTrigger>) {
                // Picking a switch goes through guided::withSwitch() with the whole trigger, where
                // the motion triggers merely store the new id. The buttons on offer depend on the
                // switch, so button and sensor have to be looked at together.
                sensorPicker(guided::switches(snapshot), trigger.sensorID, [this, onTrigger](const std::string &id) {
                    onTrigger(Button {}, [this, &id](V1RuleRecipe::ButtonTrigger &current) {
                        current = guided::withSwitch(current, id, m_ctx.store->snapshot());
                    });
                });
                std::vector<std::pair<QString, QString>> buttonEntries;
                for (const auto &[number, text] : guided::buttons(snapshot, trigger.sensorID)) {
                    // Popup values are strings, so a button number travels as text: button 3 is
                    // stored as "3" and read back with toLongLong() in the slot below.
                    buttonEntries.emplace_back(text, QString::number(number));
                }
                auto *button = popupOf(buttonEntries, QString::number(trigger.button), row);
                button->setObjectName(u"button"_s);
                connect(button, &QComboBox::activated, this, [button, onTrigger](int index) {
                    const std::int64_t number = popupValue(*button, index).toLongLong();
                    onTrigger(Button {}, [number](V1RuleRecipe::ButtonTrigger &current) { current.button = number; });
                });
                line->addWidget(button);
                std::vector<std::pair<QString, QString>> pressEntries;
                for (const pellanor::ButtonEventKind event : pellanor::configurableButtonEvents) {
                    pressEntries.emplace_back(guided::eventLabel(event), toQString(pellanor::rawValue(event)));
                }
                auto *press = popupOf(pressEntries, toQString(pellanor::rawValue(trigger.event)), row);
                press->setObjectName(u"press"_s);
                connect(press, &QComboBox::activated, this, [press, onTrigger](int index) {
                    // The raw text is turned back into an event kind, and a text that names none
                    // leaves the trigger as it is.
                    if (const auto event = pellanor::buttonEventKindFromRaw(popupValue(*press, index).toStdString())) {
                        onTrigger(Button {}, [&](V1RuleRecipe::ButtonTrigger &current) { current.event = *event; });
                    }
                });
                line->addWidget(press);
            } else if constexpr (std::is_same_v<T, V1RuleRecipe::MotionTrigger>) {
                sensorPicker(guided::motionSensors(snapshot), trigger.sensorID, [onTrigger](const std::string &id) {
                    onTrigger(std::type_identity<V1RuleRecipe::MotionTrigger> {},
                        [&id](V1RuleRecipe::MotionTrigger &current) { current.sensorID = id; });
                });
                line->addWidget(secondaryText(u"sees movement"_s, row));
            } else if constexpr (std::is_same_v<T, V1RuleRecipe::NoMotionTrigger>) {
                sensorPicker(guided::motionSensors(snapshot), trigger.sensorID, [onTrigger](const std::string &id) {
                    onTrigger(NoMotion {}, [&id](V1RuleRecipe::NoMotionTrigger &current) { current.sensorID = id; });
                });
                line->addWidget(secondaryText(u"sees nothing for"_s, row));
                auto *minutes = new QSpinBox(row);
                minutes->setObjectName(u"minutes"_s);
                minutes->setRange(1, 120);
                minutes->setSuffix(u" min"_s);
                // The stored minutes pass through the same helper when shown and when edited, so
                // both directions follow one rule. The value is set before valueChanged is
                // connected; otherwise showing the row would already edit the recipe.
                minutes->setValue(int(guided::noMotionMinutes(trigger.minutes)));
                connect(minutes, &QSpinBox::valueChanged, this, [onTrigger](int value) {
                    // The row stays while the stepper is in use; only the recipe and what follows it change.
                    onTrigger(
                        NoMotion {},
                        [value](V1RuleRecipe::NoMotionTrigger &current) {
                            current.minutes = guided::noMotionMinutes(value);
                        },
                        false);
                });
                line->addWidget(minutes);
            } else if constexpr (std::is_same_v<T, V1RuleRecipe::RoomTrigger>) {
                auto *group = new V1GroupPicker(m_ctx, {}, false, row);
                group->setObjectName(u"group"_s);
                group->setSelection(toQString(trigger.groupID));
                group->setMaximumWidth(200);
                connect(group, &V1GroupPicker::selectionEdited, this, [onTrigger](const QString &id) {
                    onTrigger(
                        Room {}, [&id](V1RuleRecipe::RoomTrigger &current) { current.groupID = id.toStdString(); });
                });
                line->addWidget(group);
                auto *onOff = new AutoSegmented({ { u"turns on"_s, u"on"_s }, { u"turns off"_s, u"off"_s } }, 0, row);
                onOff->setObjectName(u"turns"_s);
                onOff->setValue(trigger.turnsOn ? u"on"_s : u"off"_s);
                connect(onOff, &AutoSegmented::valueChosen, this, [onTrigger](const QString &value) {
                    onTrigger(
                        Room {}, [&value](V1RuleRecipe::RoomTrigger &current) { current.turnsOn = value == u"on"_s; });
                });
                line->addWidget(onOff);
            } else {
                // The remaining case is the daylight trigger. A further trigger type added to the
                // variant would also land here, and would compile only if it had a `sunset`
                // member, so give it a branch of its own above.
                auto *when
                    = new AutoSegmented({ { u"At sunset"_s, u"sunset"_s }, { u"At sunrise"_s, u"sunrise"_s } }, 0, row);
                when->setObjectName(u"daylight"_s);
                when->setValue(trigger.sunset ? u"sunset"_s : u"sunrise"_s);
                connect(when, &AutoSegmented::valueChosen, this, [onTrigger](const QString &value) {
                    onTrigger(std::type_identity<V1RuleRecipe::DaylightTrigger> {},
                        [&value](V1RuleRecipe::DaylightTrigger &current) { current.sunset = value == u"sunset"_s; });
                });
                line->addWidget(when);
                line->addWidget(secondaryText(u"from the bridge's location"_s, row));
            }
        },
        m_recipe.trigger);
    line->addStretch(1);
    m_whenRows->addWidget(row);
}

// Makes the row of one check. The slots hold its index and not the check itself, so they act on
// whatever the recipe has at that place when they run. editCheck() ignores an index past the end,
// and onCase() ignores a check of another kind. Adding or removing a check goes through
// setRecipe(), which remakes the rows with fresh indexes.
QWidget *AutoRuleGuidedEditor::checkRow(std::size_t index, const V1RuleRecipe::Check &check, QWidget *parent)
{
    auto *row = new GuidedRow(parent);
    row->setObjectName(u"check-%1"_s.arg(index));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 8, 8, 8);
    line->setSpacing(8);
    std::visit(
        [&](const auto &value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, V1RuleRecipe::DarkCheck>) {
                line->addWidget(secondaryText(u"It's"_s, row));
                auto *dark = new AutoSegmented({ { u"dark"_s, u"dark"_s }, { u"light"_s, u"light"_s } }, 0, row);
                dark->setObjectName(u"dark"_s);
                dark->setValue(value.isDark ? u"dark"_s : u"light"_s);
                connect(dark, &AutoSegmented::valueChosen, this, [this, index](const QString &chosen) {
                    editCheck(index, [&](V1RuleRecipe::Check &check) {
                        onCase<V1RuleRecipe::DarkCheck>(
                            check, [&](V1RuleRecipe::DarkCheck &current) { current.isDark = chosen == u"dark"_s; });
                    });
                });
                line->addWidget(dark);
                line->addWidget(secondaryText(u"at"_s, row));
                auto *sensor
                    = popupOf(guided::sensorEntries(guided::lightSensors(m_ctx.store->snapshot()), value.sensorID),
                        toQString(value.sensorID), row, 220);
                sensor->setObjectName(u"sensor"_s);
                connect(sensor, &QComboBox::activated, this, [this, index, sensor](int chosen) {
                    // The id is read from the popup before the edit starts, because the edit ends
                    // in a rebuild that retires this very row and its popup.
                    const std::string id = popupValue(*sensor, chosen).toStdString();
                    editCheck(index, [&](V1RuleRecipe::Check &check) {
                        onCase<V1RuleRecipe::DarkCheck>(
                            check, [&](V1RuleRecipe::DarkCheck &current) { current.sensorID = id; });
                    });
                });
                line->addWidget(sensor);
            } else if constexpr (std::is_same_v<T, V1RuleRecipe::TimeCheck>) {
                line->addWidget(secondaryText(u"Between"_s, row));
                // Serves both ends of the span, with `first` telling them apart in the object name
                // and in the slot. The lambda itself lives only while the row is built, so the
                // slot copies `first` and `index` instead of referring to them.
                auto timeMenu = [&](const pellanor::V1TimeOfDay &time, bool first) {
                    auto *menu = new TimeMenu(30, row);
                    menu->setObjectName(first ? u"from"_s : u"to"_s);
                    // The menu counts in minutes since midnight, so 18:30 becomes 18 * 60 + 30 =
                    // 1110. guided::timeOfMinute() makes the way back in the slot.
                    menu->setMinutes(int(time.hour * 60 + time.minute));
                    connect(menu, &TimeMenu::minutesEdited, this, [this, index, first](int minutes) {
                        editCheck(index, [&](V1RuleRecipe::Check &check) {
                            onCase<V1RuleRecipe::TimeCheck>(check, [&](V1RuleRecipe::TimeCheck &current) {
                                (first ? current.from : current.to) = guided::timeOfMinute(minutes);
                            });
                        });
                    });
                    line->addWidget(menu);
                };
                timeMenu(value.from, true);
                line->addWidget(secondaryText(u"and"_s, row));
                timeMenu(value.to, false);
            } else if constexpr (std::is_same_v<T, V1RuleRecipe::RoomCheck>) {
                auto *group = new V1GroupPicker(m_ctx, {}, false, row);
                group->setObjectName(u"group"_s);
                group->setSelection(toQString(value.groupID));
                group->setMaximumWidth(200);
                connect(group, &V1GroupPicker::selectionEdited, this, [this, index](const QString &id) {
                    editCheck(index, [&](V1RuleRecipe::Check &check) {
                        onCase<V1RuleRecipe::RoomCheck>(
                            check, [&](V1RuleRecipe::RoomCheck &current) { current.groupID = id.toStdString(); });
                    });
                });
                line->addWidget(group);
                auto *onOff = new AutoSegmented({ { u"is on"_s, u"on"_s }, { u"is off"_s, u"off"_s } }, 0, row);
                onOff->setObjectName(u"isOn"_s);
                onOff->setValue(value.isOn ? u"on"_s : u"off"_s);
                connect(onOff, &AutoSegmented::valueChosen, this, [this, index](const QString &chosen) {
                    editCheck(index, [&](V1RuleRecipe::Check &check) {
                        onCase<V1RuleRecipe::RoomCheck>(
                            check, [&](V1RuleRecipe::RoomCheck &current) { current.isOn = chosen == u"on"_s; });
                    });
                });
                line->addWidget(onOff);
            } else {
                // The remaining case is the daylight check, which is stored as one flag: "day" is
                // true and "night" is false.
                line->addWidget(secondaryText(u"It's"_s, row));
                auto *day = new AutoSegmented({ { u"daytime"_s, u"day"_s }, { u"night"_s, u"night"_s } }, 0, row);
                day->setObjectName(u"isDay"_s);
                day->setValue(value.isDay ? u"day"_s : u"night"_s);
                connect(day, &AutoSegmented::valueChosen, this, [this, index](const QString &chosen) {
                    editCheck(index, [&](V1RuleRecipe::Check &check) {
                        onCase<V1RuleRecipe::DaylightCheck>(
                            check, [&](V1RuleRecipe::DaylightCheck &current) { current.isDay = chosen == u"day"_s; });
                    });
                });
                line->addWidget(day);
            }
        },
        check);
    line->addStretch(1);
    auto *remove = new QToolButton(row);
    remove->setObjectName(u"remove"_s);
    remove->setIcon(symbolIcon(u"minus.circle.fill", Theme::color(Theme::red, palette()))); // destructive
    remove->setAutoRaise(true);
    setSymbolHelp(remove, u"Remove"_s);
    connect(remove, &QToolButton::clicked, this, [this, index] {
        V1RuleRecipe next = m_recipe;
        // removeCheck() works on a copy and tells whether it did anything, so an index that no
        // longer fits leaves the recipe and the rows untouched.
        if (guided::removeCheck(next, index)) {
            setRecipe(std::move(next));
        }
    });
    line->addWidget(remove);
    return row;
}

void AutoRuleGuidedEditor::rebuildIf()
{
    clearRows(m_ifRows);
    for (std::size_t i = 0; i < m_recipe.checks.size(); ++i) {
        m_ifRows->addWidget(checkRow(i, m_recipe.checks[i], m_if));
    }
    // With no checks the hint stands in for the rows and the note says the card is optional. The
    // empty container is hidden too, so it takes no space in the card's column.
    m_checksNote->setText(m_recipe.checks.empty() ? u"optional"_s : u"all must be true"_s);
    m_checksHint->setVisible(m_recipe.checks.empty());
    m_if->setVisible(!m_recipe.checks.empty());
}

// Makes the row of one step: its number, a picker for its kind, the controls of that kind and a
// remove button. As in checkRow(), the slots keep the index and look the step up when they run.
// Sliders and steppers edit without a rebuild, while the other controls have the rows remade.
QWidget *AutoRuleGuidedEditor::stepRow(std::size_t index, const V1RuleRecipe::Step &step, QWidget *parent)
{
    auto *row = new GuidedRow(parent);
    row->setObjectName(u"step-%1"_s.arg(index));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 8, 8, 8);
    line->setSpacing(8);
    // Users count steps from 1, so the step at index 0 shows "1". The corner radius of 10 on a
    // square of 20 turns the plate into a disc.
    auto *number = new QLabel(QString::number(index + 1), row);
    number->setFixedSize(20, 20);
    number->setAlignment(Qt::AlignCenter);
    number->setFont(textFont(TextStyle::caption, QFont::Bold));
    QColor disc = Theme::color(Theme::quaternaryLabel, palette());
    number->setStyleSheet(u"background: %1; border-radius: 10px;"_s.arg(disc.name(QColor::HexArgb)));
    line->addWidget(number);

    std::vector<std::pair<QString, QString>> kinds;
    for (const guided::StepKind kind : guided::allStepKinds) {
        kinds.emplace_back(guided::title(kind), guided::title(kind));
    }
    auto *kind = popupOf(kinds, guided::title(guided::kindOf(step)), row);
    kind->setObjectName(u"kind"_s);
    kind->setAccessibleName(u"Action"_s);
    connect(kind, &QComboBox::activated, this, [this, index, kind](int chosen) {
        if (const auto next = guided::stepKind(popupValue(*kind, chosen))) {
            editStep(index, [&](V1RuleRecipe::Step &current) {
                // The new step is made from the group of the one it replaces, so changing a step's
                // kind need not mean choosing the room again. Its other settings come from
                // defaultStep().
                current = guided::defaultStep(*next, guided::groupOf(current), m_ctx);
            });
        }
    });
    line->addWidget(kind);

    // Every kind of step has a group, so this picker changes it through guided::withGroup() on the
    // whole step and needs no onCase(). Only the power step asks for the entry that covers all
    // groups.
    auto groupPicker = [&](bool includeAll) {
        auto *group = new V1GroupPicker(m_ctx, {}, includeAll, row);
        group->setObjectName(u"group"_s);
        group->setSelection(toQString(guided::groupOf(step)));
        group->setMaximumWidth(200);
        connect(group, &V1GroupPicker::selectionEdited, this, [this, index](const QString &id) {
            editStep(index,
                [&](V1RuleRecipe::Step &current) { current = guided::withGroup(current, id.toStdString(), m_ctx); });
        });
        line->addWidget(group);
    };
    std::visit(
        [&](const auto &value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, V1RuleRecipe::SceneStep>) {
                auto *scene = popupOf(
                    guided::sceneEntries(m_ctx, value.groupID, value.scene), toQString(value.scene), row, 180);
                scene->setObjectName(u"scene"_s);
                connect(scene, &QComboBox::activated, this, [this, index, scene](int chosen) {
                    const std::string id = popupValue(*scene, chosen).toStdString();
                    editStep(index, [&](V1RuleRecipe::Step &current) {
                        onCase<V1RuleRecipe::SceneStep>(
                            current, [&](V1RuleRecipe::SceneStep &step) { step.scene = id; });
                    });
                });
                line->addWidget(scene);
                line->addWidget(secondaryText(u"in"_s, row));
                groupPicker(false);
            } else if constexpr (std::is_same_v<T, V1RuleRecipe::PowerStep>) {
                groupPicker(true);
            } else if constexpr (std::is_same_v<T, V1RuleRecipe::BrightnessStep>) {
                groupPicker(false);
                line->addWidget(secondaryText(u"to"_s, row));
                auto *slider = new QSlider(Qt::Horizontal, row);
                slider->setObjectName(u"brightness"_s);
                slider->setRange(1, 100);
                slider->setFixedWidth(120);
                // QSlider takes an int while the recipe keeps 64 bits, so the value is brought
                // into range before the cast. Clamping after it could turn a huge number into an
                // arbitrary one. A stored 250 puts the handle at 100, and the recipe keeps its
                // value until the slider is moved.
                slider->setValue(int(std::clamp<std::int64_t>(value.percent, 1, 100)));
                auto *percent = new QLabel(QString::number(value.percent) + u"%"_s, row);
                percent->setObjectName(u"percent"_s);
                percent->setFixedWidth(40);
                percent->setFont(textFont(TextStyle::callout));
                connect(slider, &QSlider::valueChanged, this, [this, index, percent](int chosen) {
                    // The row is not rebuilt while the slider moves, so its label has to be
                    // updated by hand here.
                    percent->setText(QString::number(chosen) + u"%"_s);
                    editStep(
                        index,
                        [&](V1RuleRecipe::Step &current) {
                            onCase<V1RuleRecipe::BrightnessStep>(
                                current, [&](V1RuleRecipe::BrightnessStep &step) { step.percent = chosen; });
                        },
                        false);
                });
                line->addWidget(slider);
                line->addWidget(percent);
            } else {
                // The remaining case is the adjust step. It keeps one signed percentage, which the
                // row shows as two controls: the sign as brighter or dimmer, the size as an
                // amount. A value of -30 appears as "dimmer" by 30%.
                groupPicker(false);
                auto *direction
                    = new AutoSegmented({ { u"brighter"_s, u"brighter"_s }, { u"dimmer"_s, u"dimmer"_s } }, 0, row);
                direction->setObjectName(u"direction"_s);
                direction->setValue(value.percent >= 0 ? u"brighter"_s : u"dimmer"_s);
                connect(direction, &AutoSegmented::valueChosen, this, [this, index](const QString &chosen) {
                    editStep(index, [&](V1RuleRecipe::Step &current) {
                        onCase<V1RuleRecipe::AdjustStep>(current, [&](V1RuleRecipe::AdjustStep &step) {
                            // Choosing a direction keeps the size and sets the sign, whatever the
                            // sign was before. From 30, "dimmer" gives -30; choosing "dimmer"
                            // again gives -30 once more, an equal recipe that applyEdit() drops.
                            const std::int64_t size = step.percent < 0 ? -step.percent : step.percent;
                            step.percent = chosen == u"dimmer"_s ? -size : size;
                        });
                    });
                });
                line->addWidget(direction);
                line->addWidget(secondaryText(u"by"_s, row));
                auto *amount = new QSpinBox(row);
                amount->setObjectName(u"amount"_s);
                amount->setRange(5, 100);
                amount->setSingleStep(5);
                amount->setSuffix(u"%"_s);
                amount->setValue(
                    int(std::clamp<std::int64_t>(value.percent < 0 ? -value.percent : value.percent, 0, 100)));
                connect(amount, &QSpinBox::valueChanged, this, [this, index](int size) {
                    editStep(
                        index,
                        [&](V1RuleRecipe::Step &current) {
                            onCase<V1RuleRecipe::AdjustStep>(current, [&](V1RuleRecipe::AdjustStep &step) {
                                // Here the sign is kept and the size replaced: -30 with a new
                                // amount of 40 becomes -40. The sign comes from the step as it
                                // stands, so a direction chosen meanwhile counts.
                                step.percent = step.percent < 0 ? -size : size;
                            });
                        },
                        false);
                });
                line->addWidget(amount);
            }
        },
        step);
    line->addStretch(1);
    auto *remove = new QToolButton(row);
    remove->setObjectName(u"remove"_s);
    remove->setIcon(symbolIcon(u"minus.circle.fill", Theme::color(Theme::red, palette()))); // destructive
    remove->setAutoRaise(true);
    setSymbolHelp(remove, u"Remove"_s);
    // The last remaining step cannot be removed. The state needs no later update, since a change
    // in the number of steps goes through setRecipe(), which makes every row again.
    remove->setEnabled(m_recipe.steps.size() != 1);
    connect(remove, &QToolButton::clicked, this, [this, index] {
        V1RuleRecipe next = m_recipe;
        if (guided::removeStep(next, index)) {
            setRecipe(std::move(next));
        }
    });
    line->addWidget(remove);
    return row;
}

// Remakes the step rows in the order of the recipe, which is the order tryIt() sends them in.
// Numbers and indexes are handed out afresh here, so after a removal the later steps move up by
// one.
void AutoRuleGuidedEditor::rebuildDo()
{
    clearRows(m_doRows);
    for (std::size_t i = 0; i < m_recipe.steps.size(); ++i) {
        m_doRows->addWidget(stepRow(i, m_recipe.steps[i], m_do));
    }
    m_do->setVisible(!m_recipe.steps.empty());
    m_addStep->setEnabled(m_recipe.steps.size() < guided::maxSteps);
}

// Applies a change to a copy of the recipe, never to m_recipe itself, so that applyEdit() can
// compare the two and see whether anything happened. `change` runs before this returns, so it may
// hold references to the caller's locals.
void AutoRuleGuidedEditor::editTrigger(const std::function<void(V1RuleRecipe::Trigger &)> &change, bool rebuild)
{
    V1RuleRecipe next = m_recipe;
    change(next.trigger);
    applyEdit(std::move(next), rebuild);
}

// Changes one check on a copy and puts it back through guided::replaceCheck(), which may refuse
// it; the recipe then stays as it was. A check has no slider or stepper, so an accepted change
// always asks for a rebuild.
void AutoRuleGuidedEditor::editCheck(std::size_t index, const std::function<void(V1RuleRecipe::Check &)> &change)
{
    if (index >= m_recipe.checks.size()) {
        return; // a row of a list that changed since
    }
    V1RuleRecipe::Check check = m_recipe.checks[index];
    change(check);
    V1RuleRecipe next = m_recipe;
    if (guided::replaceCheck(next, index, std::move(check))) {
        applyEdit(std::move(next), true);
    }
}

// Does for steps what editCheck() does for checks, index test and possible refusal included. The
// caller also decides about the rebuild: controls that send a stream of values pass false, so that
// they outlive their own edit.
void AutoRuleGuidedEditor::editStep(
    std::size_t index, const std::function<void(V1RuleRecipe::Step &)> &change, bool rebuild)
{
    if (index >= m_recipe.steps.size()) {
        return;
    }
    V1RuleRecipe::Step step = m_recipe.steps[index];
    change(step);
    V1RuleRecipe next = m_recipe;
    if (guided::replaceStep(next, index, std::move(step))) {
        applyEdit(std::move(next), rebuild);
    }
}

// Every change made in a row's controls to an existing trigger, check or step ends here. Adding,
// removing, changing the trigger's kind and choosing a template call setRecipe() directly, because
// they always need new rows.
void AutoRuleGuidedEditor::applyEdit(V1RuleRecipe next, bool rebuild)
{
    // Choosing the value already set, or a change that onCase() passed over, leaves the recipe
    // equal. Stopping here spares a rebuild that would take the focus from the control in use.
    if (next == m_recipe) {
        return;
    }
    if (rebuild) {
        setRecipe(std::move(next));
        return;
    }
    // A slider or stepper being moved keeps its row: its other controls read the recipe when they act.
    m_recipe = std::move(next);
    followName();
    showDerived();
}

// Brings everything outside the rows in line with the recipe, m_error, m_tryResult and m_saving.
// It only reads that state, so it can be called after any change and as often as needed. Code that
// sets one of these fields has to call it, or the screen keeps showing the old state.
void AutoRuleGuidedEditor::showDerived()
{
    const V1Rule rule = currentRule();
    m_summary->setPhrases(m_ctx.describer().summarize(rule).sentence());
    const std::vector<pellanor::V1Issue> issues = ruleDraftIssues(rule, m_ctx.store->snapshot(), isNew());
    m_issues->setIssues(issues);
    m_errorText->setText(m_error.value_or(QString()));
    m_errorRow->setVisible(m_error.has_value());
    m_try->setEnabled(!m_recipe.steps.empty());
    m_tryText->setText(m_tryResult.value_or(QString()));
    m_tryText->setVisible(m_tryResult.has_value());
    // Only errors block saving. Findings of a lesser kind are listed as well, but leave the button
    // enabled.
    m_save->setEnabled(!m_saving && !pellanor::hasErrors(issues));
    m_save->setText(m_saving ? QString() : (isNew() ? u"Create Rule"_s : u"Save"_s));
    // The label is blank while saving, so a screen reader is given words instead. Otherwise the
    // name is read back from the button, which is why this comes after setText().
    m_save->setAccessibleName(m_saving ? u"Saving…"_s : m_save->text());
    // The spinner is in no layout, so it is centred by hand, and anew each time because the
    // button's size can change. With a button 120 wide and a spinner 14 wide, x is (120 - 14) / 2
    // = 53.
    m_savingSpinner->move(
        (m_save->width() - m_savingSpinner->width()) / 2, (m_save->height() - m_savingSpinner->height()) / 2);
    m_savingSpinner->setVisible(m_saving);
}

void AutoRuleGuidedEditor::cancel()
{
    // Nothing is asked or undone here; the callback gets no id, which tells the opener that
    // nothing was saved through this call. The opener decides what becomes of the editor.
    if (m_onClose) {
        m_onClose(std::nullopt);
    }
}

namespace
{

// Each step is sent in turn, the ones after a failure too; the failure sentence, or nullopt when every one went.
QCoro::Task<std::optional<QString>> runSteps(
    QPointer<pellanor::BridgeConnection> bridge, std::vector<pellanor::V1Action> actions)
{
    // Both arguments are taken by value, so they live in the coroutine's frame across each
    // co_await, however long the caller's own copies last. With four actions of which the second
    // fails, all four are tried, `failures` ends at 1 and the text is made from (4, 1).
    std::size_t failures = 0;
    for (const pellanor::V1Action &action : actions) {
        try {
            if (!bridge) {
                // The pointer turns null when the connection is deleted between two steps. The
                // throw ends in the catch below, so each step left over counts as a failure.
                throw std::runtime_error("bridge gone");
            }
            // The client is read for every step: the connection may have swapped it meanwhile.
            co_await bridge->client().v1(
                QByteArray::fromStdString(action.method), toQString(action.address.str()), action.body);
        } catch (...) {
            ++failures;
        }
    }
    co_return failures > 0 ? std::optional(guided::tryResultText(actions.size(), failures)) : std::nullopt;
}

}

// Sends the steps of the recipe as it stands, unsaved changes included, without regard to the
// trigger or the checks. The rule itself is not stored. The result goes to m_tryResult, where
// showDerived() picks it up.
void AutoRuleGuidedEditor::tryIt()
{
    if (m_recipe.steps.empty()) {
        return;
    }
    // The earlier result is cleared and the view refreshed before the run starts, so an old
    // message is not taken for the outcome of this one.
    m_tryResult.reset();
    showDerived();
    std::vector<pellanor::V1Action> actions = currentRule().actions;
    // Counted now because `actions` is moved into the task below, while `done` still needs the
    // number.
    const std::size_t count = actions.size();
    const auto done = [this, count](const std::optional<QString> &failure) {
        // runSteps() gives no text when every step went through, so the message for zero failures
        // is made here.
        m_tryResult = failure.value_or(guided::tryResultText(count, 0));
        showDerived();
    };
    if (!m_ctx.bridge) {
        // Without a connection no step can be sent, so all count as failed: three steps give the
        // text for (3, 3).
        done(guided::tryResultText(count, count));
        return;
    }
    // The steps run under the connection: closing the editor does not swallow a failure.
    PageWrite::start(*m_ctx.bridge, *this, u"Try a rule"_s,
        [bridge = QPointer(m_ctx.bridge), actions = std::move(actions)] { return runSteps(bridge, actions); }, done);
}

AutoRuleGuidedEditor::~AutoRuleGuidedEditor()
{
    // A save still under way when the editor goes is released and not cancelled here, since its
    // callbacks capture this editor.
    if (m_job) {
        m_job->release();
    }
}

// Validates and saves the same rule object, so what is stored is what was checked. The test is
// repeated although the button is disabled on errors, because save() can also be called directly.
// On success the opener gets the saved id; on failure the editor stays open with its edits and
// shows the error.
void AutoRuleGuidedEditor::save()
{
    const V1Rule rule = currentRule();
    if (m_saving || !m_ctx.store || pellanor::hasErrors(ruleDraftIssues(rule, m_ctx.store->snapshot(), isNew()))) {
        return;
    }
    // Set before the job starts, so that a second click or Return during the save returns early
    // above. showDerived() then disables the button and shows the spinner.
    m_saving = true;
    showDerived();
    ClassicSaveJob::saveFor(this, m_job, *m_ctx.store,
        ClassicSaveJob::rule(m_original ? std::optional(m_original->id) : std::nullopt, rule),
        [this](ClassicSaveJob *job) { emit saveStarted(job); },
        [this](const std::optional<QString> &error, const std::string &savedID) {
            // Cleared on success and on failure alike, and before showDerived(), which would
            // otherwise leave the spinner running and the button disabled.
            m_saving = false;
            if (error) {
                m_error = error;
            }
            showDerived();
            if (!error && m_onClose) {
                // This has to stay the last statement, because the opener may well delete the
                // editor in answer to it; nothing after it may touch a member.
                m_onClose(savedID);
            }
        });
}

// Receives the keys that the focused control did not use up itself. Escape cancels and plain
// Return or Enter saves, as the buttons' tool tips say; other keys go on to the base class.
void AutoRuleGuidedEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    // Enter on the number pad carries the keypad modifier, so that one is masked out before the
    // test. Return with Shift, Control or another modifier does not save.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (m_save->isEnabled()) {
            save();
        }
        // The key counts as handled even when Save is disabled, so it does not travel on to a
        // parent widget and set something off there.
        return;
    }
    QWidget::keyPressEvent(event);
}

}
