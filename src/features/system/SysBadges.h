#pragma once

#include <optional>

#include <QLabel>
#include <QWidget>

#include "shared/Theme.h"

class QGridLayout;

namespace vantrelisk
{

// A rounded panel with an optional heading row (symbol, title, accessory) above its content.
class SysCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysCard)

public:
    // Takes ownership of `content` and `accessory`. A symbol alone makes no heading row.
    SysCard(std::optional<QString> title, std::optional<QString> symbol, QWidget *content, QWidget *accessory = nullptr,
        QWidget *parent = nullptr);

    bool hasHeading() const { return m_heading != nullptr; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_heading = nullptr;
};

// A small capsule label tinted by one colour.
class SysPill final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysPill)

public:
    SysPill(QString text, Theme::Role tint, std::optional<QString> symbol = std::nullopt, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    Theme::Role m_tint;
    std::optional<QString> m_symbol;
};

// One label and value in a two-column grid; callers put several into one grid so they line up.
struct SysInfoRow
{
    QString label;
    QString value;
    bool monospaced = false;
    bool copyable = false;

    struct Cells
    {
        QLabel *label;
        QLabel *value;
    };
    // Appends the row below the grid's last row.
    Cells addTo(QGridLayout &grid) const;
};

// The value cell of an info row: selectable, at most three lines (the third ends in "…" when cut), and a "Copy"
// menu item for the whole value when copyable.
class SysInfoValue final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysInfoValue)

public:
    SysInfoValue(QString value, bool monospaced, bool copyable, QWidget *parent = nullptr);
    QString value() const { return m_value; }
    // A new value in the same widget, so a selection's focus or an open menu stays.
    void setValue(QString value);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString shownText(int width) const;

    QString m_value;
};

// A battery symbol in its state's colour, with the percentage when asked; nothing at all without a level.
class SysBattery final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysBattery)

public:
    SysBattery(std::optional<int> level, std::optional<QString> state, bool showsText, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<int> m_level;
    std::optional<QString> m_state;
    bool m_showsText;
};

// A dot in the colour of a Zigbee status and, unless compact, its full or short label.
class SysZigbeeStatus final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysZigbeeStatus)

public:
    SysZigbeeStatus(std::optional<QString> status, bool compact, bool isShort, QWidget *parent = nullptr);

    QString label() const;
    QString shortLabel() const;
    QColor color() const;
    QString shownText() const; // empty when compact
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_status;
    bool m_compact;
    bool m_short;
};

}
