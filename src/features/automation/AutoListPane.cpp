/*
 * Puts together a list column: a scroll area of rows, keyboard navigation over it and a footer
 * with an add button and a count. Rows are created under the holder first and given their place in
 * the layout separately, which lets a kept row be moved without being rebuilt. Order, selection
 * and count are handed over in one call.
 */
#include "features/automation/AutoListPane.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "shared/ListFooter.h"
#include "shell/AppModel.h"

namespace vantrelisk
{

void startAddingDevices(AppModel &model)
{
    // The room is cleared first, so anything reacting to the next call finds none left from an
    // earlier search.
    model.setAddDevicesRoomID(std::nullopt);
    model.setAddingDevices(true);
}

AutoListPane::AutoListPane(Names names, std::function<void()> add, KeyboardListNavigation::Select select,
    KeyboardListNavigation::RowFor rowFor, QWidget *parent)
    : QWidget(parent)
    , m_rowName(std::move(names.row))
    , m_scroll(new QScrollArea(this))
    , m_rowsHolder(new QWidget)
    , m_rowsLayout(new QVBoxLayout(m_rowsHolder))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_scroll->setObjectName(names.list);
    // Without a space indexOf() gives -1, so mid(0) keeps the whole text.
    m_scroll->setAccessibleName(names.add.mid(names.add.indexOf(u' ') + 1)); // "Add Switches": "Switches"
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_rowsLayout->setContentsMargins(6, 6, 6, 6);
    m_rowsLayout->setSpacing(2);
    // The stretch holds a short list at the top; rows have to be inserted before it.
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(m_rowsHolder);
    column->addWidget(m_scroll, 1);
    m_navigation = new KeyboardListNavigation(*m_scroll, std::move(select), std::move(rowFor));
    m_footer = new ListFooter(this);
    m_footer->addLeading(new ListFooterButton(QStringLiteral("plus"), names.add, true, std::move(add)));
    column->addWidget(m_footer);
}

AutoSelectableRow *AutoListPane::row(const std::string &id) const
{
    return keptRow(m_rows, id);
}

void AutoListPane::setNavigation(QStringList keys, std::optional<QString> selected, const QString &count)
{
    m_navigation->setIDs(std::move(keys));
    m_navigation->setSelection(std::move(selected));
    m_footer->setTrailingText(count);
}

// Gives the row its parent and name only; it has no place in the layout until insertRow().
AutoSelectableRow *AutoListPane::newRow(QWidget *content, std::function<void()> action)
{
    auto *selectable = new AutoSelectableRow(content, std::move(action), m_rowsHolder);
    selectable->setObjectName(m_rowName);
    return selectable;
}

void AutoListPane::insertRow(int position, AutoSelectableRow *row)
{
    // Qt takes a widget out of its old place in the layout before inserting it, so a reused row
    // moves and is not listed twice. With `first` 0, three rows take positions 0 to 2 and the
    // stretch follows.
    m_rowsLayout->insertWidget(position, row);
}

}
