#include "shared/Buttons.h"
#include "shared/MoreMenu.h"

#include <QMenu>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

MoreMenu::MoreMenu(const QString &help, QWidget *parent)
    : QToolButton(parent)
    , m_content(new QMenu(this))
{
    setIcon(symbolIcon(u"ellipsis"_s));
    setIconSize(QSize(18, 18));
    setSymbolHelp(this, help);
    setAutoRaise(false);
    setMenu(m_content);
    setPopupMode(QToolButton::InstantPopup);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MoreMenu::paintEvent(QPaintEvent *)
{
    // Drawn without the menu arrow, which the ellipsis already stands for; a style sheet would do the same but
    // freezes the button's colours at the palette it was first polished with.
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.features &= ~QStyleOptionToolButton::HasMenu;
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

QSize MoreMenu::sizeHint() const
{
    // InstantPopup buttons reserve room for an indicator that is not drawn here.
    QSize size = QToolButton::sizeHint();
    size.setWidth(std::max(size.height(), iconSize().width() + 8));
    return size;
}

}
