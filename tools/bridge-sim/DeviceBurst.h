#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

class QTimer;

namespace vantrelisk::sim
{

class BridgeSimulator;

// A burst of device-side changes, as when many lights are dimmed at once from a switch: `count` changes of the
// lights' brightness at `perSecond`, dimmable light after dimmable light in the home's order (a light without
// dimming is left as it is), each one an "update" event. Change k
// sets the light to `brightnessOf(k)`. It starts at once and runs on the simulator's thread.
class DeviceBurst final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceBurst)

public:
    struct Change
    {
        QString lightId;
        double brightness = 0;
        bool operator==(const Change &) const = default;
    };

    DeviceBurst(BridgeSimulator &simulator, int count, int perSecond, QObject *parent = nullptr);

    static double brightnessOf(int k); // 1…97
    bool isFinished() const { return m_sent.size() >= m_count || m_lights.isEmpty(); }
    const QList<Change> &sent() const { return m_sent; }

signals:
    void finished();

private:
    void sendDue();

    BridgeSimulator &m_simulator;
    QStringList m_lights;
    int m_count;
    int m_perSecond;
    QList<Change> m_sent;
    QElapsedTimer m_elapsed;
    QTimer *m_timer;
};

}
