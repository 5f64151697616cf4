/*
 * Shows either a scrolling list of rows or an empty state in the same place, above a divider and a
 * bar with a note and an add button. setRows decides which of the two is visible, and
 * setEmptyState follows the rows present at that moment, so the two can be called in either order.
 * Widgets that are replaced go through deleteLater, because a replacement can be set off by a
 * signal from the very row being replaced.
 */
#include "features/settings/HotkeyListPage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "shared/EmptyState.h"
#include "shared/Separator.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

SettingsListPage::SettingsListPage(const QString &addTitle, const QString &note, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Rows wider than the window scroll sideways rather than lose their ends.
    m_list = new QScrollArea(this);
    m_list->setAccessibleName(u"Shortcuts"_s);
    m_list->setObjectName(u"rows"_s);
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_content = new QWidget(m_list);
    m_content->setBackgroundRole(QPalette::Base);
    m_content->setAutoFillBackground(true);
    auto *inset = new QVBoxLayout(m_content);
    inset->setContentsMargins(8, 8, 8, 8); // the inset list
    inset->setSpacing(0);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(0);
    inset->addLayout(m_rowsLayout);
    // Takes up the spare height, so a few rows stay at the top instead of spreading out.
    inset->addStretch(1);
    m_list->setWidget(m_content);
    column->addWidget(m_list, 1);

    auto *divider = separatorLine(Qt::Horizontal, this);
    divider->setObjectName(u"divider"_s);
    column->addWidget(divider);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    m_add = new QPushButton(symbolIcon(u"plus"), addTitle, this);
    m_add->setObjectName(u"add"_s);
    bar->addWidget(m_add);
    bar->addStretch(1);
    m_note = new QLabel(note, this);
    m_note->setObjectName(u"note"_s);
    m_note->setFont(textFont(TextStyle::caption));
    setTextRole(m_note, Theme::secondaryLabel);
    bar->addWidget(m_note);
    column->addLayout(bar);
    // Starts out empty, with list and add button hidden; both must exist by this point.
    setRows({});
}

// The state must not be null, and a replaced one is hidden at once because its deletion waits for
// the event loop.
void SettingsListPage::setEmptyState(EmptyState *state)
{
    // The cast relies on the constructor having installed a QVBoxLayout.
    auto *column = static_cast<QVBoxLayout *>(layout());
    if (m_empty) {
        column->removeWidget(m_empty);
        m_empty->hide();
        m_empty->deleteLater();
    }
    m_empty = state;
    state->setParent(this);
    // Has the same stretch as the list. One of the two is hidden at a time, so the visible one
    // gets the full height.
    column->insertWidget(0, state, 1);
    state->setVisible(m_rows.empty());
}

// Pass new widgets: those from the previous call are scheduled for deletion here.
void SettingsListPage::setRows(const std::vector<QWidget *> &rows)
{
    for (QWidget *row : m_rows) {
        m_rowsLayout->removeWidget(row);
        row->hide(); // a recorder in it lets the hot keys return at once
        row->deleteLater();
    }
    m_rows = rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QWidget *row = rows[i];
        row->setParent(m_content);
        // Stripes by position: rows 0 and 2 get the base colour, row 1 the alternate one.
        row->setBackgroundRole(i % 2 == 0 ? QPalette::Base : QPalette::AlternateBase);
        row->setAutoFillBackground(true);
        m_rowsLayout->addWidget(row);
        // setParent leaves a widget hidden, so it has to be shown explicitly.
        row->show();
    }
    const bool empty = rows.empty();
    m_list->setVisible(!empty);
    m_add->setVisible(!empty);
    if (m_empty) {
        m_empty->setVisible(empty);
    }
}

}
