#pragma once

class QAbstractItemView;

namespace vantrelisk
{

// Program-wide, once: what assistive tools read of pop-ups and of lists whose rows are widgets.
// - A pop-up (QComboBox) is read by its name (its accessible name, or the label that is its buddy) with its
//   entry as its value; on this desktop Qt reads the entry in place of the name.
// - A list shown with `exposeRowWidgets` has its row widgets as its elements, so the controls drawn in a row
//   (a room's power switch) are in the tree under their row.
void installAccessibleTree();

// The rows of `view` are widgets (`setItemWidget`, `setIndexWidget`) that hold controls of their own: the view is
// read as a list of them, each row named by its own name, its item's text or the texts it shows. Before the view
// is first read.
void exposeRowWidgets(QAbstractItemView *view);

}
