#pragma once

#include <vector>

#include <QString>
#include <QWidget>

#include "shared/Theme.h"

class QLabel;
class QVBoxLayout;

namespace vantrelisk
{

// One section of a grouped form: an optional header, a rounded card of rows split by hairlines, an optional
// footer in the caption style.
class SettingsSection final : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsSection(const QString &header = {}, QWidget *parent = nullptr);

    // A row of the whole width.
    void addRow(QWidget *row);
    // The label on the leading side, the content on the trailing side.
    QWidget *addRow(const QString &label, QWidget *content);
    // Shows or hides a row together with the hairline above it.
    void setRowVisible(QWidget *row, bool visible);
    QLabel *setFooter(const QString &text);

private:
    QWidget *m_card;
    QVBoxLayout *m_rows;
    QVBoxLayout *m_column;
};

// A page of sections, scrolled when the window is too low for it.
QWidget *makeSettingsPage(const std::vector<QWidget *> &sections, QWidget *parent = nullptr);

// A label in a text style and role of the theme.
QLabel *styledLabel(const QString &text, TextStyle style, Theme::Role role, QWidget *parent = nullptr);

}
