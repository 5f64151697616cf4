/*
 * Builds a scrolling page of widgets from one rule and runs that rule's actions on request. The
 * constructor and setRule() both go through rebuild(), which empties the column and makes the
 * header, the sentence, a banner when there is something to report, and four collapsible sections
 * from m_rule and the store's snapshot. setNow() is the light path and touches one label. Edits
 * leave through the callbacks in m_actions, while tryIt() starts the actions itself. The state of
 * a try lives in members rather than in widgets, so it survives a rebuild, and showTryState() puts
 * it on whichever button stands at the moment.
 */
#include "features/automation/rules/RuleInspector.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>

#include "features/automation/AutomationViews.h"
#include "features/automation/rules/RuleRows.h"
#include "features/system/SysFormat.h"
#include "pellanor/core/Clock.h"
#include "pellanor/core/Setting.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/V1Datastore.h"
#include "pellanor/v1/V1Describer.h"
#include "pellanor/v1/V1Time.h"
#include "shared/BusyIndicator.h"
#include "shared/Buttons.h"
#include "shared/HomeInspectorSection.h"
#include "shared/KeptPlace.h"
#include "shared/MoreMenu.h"
#include "shared/PowerToggle.h"
#include "shared/Separator.h"
#include "shared/Theme.h"
#include "shell/PageWrite.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;
using pellanor::V1Condition;
using pellanor::V1Operator;
using pellanor::V1Rule;

namespace vantrelisk
{

namespace
{

// The keys hold no rule id, so folding a section counts for every rule shown later. The second
// value is the state before the user has chosen: When and Then start open, Details and Raw JSON
// start folded.
const pellanor::Setting<bool> whenCollapsed { u"home.inspector.collapsed.rule.when"_s, false };
const pellanor::Setting<bool> thenCollapsed { u"home.inspector.collapsed.rule.then"_s, false };
const pellanor::Setting<bool> detailsCollapsed { u"home.inspector.collapsed.rule.details"_s, true };
const pellanor::Setting<bool> jsonCollapsed { u"home.inspector.collapsed.rule.json"_s, true };

// Rule names, addresses and bodies come from the bridge, so the format is fixed to plain text;
// with Qt's automatic detection a name such as "<b>Hall</b>" would be drawn as markup. Pass
// selectable for raw values the user may want to copy.
QLabel *inspectorLabel(const QString &text, const QFont &font, Theme::Role role, QWidget *parent, bool selectable = false)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    setTextRole(label, role);
    if (selectable) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    return label;
}

// The orange notice of what is broken.
class BannerFrame final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The colour is looked up on each paint, so the fill follows a palette change without a
        // rebuild. It is orange at 8 % opacity, which leaves the text on top readable.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, withAlpha(Theme::color(Theme::orange, palette()), 0.08));
    }
};

QWidget *inspectorDivider(QWidget *parent)
{
    auto *line = separatorLine(Qt::Horizontal, parent);
    return line;
}

}


// Settings and clock are kept as references and must outlive the inspector. The context's store is
// dereferenced during construction already, so it must be set; the bridge may be null, which
// tryIt() handles.
RuleInspector::RuleInspector(const AutomationContext &ctx, V1Rule rule, RuleInspectorActions actions,
    QSettings &settings, pellanor::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_rule(std::move(rule))
    , m_actions(std::move(actions))
    , m_settings(settings)
    , m_clock(clock)
{
    setObjectName(u"ruleInspector"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = nullptr;
    m_column = homeInspectorPage(this, scroll);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The make functions give m_page as parent to their widgets, so it has to be known before the
    // first rebuild().
    m_page = scroll->widget();
    outer->addWidget(scroll);
    rebuild();
}

void RuleInspector::setNow(QDateTime now)
{
    // The time is stored even when no last-run label exists, because the next makeDetails() reads
    // it from here.
    m_now = std::move(now);
    if (!m_lastRun) {
        return;
    }
    // All detail rows are worked out again, but only the last-run text is written. That keeps the
    // scroll position, a selection in other labels and the folded sections untouched by a clock
    // tick.
    for (const auto &[name, value] : ruleDetailRows(m_rule, m_ctx.store->snapshot(), m_now)) {
        if (name == lastRunName) {
            m_lastRun->setText(value);
        }
    }
}

void RuleInspector::setRule(const AutomationContext &ctx, V1Rule rule)
{
    // Context and rule are both replaced before rebuild(), which reads the two together. m_trying,
    // m_tryResult and m_tryGeneration are left alone on purpose, so a run under way goes on
    // showing on the new button.
    m_ctx = ctx;
    m_rule = std::move(rule);
    rebuild();
}

void RuleInspector::rebuild()
{
    // Made before the old widgets go and destroyed when the function returns, so its destructor
    // meets the finished page.
    const KeptPlace kept(*this);
    // takeAt() hands over the item but not its widget, so both are deleted here. Spacings and the
    // stretch have no widget, and deleting null does nothing. Pointers to the old children are
    // dead after this loop.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The banner and its repair button are not made on every rebuild, so their pointers are
    // cleared here or they would dangle for a rule that has become healthy. The header's pointers
    // are always set again by makeHeader(), and m_lastRun is a QPointer that empties itself.
    m_banner = nullptr;
    m_repair = nullptr;
    const pellanor::V1Describer describer = m_ctx.describer();
    const pellanor::V1RuleSummary summary = describer.summarize(m_rule);
    const pellanor::V1RuleHealth health = pellanor::V1RuleHealth::of(m_rule, m_ctx.store->snapshot());

    m_column->addWidget(makeHeader(summary));
    m_column->addSpacing(12);
    auto *sentence = new AutoPhraseText(summary.sentence(), textFont(TextStyle::callout), m_page);
    sentence->setObjectName(u"ruleSentence"_s);
    sentence->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_column->addWidget(sentence);
    m_column->addSpacing(12);
    // The headline depends on health and status together, so a banner can appear for a rule whose
    // parts are all intact but whose status is unusual.
    if (const auto headline = ruleBannerText(health, m_rule.status)) {
        m_banner = makeBanner(health, *headline);
        m_column->addWidget(m_banner);
        m_column->addSpacing(12);
    }
    m_column->addWidget(new HomeInspectorSection(
        u"When \u2014 all of"_s, u"questionmark.diamond"_s, whenCollapsed, m_settings, makeConditions(), nullptr, m_page));
    m_column->addWidget(
        new HomeInspectorSection(u"Then"_s, u"bolt"_s, thenCollapsed, m_settings, makeActions(), nullptr, m_page));
    m_column->addWidget(new HomeInspectorSection(
        u"Details"_s, u"info.circle"_s, detailsCollapsed, m_settings, makeDetails(), nullptr, m_page));
    m_column->addWidget(new HomeInspectorSection(
        u"Raw JSON"_s, u"curlybraces"_s, jsonCollapsed, m_settings, makeJSON(), nullptr, m_page));
    m_column->addStretch(1);
    // The new button has no text, icon or visibility of its own yet. This call gives it the state
    // of the try, which may have begun before the rebuild.
    showTryState();
}

// Makes the tile with the title lines and the row of controls below it. It sets m_enabled,
// m_tryButton and m_trySpinner, and showTryState() must run afterwards to fill in the last two.
QWidget *RuleInspector::makeHeader(const pellanor::V1RuleSummary &summary)
{
    const pellanor::V1Describer describer = m_ctx.describer();
    const RuleGroupInfo group = RuleGroup::describe(pellanor::V1RuleSource::of(m_rule), m_ctx);
    auto *header = new QWidget(m_page);
    auto *rows = new QVBoxLayout(header);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);

    auto *first = new QHBoxLayout;
    first->setSpacing(10);
    first->addWidget(new AutoSymbolTile(group.symbol, header), 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    QLabel *event = inspectorLabel(RuleGroup::title(m_rule, m_ctx, describer, summary),
        textFont(TextStyle::title3, QFont::Bold), Theme::label, header);
    event->setObjectName(u"ruleEvent"_s);
    event->setWordWrap(true);
    lines->addWidget(event);
    QLabel *groupTitle = inspectorLabel(group.title, textFont(TextStyle::body), Theme::secondaryLabel, header);
    groupTitle->setObjectName(u"ruleGroupTitle"_s);
    groupTitle->setWordWrap(true);
    lines->addWidget(groupTitle);
    QLabel *name = inspectorLabel(toQString(m_rule.name.view()), monospacedFont(10), Theme::tertiaryLabel, header, true);
    name->setObjectName(u"ruleName"_s);
    name->setWordWrap(true);
    lines->addWidget(name);
    first->addLayout(lines, 1);
    rows->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(8);
    m_enabled = new HueSwitch(u"Enabled"_s, header);
    m_enabled->setObjectName(u"ruleEnabled"_s);
    m_enabled->setControlSize(ControlSize::small);
    // Set before toggled is connected, so showing the rule's present state can't be taken for a
    // click and sent on to onToggle.
    m_enabled->setOn(m_rule.status == "enabled");
    // A status other than these two is neither on nor off: the switch then shows off and can't be
    // moved, as there is no plain state to toggle from.
    const bool normal = m_rule.status == "enabled" || m_rule.status == "disabled";
    m_enabled->setEnabled(normal);
    connect(m_enabled, &HueSwitch::toggled, this, [this](bool on) {
        // The screen may leave any callback unset, and calling an empty std::function throws,
        // hence the test in this handler and in the others.
        if (m_actions.onToggle) {
            m_actions.onToggle(on);
        }
    });
    second->addWidget(m_enabled);
    m_tryButton = new QPushButton(header);
    m_tryButton->setObjectName(u"ruleTryIt"_s);
    m_tryButton->setToolTip(u"Run this rule's actions now, without waiting for the trigger"_s);
    connect(m_tryButton, &QPushButton::clicked, this, [this] { tryIt(); });
    second->addWidget(m_tryButton);
    m_trySpinner = new BusyIndicator(14, header);
    second->addWidget(m_trySpinner);
    auto *edit = new QPushButton(u"Edit\u2026"_s, header);
    edit->setObjectName(u"ruleEdit"_s);
    connect(edit, &QPushButton::clicked, this, [this] {
        if (m_actions.onEdit) {
            m_actions.onEdit();
        }
    });
    second->addWidget(edit);
    auto *more = new MoreMenu(u"More"_s, header);
    more->setObjectName(u"ruleMore"_s);
    QAction *duplicate = more->content()->addAction(u"Duplicate"_s);
    connect(duplicate, &QAction::triggered, this, [this] {
        if (m_actions.onDuplicate) {
            m_actions.onDuplicate();
        }
    });
    more->content()->addSeparator();
    QAction *remove = more->content()->addAction(u"Delete\u2026"_s);
    markDestructive(remove);
    connect(remove, &QAction::triggered, this, [this] {
        if (m_actions.onDelete) {
            m_actions.onDelete();
        }
    });
    second->addWidget(more);
    second->addStretch(1);
    rows->addLayout(second);
    return header;
}

// Lists what is broken and offers the ways out. A healthy rule that got here by its status alone
// has only the headline and the delete button; a broken one also has its faulty parts named and,
// if a repair can be worked out, a button for it.
QWidget *RuleInspector::makeBanner(const pellanor::V1RuleHealth &health, const QString &headline)
{
    auto *banner = new BannerFrame(m_page);
    banner->setObjectName(u"ruleHealthBanner"_s);
    auto *column = new QVBoxLayout(banner);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    auto *icon = new QLabel(banner);
    icon->setPixmap(symbolIcon(u"exclamationmark.triangle.fill", Theme::color(Theme::orange, palette()))
            .pixmap(QSize(14, 14)));
    title->addWidget(icon, 0, Qt::AlignTop);
    QLabel *text = inspectorLabel(headline, textFont(TextStyle::callout, QFont::Medium), Theme::orange, banner);
    text->setObjectName(u"ruleBannerText"_s);
    text->setWordWrap(true);
    title->addWidget(text, 1);
    column->addLayout(title);
    const pellanor::V1Describer describer = m_ctx.describer();
    if (!health.isHealthy()) {
        auto *list = new QVBoxLayout;
        list->setContentsMargins(26, 0, 0, 0);
        list->setSpacing(4);
        for (const std::size_t index : health.brokenConditions) {
            // The indexes come from the health result and are checked against the rule before use,
            // so an index past the end is passed over instead of read.
            if (index < m_rule.conditions.size()) {
                const V1Condition &condition = m_rule.conditions[index];
                pellanor::V1Phrases line { pellanor::V1Phrase::t("When: ") };
                // The words of the description are moved behind the prefix one by one, so the line
                // is a single phrase list and wraps as one sentence after "When: ".
                for (pellanor::V1Phrase &phrase :
                    describer.describe(condition, ruleConditionReadsAsTrigger(condition))) {
                    line.push_back(std::move(phrase));
                }
                list->addWidget(new AutoPhraseText(line, textFont(TextStyle::callout), banner));
            }
        }
        for (const std::size_t index : health.brokenActions) {
            if (index < m_rule.actions.size()) {
                pellanor::V1Phrases line { pellanor::V1Phrase::t("Do: ") };
                for (pellanor::V1Phrase &phrase : describer.describe(m_rule.actions[index])) {
                    line.push_back(std::move(phrase));
                }
                list->addWidget(new AutoPhraseText(line, textFont(TextStyle::callout), banner));
            }
        }
        column->addLayout(list);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(26, 0, 0, 0);
    if (!health.isHealthy()) {
        // No result means there is nothing to offer, and m_repair stays null. Callers of
        // repairButton() have to expect that.
        if (auto repaired = health.repaired(m_rule)) {
            m_repair = new QPushButton(u"Remove Broken Parts"_s, banner);
            m_repair->setObjectName(u"ruleRepair"_s);
            m_repair->setToolTip(ruleRepairHelp(*repaired));
            // The repaired rule is fixed when the banner is made and owned by the handler, so a
            // click applies exactly what the tooltip described. The tooltip has to be set first,
            // because the capture moves the value away.
            connect(m_repair, &QPushButton::clicked, this, [this, fixed = std::move(*repaired)] {
                if (m_actions.onRepair) {
                    m_actions.onRepair(fixed);
                }
            });
            buttons->addWidget(m_repair);
        }
    }
    auto *remove = new QPushButton(u"Delete Rule\u2026"_s, banner);
    remove->setObjectName(u"ruleBannerDelete"_s);
    setTextRole(remove, Theme::red);
    connect(remove, &QPushButton::clicked, this, [this] {
        if (m_actions.onDelete) {
            m_actions.onDelete();
        }
    });
    buttons->addWidget(remove);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return banner;
}

// Gives each condition a symbol, a readable sentence and the raw terms below it. The box has no
// parent yet; rebuild() passes it straight to its section.
QWidget *RuleInspector::makeConditions()
{
    const pellanor::V1Describer describer = m_ctx.describer();
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(6);
    for (std::size_t i = 0; i < m_rule.conditions.size(); ++i) {
        const V1Condition &condition = m_rule.conditions[i];
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        auto *symbol = new QLabel(box);
        symbol->setFixedWidth(22);
        symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // The accent colour marks conditions that act like a trigger, and the quieter one marks
        // those that only have to hold at that time.
        const Theme::Role tint = pellanor::v1IsTriggerLike(condition) ? Theme::accent : Theme::secondaryLabel;
        symbol->setPixmap(
            symbolIcon(ruleConditionSymbol(condition), Theme::color(tint, palette())).pixmap(QSize(16, 16)));
        // A pixmap can't be asked what it shows, so the name and colour role are kept as
        // properties to be read back.
        symbol->setProperty("symbolName", ruleConditionSymbol(condition));
        symbol->setProperty("symbolRole", int(tint));
        row->addWidget(symbol, 0, Qt::AlignTop);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(2);
        lines->addWidget(new AutoPhraseText(describer.describe(condition, ruleConditionReadsAsTrigger(condition)),
            textFont(TextStyle::body), box));
        // The raw line is address, operator and value with two spaces between them. Operators that
        // take no value end the line after the operator.
        QString raw = toQString(condition.address.view()) + u"  "_s + toQString(condition.rawOperator());
        if (condition.value) {
            raw += u"  "_s + toQString(*condition.value);
        }
        QLabel *rawLabel = inspectorLabel(raw, monospacedFont(10), Theme::tertiaryLabel, box, true);
        rawLabel->setWordWrap(true);
        lines->addWidget(rawLabel);
        row->addLayout(lines, 1);
        column->addLayout(row);
        // Dividers go between rows only: three conditions get two, and a single one or none gets
        // none.
        if (i + 1 < m_rule.conditions.size()) {
            column->addWidget(inspectorDivider(box));
        }
    }
    return box;
}

// Numbers the actions from 1 in the rule's own order and shows each as a sentence, with the raw
// request beneath.
QWidget *RuleInspector::makeActions()
{
    const pellanor::V1Describer describer = m_ctx.describer();
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(6);
    for (std::size_t i = 0; i < m_rule.actions.size(); ++i) {
        const pellanor::V1Action &action = m_rule.actions[i];
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        auto *number = inspectorLabel(QString::number(i + 1), textFont(TextStyle::caption, QFont::Bold), Theme::label, box);
        number->setFixedSize(22, 22);
        number->setAlignment(Qt::AlignCenter);
        // A radius of 11 is half the fixed 22 pixel side, so the square label is drawn as a disc;
        // change the two together. HexArgb keeps the colour's alpha, which the plain name() would
        // drop.
        number->setStyleSheet(u"border-radius: 11px; background: %1;"_s.arg(
            Theme::color(Theme::quaternaryLabel, palette()).name(QColor::HexArgb)));
        row->addWidget(number, 0, Qt::AlignTop);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(2);
        auto *top = new QHBoxLayout;
        top->addWidget(new AutoPhraseText(describer.describe(action), textFont(TextStyle::body), box), 1);
        // Only a body whose "scene" is a string gets colour dots; a missing key or a value of
        // another type is skipped.
        if (const pellanor::JSONValue *scene = action.body.find("scene"); scene && scene->asString()) {
            top->addWidget(new AutoPaletteDots(m_ctx.sceneColors(*scene->asString()), box));
        }
        lines->addLayout(top);
        // This text can be selected and copied, so address and body go through shownAddress() and
        // ruleJSONKeysMasked() and are not printed as stored.
        const QString raw = toQString(action.method) + u' '
            + toQString(pellanor::V1Describer::shownAddress(action.address.view())) + u"  "_s
            + toQString(ruleJSONKeysMasked(action.body, false).compactString());
        QLabel *rawLabel = inspectorLabel(raw, monospacedFont(10), Theme::tertiaryLabel, box, true);
        rawLabel->setWordWrap(true);
        lines->addWidget(rawLabel);
        row->addLayout(lines, 1);
        column->addLayout(row);
        if (i + 1 < m_rule.actions.size()) {
            column->addWidget(inspectorDivider(box));
        }
    }
    return box;
}

QWidget *RuleInspector::makeDetails()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(6);
    const auto rows = ruleDetailRows(m_rule, m_ctx.store->snapshot(), m_now);
    const QFontMetrics metrics(textFont(TextStyle::callout));
    int nameWidth = 0;
    for (const auto &row : rows) {
        // The widest name sets the width of every name label, with 2 pixels to spare, so the
        // values line up although each row has a layout of its own.
        nameWidth = std::max(nameWidth, metrics.horizontalAdvance(row.first) + 2);
    }
    // Rows of their own rather than a grid: a wrapping value in a grid is not given the height it needs.
    for (const auto &[name, value] : rows) {
        auto *line = new QHBoxLayout;
        line->setSpacing(12);
        QLabel *nameLabel = inspectorLabel(name, textFont(TextStyle::callout), Theme::secondaryLabel, box);
        nameLabel->setFixedWidth(nameWidth);
        line->addWidget(nameLabel, 0, Qt::AlignTop);
        QLabel *valueLabel = inspectorLabel(value, textFont(TextStyle::callout), Theme::label, box, true);
        valueLabel->setWordWrap(true);
        line->addWidget(valueLabel, 1, Qt::AlignTop);
        // Remembered so that setNow() can change the text in place. When the rows hold no last
        // run, m_lastRun stays null and setNow() stops early.
        if (name == lastRunName) {
            m_lastRun = valueLabel;
        }
        column->addLayout(line);
    }
    return box;
}

// Shows the JSON without wrapping. Long lines scroll sideways inside this area, while up and down
// is left to the inspector's own scroll area.
QWidget *RuleInspector::makeJSON()
{
    auto *scroll = new QScrollArea;
    scroll->setAccessibleName(u"Rule"_s);
    scroll->setObjectName(u"ruleJSON"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QLabel *text = inspectorLabel(ruleRawJSON(m_rule), monospacedFont(10), Theme::label, scroll, true);
    text->setObjectName(u"ruleJSONText"_s);
    // The scroll area doesn't resize its widget, so the label must have its full size before it is
    // handed over.
    text->adjustSize();
    scroll->setWidget(text);
    scroll->setWidgetResizable(false);
    // With the vertical bar off, the area must be tall enough for all of the text plus the
    // horizontal bar. A text 300 high with a bar of 14 gives 300 + 14 + 4 = 318.
    scroll->setMinimumHeight(text->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height() + 4);
    return scroll;
}

// Three states come from two members. Not trying: the button reads "Try It" and can be pressed.
// Trying without a result: the spinner takes the button's place. Trying with a result: the button
// is back and shows the outcome, but stays disabled until the result is taken down.
void RuleInspector::showTryState()
{
    if (!m_tryButton) {
        return;
    }
    m_tryButton->setEnabled(!m_trying);
    m_trySpinner->setRevealed(m_trying && !m_tryResult, false);
    m_trySpinner->setVisible(m_trying && !m_tryResult);
    m_tryButton->setVisible(!(m_trying && !m_tryResult));
    if (m_tryResult) {
        m_tryButton->setText(*m_tryResult);
        m_tryButton->setIcon(symbolIcon(u"checkmark"));
    } else {
        m_tryButton->setText(u"Try It"_s);
        m_tryButton->setIcon(symbolIcon(u"play"));
    }
}

namespace
{

// The rule's actions run once; the failure sentence, or nullopt when every one went.
QCoro::Task<std::optional<QString>> runTried(
    QPointer<pellanor::V1Datastore> store, std::vector<pellanor::V1Action> actions)
{
    // The count is read before the actions are moved into the call. Failures start at the full
    // count, so if the store has gone in the meantime, each action counts as failed: 3 actions
    // give 3 failures.
    const std::size_t count = actions.size();
    int failures = int(count);
    if (store) {
        failures = co_await store->runActions(std::move(actions));
    }
    co_return failures > 0 ? std::optional(ruleTryResult(count, failures)) : std::nullopt;
}

}

// Starts one run and sees it through running, showing the result and back to idle. A call during a
// run or while its result still shows does nothing.
void RuleInspector::tryIt()
{
    if (m_trying) {
        return;
    }
    const QString context = u"Try rule \u201C"_s + toQString(m_rule.name.view()) + u"\u201D"_s;
    // The number ties the outcome and the later reset to this run; a callback that carries an
    // older number leaves the state alone.
    const std::uint64_t generation = ++m_tryGeneration;
    m_trying = true;
    m_tryResult.reset();
    showTryState();
    const std::size_t count = m_rule.actions.size();
    const auto done = [this, generation, count](const std::optional<QString> &failure) {
        if (generation != m_tryGeneration) {
            return;
        }
        // No failure text means that every action went, so the sentence for zero failures is used
        // instead.
        m_tryResult = failure.value_or(ruleTryResult(count, 0));
        showTryState();
        emit tryFinished();
        // m_trying stays true for the 3 seconds of resultShown, which keeps the button disabled
        // while its label is the outcome. Only this callback returns it to "Try It".
        m_clock.callAt(m_clock.now() + resultShown, this, [this, generation] {
            if (generation != m_tryGeneration) {
                return;
            }
            m_trying = false;
            m_tryResult.reset();
            showTryState();
        });
    };
    // Without a bridge nothing can be sent, so all actions are reported as failed. The outcome is
    // shown, and tryFinished emitted, before tryIt() returns.
    if (!m_ctx.bridge) {
        done(ruleTryResult(count, int(count)));
        return;
    }
    // The actions run under the connection: closing the inspector does not swallow a failure.
    PageWrite::start(*m_ctx.bridge, *this, context,
        [store = QPointer(m_ctx.store), actions = m_rule.actions] { return runTried(store, actions); }, done);
}

}
