#pragma once

#include <Qt>

class QFrame;
class QWidget;

namespace vantrelisk
{

// The one line between the parts of a page or sheet: one pixel across, filled in the theme's separator role of its
// parent's palette, again whenever that palette changes.
QFrame *separatorLine(Qt::Orientation orientation, QWidget *parent = nullptr);

}
