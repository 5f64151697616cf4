/*
 * Builds the page that lists what a switch plan would change on the bridge before it is applied,
 * together with the symbol-and-text label it uses for headings. The constructor takes over the
 * plan, turns each non-empty part of it into a titled section inside a scroll area, and puts the
 * Cancel and Apply buttons in a footer below. Nothing is applied here: both buttons only emit
 * signals, and the owner reports progress back through the applying state. The list is built once,
 * so a different plan needs a new widget.
 */
#include "features/automation/switches/SwitchConfigReview.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "features/automation/AutomationViews.h"
#include "features/automation/switches/SwitchConfigLogic.h"
#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/BusyIndicator.h"
#include "shared/Buttons.h"
#include "shared/Separator.h"
#include "shared/StandardKeys.h"
#include "shared/SymbolView.h"

using namespace Qt::StringLiterals;
using pellanor::toQString;

namespace vantrelisk
{

namespace
{

QFrame *reviewDivider(QWidget *parent)
{
    auto *line = separatorLine(Qt::Horizontal, parent);
    return line;
}

// Plain text format matters because rule and sensor names are shown through this helper: a name
// holding something like "<b>" appears literally instead of being read as rich text.
QLabel *reviewText(const QString &text, const QFont &font, Theme::Role role, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    // The ordinary label role is skipped, so such a label keeps the colour it inherits.
    if (role != Theme::label) {
        setTextRole(label, role);
    }
    return label;
}

}

// The symbol is a square as high as one line of the font, so it scales with the text. Text and
// symbol are stored only in the child widgets, which text() and symbol() read back.
SwitchConfigLabel::SwitchConfigLabel(
    const QString &symbol, const QString &text, Theme::Role role, const QFont &font, QWidget *parent, bool wrap)
    : QWidget(parent)
    , m_role(role)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    const int size = QFontMetrics(font).height();
    m_symbol = new SymbolView(symbol, QSize(size, size), role, this);
    m_label = new QLabel(text, this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(font);
    m_label->setWordWrap(wrap);
    setTextRole(m_label, role);
    // A wrapping label can grow to several lines; top alignment keeps the symbol beside the first
    // one instead of halfway down the paragraph.
    row->addWidget(m_symbol, 0, wrap ? Qt::AlignTop : Qt::AlignVCenter);
    row->addWidget(m_label, 1);
}

// Symbol and text take the role together so that their colours stay matched. Font, symbol size and
// wrapping remain as the constructor set them.
void SwitchConfigLabel::set(const QString &symbol, const QString &text, Theme::Role role)
{
    m_role = role;
    m_symbol->setSymbol(symbol);
    m_symbol->setRole(role);
    m_label->setText(text);
    setTextRole(m_label, role);
}

QString SwitchConfigLabel::text() const
{
    return m_label->text();
}

QString SwitchConfigLabel::symbol() const
{
    return m_symbol->symbol();
}

// `plan` is moved from in the initialiser list, so everything below must read m_plan. The context
// is used only during construction and is not kept.
AutoPlanReview::AutoPlanReview(
    const AutomationContext &ctx, pellanor::SwitchPlan plan, bool applying, QWidget *parent)
    : QWidget(parent)
    , m_plan(std::move(plan))
{
    setObjectName(u"planReview"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 16);
    headerRow->setSpacing(8);
    headerRow->addWidget(new SymbolView(u"list.bullet.clipboard"_s, QSize(20, 20), Theme::accent, header));
    headerRow->addWidget(reviewText(u"Review changes"_s, textFont(TextStyle::title2, QFont::Bold), Theme::label, header), 1);
    layout->addWidget(header);
    layout->addWidget(reviewDivider(this));

    auto *scroll = new QScrollArea(this);
    scroll->setAccessibleName(u"Review"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(scroll);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    // New rules can refer to sensors that do not exist on the bridge yet. This describer also
    // knows the planned ones by their placeholders, so those rules can be put into words like the
    // existing ones.
    const pellanor::V1Describer describer = reviewDescriber(ctx.store->snapshot(), m_plan);
    // Shows the rule's name with its meaning as a sentence below. The describer is captured by
    // reference, which holds only because every row is built before the constructor returns.
    const auto ruleLine = [&describer](const pellanor::V1Rule &rule, QWidget *parent) {
        auto *line = new QWidget(parent);
        auto *lines = new QVBoxLayout(line);
        lines->setContentsMargins(22, 0, 0, 0);
        lines->setSpacing(1);
        lines->addWidget(reviewText(toQString(rule.name), monospacedFont(10), Theme::secondaryLabel, line));
        lines->addWidget(new AutoPhraseText(describer.summarize(rule).sentence(), textFont(TextStyle::callout), line));
        return line;
    };
    // Caption style is the quieter form, used for the rules that stay unchanged.
    const auto nameLine = [](const QString &text, bool caption, QWidget *parent) {
        return reviewText(text, textFont(caption ? TextStyle::caption : TextStyle::callout),
            caption ? Theme::secondaryLabel : Theme::label, parent);
    };
    // The numbers passed to reviewSectionTitle are fixed per part of the plan and do not depend on
    // which sections appear. A plan with only new and kept rules uses 1 and 4 and shows two
    // sections.
    if (!m_plan.createSensors.empty()) {
        QWidget *box = section(reviewSectionTitle(0, m_plan.createSensors.size()), u"plus.circle.fill"_s, Theme::green, list);
        for (const pellanor::PlannedSensor &sensor : m_plan.createSensors) {
            box->layout()->addWidget(nameLine(toQString(sensor.name), false, box));
        }
        column->addWidget(box);
    }
    if (!m_plan.create.empty()) {
        QWidget *box = section(reviewSectionTitle(1, m_plan.create.size()), u"plus.circle.fill"_s, Theme::green, list);
        for (const pellanor::V1Rule &rule : m_plan.create) {
            box->layout()->addWidget(ruleLine(rule, box));
        }
        column->addWidget(box);
    }
    if (!m_plan.deleteRules.empty()) {
        QWidget *box = section(reviewSectionTitle(2, m_plan.deleteRules.size()), u"minus.circle.fill"_s, Theme::red, list);
        for (const pellanor::V1Rule &rule : m_plan.deleteRules) {
            box->layout()->addWidget(ruleLine(rule, box));
        }
        column->addWidget(box);
    }
    if (!m_plan.deleteSensors.empty()) {
        QWidget *box
            = section(reviewSectionTitle(3, m_plan.deleteSensors.size()), u"minus.circle.fill"_s, Theme::red, list);
        for (const pellanor::V1Sensor &sensor : m_plan.deleteSensors) {
            // Items already on the bridge carry their id, since names need not be unique: a sensor
            // "Hall" with id 12 reads "Hall (#12)". Planned sensors above are listed by name
            // alone.
            box->layout()->addWidget(
                nameLine(toQString(sensor.name) + u" (#"_s + toQString(sensor.id) + u')', false, box));
        }
        column->addWidget(box);
    }
    if (!m_plan.keep.empty()) {
        QWidget *box
            = section(reviewSectionTitle(4, m_plan.keep.size()), u"checkmark.circle"_s, Theme::secondaryLabel, list);
        for (const pellanor::V1Rule &rule : m_plan.keep) {
            box->layout()->addWidget(
                nameLine(toQString(rule.name) + u" (#"_s + toQString(rule.id) + u')', true, box));
        }
        column->addWidget(box);
    }
    column->addWidget(new SwitchConfigLabel(u"lock.shield"_s,
        u"Only rules and sensors named “VRK:” are created or removed. Rules from other apps are never touched."_s,
        Theme::secondaryLabel, textFont(TextStyle::caption), list, true));
    // Takes up the spare height, so a short list stays at the top of the scroll area instead of
    // spreading out.
    column->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    layout->addWidget(reviewDivider(this));

    auto *footer = new QWidget(this);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(14, 14, 14, 14);
    footerRow->setSpacing(8);
    m_spinner = new BusyIndicator(14, footer);
    m_applyingText = reviewText(u"Applying…"_s, textFont(TextStyle::body), Theme::secondaryLabel, footer);
    // reviewText turns wrapping on; beside the stretch in this row the text could otherwise be
    // squeezed onto two lines.
    m_applyingText->setWordWrap(false);
    footerRow->addWidget(m_spinner);
    footerRow->addWidget(m_applyingText);
    footerRow->addStretch(1);
    m_cancel = new QPushButton(u"Cancel"_s, footer);
    setStandardShortcut(m_cancel, QKeySequence::Cancel);
    connect(m_cancel, &QPushButton::clicked, this, &AutoPlanReview::cancelled);
    m_apply = makeProminentButton(u"Apply to Bridge"_s, footer);
    // Makes Return trigger Apply when the page sits in a dialog.
    m_apply->setDefault(true);
    m_apply->setAutoDefault(true);
    connect(m_apply, &QPushButton::clicked, this, &AutoPlanReview::applyRequested);
    footerRow->addWidget(m_cancel);
    footerRow->addWidget(m_apply);
    layout->addWidget(footer);
    // Has to come after the footer is built, because it uses the spinner, the text and both
    // buttons.
    setApplying(applying);
}

// Returns a box that holds only its heading; the caller appends the rows through box->layout() and
// then adds the box to the column. The heading is also recorded in m_sections, as a plain pointer
// to a widget that the box owns.
QWidget *AutoPlanReview::section(const QString &title, const QString &symbol, Theme::Role role, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *heading = new SwitchConfigLabel(symbol, title, role, textFont(TextStyle::headline, QFont::DemiBold), box);
    m_sections.push_back(heading);
    column->addWidget(heading);
    return box;
}

// Both buttons are disabled while applying, so a second click cannot request the same plan again
// and the run cannot be cancelled from here. Passing false enables them again, for example for
// another try.
void AutoPlanReview::setApplying(bool applying)
{
    m_spinner->setVisible(applying);
    m_spinner->setRevealed(applying, false);
    m_applyingText->setVisible(applying);
    m_cancel->setEnabled(!applying);
    m_apply->setEnabled(!applying);
}

// Titles come in the order the sections were built, without the skipped ones; an empty plan gives
// an empty list.
QStringList AutoPlanReview::sectionTitles() const
{
    QStringList titles;
    for (const SwitchConfigLabel *heading : m_sections) {
        titles << heading->text();
    }
    return titles;
}

}
