/*
 * Builds the sidebar column and keeps it in step with the model in both directions. A click on a
 * row goes through takeSelection to the model, while a change in the model comes back through
 * showSelection, with m_syncing keeping the second from triggering the first. The status bar at
 * the bottom belongs to one bridge and is replaced by followCurrent when the current bridge
 * changes.
 */
#include "app/Sidebar.h"

#include <QEvent>
#include <QListWidget>
#include <QVBoxLayout>

#include "app/BridgePicker.h"
#include "app/ConnectionStatusBar.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// Set on section rows and left unset on headings, so its validity is what tells the two apart.
constexpr int sectionRole = Qt::UserRole + 1;

}

Sidebar::Sidebar(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_picker(new BridgePicker(model, this))
    , m_list(new QListWidget(this))
    , m_column(new QVBoxLayout(this))
{
    setObjectName(u"sidebar"_s);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    auto *pickerBox = new QVBoxLayout;
    pickerBox->setContentsMargins(10, 2, 10, 6);
    pickerBox->addWidget(m_picker);
    m_column->addLayout(pickerBox);

    m_list->setObjectName(u"sections"_s);
    m_list->setAccessibleName(u"Sections"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setIconSize(QSize(16, 16));
    m_list->setAttribute(Qt::WA_MacShowFocusRect, false);
    for (AppSectionGroup group : allSectionGroups()) {
        auto *heading = new QListWidgetItem(rawValue(group), m_list);
        // Without flags a heading cannot be selected, so takeSelection can rely on a selected row
        // carrying a section.
        heading->setFlags(Qt::NoItemFlags);
        heading->setFont(textFont(TextStyle::caption, QFont::DemiBold));
        heading->setSizeHint(QSize(0, 26));
        for (AppSection section : sectionsIn(group)) {
            auto *row = new QListWidgetItem(symbolIcon(sectionSymbol(section)), sectionTitle(section), m_list);
            row->setData(sectionRole, int(section));
            row->setSizeHint(QSize(0, 26));
        }
    }
    // The stretch gives the list the spare height, and a status bar appended later lands below it.
    m_column->addWidget(m_list, 1);
    // Has to follow the loop above, since it colours the heading items already in the list.
    applyPalette();

    connect(m_list, &QListWidget::itemSelectionChanged, this, &Sidebar::takeSelection);
    connect(&m_model, &AppModel::selectedSectionChanged, this, &Sidebar::showSelection);
    connect(&m_model, &AppModel::connectionsChanged, this, &Sidebar::followCurrent);
    connect(&m_model, &AppModel::selectedBridgeIDChanged, this, &Sidebar::followCurrent);
    showSelection();
    followCurrent();
}

void Sidebar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyPalette(); // the desktop went from light to dark or back
    }
}

void Sidebar::applyPalette()
{
    // The list sits on the window's colour, as a sidebar does, not on the colour of a text field.
    QPalette listPalette = m_list->palette();
    listPalette.setColor(QPalette::Base, palette().color(QPalette::Window));
    m_list->setPalette(listPalette);
    const QColor headingColor = Theme::color(Theme::secondaryLabel, palette());
    // An item stores a fixed colour rather than a palette role, so headings are recoloured at each
    // palette change.
    for (int row = 0; row < m_list->count(); ++row) {
        if (QListWidgetItem *item = m_list->item(row); !item->data(sectionRole).isValid()) {
            item->setForeground(headingColor);
        }
    }
}

// Clearing and setting the selection both emit itemSelectionChanged at once. Without m_syncing,
// the clear would reach takeSelection with nothing selected and wipe the section in the model.
void Sidebar::showSelection()
{
    m_syncing = true;
    const std::optional<AppSection> selected = m_model.selectedSection();
    m_list->clearSelection();
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        if (selected && item->data(sectionRole).isValid() && item->data(sectionRole).toInt() == int(*selected)) {
            item->setSelected(true);
            // NoUpdate moves the keyboard position to the row without altering the selection just
            // made.
            m_list->setCurrentItem(item, QItemSelectionModel::NoUpdate);
        }
    }
    m_syncing = false;
}

void Sidebar::takeSelection()
{
    if (m_syncing) {
        return;
    }
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    // Ctrl+click can deselect the row in single selection mode, which the model records as no
    // section.
    if (selected.isEmpty()) {
        m_model.setSelectedSection(std::nullopt);
        return;
    }
    m_model.setSelectedSection(AppSection(selected.front()->data(sectionRole).toInt()));
}

// Keeps the bar if it already serves the current bridge. m_statusBarFor turns null when its bridge
// is destroyed, so a bar left from a dead bridge never counts as a match, even if a new bridge
// reuses the address.
void Sidebar::followCurrent()
{
    pellanor::BridgeConnection *current = m_model.current();
    if ((m_statusBar && m_statusBarFor && m_statusBarFor == current) || (!current && !m_statusBar)) {
        return;
    }
    if (m_statusBar) {
        // Hidden first because deletion waits for the event loop, and a hidden widget takes no
        // room beside the new bar.
        m_statusBar->hide();
        m_statusBar->deleteLater();
    }
    m_statusBarFor = current;
    if (current) {
        m_statusBar = new ConnectionStatusBar(m_model, *current, this);
        m_column->addWidget(m_statusBar);
    }
}

}
