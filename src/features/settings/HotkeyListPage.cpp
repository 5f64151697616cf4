#include "features/settings/HotkeyListPage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "shared/EmptyState.h"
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

    m_list = new QListWidget(this);
    m_list->setObjectName(u"rows"_s);
    m_list->setAlternatingRowColors(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setContentsMargins(0, 0, 0, 0);
    auto *inset = new QVBoxLayout;
    inset->setContentsMargins(8, 8, 8, 8);
    inset->addWidget(m_list);
    column->addLayout(inset, 1);

    auto *divider = new QFrame(this);
    divider->setObjectName(u"divider"_s);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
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
}

void SettingsListPage::setEmptyState(EmptyState *state)
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    const bool empty = m_list->count() == 0;
    if (m_empty) {
        column->removeWidget(m_empty);
        m_empty->deleteLater();
        m_empty->hide();
    }
    m_empty = state;
    state->setParent(this);
    column->insertWidget(0, state, 1);
    state->setVisible(empty);
}

void SettingsListPage::setRows(const std::vector<QWidget *> &rows)
{
    m_list->clear();
    for (QWidget *row : rows) {
        auto *item = new QListWidgetItem(m_list);
        item->setFlags(Qt::ItemIsEnabled);
        m_list->setItemWidget(item, row);
        item->setSizeHint(row->sizeHint());
    }
    const bool empty = rows.empty();
    m_list->setVisible(!empty);
    m_add->setVisible(!empty);
    if (m_empty) {
        m_empty->setVisible(empty);
    }
}

void SettingsListPage::relayoutRows()
{
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        if (QWidget *row = m_list->itemWidget(item)) {
            item->setSizeHint(row->sizeHint());
        }
    }
}

}
