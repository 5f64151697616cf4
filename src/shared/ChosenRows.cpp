#include "shared/ChosenRows.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTimer>

#include "shared/Theme.h"

namespace vantrelisk
{

namespace
{

class ChosenRowKeeper final : public QObject
{
public:
    explicit ChosenRowKeeper(QAbstractItemView *view)
        : QObject(view)
        , m_view(view)
    {
        m_apply.setSingleShot(true);
        m_apply.setInterval(0);
        connect(&m_apply, &QTimer::timeout, this, &ChosenRowKeeper::apply);
        view->viewport()->installEventFilter(this);
        follow();
        apply();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded: // a row's widget, set after its row
            m_apply.start();
            break;
        case QEvent::PaletteChange: // at once, so the rows are drawn for the new palette
            apply();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The view may be handed a new model, and with it a new selection model.
    void follow()
    {
        if (m_view->selectionModel() == m_selection) {
            return;
        }
        if (m_selection) {
            disconnect(m_selection, nullptr, this, nullptr);
        }
        m_selection = m_view->selectionModel();
        if (m_selection) {
            connect(m_selection, &QItemSelectionModel::selectionChanged, this, &ChosenRowKeeper::apply);
            connect(m_selection, &QItemSelectionModel::modelChanged, this, [this] { m_apply.start(); });
        }
    }

    void apply()
    {
        follow();
        const QAbstractItemModel *model = m_view->model();
        if (!model) {
            return;
        }
        const QPalette around = m_view->viewport()->palette();
        const QPalette chosen = chosenRowPalette(around);
        const auto walk = [&](const auto &self, const QModelIndex &parent) -> void {
            for (int row = 0, rows = model->rowCount(parent); row < rows; ++row) {
                for (int column = 0, columns = model->columnCount(parent); column < columns; ++column) {
                    const QModelIndex index = model->index(row, column, parent);
                    if (QWidget *widget = m_view->indexWidget(index)) {
                        const bool selected = m_selection && m_selection->isSelected(index);
                        // Nothing of its own unchosen: the view's.
                        widget->setPalette(selected ? chosen : QPalette());
                    }
                    if (column == 0 && model->hasChildren(index)) {
                        self(self, index);
                    }
                }
            }
        };
        walk(walk, QModelIndex());
    }

    QAbstractItemView *m_view;
    QPointer<QItemSelectionModel> m_selection;
    QTimer m_apply;
};

}

void showChosen(QWidget *row, bool chosen)
{
    const QWidget *around = row->parentWidget();
    // Nothing of its own unchosen: the parent's.
    row->setPalette(chosen && around ? chosenRowPalette(around->palette()) : QPalette());
}

void keepChosenRowWidgets(QAbstractItemView *view)
{
    // The keeper has no meta-object of its own, so a typed child search would take any child for it.
    for (QObject *child : view->children()) {
        if (dynamic_cast<ChosenRowKeeper *>(child)) {
            return;
        }
    }
    new ChosenRowKeeper(view);
}

}
