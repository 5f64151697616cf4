#include "shared/TabLeavesViews.h"

#include "shared/TabOrder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPointer>

namespace vantrelisk
{

namespace
{

class TabLeavesViews final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Polished before it shows; focused before any key reaches it, so a view made before the filter is met too.
        if (event->type() == QEvent::Polish || event->type() == QEvent::FocusIn) {
            if (auto *view = qobject_cast<QAbstractItemView *>(watched); view && view->tabKeyNavigation()) {
                view->setTabKeyNavigation(false);
            }
        }
        // A dialog's buttons are laid out in the desktop's order, not the order they were added in.
        if (event->type() == QEvent::Show) {
            if (auto *buttons = qobject_cast<QDialogButtonBox *>(watched)) {
                orderTabsAsLaidOut(buttons);
            }
        }
        return false;
    }
};

}

void installTabLeavesViews()
{
    static QPointer<TabLeavesViews> installed;
    if (!installed) {
        installed = new TabLeavesViews(qApp);
        qApp->installEventFilter(installed);
    }
}

}
