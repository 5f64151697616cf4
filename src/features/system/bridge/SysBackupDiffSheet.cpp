/*
 * Draws the comparison of two snapshots: source pickers on top, then either a placeholder or a
 * list of differences beside a table of fields, and a footer with errors and the report. Controls
 * write to the model only; the model's changed() signal leads to refresh(), which sets every
 * state-dependent control and rebuilds list and detail pane from scratch. Because rebuilding the
 * list also moves its current row, m_filling marks that time so the move is not taken for a user's
 * choice. Page numbers in the stack and chip positions are shared between constructor and
 * refresh().
 */
#include "features/system/bridge/SysBackupDiffSheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

#include "features/system/SysBadges.h"
#include "features/system/SysFiles.h"
#include "pellanor/core/Text.h"
#include "shared/BusyIndicator.h"
#include "shared/EmptyState.h"
#include "shared/FooterMessage.h"
#include "shared/MasterDetailSplit.h"
#include "shared/Separator.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

namespace vantrelisk
{

using namespace Qt::StringLiterals;
using Change = SysDiffEntry::Change;
using Source = SysBackupDiffModel::Source;

namespace
{

// The `changed` case breaks out to the final return, so the function yields a role on every path
// while the switch still names each case. changeSymbol() is built the same way.
Theme::Role changeRole(Change change)
{
    switch (change) {
    case Change::added:
        return Theme::green;
    case Change::removed:
        return Theme::red;
    case Change::changed:
        break;
    }
    return Theme::orange;
}

QString changeSymbol(Change change)
{
    switch (change) {
    case Change::added:
        return u"plus.circle.fill"_s;
    case Change::removed:
        return u"minus.circle.fill"_s;
    case Change::changed:
        break;
    }
    return u"pencil.circle.fill"_s;
}

QFrame *divider(QWidget *parent)
{
    auto *line = separatorLine(Qt::Horizontal, parent);
    return line;
}

QLabel *secondaryLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    setTextRole(label, Theme::secondaryLabel);
    return label;
}

}

SysBackupDiffSheet::SysBackupDiffSheet(pellanor::BridgeConnection &bridge, SplitSettingsHub &splits, Source before,
    Source after, bool autoCompare, QWidget *parent)
    : QWidget(parent)
    , m_model(new SysBackupDiffModel(bridge, std::move(before), std::move(after), this))
    , m_settings(splits.settings())
{
    setObjectName(u"backupDiffSheet"_s);
    setMinimumSize(900, 600);
    resize(1000, 680);
    auto *layout = new QVBoxLayout(this);

    auto *header = new QHBoxLayout;
    header->addWidget(secondaryLabel(u"Before"_s, this));
    m_beforePicker = makePicker(true);
    header->addWidget(m_beforePicker);
    auto *arrow = new QLabel(this);
    arrow->setPixmap(symbolPixmap(u"arrow.right", QSize(14, 14), Theme::color(Theme::secondaryLabel, palette())));
    header->addWidget(arrow);
    header->addWidget(secondaryLabel(u"After"_s, this));
    m_afterPicker = makePicker(false);
    header->addWidget(m_afterPicker);
    header->addStretch();
    m_ignore = new QCheckBox(u"Ignore live state"_s, this);
    m_ignore->setObjectName(u"ignoreLiveState"_s);
    m_ignore->setToolTip(
        u"Hide sensor readings, light on/off/brightness, timestamps and other values that change on their own"_s);
    // Ticked before the signal is connected, so this does not call the model. It has to agree with
    // the model's own starting value, also true, because refresh() never sets this box.
    m_ignore->setChecked(true);
    connect(m_ignore, &QCheckBox::toggled, this, [this](bool on) { m_model->setIgnoreVolatile(on); });
    header->addWidget(m_ignore);
    m_busy = new BusyIndicator(16, this);
    header->addWidget(m_busy);
    m_compare = new QPushButton(u"Compare"_s, this);
    m_compare->setObjectName(u"compare"_s);
    m_compare->setDefault(true);
    connect(m_compare, &QPushButton::clicked, m_model, &SysBackupDiffModel::compare);
    header->addWidget(m_compare);
    layout->addLayout(header);
    layout->addWidget(divider(this));

    m_stack = new QStackedLayout;
    EmptyStateAction again { .title = u"Compare"_s, .help = {}, .isEnabled = true, .action = [this] { m_model->compare(); } };
    auto *placeholder = new EmptyState(u"Compare Backups"_s, u"arrow.left.arrow.right"_s,
        u"Pick a \u201Cbefore\u201D backup and an \u201Cafter\u201D backup (or the live bridge), then compare to see every "
        u"resource that was added, removed or changed."_s,
        EmptyState::Style::page, again, std::nullopt, this);
    // The button is made inside EmptyState, so it is looked up among the children to let refresh()
    // enable and disable it. The result may be null, which refresh() checks.
    m_placeholderCompare = placeholder->findChild<QPushButton *>();
    m_stack->addWidget(placeholder);

    auto *master = new QWidget(this);
    auto *masterLayout = new QVBoxLayout(master);
    auto *chips = new QHBoxLayout;
    for (const Change change : { Change::added, Change::removed, Change::changed }) {
        auto *chip = new QPushButton(master);
        chip->setFlat(true);
        chip->setObjectName(u"chip"_s + changeTitle(change));
        connect(chip, &QPushButton::clicked, this, [this, change] { m_model->toggleChangeFilter(change); });
        // The enumerator's value is the array index, here and in refresh(), so the values of
        // Change must stay within the bounds of m_chips.
        m_chips[int(change)] = chip;
        chips->addWidget(chip);
    }
    chips->addStretch();
    masterLayout->addLayout(chips);
    m_filter = new QLineEdit(master);
    m_filter->setObjectName(u"filter"_s);
    m_filter->setPlaceholderText(u"Filter"_s);
    connect(m_filter, &QLineEdit::textChanged, m_model, &SysBackupDiffModel::setSearch);
    masterLayout->addWidget(m_filter);
    m_list = new QTreeWidget(master);
    m_list->setObjectName(u"differences"_s);
    m_list->setHeaderHidden(true);
    m_list->setColumnCount(2);
    m_list->setRootIsDecorated(false);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        // Two kinds of current row are ignored: those set while fillList() runs, and group
        // headings, which carry no id in the user role. The id is stored as QString and converted
        // back to the UTF-8 string the model compares.
        if (!m_filling && item && item->data(0, Qt::UserRole).isValid()) {
            m_model->setSelection(pellanor::toStdString(item->data(0, Qt::UserRole).toString()));
        }
    });
    masterLayout->addWidget(m_list, 1);
    // The empty state for identical snapshots, one for each reading of "Ignore live state".
    for (const bool ignoring : { true, false }) {
        auto *empty = new EmptyState(u"No Differences"_s, u"checkmark.seal"_s,
            ignoring ? u"Configuration is identical (live state ignored)."_s : u"The two snapshots are identical."_s,
            EmptyState::Style::placeholder);
        empty->setParent(master);
        empty->setObjectName(ignoring ? u"noDifferences.ignoring"_s : u"noDifferences"_s);
        empty->hide();
        // Both texts share the list's column and its stretch. fillList() shows the list or one of
        // them, so the visible one takes the space.
        masterLayout->addWidget(empty, 1);
        (ignoring ? m_emptyIgnoring : m_empty) = empty;
    }

    m_detail = new QWidget(this);
    m_detail->setMinimumWidth(420);
    m_detailLayout = new QVBoxLayout(m_detail);
    auto *split = new MasterDetailSplit(splits, u"backupdiff"_s, master, m_detail,
        MasterDetailBounds { .minWidth = 280, .idealWidth = 320, .maxWidth = 420, .minDetailWidth = 360 }, this);
    // Added second, which makes it page 1 after the placeholder at page 0; refresh() selects pages
    // by these numbers.
    m_stack->addWidget(split);
    layout->addLayout(m_stack, 1);
    layout->addWidget(divider(this));

    auto *footer = new QHBoxLayout;
    m_error = new FooterMessage(TextStyle::body, this);
    m_error->setObjectName(u"error"_s);
    footer->addWidget(m_error);
    footer->addStretch(1);
    m_copy = new QPushButton(u"Copy Report"_s, this);
    m_copy->setObjectName(u"copyReport"_s);
    connect(m_copy, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(m_model->report()); });
    footer->addWidget(m_copy);
    auto *done = new QPushButton(u"Done"_s, this);
    done->setObjectName(u"done"_s);
    connect(done, &QPushButton::clicked, this, &SysBackupDiffSheet::done);
    footer->addWidget(done);
    layout->addLayout(footer);
    // Escape takes the same way out as the Done button.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &SysBackupDiffSheet::done);

    // Connected only now because refresh() touches the widgets made above. The direct call gives
    // the first drawing, as the model has not signalled anything yet.
    connect(m_model, &SysBackupDiffModel::changed, this, &SysBackupDiffSheet::refresh);
    refresh();
    // Comes after the connection so that the busy state and the result of this first run are
    // drawn.
    if (autoCompare && m_model->canCompare()) {
        m_model->compare();
    }
}

// Builds one of the two source buttons; `before` decides which side its menu sets. The button has
// no text yet: refresh() writes the source's label on it.
QToolButton *SysBackupDiffSheet::makePicker(bool before)
{
    auto *picker = new QToolButton(this);
    picker->setObjectName(before ? u"beforeSource"_s : u"afterSource"_s);
    picker->setPopupMode(QToolButton::InstantPopup);
    // Parented to the button, since setMenu() does not take ownership.
    auto *menu = new QMenu(picker);
    auto set = [this, before](Source source) {
        if (before) {
            m_model->setBefore(std::move(source));
        } else {
            m_model->setAfter(std::move(source));
        }
    };
    menu->addAction(u"Live Bridge"_s, this, [set] { set(Source::live()); });
    menu->addAction(u"Choose Backup File\u2026"_s, this, [this, set] {
        SysFiles::open(this, m_settings, FileKind::backup, { u"application/json"_s }, [set](std::optional<QString> path) {
            // A chooser closed without a file gives no path and leaves the source as it was, so an
            // earlier comparison stays on show.
            if (path) {
                set(Source::file(*path));
            }
        });
    });
    picker->setMenu(menu);
    return picker;
}

void SysBackupDiffSheet::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        refresh(); // the rows' colours are resolved against the palette when they are made
    }
}

void SysBackupDiffSheet::refresh()
{
    const SysBackupDiffModel &model = *m_model;
    m_beforePicker->setText(model.before().label());
    m_afterPicker->setText(model.after().label());
    const bool enabled = model.canCompare() && !model.isBusy();
    // While loading, the indicator takes the place of this button. The placeholder's button stays
    // visible and is only disabled.
    m_compare->setVisible(!model.isBusy());
    m_compare->setEnabled(enabled);
    if (m_placeholderCompare) {
        m_placeholderCompare->setEnabled(enabled);
    }
    m_busy->setVisible(model.isBusy());
    m_stack->setCurrentIndex(model.isCompared() ? 1 : 0);
    m_error->setMessage(u"exclamationmark.triangle"_s, Theme::red, model.error().value_or(QString()));
    m_copy->setVisible(model.isCompared());
    for (const Change change : { Change::added, Change::removed, Change::changed }) {
        QPushButton *chip = m_chips[int(change)];
        chip->setText(QString::number(model.count(change)) + u" "_s + changeTitle(change).toLower());
        // Without a filter each chip has its own colour. With the filter on `removed`, that chip
        // stays red while the other two turn grey; their counts stay, as they cover all entries.
        const bool dimmed = model.changeFilter() && *model.changeFilter() != change;
        setTextRole(chip, dimmed ? Theme::secondaryLabel : changeRole(change));
    }
    fillList();
    fillDetail();
}

// Rebuilds the tree from the model's groups, already filtered and in order, and puts the current
// row back by its id because the old items are gone.
void SysBackupDiffSheet::fillList()
{
    const SysBackupDiffModel &model = *m_model;
    m_filling = true;
    m_list->clear();
    QTreeWidgetItem *current = nullptr;
    for (const SysBackupDiffModel::Group &group : model.groups()) {
        auto *heading = new QTreeWidgetItem(m_list, { group.key });
        // Enabled but not selectable, so a heading never gets the highlight of a chosen row.
        heading->setFlags(Qt::ItemIsEnabled);
        heading->setForeground(0, Theme::color(Theme::secondaryLabel, palette()));
        for (const SysDiffEntry *entry : group.entries) {
            // The second column holds the number of differing fields, for changed entries only;
            // added and removed ones leave it blank.
            auto *row = new QTreeWidgetItem(heading, { pellanor::toQString(entry->name),
                entry->change == Change::changed ? QString::number(entry->fields.size()) : QString() });
            row->setIcon(0, symbolIcon(changeSymbol(entry->change), Theme::color(changeRole(entry->change), palette())));
            row->setForeground(1, Theme::color(Theme::secondaryLabel, palette()));
            const QString id = pellanor::toQString(entry->id());
            row->setData(0, Qt::UserRole, id);
            if (model.selection() && pellanor::toQString(*model.selection()) == id) {
                current = row;
            }
        }
        heading->setExpanded(true);
    }
    // When the filter hides the selected entry no row becomes current, yet the detail pane goes on
    // showing it.
    if (current) {
        m_list->setCurrentItem(current);
    }
    // Asks for all entries, not the visible ones: a filter without hits shows an empty list and
    // not the claim that nothing differs.
    const bool none = model.entries().empty();
    m_list->setVisible(!none);
    m_emptyIgnoring->setVisible(none && model.ignoresVolatile());
    m_empty->setVisible(none && !model.ignoresVolatile());
    // Cleared last, after setCurrentItem() has sent its signal.
    m_filling = false;
}

void SysBackupDiffSheet::fillDetail()
{
    // takeAt() hands the layout item to the caller, while the widget still belongs to the pane;
    // both have to be disposed of separately.
    while (QLayoutItem *item = m_detailLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide(); // gone from the pane now, not only once the deferred deletion runs
            widget->deleteLater();
        }
        delete item;
    }
    const SysDiffEntry *entry = m_model->selected();
    if (!entry) {
        auto *hint = secondaryLabel(u"Select a resource"_s, m_detail);
        hint->setAlignment(Qt::AlignCenter);
        m_detailLayout->addWidget(hint, 1);
        return;
    }
    auto *title = new QHBoxLayout;
    auto *symbol = new QLabel(m_detail);
    symbol->setPixmap(symbolPixmap(changeSymbol(entry->change), QSize(18, 18),
        Theme::color(changeRole(entry->change), palette())));
    title->addWidget(symbol);
    auto *name = new QLabel(pellanor::toQString(entry->name), m_detail);
    name->setObjectName(u"detailName"_s);
    name->setFont(textFont(TextStyle::headline, QFont::Bold));
    title->addWidget(name);
    title->addWidget(new SysPill(changeTitle(entry->change), changeRole(entry->change), std::nullopt, m_detail));
    title->addStretch();
    // The row is wrapped in a widget because the clearing loop above removes widgets only. Added
    // as a bare layout, its labels would stay behind in the pane at the next refresh.
    auto *titleRow = new QWidget(m_detail);
    titleRow->setLayout(title);
    m_detailLayout->addWidget(titleRow);

    auto *where = secondaryLabel(pellanor::toQString(entry->api) + u" "_s + pellanor::toQString(entry->section)
            + u" \u00B7 "_s + pellanor::toQString(entry->key),
        m_detail);
    where->setFont(monospacedFont(10));
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_detailLayout->addWidget(where);

    auto *table = new QTableWidget(int(entry->fields.size()), 3, m_detail);
    table->setObjectName(u"fields"_s);
    table->setHorizontalHeaderLabels({ u"Field"_s, u"Before"_s, u"After"_s });
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(true);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setColumnWidth(0, 220);
    table->setColumnWidth(1, 200);
    const QFont mono = monospacedFont(11);
    for (int row = 0; row < int(entry->fields.size()); ++row) {
        const SysFieldDiff &field = entry->fields[std::size_t(row)];
        // A side without the field shows a grey dash. A value that is present but empty is no
        // dash: its cell stays blank.
        auto cell = [&](const std::optional<std::string> &text, Theme::Role role) {
            auto *item = new QTableWidgetItem(text ? pellanor::toQString(*text) : u"\u2014"_s);
            item->setFont(mono);
            item->setForeground(Theme::color(text ? role : Theme::secondaryLabel, palette()));
            return item;
        };
        auto *path = new QTableWidgetItem(pellanor::toQString(field.path));
        path->setFont(mono);
        table->setItem(row, 0, path);
        table->setItem(row, 1, cell(field.old, Theme::red));
        table->setItem(row, 2, cell(field.now, Theme::green));
    }
    // Runs after the cells are filled, since the wrapped text decides the row heights.
    table->resizeRowsToContents();
    m_detailLayout->addWidget(table, 1);
}

}
