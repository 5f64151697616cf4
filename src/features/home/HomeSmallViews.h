#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <QColor>
#include <QFrame>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include "shared/ControlAccessibility.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QSettings;
class QVBoxLayout;

namespace pellanor
{
struct HueGroup;
}

namespace vantrelisk
{

// The titled, framed card around each block of a room or zone page.
class HomeCard final : public QFrame
{
    Q_OBJECT

public:
    // No symbol starts the title line with the title.
    explicit HomeCard(const QString &title, const QString &symbol = {}, QWidget *parent = nullptr);

    // Shown at the trailing end of the title line; the card takes ownership.
    void setAccessory(QWidget *accessory);
    // The card's body below the title line; the card takes ownership.
    void setContent(QWidget *content);
    QLabel *titleLabel() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_titleLine;
    QVBoxLayout *m_column;
    QLabel *m_title;
    QWidget *m_accessory = nullptr;
    QWidget *m_content = nullptr;
};

// One label and value line of a fact grid; only the empty text (or none) hides the row.
namespace HomeInfoRow
{
bool isShown(const std::optional<QString> &value);
QString copyTitle(const QString &label); // "Copy " and the label
// Adds the row at `row` of `grid` (label in column 0, value in column 1) and returns whether it was added.
bool add(
    QGridLayout &grid, int row, const QString &label, const std::optional<QString> &value, bool monospaced = false);
// The row's context menu: one item that puts the value alone on the clipboard.
QMenu *makeMenu(const QString &label, const QString &value, QWidget *parent);
}

// The two colours of a group icon's gradient: the first and last given, yellow twice when none.
std::pair<QColor, QColor> homeGroupIconColors(std::span<const QColor> colors);

// The square icon of a room or zone, filled with its lit lights' colours while on.
// Decoration beside the group's name, so hidden from assistive technology.
class HomeGroupIcon final : public QWidget, public AccessibleControl
{
    Q_OBJECT

public:
    explicit HomeGroupIcon(int size, QWidget *parent = nullptr);

    void setGroup(const pellanor::HueGroup &group);
    void setColors(std::vector<QColor> colors);
    void setOn(bool on);

    QString symbol() const { return m_symbol; }
    bool isOn() const { return m_on; }
    const std::vector<QColor> &colors() const { return m_colors; }
    QSize sizeHint() const override { return { m_size, m_size }; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
    QString accessibleDefaultName() const override { return {}; }
    void updateAccessibleState(QAccessible::State &state) const override { state.invisible = true; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
    QString m_symbol;
    std::vector<QColor> m_colors;
    bool m_on = false;
};

namespace HomeTransition
{
struct Option
{
    int milliseconds;
    QString label;
};
std::span<const Option> options();
// The option's label, else the number followed by " ms".
QString label(int milliseconds);
}

// The compact menu that picks the default transition of every Home command ("home.transitionMs").
class HomeTransitionMenu final : public QToolButton
{
    Q_OBJECT

public:
    explicit HomeTransitionMenu(QSettings &settings, QWidget *parent = nullptr);

    // Re-reads the stored value; another menu may have changed it.
    void refresh();

private:
    void rebuildMenu();

    QSettings &m_settings;
    QMenu *m_menu;
};

}
