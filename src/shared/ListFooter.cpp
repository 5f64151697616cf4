/*
 * Builds a fixed-height strip that shows a divider above a row of controls and a right-aligned
 * status text, plus a small flat icon button made to sit in that row. Controls passed to
 * addLeading land in an inner layout at the left, in call order, and a stretch pushes the status
 * label to the far end. A button's click goes to the action it was built with, through
 * runCallerAction.
 */
#include "shared/Buttons.h"
#include "shared/ListFooter.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "shared/CallerAction.h"
#include "shared/ElidedLabel.h"
#include "shared/Separator.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

constexpr int barHeight = 30;

}

ListFooter::ListFooter(QWidget *parent)
    : QWidget(parent)
    , m_leading(new QHBoxLayout)
    , m_trailing(new ElidedLabel(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *divider = separatorLine(Qt::Horizontal, this);
    divider->setObjectName(u"divider"_s);
    column->addWidget(divider);

    auto *bar = new QWidget(this);
    bar->setObjectName(u"bar"_s);
    bar->setFixedHeight(barHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(2);
    m_leading->setSpacing(2);
    row->addLayout(m_leading);
    // The fixed 8 keeps controls and status apart when the row is tight; the stretch after it
    // takes the spare width, so the label, added with factor 0, stays against the right margin.
    row->addSpacing(8);
    row->addStretch(1);
    m_trailing->setObjectName(u"trailing"_s);
    m_trailing->setFont(textFont(TextStyle::caption));
    m_trailing->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextRole(m_trailing, Theme::secondaryLabel);
    m_trailing->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(m_trailing, 0);
    column->addWidget(bar);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ListFooter::addLeading(QWidget *control)
{
    // ListFooterButton goes through the second branch; a widget of neither kind is added with its
    // look unchanged.
    if (auto *button = qobject_cast<QPushButton *>(control)) {
        button->setFlat(true);
    } else if (auto *tool = qobject_cast<QToolButton *>(control)) {
        tool->setAutoRaise(true);
    }
    m_leading->addWidget(control);
}

void ListFooter::setTrailingText(const QString &text)
{
    m_trailing->setText(text);
    // Asks the layout to read the label's size hint again for the new text.
    m_trailing->updateGeometry();
}

QString ListFooter::trailingText() const
{
    return m_trailing->text();
}

void ListFooter::paintEvent(QPaintEvent *)
{
    // The bar material: the window's own background, reaching to every edge.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

ListFooterButton::ListFooterButton(
    const QString &symbol, const QString &help, bool isEnabled, std::function<void()> action, QWidget *parent)
    : QToolButton(parent)
    , m_symbol(symbol)
{
    setIcon(symbolIcon(symbol));
    setIconSize(QSize(14, 14));
    setFixedSize(22, 20);
    setSymbolHelp(this, help);
    setEnabled(isEnabled);
    setAutoRaise(true);
    connect(this, &QToolButton::clicked, this, [fn = std::move(action)] { runCallerAction(fn); });
}

}
