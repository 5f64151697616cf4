#pragma once

#include <QAbstractButton>
#include <QString>

#include "shared/Theme.h"

class QAction;
class QPushButton;
class QWidget;

namespace vantrelisk
{

// The main button of a row, drawn in the accent colour.
QPushButton *makeProminentButton(const QString &title, QWidget *parent = nullptr);
// Draws a button made elsewhere as a row's main one, filled in the accent colour; which button is the default (the
// one Return presses) is left as it is.
void makeProminent(QPushButton *button);
// Whether the button is drawn filled as a row's or a tool row's main one.
bool isProminent(const QAbstractButton *button);
// A screen's main action in its tool row: filled with `tint` (the bordered prominent look), again whenever the
// desktop's palette changes; calling it again changes the tint.
void prominentToolbarButton(QAbstractButton *button, Theme::Role tint);
// Takes that face off again: the button is back to the desktop's plain look.
void plainToolbarButton(QAbstractButton *button);
// A borderless button that reads as a link, its text in `role`.
QPushButton *makeLinkButton(const QString &title, Theme::Role role, QWidget *parent = nullptr);
// The text of a button at a control size: 10 for mini, 12 for small (the callout's size), 13 for regular and
// larger. The button takes its height from its text. Every small button goes through here, so they are all one size.
QFont controlFont(ControlSize size);
// Sets a button's text at a control size.
void setControlSize(QAbstractButton *button, ControlSize size);
// A button or a mark that shows only a symbol: its help text is also the name assistive tools read, since there is
// no text for them to fall back on. Call it again whenever the help text changes.
void setSymbolHelp(QWidget *control, const QString &help);

// A menu entry that destroys something, drawn in red as a destructive button is (the program's style reads the mark).
void markDestructive(QAction *action);
bool isDestructive(const QAction *action);
inline constexpr char destructiveProperty[] = "vrkDestructive";

// A button drawn without button chrome: `face` (made its child, filling it) draws it and lets clicks through, while
// the button takes the keyboard focus with a ring around the face, acts on Space and Return and is read out as a
// button. It sizes as the face does. Its ring follows a capsule, or a rounded rectangle of `cornerRadius`. Name it
// with setSymbolHelp when the face shows no text.
class ChromelessButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChromelessButton)

public:
    explicit ChromelessButton(QWidget *face, QWidget *parent = nullptr, double cornerRadius = -1);
    QWidget *face() const { return m_face; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_face;
};
}
