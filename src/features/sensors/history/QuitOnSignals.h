#pragma once

#include <QObject>

class QSocketNotifier;

namespace vantrelisk
{

// Turns SIGTERM and SIGINT into an orderly quit of the event loop (through a pipe the handler writes to), so that
// aboutToQuit runs and the last readings reach their files. One per program; the handlers stay until it goes.
class QuitOnSignals final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuitOnSignals)

public:
    explicit QuitOnSignals(QObject *parent = nullptr);
    ~QuitOnSignals() override;

private:
    QSocketNotifier *m_notifier = nullptr;
};

}
