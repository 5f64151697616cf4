/*
 * Replaces the accessible interfaces Qt would give combo boxes, views marked for row widgets, and
 * the row widgets themselves. Two routes lead there: treeFactory() answers when Qt first asks for
 * an object's interface, and PopUpNames swaps a combo box's interface during its Polish event.
 * exposeRowWidgets() marks a view with a dynamic property, which both the factory and the row
 * lookup test. Lists and rows keep no copy of the model's contents; they walk it on each query, so
 * their answers follow model changes.
 */
#include "shared/AccessibleTree.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include "shared/ControlAccessibility.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// Set on a view by exposeRowWidgets(). Without it, neither the view nor its rows get the
// interfaces below.
constexpr char rowWidgetsProperty[] = "vrkRowWidgets";

// Stands in for Qt's combo box interface. Child 0 is the drop-down view and child 1 the line edit,
// the latter only while the combo is editable; childCount(), child() and indexOfChild() must keep
// to the same numbering.
class NamedPopUp final : public QAccessibleWidget
{
public:
    explicit NamedPopUp(QComboBox *combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            // An editable combo reports what is typed, which need not match an entry.
            return combo()->isEditable() && combo()->lineEdit() ? combo()->lineEdit()->text() : combo()->currentText();
        }
        return QAccessibleWidget::text(t); // the name: its own, else its buddy's
    }

    int childCount() const override { return combo()->isEditable() && combo()->lineEdit() ? 2 : 1; }
    QAccessibleInterface *child(int index) const override
    {
        if (index == 0) {
            return QAccessible::queryAccessibleInterface(combo()->view());
        }
        if (index == 1 && combo()->isEditable()) {
            return QAccessible::queryAccessibleInterface(combo()->lineEdit());
        }
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (child && child->object() == combo()->view()) {
            return 0;
        }
        return child && combo()->isEditable() && child->object() == combo()->lineEdit() ? 1 : -1;
    }

    QAccessible::State state() const override
    {
        QAccessible::State found = QAccessibleWidget::state();
        found.expandable = true;
        // Taken from the view's visibility on each query, so there is no open or closed flag to
        // keep in step.
        found.expanded = combo()->view()->isVisible();
        found.editable = combo()->isEditable();
        return found;
    }

    QStringList actionNames() const override
    {
        return QStringList { showMenuAction(), pressAction() } + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override
    {
        if (name == showMenuAction() || name == pressAction()) {
            // On a disabled combo the action is swallowed here, not handed on to the base class.
            if (combo()->isEnabled()) {
                combo()->showPopup();
            }
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QComboBox *combo() const { return static_cast<QComboBox *>(widget()); }
};

// Finds the marked view that has `row` directly on its viewport, else null. The parent chain must
// be exactly row, viewport, view: a control nested inside a row has the row as its parent and so
// doesn't match, nor does a widget parented to the view itself.
QAbstractItemView *viewOfRow(const QWidget &row)
{
    const QWidget *viewport = row.parentWidget();
    auto *view = viewport ? qobject_cast<QAbstractItemView *>(viewport->parentWidget()) : nullptr;
    return view && view->viewport() == viewport && view->property(rowWidgetsProperty).toBool() ? view : nullptr;
}

// Collects the index widgets under the view's root index, row by row and then by column; cells
// without a widget are skipped. This order defines the child numbers of RowWidgetsList, so an
// element's number can differ from its model row. Only direct children of the root are visited,
// not deeper tree levels.
QList<QWidget *> rowWidgets(const QAbstractItemView &view)
{
    QList<QWidget *> rows;
    const QAbstractItemModel *model = view.model();
    if (!model) {
        return rows;
    }
    const QModelIndex root = view.rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row) {
        for (int column = 0; column < model->columnCount(root); ++column) {
            if (QWidget *shown = view.indexWidget(model->index(row, column, root))) {
                rows << shown;
            }
        }
    }
    return rows;
}

// Presents the row widgets as the list's children in place of the model's cells. Each call gathers
// them afresh, so an index holds only until the model or its widgets change.
class RowWidgetsList final : public QAccessibleWidget
{
public:
    explicit RowWidgetsList(QAbstractItemView *view)
        : QAccessibleWidget(view, QAccessible::List)
    {
    }

    int childCount() const override { return int(rowWidgets(*view()).size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> rows = rowWidgets(*view());
        return index >= 0 && index < rows.size() ? QAccessible::queryAccessibleInterface(rows.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // A child whose object is no widget, or a widget that isn't a row here, gives -1.
        const auto *row = child ? qobject_cast<QWidget *>(child->object()) : nullptr;
        return row ? int(rowWidgets(*view()).indexOf(row)) : -1;
    }

private:
    QAbstractItemView *view() const { return static_cast<QAbstractItemView *>(widget()); }
};

// One row widget as a list item. Controls inside it stay reachable, because the children still
// come from QAccessibleWidget.
class RowWidgetItem final : public QAccessibleWidget
{
public:
    RowWidgetItem(QWidget *row, QAbstractItemView *view)
        : QAccessibleWidget(row, QAccessible::ListItem)
        , m_view(view)
    {
    }

    // The widget's real parent is the viewport. Naming the view instead matches RowWidgetsList,
    // which lists the row as its direct child, so walking up and down gives the same tree.
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view); }

    QString text(QAccessible::Text t) const override
    {
        QString found = QAccessibleWidget::text(t);
        if (t != QAccessible::Name || !found.isEmpty()) {
            return found;
        }
        // An invalid index yields an empty string here, which leads on to the labels.
        found = index().data(Qt::DisplayRole).toString();
        if (!found.isEmpty()) {
            return found;
        }
        QStringList shown;
        // The last resort for a name: labels "Kitchen" and " 3 lights " give "Kitchen, 3 lights".
        // isHidden() is used because isVisible() would also be false while a parent isn't shown.
        for (const QLabel *label : widget()->findChildren<QLabel *>()) {
            if (!label->isHidden() && !label->text().trimmed().isEmpty()) {
                shown << label->text().trimmed();
            }
        }
        return shown.join(u", "_s);
    }

    QAccessible::State state() const override
    {
        QAccessible::State found = QAccessibleWidget::state();
        const QModelIndex at = index();
        found.selectable = at.isValid() && (at.flags() & Qt::ItemIsSelectable);
        found.selected = at.isValid() && m_view->selectionModel() && m_view->selectionModel()->isSelected(at);
        return found;
    }

private:
    // Searches the model for the cell holding this widget, as there is no reverse lookup from
    // widget to index. Invalid when the widget isn't set on a cell under the root; callers have to
    // check for that.
    QModelIndex index() const
    {
        const QAbstractItemModel *model = m_view->model();
        if (!model) {
            return {};
        }
        const QModelIndex root = m_view->rootIndex();
        for (int row = 0; row < model->rowCount(root); ++row) {
            for (int column = 0; column < model->columnCount(root); ++column) {
                const QModelIndex at = model->index(row, column, root);
                if (m_view->indexWidget(at) == widget()) {
                    return at;
                }
            }
        }
        return {};
    }

    QAbstractItemView *m_view;
};

// Null means "not ours" and leaves the object to other factories. Widgets that are an
// AccessibleControl are turned away first, so even one placed as a row keeps its own interface.
QAccessibleInterface *treeFactory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget || dynamic_cast<AccessibleControl *>(object)) {
        return nullptr;
    }
    if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && view->property(rowWidgetsProperty).toBool()) {
        return new RowWidgetsList(view);
    }
    // A row that is a control or a text of its own keeps the interface it has.
    if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLabel *>(widget)
        || qobject_cast<QLineEdit *>(widget)) {
        return nullptr;
    }
    if (QAbstractItemView *view = viewOfRow(*widget)) {
        return new RowWidgetItem(widget, view);
    }
    return nullptr;
}

// Qt's own factory answers for a QComboBox before any of ours is asked, so a pop-up's interface is put in place
// of Qt's when the pop-up is polished, before it shows.
class PopUpNames final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            if (auto *combo = qobject_cast<QComboBox *>(watched)) {
                nameByItsName(combo);
            }
        }
        // Only observes: returning false lets the combo handle its Polish event as usual.
        return false;
    }

private:
    // Safe to repeat, since a combo can be polished more than once: an interface of our type is
    // left alone. Otherwise the old one is deleted before the new one is registered, so the combo
    // isn't left with two. Registration hands the new interface to Qt.
    static void nameByItsName(QComboBox *combo)
    {
        QAccessibleInterface *had = QAccessible::queryAccessibleInterface(combo);
        if (had && dynamic_cast<NamedPopUp *>(had)) {
            return;
        }
        if (had) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(had));
        }
        QAccessible::registerAccessibleInterface(new NamedPopUp(combo));
    }
};

}

void installAccessibleTree()
{
    // The QPointer turns null when qApp deletes the filter, so installation happens again for a
    // later application object in the same process.
    static QPointer<PopUpNames> installed;
    if (!installed) {
        installControlAccessibility();
        QAccessible::installFactory(treeFactory);
        installed = new PopUpNames(qApp);
        qApp->installEventFilter(installed);
    }
}

// The property is set before the interface is queried. If the view had none yet, the query reaches
// treeFactory(), which already returns a RowWidgetsList, and the function ends early.
void exposeRowWidgets(QAbstractItemView *view)
{
    installAccessibleTree();
    view->setProperty(rowWidgetsProperty, true);
    // Put in place of one Qt made already, as for a pop-up.
    QAccessibleInterface *had = QAccessible::queryAccessibleInterface(view);
    if (had && dynamic_cast<RowWidgetsList *>(had)) {
        return;
    }
    if (had) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(had));
    }
    QAccessible::registerAccessibleInterface(new RowWidgetsList(view));
}

}
