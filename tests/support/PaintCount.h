#pragma once

#include <QEvent>
#include <QObject>

namespace testsupport
{

// Counts the paints of the widgets it filters.
class PaintCount final : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
        }
        return QObject::eventFilter(watched, event);
    }
};

}
