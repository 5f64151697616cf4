#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include "pellanor/core/Clock.h"

namespace pellanor
{

class BridgeConnection;

// The wait after `failures` failed tries in a row, as the run loop waits between reconnects: 2 s, 4 s, … 30 s.
std::chrono::seconds retryWait(int failures);

// Reads again what a reader of the bridge could not read, once the bridge can be read again: while the connection
// is connected, a wait of `retryWait` after each failure seen, so a bridge that keeps refusing is asked again ever
// more rarely; when the connection comes back, at once if that wait has passed. Nobody has to press anything, and a
// page that could not read comes right on its own. Main thread.
class ReadRetry final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReadRetry)

public:
    struct Reader
    {
        std::function<bool()> failed; // something could not be read and has not been read since
        std::function<bool()> busy; // a read is under way, whoever started it
        std::function<QCoro::Task<>()> read; // reads it again; its outcome shows in `failed`
    };

    // Follows the connection's state; the reader's owner calls check() when the reader's state changes.
    ReadRetry(BridgeConnection &bridge, Reader reader, QObject *parent = nullptr);

    void check();
    // The bridge answered again after a failure, whichever part of it answered: the wait is cut to the first one
    // after the failure, once for each run of failures, so a page comes right within seconds of the bridge
    // answering again however long it refused before, and a list it still refuses is asked ever more rarely.
    void answered();
    int failures() const { return m_failures; }
    // When the next try may start; nullopt while nothing waits to be read.
    const std::optional<Clock::Instant> &due() const { return m_due; }

    // While a long wait runs, how often the bridge is asked whether it answers again: its small public
    // configuration, so a page comes right within seconds on a bridge that nothing else makes answer.
    static constexpr std::chrono::seconds askInterval { 4 };

private:
    QCoro::Task<> tryNow();
    void arm();
    void armAsk();
    static QCoro::Task<> ask(QPointer<BridgeConnection> bridge);

    QPointer<BridgeConnection> m_bridge;
    Reader m_reader;
    int m_failures = 0;
    std::optional<Clock::Instant> m_due;
    std::optional<Clock::Instant> m_armed; // the wake-up waiting, if any
    bool m_trying = false;
    bool m_cut = false; // the wait was cut since the reader last read
    bool m_asking = false; // a question to the bridge is due
};

}
