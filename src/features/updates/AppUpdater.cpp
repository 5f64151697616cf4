/*
 * Moves one update through its phases: startCheck fetches the feed, feedFinished picks and
 * verifies a candidate, download streams the package to a .part file while hashing it, and install
 * hands the verified file over. A check and a download share m_reply, m_abortReason and m_phase,
 * so only one transfer runs at a time. Network work is asynchronous and goes on in the reply's
 * slots. Phase changes go through setPhase, which tells the listeners, and failures reach it
 * through fail.
 */
#include "features/updates/AppUpdater.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcessEnvironment>
#include <QSettings>
#include <QSslConfiguration>

#include "features/updates/UpdateSettings.h"
#include "features/updates/UpdateSignature.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

constexpr qint64 dayInSeconds = 24 * 3600;
constexpr int scheduleIntervalMs = 3600 * 1000; // how often a due automatic check is looked for
// Limits what Qt holds in memory for a download until downloadRead drains it.
constexpr qint64 downloadBufferBytes = 1024 * 1024;

// Hashes a file as it stands on disk; nothing when it cannot be read.
std::optional<std::pair<qint64, QByteArray>> sizeAndDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    UpdateDigest digest;
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    qint64 total = 0;
    for (qint64 read; (read = file.read(chunk.data(), chunk.size())) > 0;) {
        digest.add(QByteArrayView(chunk.constData(), read));
        total += read;
    }
    // read() gives 0 at the end and -1 on an error, and both end the loop. Only the error state
    // tells a complete file from one that broke off halfway.
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return std::pair { total, digest.result() };
}

}

std::optional<QString> updateFeedOverride(const QProcessEnvironment &environment)
{
    if (!environment.contains(u"VRK_UPDATE_FEED"_s)) {
        return std::nullopt;
    }
    return environment.value(u"VRK_UPDATE_FEED"_s);
}

bool updateCheckNow(const QProcessEnvironment &environment)
{
    return environment.contains(u"VRK_UPDATE_CHECK_NOW"_s);
}

// A running version that cannot be parsed becomes a default UpdateVersion, so the updater still
// starts.
AppUpdater::AppUpdater(Dependencies dependencies, QObject *parent)
    : UpdaterService(parent)
    , m_dependencies(std::move(dependencies))
    , m_running(UpdateVersion::parse(m_dependencies.runningVersion).value_or(UpdateVersion()))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    Q_ASSERT(m_dependencies.settings);
    // Without a jar no cookies are kept from one request to the next.
    m_network->setCookieJar(nullptr);
    m_schedule.setInterval(scheduleIntervalMs);
    connect(&m_schedule, &QTimer::timeout, this, &AppUpdater::runScheduledCheck);
    m_schedule.start();
    // checkNow skips both the automatic setting and the one-day rule. Either first check waits for
    // the event loop, so the constructor returns before any signal of a check is emitted.
    if (m_dependencies.checkNow) {
        QTimer::singleShot(0, this, &AppUpdater::checkInBackground);
    } else if (automaticallyChecks()) {
        scheduleSoon();
    }
}

AppUpdater::~AppUpdater()
{
    if (m_reply) {
        // abort() emits finished before it returns. Still connected, it would run the finish
        // handlers and emit state changes during destruction.
        m_reply->disconnect(this);
        m_reply->abort();
    }
    if (m_partial) {
        discardDownload();
    }
}

bool AppUpdater::canCheckForUpdates() const
{
    // Available, verified and failed also allow a new check, which then drops the present
    // candidate.
    return m_phase != Phase::checking && m_phase != Phase::downloading;
}

void AppUpdater::checkForUpdates()
{
    // This does nothing while a check or download runs, but the window still comes up and shows
    // that one. A configuration error is already set when the window appears.
    startCheck(true);
    if (m_dependencies.present) {
        m_dependencies.present(*this);
    }
}

void AppUpdater::checkInBackground()
{
    startCheck(false);
}

bool AppUpdater::automaticallyChecks() const
{
    return settings::updateAutomaticChecks.read(*m_dependencies.settings);
}

void AppUpdater::setAutomaticallyChecks(bool on)
{
    if (on == automaticallyChecks()) {
        return;
    }
    settings::updateAutomaticChecks.write(*m_dependencies.settings, on);
    emit automaticSettingsChanged();
    // Turning checks on does not force one: runScheduledCheck still applies the one-day rule.
    if (on) {
        scheduleSoon();
    }
}

bool AppUpdater::automaticallyInstalls() const
{
    return settings::updateAutomaticInstalls.read(*m_dependencies.settings);
}

void AppUpdater::setAutomaticallyInstalls(bool on)
{
    if (on == automaticallyInstalls()) {
        return;
    }
    // The setting is read again when a check or a download finishes, so a change also affects one
    // that is under way.
    settings::updateAutomaticInstalls.write(*m_dependencies.settings, on);
    emit automaticSettingsChanged();
}

QDateTime AppUpdater::lastCheck() const
{
    return settings::updateLastCheck.read(*m_dependencies.settings);
}

QString AppUpdater::feedHost() const
{
    std::optional<UpdateError> error;
    // The whole configuration is tested, so the host stays empty when the key is missing or
    // invalid, even if the address is good.
    const std::optional<FeedConfig> config = feedConfig(&error);
    return config ? config->url.host() : QString();
}

void AppUpdater::runScheduledCheck()
{
    if (!automaticallyChecks() || !canCheckForUpdates()) {
        return;
    }
    const QDateTime last = lastCheck();
    // With a last check 86,340 seconds ago nothing happens; at 86,400 one is due. A last check in
    // the future means the clock was set back, and without that test no check would run until the
    // clock caught up.
    if (!last.isValid() || last.secsTo(now()) >= dayInSeconds || last > now()) {
        checkInBackground();
    }
}

void AppUpdater::scheduleSoon()
{
    QTimer::singleShot(0, this, &AppUpdater::runScheduledCheck);
}

// The error pointer must not be null; it is written only when nothing is returned.
std::optional<AppUpdater::FeedConfig> AppUpdater::feedConfig(std::optional<UpdateError> *error) const
{
    // The override counts by being present, not by its text: a blank one ends in NotConfigured
    // instead of falling back to the setting.
    const QString address = m_dependencies.feedOverride ? *m_dependencies.feedOverride
                                                        : settings::updateFeedURL.read(*m_dependencies.settings);
    const QString key = settings::updatePublicKey.read(*m_dependencies.settings);
    if (address.trimmed().isEmpty() || key.trimmed().isEmpty()) {
        *error = UpdateError(UpdateError::NotConfigured {});
        return std::nullopt;
    }
    // Strict mode rejects a malformed address instead of repairing it. QUrl lowercases the scheme,
    // so HTTPS in capitals passes too.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https"_s || url.host().isEmpty()) {
        *error = UpdateError(UpdateError::NotHttps {});
        return std::nullopt;
    }
    const std::optional<QByteArray> publicKey = updatePublicKey(key);
    if (!publicKey) {
        *error = UpdateError(UpdateError::InvalidKey {});
        return std::nullopt;
    }
    return FeedConfig { .url = url, .key = *publicKey };
}

void AppUpdater::startCheck(bool user)
{
    if (!canCheckForUpdates()) {
        return;
    }
    m_userInitiated = user;
    // Dropped before the configuration is tested, so a check that fails early leaves no older
    // candidate behind.
    m_candidate.reset();
    std::optional<UpdateError> error;
    const std::optional<FeedConfig> config = feedConfig(&error);
    if (!config) {
        // No check is recorded here, so the hourly timer tries again at its next tick.
        fail(*error);
        return;
    }
    // The download is verified with this same key, even if the setting changes in the meantime.
    m_key = config->key;
    m_feedBytes.clear();
    // replyFailure puts this reason before all others, so one left from an earlier transfer would
    // fail this one.
    m_abortReason.reset();
    m_reply = send(config->url);
    m_reply->setReadBufferSize(64 * 1024);
    // Turns away a feed by its announced length before the body is read. The header can be absent
    // or wrong, so feedRead counts the real bytes as well.
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
        if (length.isValid() && length.toLongLong() > updateFeedMaxBytes) {
            m_abortReason = UpdateError(UpdateError::FeedTooLarge {});
            m_reply->abort();
        }
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &AppUpdater::feedRead);
    connect(m_reply, &QNetworkReply::finished, this, &AppUpdater::feedFinished);
    // Comes after m_reply is set, so a listener that calls cancel() on this change finds the
    // reply.
    setPhase(Phase::checking);
}

QNetworkRequest AppUpdater::request(const QUrl &url) const
{
    QNetworkRequest request(url);
    // Every hop is looked at: only https is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(m_dependencies.transferTimeoutMs);
    // A cached feed could hide a newer release.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (!m_dependencies.trustedCertificates.isEmpty()) {
        // Starts from the default configuration, so the extra certificates add to the system's and
        // do not replace them.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_dependencies.trustedCertificates);
        request.setSslConfiguration(tls);
    }
    return request;
}

QNetworkReply *AppUpdater::send(const QUrl &url)
{
    QNetworkReply *reply = m_network->get(request(url));
    // Under the user-verified policy a redirect is followed only after redirectAllowed is emitted.
    // The reason is set before the abort because the finish handler runs inside abort().
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl &target) {
        if (target.scheme() == u"https"_s) {
            emit reply->redirectAllowed();
            return;
        }
        m_abortReason = UpdateError(UpdateError::InsecureRedirect {});
        reply->abort();
    });
    return reply;
}

void AppUpdater::feedRead()
{
    if (!m_reply) {
        return;
    }
    // Reading also makes room in the limited buffer, which lets Qt fetch more.
    m_feedBytes += m_reply->readAll();
    if (m_feedBytes.size() > updateFeedMaxBytes) {
        m_feedBytes.clear();
        // abort() runs feedFinished before it returns, so the reason must be set first, and
        // m_reply is already cleared afterwards.
        m_abortReason = UpdateError(UpdateError::FeedTooLarge {});
        m_reply->abort();
    }
}

std::optional<UpdateError> AppUpdater::replyFailure(QNetworkReply &reply) const
{
    // Our own abort shows up as OperationCanceledError and would be reported as a timeout below,
    // so this test comes first.
    if (m_abortReason) {
        return m_abortReason;
    }
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply.error() == QNetworkReply::NoError) {
        // Qt can finish without an error on a status such as 304, so only 200 to 299 count as
        // success.
        if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
            return UpdateError(UpdateError::Http { .status = status.toInt() });
        }
        return std::nullopt;
    }
    // A quiet transfer past its timeout is cancelled by Qt itself; we set a reason whenever we cancel.
    if (reply.error() == QNetworkReply::OperationCanceledError || reply.error() == QNetworkReply::TimeoutError) {
        return UpdateError(UpdateError::TimedOut {});
    }
    // A server that answered 404 gives Http with that status. A failed host lookup has no status
    // and ends as Unreachable.
    if (status.isValid() && status.toInt() >= 300) {
        return UpdateError(UpdateError::Http { .status = status.toInt() });
    }
    return UpdateError(UpdateError::Unreachable { .reason = reply.errorString() });
}

void AppUpdater::feedFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply) {
        return;
    }
    // Takes what came in since the last readyRead. feedRead can still find the feed too large
    // here, and replyFailure then returns that reason.
    if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() > 0) {
        feedRead();
    }
    m_reply.clear();
    // We are inside the reply's own signal, so it must not be deleted at once; it stays usable
    // until control returns to the event loop.
    reply->deleteLater();
    // Recorded before the outcome is known, so an unreachable feed is tried again after a day, not
    // at each hourly tick.
    recordCheck();
    if (const std::optional<UpdateError> failure = replyFailure(*reply)) {
        fail(*failure);
        return;
    }
    const std::optional<std::vector<UpdateRelease>> releases = parseUpdateFeed(m_feedBytes);
    m_feedBytes.clear();
    if (!releases) {
        fail(UpdateError(UpdateError::MalformedFeed {}));
        return;
    }
    const ArtefactKind kind = installKind() == InstallKind::package ? ArtefactKind::deb : ArtefactKind::source;
    std::optional<UpdateCandidate> candidate = newestUpdate(*releases, m_running, kind, m_dependencies.arch);
    if (!candidate) {
        setPhase(Phase::upToDate);
        return;
    }
    // Only the newest match is verified. If its signature does not hold the check fails; no older
    // release is tried in its place.
    if (!verifyUpdateSignature(m_key, updateStatement(candidate->release, candidate->artefact),
            candidate->artefact.signature)) {
        fail(UpdateError(UpdateError::BadSignature {}));
        return;
    }
    m_candidate = std::move(candidate);
    setPhase(Phase::available);
    // For a user's check the window was already brought up by checkForUpdates. In the background a
    // package is fetched quietly when automatic installs are on; otherwise the window announces
    // the update.
    if (!m_userInitiated) {
        if (automaticallyInstalls() && installKind() == InstallKind::package) {
            download();
        } else if (m_dependencies.present) {
            m_dependencies.present(*this);
        }
    }
}

// Needs m_candidate. A version printed as 1.2.3 for amd64 gives vantrelisk_1.2.3_amd64.deb.
QString AppUpdater::finalPath() const
{
    // Our own name from checked parts, never the server's file name.
    return QDir(m_dependencies.cacheFolder)
        .filePath(u"vantrelisk_"_s + m_candidate->release.version.toString() + u'_' + m_candidate->artefact.arch
            + u".deb"_s);
}

void AppUpdater::download()
{
    if (m_phase != Phase::available || !m_candidate || installKind() != InstallKind::package) {
        return;
    }
    const QString folder = m_dependencies.cacheFolder;
    if (!QDir().mkpath(folder)) {
        fail(UpdateError(UpdateError::NotSaved { .reason = u"the folder "_s + folder + u" cannot be made."_s }));
        return;
    }
    // Set on each download, so a folder that already existed is narrowed to its owner too.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString target = finalPath();
    QFile::remove(target);
    m_file.clear();
    m_partial = std::make_unique<QFile>(target + u".part"_s);
    // NewOnly refuses an existing file, so a .part left by an earlier run has to go first.
    m_partial->remove();
    if (!m_partial->open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString reason = m_partial->errorString();
        m_partial.reset();
        fail(UpdateError(UpdateError::NotSaved { .reason = reason }));
        return;
    }
    m_hash.reset();
    m_received = 0;
    m_abortReason.reset();
    m_reply = send(m_candidate->artefact.url);
    m_reply->setReadBufferSize(downloadBufferBytes);
    connect(m_reply, &QNetworkReply::readyRead, this, &AppUpdater::downloadRead);
    connect(m_reply, &QNetworkReply::finished, this, &AppUpdater::downloadFinished);
    setPhase(Phase::downloading);
    emit progressChanged();
}

void AppUpdater::downloadRead()
{
    if (!m_reply || !m_partial) {
        return;
    }
    const QByteArray data = m_reply->readAll();
    // With a signed size of 1000 and 900 received, a block of 200 makes 1100 and stops the
    // transfer before any of that block is written.
    if (m_received + data.size() > m_candidate->artefact.size) {
        // Past the signed size nothing more is kept.
        m_abortReason = UpdateError(UpdateError::SizeMismatch {});
        m_reply->abort();
        return;
    }
    if (m_partial->write(data) != data.size()) {
        m_abortReason = UpdateError(UpdateError::NotSaved { .reason = m_partial->errorString() });
        m_reply->abort();
        return;
    }
    // Hashed and counted only after a full write, so file, hash and count stay in step.
    m_hash.add(data);
    m_received += data.size();
    emit progressChanged();
}

void AppUpdater::downloadFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply || !m_partial) {
        return;
    }
    if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() > 0) {
        downloadRead();
    }
    m_reply.clear();
    reply->deleteLater();
    std::optional<UpdateError> failure = replyFailure(*reply);
    // QFile buffers its writes, so a full disk may show only now. From here each test runs only if
    // none before it failed, which keeps the first reason.
    if (!failure && !m_partial->flush()) {
        failure = UpdateError(UpdateError::NotSaved { .reason = m_partial->errorString() });
    }
    const UpdateArtefact &artefact = m_candidate->artefact;
    const QByteArray digest = m_hash.result();
    // Catches a short transfer; downloadRead already stops a long one.
    if (!failure && m_received != artefact.size) {
        failure = UpdateError(UpdateError::SizeMismatch {});
    }
    if (!failure && digest != artefact.sha256) {
        failure = UpdateError(UpdateError::HashMismatch {});
    }
    // The statement rebuilt from what arrived, so the signature speaks for these very bytes.
    if (!failure
        && !verifyUpdateSignature(m_key,
            updateStatement(m_candidate->release.versionText, artefact.kind, artefact.arch, m_received, digest),
            artefact.signature)) {
        failure = UpdateError(UpdateError::BadSignature {});
    }
    if (failure) {
        // Done before fail, so listeners see zero received bytes and no partial file remains.
        discardDownload();
        fail(*failure);
        return;
    }
    m_partial->close();
    const QString partial = m_partial->fileName();
    m_partial.reset();
    const QString target = finalPath();
    // QFile::rename does not overwrite an existing file.
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        fail(UpdateError(UpdateError::NotSaved { .reason = u"the file could not be renamed."_s }));
        return;
    }
    // Set before the phase, so a listener reacting to verified can already read the path or call
    // install.
    m_file = target;
    setPhase(Phase::verified);
    // If automatic installs were turned off during the download, it stops at verified and waits
    // for install() to be called.
    if (!m_userInitiated && automaticallyInstalls()) {
        install();
    }
}

void AppUpdater::discardDownload()
{
    if (m_partial) {
        m_partial->close();
        m_partial->remove();
        m_partial.reset();
    }
    m_received = 0;
}

void AppUpdater::install()
{
    if (m_phase != Phase::verified || m_file.isEmpty() || installKind() != InstallKind::package) {
        return;
    }
    // Time has passed since the download: the file is checked again as it stands now.
    const UpdateArtefact &artefact = m_candidate->artefact;
    // The size and hash are compared with the candidate's, whose signature was verified, so the
    // signature itself need not be checked again.
    const std::optional<std::pair<qint64, QByteArray>> onDisk = sizeAndDigest(m_file);
    std::optional<UpdateError> failure;
    if (!onDisk || onDisk->first != artefact.size) {
        failure = UpdateError(UpdateError::SizeMismatch {});
    } else if (onDisk->second != artefact.sha256) {
        failure = UpdateError(UpdateError::HashMismatch {});
    }
    if (failure) {
        QFile::remove(m_file);
        m_file.clear();
        fail(*failure);
        return;
    }
    const QUrl file = QUrl::fromLocalFile(m_file);
    const bool opened = m_dependencies.openFile ? m_dependencies.openFile(file) : QDesktopServices::openUrl(file);
    if (!opened) {
        fail(UpdateError(UpdateError::NoInstaller {}));
        return;
    }
    // Says only that the opener accepted the file; how the installation goes is not followed.
    setPhase(Phase::handedOver);
}

void AppUpdater::cancel()
{
    if (!m_reply) {
        return;
    }
    QNetworkReply *reply = m_reply;
    // Cleared and disconnected before the abort, so no finish handler runs: a cancelled transfer
    // is no failure, and a cancelled check is not recorded.
    m_reply.clear();
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    const bool downloading = m_phase == Phase::downloading;
    discardDownload();
    m_feedBytes.clear();
    // A cancelled download keeps its candidate and can be started again. A cancelled check has
    // none, since startCheck dropped it.
    setPhase(downloading ? Phase::available : Phase::idle);
}

void AppUpdater::setPhase(Phase phase, std::optional<UpdateError> error)
{
    // Compared after the change so the second signal goes out only on a flip: available to
    // downloading emits it, verified to handedOver does not.
    const bool could = canCheckForUpdates();
    m_phase = phase;
    // Leaving out the error clears the old one, so a phase other than failed carries none.
    m_error = std::move(error);
    emit stateChanged();
    if (could != canCheckForUpdates()) {
        emit canCheckForUpdatesChanged();
    }
}

void AppUpdater::fail(const UpdateError &error)
{
    // The candidate may remain, but download() wants the available phase, so a new check has to
    // come first.
    setPhase(Phase::failed, error);
}

void AppUpdater::recordCheck()
{
    settings::updateLastCheck.write(*m_dependencies.settings, now());
    emit lastCheckChanged();
}

QDateTime AppUpdater::now() const
{
    // UTC keeps the one-day rule independent of time zone and summer time changes.
    return m_dependencies.now ? m_dependencies.now() : QDateTime::currentDateTimeUtc();
}

}
