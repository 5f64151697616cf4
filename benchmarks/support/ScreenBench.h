#pragma once

#include <string>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include "shell/SensorHistoryService.h"

namespace vantrelisk::bench
{

// Notes the first paint of the widget it filters.
class FirstPaint final : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Shows `widget` and returns once `watched` (the widget, or the part of it that paints last) has painted.
inline void showUntilPainted(QWidget &widget, QObject &watched)
{
    FirstPaint paint;
    watched.installEventFilter(&paint);
    widget.show();
    while (!paint.painted) {
        QCoreApplication::processEvents();
    }
}

// A screen put into the application's window, filling it, as the section host shows it.
inline void showInWindowUntilPainted(QWidget &window, QWidget &screen, QObject &watched)
{
    screen.setParent(&window);
    screen.setGeometry(window.rect());
    showUntilPainted(screen, watched);
}

// A screen's application model records no sensor history while it is timed.
class NoSensorHistory final : public SensorHistoryService
{
public:
    void ensureRecorder(pellanor::BridgeConnection &) override { }
    void stop(const std::string &) override { }
};

}
