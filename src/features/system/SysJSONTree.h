#pragma once

#include <QTreeView>

#include "features/system/SysJSONNode.h"

namespace vantrelisk
{

class SysJSONTreeDelegate;
class SysJSONTreeModel;

// One JSON value as a read-only, collapsible tree in a monospaced font: a row per scalar, a header per array or
// object with its chevron, element count and a one-line preview; references become links when the context can
// open them; every row has a menu that copies its value, path or compact JSON. A click on a header toggles it.
class SysJSONTree final : public QTreeView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysJSONTree)

public:
    // scrolls false: no scroll bars and no padding, and the size hint covers every shown row, for a caller that
    // places the tree inside its own list.
    SysJSONTree(pellanor::JSONValue value, SysJSONTreeContext context, bool scrolls, QWidget *parent = nullptr);

    void setValue(pellanor::JSONValue value); // keeps the user's expansion where the shape is the same
    SysJSONTreeModel *treeModel() const { return m_model; }
    void toggle(const QModelIndex &index);
    // The context menu of a row, as shown on a right click.
    QMenu *makeMenu(const QModelIndex &index, QWidget *parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void updateGeometries() override;

private:
    void sync(const QModelIndex &index);
    void showMenu(const QPoint &position);
    void openReference(const QModelIndex &index);
    void contentChanged();

    SysJSONTreeModel *m_model;
    SysJSONTreeDelegate *m_delegate;
    bool m_scrolls;
    QPersistentModelIndex m_pressed;
};

}
