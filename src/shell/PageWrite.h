#pragma once

#include <functional>
#include <optional>

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include "shell/PageJob.h"

namespace vantrelisk
{

// One write a page asks for that needs no job of its own: it runs under the connection, the page hears how it
// ended while it lives, and a failure after the page went goes to the connection's recent errors. Main thread.
class PageWrite final : public PageJob
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageWrite)

public:
    // The write's own failure sentence, nullopt when it went.
    using Write = std::function<QCoro::Task<std::optional<QString>>()>;
    using Done = std::function<void(const std::optional<QString> &failure)>;

    // Starts `write` at once. `done` runs only while `page` lives; `context` says what the write does, for a
    // failure told once the page went ("Delete device “Hall”").
    static PageWrite *start(pellanor::BridgeConnection &bridge, QObject &page, QString context, Write write, Done done);

private:
    explicit PageWrite(pellanor::BridgeConnection &bridge);
    static QCoro::Task<> run(QPointer<PageWrite> job, QPointer<QObject> page, QString context, Write write, Done done);
};

}
