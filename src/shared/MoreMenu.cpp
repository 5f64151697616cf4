#include "shared/MoreMenu.h"

#include <QMenu>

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
    setToolTip(help);
    setAccessibleName(help);
    setAutoRaise(false);
    setMenu(m_content);
    setPopupMode(QToolButton::InstantPopup);
    setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0px; }"_s);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MoreMenu::sizeHint() const
{
    // InstantPopup buttons reserve room for an indicator that is not drawn here.
    QSize size = QToolButton::sizeHint();
    size.setWidth(std::max(size.height(), iconSize().width() + 8));
    return size;
}

}
