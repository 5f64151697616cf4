#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>

#include "features/updates/UpdateDigest.h"
#include "features/updates/UpdateError.h"
#include "features/updates/UpdateFeed.h"
#include "features/updates/UpdateInstall.h"
#include "shell/UpdaterService.h"

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QProcessEnvironment;
class QSettings;

namespace vantrelisk
{

// The program's own updater: reads the signed feed the settings name, offers only newer versions, downloads the
// package into the cache folder while hashing it, and hands only a verified package to the desktop's installer.
// Nothing downloaded is run, and nothing is sent while no feed and key are configured.
class AppUpdater final : public UpdaterService
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppUpdater)

public:
    enum class Phase
    {
        idle,
        checking,
        upToDate,
        available, // `candidate()` is newer than this copy and its signature holds
        downloading,
        verified, // `downloadedFile()` has the signed size and checksum
        handedOver, // the installer has the package
        failed, // `error()` says why
    };
    Q_ENUM(Phase)

    struct Dependencies
    {
        QSettings *settings = nullptr; // the feed, the key, the automatic settings and the last check
        QString runningVersion; // the project's version
        QString cacheFolder; // downloads go here
        InstallKind install = InstallKind::source;
        QString arch; // Debian architecture the package must be for
        std::optional<QString> feedOverride; // takes the feed setting's place, unchecked, when present
        bool checkNow = false; // one check in the background as soon as the updater exists
        QList<QSslCertificate> trustedCertificates; // trusted beside the system's; the tests' feed certificate
        int transferTimeoutMs = 30000; // a feed or download quiet this long fails
        std::function<bool(const QUrl &)> openFile; // the hand-over; the desktop's opener when none
        std::function<QDateTime()> now; // the wall clock; the system's when none
        std::function<void(AppUpdater &)> present; // brings the update window up
    };

    explicit AppUpdater(Dependencies dependencies, QObject *parent = nullptr);
    ~AppUpdater() override;

    bool canCheckForUpdates() const override;
    void checkForUpdates() override;
    bool automaticallyChecks() const override;
    void setAutomaticallyChecks(bool on) override;
    bool automaticallyInstalls() const override;
    void setAutomaticallyInstalls(bool on) override;
    QDateTime lastCheck() const override;
    QString feedHost() const override;

    // A check nobody asked for: the window comes up only when an update is found.
    void checkInBackground();
    // Fetches the found package; only for a packaged copy.
    void download();
    // Checks the downloaded package once more and hands it to the desktop's installer.
    void install();
    // Stops a running check or download; a partial file is deleted.
    void cancel();
    // A background check when automatic checks are on and the last one is a day old or more.
    void runScheduledCheck();

    Phase phase() const { return m_phase; }
    const std::optional<UpdateError> &error() const { return m_error; }
    const std::optional<UpdateCandidate> &candidate() const { return m_candidate; }
    const UpdateVersion &runningVersion() const { return m_running; }
    InstallKind installKind() const { return m_dependencies.install; }
    qint64 receivedBytes() const { return m_received; }
    QString downloadedFile() const { return m_file; }
    // Whether the running check or download was asked for by the user.
    bool userInitiated() const { return m_userInitiated; }

signals:
    void stateChanged(); // phase, error, candidate or file
    void progressChanged(); // bytes of the download

private:
    struct FeedConfig
    {
        QUrl url;
        QByteArray key;
    };
    std::optional<FeedConfig> feedConfig(std::optional<UpdateError> *error) const;
    void startCheck(bool user);
    QNetworkRequest request(const QUrl &url) const;
    QNetworkReply *send(const QUrl &url);
    void feedFinished();
    void feedRead();
    void downloadRead();
    void downloadFinished();
    std::optional<UpdateError> replyFailure(QNetworkReply &reply) const;
    void discardDownload();
    void setPhase(Phase phase, std::optional<UpdateError> error = std::nullopt);
    void fail(const UpdateError &error);
    void recordCheck();
    QDateTime now() const;
    QString finalPath() const;
    void scheduleSoon();

    Dependencies m_dependencies;
    UpdateVersion m_running;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_reply;
    std::optional<UpdateError> m_abortReason; // set before we abort the reply ourselves
    QByteArray m_feedBytes;
    QByteArray m_key; // of the running check, for the downloaded file's statement
    Phase m_phase = Phase::idle;
    std::optional<UpdateError> m_error;
    std::optional<UpdateCandidate> m_candidate;
    bool m_userInitiated = false;
    std::unique_ptr<QFile> m_partial;
    UpdateDigest m_hash;
    qint64 m_received = 0;
    QString m_file;
    QTimer m_schedule;
};

// "VRK_UPDATE_FEED" when the environment has it, even empty.
std::optional<QString> updateFeedOverride(const QProcessEnvironment &environment);
// Whether "VRK_UPDATE_CHECK_NOW" is in the environment, with any value.
bool updateCheckNow(const QProcessEnvironment &environment);

}
