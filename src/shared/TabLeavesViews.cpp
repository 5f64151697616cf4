#include "shared/TabLeavesViews.h"

#include <QAbstractItemView>
#include <QApplication>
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
