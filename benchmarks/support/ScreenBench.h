#pragma once

#include <string>

#include <QEvent>
#include <QObject>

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

// A screen's application model records no sensor history while it is timed.
class NoSensorHistory final : public SensorHistoryService
{
public:
    void ensureRecorder(pellanor::BridgeConnection &) override { }
    void stop(const std::string &) override { }
};

}
