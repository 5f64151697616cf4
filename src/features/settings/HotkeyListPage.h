#pragma once

#include <vector>

#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QPushButton;

namespace vantrelisk
{

class EmptyState;

// The frame of the settings tabs that list hot keys or triggers: the rows, or an empty state while there are none,
// a divider, and a bar with the add button and a note. The tab fills it.
class SettingsListPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsListPage)

public:
    SettingsListPage(const QString &addTitle, const QString &note, QWidget *parent = nullptr);

    QPushButton *addButton() const { return m_add; }
    QScrollArea *list() const { return m_list; }
    int rowCount() const { return int(m_rows.size()); }
    EmptyState *emptyState() const { return m_empty; }
    // Replaces the empty state; the page owns it.
    void setEmptyState(EmptyState *state);
    // Replaces the rows, in this order; the page owns them. None shows the empty state.
    void setRows(const std::vector<QWidget *> &rows);

private:
    QScrollArea *m_list;
    QWidget *m_content;
    QVBoxLayout *m_rowsLayout;
    std::vector<QWidget *> m_rows;
    EmptyState *m_empty = nullptr;
    QPushButton *m_add;
    QLabel *m_note;
};

}
