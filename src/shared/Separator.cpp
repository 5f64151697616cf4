#include "shared/Separator.h"

#include <QFrame>

#include "shared/Theme.h"

namespace vantrelisk
{

QFrame *separatorLine(Qt::Orientation orientation, QWidget *parent)
{
    // A filled box rather than a styled line: a style draws a plain line in the text colour and a sunken one in its
    // own shades, neither of them the separator.
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    if (orientation == Qt::Horizontal) {
        line->setFixedHeight(1);
        line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        line->setFixedWidth(1);
        line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    setFillRole(line, Theme::separator);
    return line;
}

}
