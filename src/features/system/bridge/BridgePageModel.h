#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include "pellanor/json/JSONValue.h"
#include "shell/PageJob.h"

namespace pellanor
{
class BridgeConnection;
class Clock;
}

namespace vantrelisk
{

class BridgePageModel;
class SysLatencyMonitor;

// One write of the Bridge page (a rename, an update check or install, an app key's removal). It lives under the
// page model, so it finishes when the page goes; a failure while a page observes it is that page's message, and
// once every page went it goes to the connection's recent errors under `context`.
class BridgeWriteJob final : public PageJob
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BridgeWriteJob)

public:
    BridgeWriteJob(BridgePageModel &model, QString context);
    ~BridgeWriteJob() override;

    const QString &context() const { return m_context; }

private:
    friend class BridgePageModel;
    void failed(const QString &why) { fail(why, m_context); }

    QString m_context;
};

// One export of a backup: the capture, the file the user picks, the write. It lives under the bridge's page model,
// so a page that goes while the bridge is read leaves the capture waiting for its file: the next page asks.
class BackupExportJob final : public PageJob
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackupExportJob)

public:
    explicit BackupExportJob(BridgePageModel &model);
    ~BackupExportJob() override;

    // Captured, and waiting for the user's file.
    bool awaitsFile() const { return m_awaitsFile; }
    const QString &proposedName() const { return m_proposedName; }
    // The user's answer: a path writes the backup there, nothing cancels the export. Either ends the job.
    void choose(const std::optional<QString> &path);

private:
    friend class BridgePageModel;
    void captured(QByteArray bytes, QString text, QString proposedName);
    void failed(const QString &why);
    // Past this, the backup is written on a worker.
    static constexpr qsizetype writeApartBytes = 1024 * 1024;
    static QCoro::Task<> writeApart(QPointer<BackupExportJob> job, QString path, QByteArray bytes);
    void written();

    BridgePageModel &m_model; // the parent
    Running m_waiting; // held while the file is asked for
    bool m_awaitsFile = false;
    QByteArray m_bytes;
    QString m_text;
    QString m_proposedName;
};

// The bridge page's state of one bridge: the operation in progress, the last outcome, the last exported backup and
// the latency monitor. A child of the connection, so it outlives the page (a change finishes and its outcome is
// still shown on the next visit) and goes with the bridge. Main thread.
class BridgePageModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BridgePageModel)

public:
    struct Message
    {
        QString text; // the outcome, or why the work failed
        bool success = false;
        QString context = {}; // what failed, as its toast names it ("Rename the bridge to “Attic”")
        bool operator==(const Message &) const = default;
    };
    // The connection's model, made on first use.
    static BridgePageModel &of(pellanor::BridgeConnection &connection, pellanor::Clock &clock);

    // The label of the latest operation while any runs: it is cleared only when the last one ends.
    const std::optional<QString> &working() const { return m_working; }
    const std::optional<Message> &message() const { return m_message; }
    const std::optional<QString> &lastBackup() const { return m_lastBackup; }
    SysLatencyMonitor &latency() const { return *m_latency; }
    pellanor::BridgeConnection *connection() const; // null once it has gone

    // PUT "/config" on the older interface; on success the label is the message, and after `refreshAfter` seconds
    // the configuration is reloaded. `context` names the write in its failure, on the page and in a toast once the
    // page went ("Rename the bridge to “Attic”"). Null without a connection; the page that asked observes the job
    // and releases it.
    BridgeWriteJob *v1Put(pellanor::JSONValue body, QString label, double refreshAfter, QString context);
    BridgeWriteJob *deleteKey(std::string key, QString context);
    // The writes still running, for a page that appears while they do to observe them.
    QList<BridgeWriteJob *> runningWrites() const;

    // Reads the configuration again and syncs the bridge, as Refresh asks; nothing while a refresh runs, so an
    // earlier one's outcome never lands after a later one's. The configuration's outcome is the connection's; a
    // sync that fails is `syncFailure` until a later sync succeeds.
    void refresh();
    bool isRefreshing() const { return m_refreshing; }
    const std::optional<QString> &syncFailure() const { return m_syncFailure; }
    // Starts capturing a backup, or hands back the export that runs; null without a connection. The page that
    // observes it asks for the file once it has been captured and answers through `choose`; the file is written
    // owner-only, and a failed write is reported by `writeFailed` alone.
    BackupExportJob *exportBackup();
    // The export still running (capturing, or waiting for its file), if any.
    BackupExportJob *runningExport() const;

    // "<name> backup yyyy-MM-dd HHmm.json", the name's slashes as hyphens.
    static QString proposedFileName(const QString &bridgeName, const QDateTime &localNow);
    // "Backup saved (12.3 kB)", naming the types that could not be read.
    static QString savedMessage(qint64 bytes, const std::vector<std::pair<std::string, QString>> &unreadable);

signals:
    void changed();
    void writeFailed(const QString &reason);

private:
    friend class BackupExportJob;
    BridgePageModel(pellanor::BridgeConnection &connection, pellanor::Clock &clock);
    void begin(const QString &label, bool clearMessage);
    struct V1Write
    {
        QByteArray method;
        QString path;
        std::optional<pellanor::JSONValue> body;
        QString label; // shown while it runs
        bool clearMessage = true;
        QString done; // the message once it went
        std::optional<double> refreshAfter; // seconds on the clock before the configuration is read again; none: at once
        QString context;
    };
    BridgeWriteJob *startWrite(V1Write write);
    // The job's failures, while a page observes it, are the page's message under `context`.
    void tellFailures(PageJob &job, const QString &context);
    void end();
    void setMessage(Message message);
    void backupWritten(const QString &path, const std::optional<QString> &failure, const QString &text);

    pellanor::BridgeConnection *m_connection;
    QPointer<QObject> m_connectionAlive;
    pellanor::Clock &m_clock;
    SysLatencyMonitor *m_latency;
    int m_running = 0;
    std::optional<QString> m_working;
    std::optional<Message> m_message;
    std::optional<QString> m_lastBackup;
    QPointer<BackupExportJob> m_export;
    bool m_refreshing = false;
    std::optional<QString> m_syncFailure;
};

}
