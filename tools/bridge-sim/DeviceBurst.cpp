#include "bridge-sim/DeviceBurst.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include "bridge-sim/BridgeSimulator.h"

namespace vantrelisk::sim
{

using namespace Qt::StringLiterals;

DeviceBurst::DeviceBurst(BridgeSimulator &simulator, int count, int perSecond, QObject *parent)
    : QObject(parent)
    , m_simulator(simulator)
    , m_count(std::max(0, count))
    , m_perSecond(std::max(1, perSecond))
    , m_timer(new QTimer(this))
{
    for (const QJsonValue &resource : simulator.resources()) {
        const QJsonObject object = resource.toObject();
        // Only a light that dims has a brightness to change: a plug given one would read as dimmable after.
        if (object.value(u"type"_s).toString() == u"light"_s && object.value(u"dimming"_s).isObject()) {
            m_lights.append(object.value(u"id"_s).toString());
        }
    }
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(5);
    m_timer->callOnTimeout(this, &DeviceBurst::sendDue);
    m_elapsed.start();
    m_timer->start();
    QTimer::singleShot(0, this, &DeviceBurst::sendDue);
}

double DeviceBurst::brightnessOf(int k)
{
    return double(k % 97) + 1.0;
}

void DeviceBurst::sendDue()
{
    if (isFinished()) {
        return;
    }
    const qint64 due = std::min<qint64>(m_count, m_elapsed.elapsed() * m_perSecond / 1000 + 1);
    while (m_sent.size() < due) {
        const int k = int(m_sent.size());
        const Change change { .lightId = m_lights.at(k % m_lights.size()), .brightness = brightnessOf(k) };
        m_simulator.changeResource(u"light"_s, change.lightId,
            QJsonObject { { u"dimming"_s, QJsonObject { { u"brightness"_s, change.brightness } } } });
        m_sent.append(change);
    }
    if (isFinished()) {
        m_timer->stop();
        emit finished();
    }
}

}
