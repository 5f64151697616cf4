/*
 * Runs the Bridge page's work on a bridge as coroutines that can outlast the page: writes to the
 * older interface, refreshes and backup exports. The free coroutines hold their objects through
 * QPointer, test them again after waiting and report through callbacks, which use those objects
 * untested. BridgePageModel starts them, counts the running writes and exports, and emits
 * changed() for the label and message it keeps. Its begin() needs one matching end(), from
 * writeAndReload's done callback or from the export job's failed() or written(). An export rests
 * after its capture until choose() brings the user's answer.
 */
#include "features/system/bridge/BridgePageModel.h"

#include <utility>

#include <QDateTime>
#include <QLocale>
#include <QUrl>

#include <QCoro/QCoroTask>

#include "features/system/SysBackup.h"
#include "features/system/bridge/SysLatencyMonitor.h"
#include "pellanor/core/ClockWait.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/network/HueClientWorker.h"
#include "pellanor/store/AtomicFile.h"
#include "pellanor/store/BridgeConnection.h"

namespace vantrelisk
{

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using pellanor::JSONValue;

namespace
{

const QString exportContext = u"Export a backup"_s;

// A failure goes to the job: while a page observes it the model shows it, else the connection's recent errors do.
QCoro::Task<> writeAndReload(QPointer<BridgePageModel> page, QPointer<BridgeConnection> bridge,
    QPointer<BridgeWriteJob> job, pellanor::Clock *clock, QByteArray method, QString path,
    std::optional<JSONValue> body, std::optional<double> refreshAfter, std::function<void()> succeeded,
    std::function<void(const QString &)> failed, std::function<void()> done)
{
    // Held to the coroutine's end, so the job counts as running through the delay and the reload
    // too.
    const auto running = job->begin();
    std::optional<QString> failure;
    try {
        co_await bridge->client().v1(method, path, std::move(body));
    } catch (...) {
        failure = describeBackupError(std::current_exception());
    }
    // Any of the three may have gone during the request, and the callbacks below use the model and
    // the job without a test of their own.
    if (!page || !bridge || !job) {
        co_return;
    }
    if (failure) {
        failed(*failure);
        done();
        co_return;
    }
    // The outcome shows before the reload, while the label stays until done() below.
    succeeded();
    if (refreshAfter) {
        // Seconds may be fractional: 1.5 becomes one and a half seconds in the clock's own unit,
        // cut to a whole tick.
        const auto delay
            = std::chrono::duration_cast<pellanor::Clock::Duration>(std::chrono::duration<double>(*refreshAfter));
        co_await pellanor::ClockWait(*clock, clock->now() + delay, page.data());
    }
    if (bridge) {
        co_await bridge->refreshV1Config();
    }
    if (page) {
        done();
    }
}

// Reads the configuration, then syncs, and hands `synced` the sync's failure or nothing. Once the
// page model has gone `synced` is not called, since it writes to that model.
QCoro::Task<> refreshAndSync(QPointer<BridgePageModel> page, QPointer<BridgeConnection> bridge,
    std::function<void(std::optional<QString>)> synced)
{
    co_await bridge->refreshV1Config();
    if (!page || !bridge) {
        co_return;
    }
    std::optional<QString> failure;
    try {
        co_await bridge->fullSync();
    } catch (...) {
        failure = pellanor::describeError(std::current_exception());
    }
    if (page) {
        synced(failure);
    }
}

// Reads the bridge, encodes the document, then calls exactly one of `captured` and `failed`;
// neither is called once the job or the bridge is found gone.
QCoro::Task<> captureBackup(QPointer<BackupExportJob> job, QPointer<BridgeConnection> bridge,
    std::function<void(QByteArray, QString, QString)> captured, std::function<void(QString)> failed)
{
    auto running = job->begin();
    std::optional<SysBackupCapture> capture;
    std::optional<QString> failure;
    try {
        capture = co_await SysBackup::capture(*bridge);
    } catch (...) {
        failure = describeBackupError(std::current_exception());
    }
    if (!job || !bridge) {
        co_return;
    }
    QByteArray bytes;
    if (capture) {
        // Written, and the document freed, on a worker: a large home's document takes a while.
        auto encoding = [document = std::move(capture->document)] { return SysBackup::encode(document); };
        QCoro::Task<QByteArray> encoded = pellanor::onWorker(std::move(encoding));
        bytes = co_await std::move(encoded);
        if (!job || !bridge) {
            co_return;
        }
        // An empty result counts as a failed encoding, so no empty file is offered.
        if (bytes.isEmpty()) {
            failure = u"The backup could not be written as JSON."_s;
        }
    }
    if (failure) {
        failed(*failure);
        co_return;
    }
    const std::optional<JSONValue> &config = bridge->v1Config();
    const JSONValue *name = config ? config->find("name") : nullptr;
    const QString bridgeName
        = name && name->asString() ? pellanor::toQString(*name->asString()) : pellanor::toQString(bridge->info().name);
    // A failed capture has returned above, so `capture` holds a value; only its document was moved
    // out. The size must be read before the next line moves the bytes away.
    const QString text = BridgePageModel::savedMessage(bytes.size(), capture->unreadable);
    captured(std::move(bytes), text, BridgePageModel::proposedFileName(bridgeName, QDateTime::currentDateTime()));
}

}

BridgeWriteJob::BridgeWriteJob(BridgePageModel &model, QString context)
    : PageJob(&model)
    , m_context(std::move(context))
{
    reportFailuresTo(model.connection());
}

BridgeWriteJob::~BridgeWriteJob() = default;

BackupExportJob::BackupExportJob(BridgePageModel &model)
    : PageJob(&model)
    , m_model(model)
{
    reportFailuresTo(model.connection());
}

BackupExportJob::~BackupExportJob() = default;

// Takes a second hold on the job while captureBackup still has its own, so the job never stops
// running between the capture and the user's answer. The fields are set before notify(), so
// observers find them complete.
void BackupExportJob::captured(QByteArray bytes, QString text, QString proposedName)
{
    m_bytes = std::move(bytes);
    m_text = std::move(text);
    m_proposedName = std::move(proposedName);
    m_awaitsFile = true;
    m_waiting = begin();
    notify();
}

// Balances the begin() of exportBackup; captureBackup's own hold on the job goes when that
// coroutine returns.
void BackupExportJob::failed(const QString &why)
{
    fail(why, exportContext);
    m_model.end();
}

// The flag drops first, so a second answer does nothing. Up to and including 1,048,576 bytes are
// written right here; more goes to writeApart, which calls written() later.
void BackupExportJob::choose(const std::optional<QString> &path)
{
    if (!m_awaitsFile) {
        return;
    }
    m_awaitsFile = false;
    // A backup names every resource of the home: only its owner reads it. A large home's is tens of megabytes,
    // synced to the disk as it is written: on a worker.
    if (path && m_bytes.size() > writeApartBytes) {
        writeApart(QPointer(this), *path, std::exchange(m_bytes, QByteArray()));
        return;
    }
    if (path) {
        m_model.backupWritten(*path, pellanor::writeFileAtomically(*path, m_bytes, pellanor::FileAccess::ownerOnly),
            m_text);
    }
    written();
}

// Static and owning its path and bytes, so the file is still written if the job goes meanwhile;
// only the report is then dropped.
QCoro::Task<> BackupExportJob::writeApart(QPointer<BackupExportJob> job, QString path, QByteArray bytes)
{
    auto write = [path, bytes = std::move(bytes)] {
        return pellanor::writeFileAtomically(path, bytes, pellanor::FileAccess::ownerOnly);
    };
    QCoro::Task<std::optional<QString>> writing = pellanor::onWorker(std::move(write));
    const std::optional<QString> failure = co_await std::move(writing);
    if (job) {
        job->m_model.backupWritten(path, failure, job->m_text);
        job->written();
    }
}

// The common end of an export that was captured, whether written, failed or cancelled. The hold on
// the job goes last, after the model's count is down.
void BackupExportJob::written()
{
    m_bytes.clear();
    m_model.end();
    m_waiting = Running(); // ends the job
}

BridgePageModel::BridgePageModel(BridgeConnection &connection, pellanor::Clock &clock)
    : QObject(&connection)
    , m_connection(&connection)
    , m_connectionAlive(&connection)
    , m_clock(clock)
    , m_latency(new SysLatencyMonitor(clock, this))
{
    // A sync that succeeds after a failed Refresh ends what the failure said.
    connect(&connection, &BridgeConnection::lastFullSyncChanged, this, [this] {
        if (m_syncFailure) {
            m_syncFailure.reset();
            emit changed();
        }
    });
}

// Null also while the connection is being destroyed: QObject clears its QPointers before deleting
// its children, and this model is one of them.
BridgeConnection *BridgePageModel::connection() const
{
    return m_connectionAlive ? m_connection : nullptr;
}

// The clock matters only on the first call for a connection; later calls get the existing model
// with the clock it was made with.
BridgePageModel &BridgePageModel::of(BridgeConnection &connection, pellanor::Clock &clock)
{
    if (auto *existing = connection.findChild<BridgePageModel *>(QString(), Qt::FindDirectChildrenOnly)) {
        return *existing;
    }
    return *new BridgePageModel(connection, clock);
}

// The newest label replaces the former one. With a check running, a rename raises the count to 2
// and shows its own label, which stays until both have ended.
void BridgePageModel::begin(const QString &label, bool clearMessage)
{
    ++m_running;
    m_working = label;
    if (clearMessage) {
        m_message.reset();
    }
    emit changed();
}

void BridgePageModel::end()
{
    // A check for updates still waiting keeps the page busy after a quicker rename has ended.
    m_running = std::max(0, m_running - 1);
    if (m_running == 0) {
        m_working.reset();
    }
    emit changed();
}

void BridgePageModel::setMessage(Message message)
{
    m_message = std::move(message);
    emit changed();
}

void BridgePageModel::tellFailures(PageJob &job, const QString &context)
{
    connect(&job, &PageJob::failureTold, this,
        [this, context](const QString &why) { setMessage({ why, false, context }); });
}

// The count, the job and its failure link are ready before the coroutine starts, since a QCoro
// task runs at once up to its first wait.
BridgeWriteJob *BridgePageModel::startWrite(V1Write write)
{
    if (!connection()) {
        return nullptr;
    }
    begin(write.label, write.clearMessage);
    auto *job = new BridgeWriteJob(*this, write.context);
    tellFailures(*job, write.context);
    QPointer self(this);
    QPointer guarded(job);
    writeAndReload(
        self, connection(), guarded, &m_clock, std::move(write.method), std::move(write.path),
        std::move(write.body), write.refreshAfter,
        [self, done = write.done] { self->setMessage({ done, true }); },
        [guarded](const QString &why) { guarded->failed(why); }, [self] { self->end(); });
    return job;
}

BridgeWriteJob *BridgePageModel::v1Put(JSONValue body, QString label, double refreshAfter, QString context)
{
    return startWrite({ .method = "PUT",
        .path = u"/config"_s,
        .body = std::move(body),
        .label = label,
        .clearMessage = true,
        .done = label,
        .refreshAfter = refreshAfter,
        .context = std::move(context) });
}

// A key "a/b" goes into the path as "a%2Fb". The earlier message stays while the removal runs, and
// the configuration is read again without a delay.
BridgeWriteJob *BridgePageModel::deleteKey(std::string key, QString context)
{
    // The key is the bridge's own text: encoded, so that it names one path segment whatever it holds.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(pellanor::toQString(key)));
    return startWrite({ .method = "DELETE",
        .path = u"/config/whitelist/"_s + segment,
        .body = std::nullopt,
        .label = u"Removing key"_s,
        .clearMessage = false,
        .done = u"App key removed"_s,
        .refreshAfter = std::nullopt,
        .context = std::move(context) });
}

QList<BridgeWriteJob *> BridgePageModel::runningWrites() const
{
    QList<BridgeWriteJob *> running;
    for (BridgeWriteJob *job : findChildren<BridgeWriteJob *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (job->isRunning()) {
            running << job;
        }
    }
    return running;
}

// Kept apart from working(): a refresh has its own flag and does not enter the count. Its callback
// replaces the former sync failure, with nothing after a success.
void BridgePageModel::refresh()
{
    if (!connection() || m_refreshing) {
        return;
    }
    m_refreshing = true;
    emit changed();
    QPointer self(this);
    refreshAndSync(self, connection(), [self](std::optional<QString> failure) {
        self->m_refreshing = false;
        self->m_syncFailure = std::move(failure);
        emit self->changed();
    });
}

BackupExportJob *BridgePageModel::exportBackup()
{
    if (BackupExportJob *running = runningExport()) {
        return running;
    }
    if (!connection()) {
        return nullptr;
    }
    begin(u"Exporting"_s, true);
    auto *job = new BackupExportJob(*this);
    tellFailures(*job, exportContext);
    m_export = job;
    QPointer guarded(job);
    captureBackup(
        guarded, connection(),
        [guarded](QByteArray bytes, QString text, QString proposedName) {
            guarded->captured(std::move(bytes), std::move(text), std::move(proposedName));
        },
        [guarded](const QString &why) { guarded->failed(why); });
    return job;
}

// The QPointer empties itself if the job is deleted, and an ended job that still exists does not
// count.
BackupExportJob *BridgePageModel::runningExport() const
{
    return m_export && m_export->isRunning() ? m_export.data() : nullptr;
}

void BridgePageModel::backupWritten(const QString &path, const std::optional<QString> &failure, const QString &text)
{
    if (failure) {
        emit writeFailed(*failure);
        return;
    }
    m_lastBackup = path;
    setMessage({ text, true });
}

// A slash would split the name into folders: "Home/Attic" starts the file name as "Home-Attic
// backup".
QString BridgePageModel::proposedFileName(const QString &bridgeName, const QDateTime &localNow)
{
    QString name = bridgeName;
    name.replace(u'/', u'-');
    return name + u" backup "_s + localNow.toString(u"yyyy-MM-dd HHmm"_s) + u".json"_s;
}

// Sizes count in thousands to one decimal, so 12,345 bytes read as 12.3 kB, with the default
// locale's decimal sign. Each unreadable type adds a part such as "; without light: timed out".
QString BridgePageModel::savedMessage(qint64 bytes, const std::vector<std::pair<std::string, QString>> &unreadable)
{
    QString text = u"Backup saved ("_s + QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat) + u")"_s;
    for (const auto &[type, why] : unreadable) {
        text += u"; without "_s + pellanor::toQString(type) + u": "_s + why;
    }
    return text;
}

}
