#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include "pellanor/v1/V1Datastore.h"
#include "shell/PageJob.h"

namespace vantrelisk
{

// A rule or schedule an editor saves. It runs under the classic store, so a sheet closed while the bridge answers
// neither stops the write nor loses the id: the screen behind it still hears which object was saved.
class ClassicSaveJob final : public PageJob
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClassicSaveJob)

public:
    // Returns the id written (the new object's, or the one written over); throws the store's errors.
    using Write = std::function<QCoro::Task<std::string>(pellanor::V1Datastore &store)>;

    // A child of `store`. Connect to it before `start`: a write the store refuses at once ends within `start`.
    explicit ClassicSaveJob(pellanor::V1Datastore &store);
    void start(Write write);

    bool isDone() const { return m_done; }
    const std::string &savedID() const { return m_id; } // once done without an error
    const std::optional<QString> &error() const { return m_error; } // the failure as the user reads it
    // How a failure is told once its editor went: through `bridge`'s recent errors, under `context` ("Save rule").
    void tellFailuresThrough(pellanor::BridgeConnection *bridge, QString context);

    // How an editor saves: the save before (one that failed) is released; `started` hears the new job before it
    // runs (the editor tells its screen), `ended` hears it end in the editor's context, only while the editor lives:
    // the error, or the saved id.
    static void saveFor(QObject *editor, QPointer<ClassicSaveJob> &current, pellanor::V1Datastore &store, Write write,
        const std::function<void(ClassicSaveJob *)> &started,
        std::function<void(const std::optional<QString> &error, const std::string &savedID)> ended);

    static Write rule(std::optional<std::string> originalID, pellanor::V1Rule rule);
    static Write schedule(std::optional<std::string> originalID, pellanor::V1Schedule schedule);

private:
    static QCoro::Task<> run(QPointer<ClassicSaveJob> job, QPointer<pellanor::V1Datastore> store, Write write);

    bool m_done = false;
    std::string m_id;
    std::optional<QString> m_error;
    QString m_context;
};

}
