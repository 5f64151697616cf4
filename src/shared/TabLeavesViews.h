#pragma once

namespace vantrelisk
{

// Program-wide, once: Tab and Shift+Tab leave every table, tree and list in one press, on to the next control of
// the window; the arrow keys walk a view's rows and cells. Qt's tables take Tab for their cells by default, which
// keeps a keyboard user inside them. A dialog's row of buttons is tabbed in the order it shows them.
void installTabLeavesViews();

}
