/*
 * Drives the updater through check, download, verification and hand-over against a local feed
 * server, and judges it by its phase, its error, the requests the server counted and the files
 * left in the cache. UpdaterWorld holds everything one test needs. A test writes the settings and
 * the server's answers first, then calls make(), starts a step and waits with settled() before it
 * looks at the result. Table rows name an expected error by its index among the error cases, since
 * a data column holds a value and not a type.
 */
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include "features/updates/AppUpdater.h"
#include "features/updates/UpdateSettings.h"
#include "features/updates/UpdateWindow.h"
#include "support/DrainPostedEvents.h"
#include "support/Profile.h"
#include "support/TestMain.h"
#include "support/UpdateFeedServer.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using Answer = vrktest::UpdateFeedServer::Answer;

namespace
{

const QString feedPath = u"/feed.json"_s;
// Each release made by UpdaterWorld points here, whatever its version or kind. The last part is
// also the name the finished download has in the cache.
const QString packagePath = u"/pool/vantrelisk_0.2.0_amd64.deb"_s;

// Wraps a default-made T in the error variant and reads back which alternative it is. Comparing
// indexes tells the kind of error only, not the details it carries.
template <class T> int errorIndex()
{
    return static_cast<int>(UpdateError::Case(T {}).index());
}

// The buffer starts uninitialised, and the loop sets each byte to a value from 0 to 255 before it
// is returned.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes) {
        byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
    }
    return bytes;
}

// The updater of one test beside its feed server, with a profile, a cache folder and a recording installer.
struct UpdaterWorld
{
    vrktest::TemporaryProfile profile;
    vrktest::UpdateFeedServer server;
    vrktest::TestSigningKey key;
    // 300 * 1024 = 307200 bytes. The feed's size and digest and the served body both come from
    // this field, so it must not change between building a feed and serving it.
    QByteArray package = randomBytes(300 * 1024);
    // Gets an entry for each attempt to open a file, also when the opener answers false.
    QList<QUrl> opened;
    // Read when the installer is called, not when the updater is made.
    bool installerOpens = true;
    int presented = 0;
    // A fixed time, handed to the updater through a callback, so the recorded check time can be
    // compared exactly and "an hour ago" does not depend on how fast the test runs.
    QDateTime now = QDateTime(QDate(2026, 12, 18), QTime(9, 0), QTimeZone::utc());
    // Declared last and so destroyed first: the updater holds a pointer to the settings and
    // callbacks into this object, which must outlive it.
    std::unique_ptr<AppUpdater> updater;

    QString cacheFolder() const { return profile.folder.filePath(u"cache/Updates"_s); }

    // Writes the feed address and the public key together, because a check with only one of them
    // ends as NotConfigured.
    void configure()
    {
        settings::updateFeedURL.write(profile.settings, server.url(feedPath).toString());
        settings::updatePublicKey.write(profile.settings, key.publicKeyBase64());
    }

    // One release with one artefact. The signature stays empty here; feedDocument() signs with the
    // key it is given. A deb is for amd64, other kinds are for all.
    vrktest::FeedRelease release(const QString &version, const QString &kind = u"deb"_s) const
    {
        return { .version = version,
            .notes = u"Release "_s + version,
            .artefacts = { { .kind = kind,
                .arch = kind == u"deb"_s ? u"amd64"_s : u"all"_s,
                .url = server.url(packagePath),
                .bytes = package,
                .signature = {} } } };
    }

    // Serves a good feed and a good package. Tests that need a bad answer call serve() again for
    // the same path afterwards, so this call has to come first.
    void serveFeed(const QList<vrktest::FeedRelease> &releases)
    {
        server.serve(feedPath, Answer::ok(vrktest::feedDocument(key, releases)));
        server.serve(packagePath, Answer::ok(package));
    }

    // Replaces any earlier updater, so a reference from a former call is dead after this one. For
    // the override, nullopt means not given, while an empty string is given and takes the place of
    // the setting.
    AppUpdater &make(InstallKind install = InstallKind::package, std::optional<QString> override = std::nullopt,
        bool checkNow = false)
    {
        updater = std::make_unique<AppUpdater>(AppUpdater::Dependencies {
            .settings = &profile.settings,
            .runningVersion = u"0.1.0"_s,
            .cacheFolder = cacheFolder(),
            .install = install,
            .arch = u"amd64"_s,
            .feedOverride = std::move(override),
            .checkNow = checkNow,
            .trustedCertificates = { server.certificate() },
            // Long enough that a busy machine's pauses never pass for a quiet server; the slow answer waits
            // far longer.
            .transferTimeoutMs = 2500,
            .openFile =
                [this](const QUrl &url) {
                    // Recorded before the answer goes back, so a failed opening is counted too.
                    opened << url;
                    return installerOpens;
                },
            .now = [this] { return now; },
            .present = [this](AppUpdater &) { ++presented; },
        });
        return *updater;
    }

    // Hidden files are listed as well, so that a leftover partial file with a leading dot would be
    // noticed. A cache folder that does not exist gives an empty list.
    QStringList cachedFiles() const
    {
        return QDir(cacheFolder()).entryList(QDir::Files | QDir::Hidden);
    }
};

// An updater that is checking or downloading does not accept a new check, so this turning true
// marks the end of the running step, whether it succeeded or failed. Start the step before waiting
// on it.
bool settled(const AppUpdater &updater)
{
    return updater.canCheckForUpdates();
}

}

class TestAppUpdater final : public QObject
{
    Q_OBJECT

private slots:
    // Runs what is still queued after each test, so that late events do not reach the next one.
    void cleanup() { testsupport::drainPostedEvents(); }
    void nothingSentWithoutAUsableFeed_data();
    void nothingSentWithoutAUsableFeed();
    void onlyNewerVersionsAreOffered_data();
    void onlyNewerVersionsAreOffered();
    void badFeedsRefused_data();
    void badFeedsRefused();
    void redirectToHttpsIsFollowed();
    void verifiedPackageIsHandedToTheInstaller();
    void badArtefactsRefusedWithNothingKept_data();
    void badArtefactsRefusedWithNothingKept();
    void installChecksTheFileAgain();
    void installerMissing();
    void cancelledDownloadLeavesNothing();
    void sourceBuildIsToldAndDownloadsNothing();
    void automaticChecks_data();
    void automaticChecks();
    void backgroundCheckWithAutomaticInstalls();
    void environment();
    void installKindFromTheDpkgList();
};

// The address and the override have separate marks because an empty string is itself a case under
// test in both columns.
void TestAppUpdater::nothingSentWithoutAUsableFeed_data()
{
    QTest::addColumn<QString>("address"); // "<feed>" is the server's feed
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<QString>("override"); // "-" for none
    QTest::addColumn<int>("error");
    const int notConfigured = errorIndex<UpdateError::NotConfigured>();
    QTest::newRow("neither") << QString() << false << u"-"_s << notConfigured;
    QTest::newRow("feed without key") << u"<feed>"_s << false << u"-"_s << notConfigured;
    QTest::newRow("key without feed") << QString() << true << u"-"_s << notConfigured;
    QTest::newRow("http") << u"http://127.0.0.1:9/feed.json"_s << true << u"-"_s << errorIndex<UpdateError::NotHttps>();
    QTest::newRow("no host") << u"https:///feed.json"_s << true << u"-"_s << errorIndex<UpdateError::NotHttps>();
    // An empty override counts as a given one: it hides a feed and key that would work.
    QTest::newRow("empty override beats the setting") << u"<feed>"_s << true << QString() << notConfigured;
    QTest::newRow("http override") << u"<feed>"_s << true << u"http://127.0.0.1:9/f"_s
                                   << errorIndex<UpdateError::NotHttps>();
}

void TestAppUpdater::nothingSentWithoutAUsableFeed()
{
    QFETCH(QString, address);
    QFETCH(bool, withKey);
    QFETCH(QString, override);
    QFETCH(int, error);
    UpdaterWorld world;
    // A good feed is served in each row, so zero requests shows that the refusal came before the
    // network was used and not that nothing was there to fetch.
    world.serveFeed({ world.release(u"0.2.0"_s) });
    settings::updateFeedURL.write(world.profile.settings,
        address == u"<feed>"_s ? world.server.url(feedPath).toString() : address);
    if (withKey) {
        settings::updatePublicKey.write(world.profile.settings, world.key.publicKeyBase64());
    }
    AppUpdater &updater
        = world.make(InstallKind::package, override == u"-"_s ? std::nullopt : std::optional<QString>(override));
    updater.checkForUpdates();
    // Lets queued work run first; otherwise the request count could be zero just because nothing
    // had started yet.
    testsupport::drainPostedEvents();
    QCOMPARE(updater.phase(), AppUpdater::Phase::failed);
    QCOMPARE(static_cast<int>(updater.error()->value().index()), error);
    QCOMPARE(world.presented, 1); // the window says why
    QCOMPARE(world.server.requests(), 0);
    // A check refused before sending does not count as a check, so the last check time stays
    // unset.
    QVERIFY(!updater.lastCheck().isValid());
}

void TestAppUpdater::onlyNewerVersionsAreOffered_data()
{
    QTest::addColumn<QStringList>("versions");
    QTest::addColumn<QString>("offered"); // empty: up to date
    QTest::newRow("newer") << QStringList { u"0.2.0"_s } << u"0.2.0"_s;
    // 0.1 reads as 0.1.0, the running version, so neither entry is newer.
    QTest::newRow("same") << QStringList { u"0.1.0"_s, u"0.1"_s } << QString();
    QTest::newRow("older only") << QStringList { u"0.0.9"_s } << QString();
    // The newest stands in the middle, so taking the first or the last entry would fail.
    QTest::newRow("newest of several") << QStringList { u"0.0.9"_s, u"0.3.0"_s, u"0.2.0"_s } << u"0.3.0"_s;
    QTest::newRow("none") << QStringList {} << QString();
}

void TestAppUpdater::onlyNewerVersionsAreOffered()
{
    QFETCH(QStringList, versions);
    QFETCH(QString, offered);
    UpdaterWorld world;
    world.configure();
    QList<vrktest::FeedRelease> releases;
    for (const QString &version : versions) {
        releases << world.release(version);
    }
    world.serveFeed(releases);
    AppUpdater &updater = world.make();
    QSignalSpy lastCheck(&updater, &UpdaterService::lastCheckChanged);
    updater.checkForUpdates();
    // The call returns while the check is still running; this also proves that the wait below
    // cannot pass before the work has begun.
    QVERIFY(!updater.canCheckForUpdates());
    QTRY_VERIFY(settled(updater));
    QCOMPARE(world.server.requests(feedPath), 1);
    QCOMPARE(updater.phase(), offered.isEmpty() ? AppUpdater::Phase::upToDate : AppUpdater::Phase::available);
    // No candidate becomes an empty string, the table's mark for up to date.
    QCOMPARE(updater.candidate() ? updater.candidate()->release.version.toString() : QString(), offered);
    // The time comes from the world's clock, hence an exact comparison.
    QCOMPARE(updater.lastCheck(), world.now);
    QCOMPARE(lastCheck.count(), 1);
    QCOMPARE(world.server.requests(packagePath), 0); // nothing is fetched before the user asks
}

void TestAppUpdater::badFeedsRefused_data()
{
    QTest::addColumn<int>("kind"); // 0 malformed, 1 404, 2 slow, 3 http redirect, 4 too large, 5 wrong signature,
                                   // 6 cut short, 7 too large, its length untold
    QTest::addColumn<int>("error");
    QTest::newRow("malformed") << 0 << errorIndex<UpdateError::MalformedFeed>();
    QTest::newRow("404") << 1 << errorIndex<UpdateError::Http>();
    QTest::newRow("slow") << 2 << errorIndex<UpdateError::TimedOut>();
    QTest::newRow("redirect to http") << 3 << errorIndex<UpdateError::InsecureRedirect>();
    QTest::newRow("past 1 MB") << 4 << errorIndex<UpdateError::FeedTooLarge>();
    QTest::newRow("signed by another key") << 5 << errorIndex<UpdateError::BadSignature>();
    // Differs from the malformed row: here the connection ends early, so the transfer fails before
    // there is a document to read.
    QTest::newRow("cut short") << 6 << errorIndex<UpdateError::Unreachable>();
    QTest::newRow("past 1 MB, streamed") << 7 << errorIndex<UpdateError::FeedTooLarge>();
}

void TestAppUpdater::badFeedsRefused()
{
    QFETCH(int, kind);
    QFETCH(int, error);
    UpdaterWorld world;
    world.configure();
    world.serveFeed({ world.release(u"0.2.0"_s) });
    // The same release again as raw bytes, for the cases below to damage or pad.
    const QByteArray good = vrktest::feedDocument(world.key, { world.release(u"0.2.0"_s) });
    switch (kind) {
    case 0:
        // Half the document arrives as a complete answer, so only its content is wrong.
        world.server.serve(feedPath, Answer::ok(good.left(good.size() / 2)));
        break;
    case 1:
        world.server.serve(feedPath, Answer::failing(404));
        break;
    case 2:
        // 3000 ms is 500 ms past the updater's 2500 ms transfer timeout.
        world.server.serve(feedPath, Answer::ok(good).delayed(3000));
        break;
    case 3:
        // The target uses the server's own port, so a followed hop would come back to this same
        // server.
        world.server.serve(feedPath,
            Answer::redirect(302, "http://127.0.0.1:" + QByteArray::number(world.server.url({}).port()) + "/plain.json"));
        break;
    case 4:
        // Spaces after the end keep the JSON valid, so size alone is the reason to refuse: 1048576
        // spaces plus the document is past the limit.
        world.server.serve(feedPath, Answer::ok(good + QByteArray(1024 * 1024, ' ')));
        break;
    case 5: {
        // The feed is well formed and properly signed, but by a key other than the one in the
        // settings.
        vrktest::TestSigningKey other;
        world.server.serve(feedPath, Answer::ok(vrktest::feedDocument(other, { world.release(u"0.2.0"_s) })));
        break;
    }
    case 6:
        world.server.serve(feedPath, Answer::ok(good).cut(20));
        break;
    case 7:
        // With no length announced the limit has to be applied to the bytes as they arrive. 1100 *
        // 1024 = 1126400 bytes is past 1 MB even without the document.
        world.server.serve(feedPath, Answer::ok(good + QByteArray(1100 * 1024, ' ')).unsized());
        break;
    }
    AppUpdater &updater = world.make();
    updater.checkForUpdates();
    // The slow row ends only when the transfer timeout has passed, so the wait is given plenty of
    // room.
    QTRY_VERIFY_WITH_TIMEOUT(settled(updater), 20000);
    QCOMPARE(updater.phase(), AppUpdater::Phase::failed);
    QCOMPARE(static_cast<int>(updater.error()->value().index()), error);
    QVERIFY(!updater.candidate());
    QCOMPARE(world.server.requests(), 1); // an http hop is never asked
    // There is no candidate after a failed check, so this must do nothing at all.
    updater.download();
    testsupport::drainPostedEvents();
    QCOMPARE(world.server.requests(packagePath), 0);
    QCOMPARE(world.cachedFiles(), QStringList());
}

void TestAppUpdater::redirectToHttpsIsFollowed()
{
    UpdaterWorld world;
    world.serveFeed({ world.release(u"0.2.0"_s) });
    // Both hops are https, unlike the redirect in badFeedsRefused(), so this one is followed.
    world.server.serve(u"/moved.json"_s, Answer::redirect(301, world.server.url(feedPath).toEncoded()));
    settings::updateFeedURL.write(world.profile.settings, world.server.url(u"/moved.json"_s).toString());
    settings::updatePublicKey.write(world.profile.settings, world.key.publicKeyBase64());
    AppUpdater &updater = world.make();
    updater.checkForUpdates();
    QTRY_VERIFY(settled(updater));
    QCOMPARE(updater.phase(), AppUpdater::Phase::available);
    // One request for each address: the redirect is followed once and the check is not repeated.
    QCOMPARE(world.server.requests(u"/moved.json"_s), 1);
    QCOMPARE(world.server.requests(feedPath), 1);
}

void TestAppUpdater::verifiedPackageIsHandedToTheInstaller()
{
    UpdaterWorld world;
    world.configure();
    world.serveFeed({ world.release(u"0.2.0"_s) });
    AppUpdater &updater = world.make();
    updater.checkForUpdates();
    QTRY_VERIFY(settled(updater));
    updater.install(); // nothing verified yet: nothing to hand over
    QCOMPARE(world.opened, QList<QUrl>());
    // Attached before the download starts, so the first progress signal is not missed.
    QSignalSpy progress(&updater, &AppUpdater::progressChanged);
    updater.download();
    // The phase changes within the call, before any byte has arrived.
    QCOMPARE(updater.phase(), AppUpdater::Phase::downloading);
    QTRY_VERIFY(settled(updater));
    QCOMPARE(updater.phase(), AppUpdater::Phase::verified);
    QVERIFY(progress.count() >= 2);
    QCOMPARE(updater.receivedBytes(), world.package.size());

    const QString file = updater.downloadedFile();
    // Exactly one file: the finished package under its own name, with no partial file beside it.
    QCOMPARE(world.cachedFiles(), QStringList { u"vantrelisk_0.2.0_amd64.deb"_s });
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), world.package);
    // Qt also reports what the current user may do as separate User flags. They are masked out,
    // which leaves the owner's read and write as the whole of the file's permissions.
    QCOMPARE(saved.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(!(saved.permissions() & (QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther)));

    updater.install();
    // The installer gets a local file URL for the very file that was verified, and gets it once.
    QCOMPARE(world.opened, QList<QUrl> { QUrl::fromLocalFile(file) });
    QCOMPARE(updater.phase(), AppUpdater::Phase::handedOver);
}

void TestAppUpdater::badArtefactsRefusedWithNothingKept_data()
{
    QTest::addColumn<int>("kind"); // 0 other bytes, 1 longer, 2 shorter, 3 cut, 4 404, 5 slow, 6 http redirect
    QTest::addColumn<int>("error");
    QTest::newRow("other bytes of the same size") << 0 << errorIndex<UpdateError::HashMismatch>();
    QTest::newRow("longer than signed") << 1 << errorIndex<UpdateError::SizeMismatch>();
    QTest::newRow("shorter than signed") << 2 << errorIndex<UpdateError::SizeMismatch>();
    QTest::newRow("connection cut") << 3 << errorIndex<UpdateError::Unreachable>();
    QTest::newRow("404") << 4 << errorIndex<UpdateError::Http>();
    QTest::newRow("slow") << 5 << errorIndex<UpdateError::TimedOut>();
    QTest::newRow("redirect to http") << 6 << errorIndex<UpdateError::InsecureRedirect>();
}

// The feed is good in each row, so the check finds the update and the failure belongs to the
// package download. Whatever went wrong, the cache must end up empty and the installer uncalled.
void TestAppUpdater::badArtefactsRefusedWithNothingKept()
{
    QFETCH(int, kind);
    QFETCH(int, error);
    UpdaterWorld world;
    world.configure();
    world.serveFeed({ world.release(u"0.2.0"_s) });
    const QByteArray package = world.package;
    // Starts as the good answer; each case then changes one thing, so that one cause leads to one
    // error.
    Answer answer = Answer::ok(package);
    switch (kind) {
    case 0:
        // The size still matches the feed, so only the digest can tell the difference.
        answer.body = randomBytes(package.size());
        break;
    case 1:
        // 4 MB more than the size the feed states.
        answer.body = package + randomBytes(4 * 1024 * 1024);
        break;
    case 2:
        // One byte short, but sent as a complete answer: the size is wrong and not the transfer.
        answer.body = package.left(package.size() - 1);
        break;
    case 3:
        // The connection ends after 153600 of 307200 bytes, so this is a network error and not a
        // size mismatch.
        answer.cutAfter = package.size() / 2;
        break;
    case 4:
        answer = Answer::failing(404);
        break;
    case 5:
        // Four times the 2500 ms transfer timeout.
        answer.delayMs = 10000;
        break;
    case 6:
        answer = Answer::redirect(307, "http://example.org/p.deb");
        break;
    }
    world.server.serve(packagePath, answer);
    AppUpdater &updater = world.make();
    updater.checkForUpdates();
    QTRY_VERIFY(settled(updater));
    updater.download();
    QTRY_VERIFY_WITH_TIMEOUT(settled(updater), 20000);
    QCOMPARE(updater.phase(), AppUpdater::Phase::failed);
    QCOMPARE(static_cast<int>(updater.error()->value().index()), error);
    QCOMPARE(world.cachedFiles(), QStringList());
    // After a failed download there is no verified file, so installing must not call the opener.
    updater.install();
    QCOMPARE(world.opened, QList<QUrl>());
}

// A file can change on disk between verification and installation, so install() must check it once
// more and not rely on the verified phase.
void TestAppUpdater::installChecksTheFileAgain()
{
    UpdaterWorld world;
    world.configure();
    world.serveFeed({ world.release(u"0.2.0"_s) });
    AppUpdater &updater = world.make();
    updater.checkForUpdates();
    QTRY_VERIFY(settled(updater));
    updater.download();
    QTRY_VERIFY(settled(updater));
    QCOMPARE(updater.phase(), AppUpdater::Phase::verified);
    {
        QFile changed(updater.downloadedFile());
        QVERIFY(changed.open(QIODevice::ReadWrite));
        // Eight bytes are overwritten in place. The length stays the same, so only the digest
        // shows the change. The block's end closes the file and writes it out before install()
        // reads it.
        QVERIFY(changed.seek(100));
        changed.write("tampered");
    }
    updater.install();
    QCOMPARE(world.opened, QList<QUrl>());
    QCOMPARE(updater.phase(), AppUpdater::Phase::failed);
    QVERIFY(updater.error()->is<UpdateError::HashMismatch>());
    // The changed file is removed, not kept for another try.
    QCOMPARE(world.cachedFiles(), QStringList());
}

void TestAppUpdater::installerMissing()
{
    UpdaterWorld world;
    world.configure();
    world.installerOpens = false;
    world.serveFeed({ world.release(u"0.2.0"_s) });
    AppUpdater &updater = world.make();
    updater.checkForUpdates();
    QTRY_VERIFY(settled(updater));
    updater.download();
    QTRY_VERIFY(settled(updater));
    updater.install();
    // The opener was asked once; its false answer is what becomes NoInstaller.
    QCOMPARE(world.opened.size(), 1);
    QVERIFY(updater.error() && updater.error()->is<UpdateError::NoInstaller>());
}

void TestAppUpdater::cancelledDownloadLeavesNothing()
{
    UpdaterWorld world;
    world.configure();
    world.serveFeed({ world.release(u"0.2.0"_s) });
    // The answer waits 200 ms and then breaks off halfway, so the download cannot complete before
    // the cancel.
    world.server.serve(packagePath, Answer::ok(world.package).cut(world.package.size() / 2).delayed(200));
    AppUpdater &updater = world.make();
    updater.checkForUpdates();
    QTRY_VERIFY(settled(updater));
    updater.download();
    // Waits until the server has the request, so that cancel() meets a transfer under way and not
    // one still to be sent.
    QTRY_COMPARE(world.server.requests(packagePath), 1);
    QVERIFY(!updater.canCheckForUpdates());
    updater.cancel();
    // Cancelling goes back to the found update and is not a failure.
    QCOMPARE(updater.phase(), AppUpdater::Phase::available); // the update is still there to fetch
    QVERIFY(updater.canCheckForUpdates());
    testsupport::drainPostedEvents(); // the aborted reply's last signals change nothing
    QCOMPARE(updater.phase(), AppUpdater::Phase::available);
    QCOMPARE(world.cachedFiles(), QStringList());
}

void TestAppUpdater::sourceBuildIsToldAndDownloadsNothing()
{
    UpdaterWorld world;
    world.configure();
    // A package alone is no update for a source build; its source archive is.
    world.serveFeed({ world.release(u"0.3.0"_s), world.release(u"0.2.0"_s, u"source"_s) });
    // The newer 0.3.0 has only a deb, so a source build must pass over it and settle on 0.2.0.
    AppUpdater &updater = world.make(InstallKind::source);
    updater.checkForUpdates();
    QTRY_VERIFY(settled(updater));
    QCOMPARE(updater.phase(), AppUpdater::Phase::available);
    QCOMPARE(updater.candidate()->release.version.toString(), u"0.2.0"_s);
    // The window's text and buttons follow from the updater's state, so they can be checked
    // without opening a window.
    const UpdateWindowContent content = updateWindowContent(updater);
    QVERIFY2(content.message.contains(u"built from source"_s), qPrintable(content.message));
    QCOMPARE(content.notes, u"Release 0.2.0"_s);
    QVERIFY(!content.canDownload);
    updater.download();
    testsupport::drainPostedEvents();
    // The one request is the feed; download() adds none for a source build.
    QCOMPARE(world.server.requests(), 1);
    QCOMPARE(world.cachedFiles(), QStringList());
}

// A check made 24 hours ago is old enough for a new one, a check made an hour ago is not. Being
// asked by the environment overrides both the switched-off setting and a recent check.
void TestAppUpdater::automaticChecks_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<int>("lastCheckHoursAgo"); // -1: never
    QTest::addColumn<bool>("checkNow");
    QTest::addColumn<int>("requests");
    QTest::newRow("off by default") << false << -1 << false << 0;
    QTest::newRow("on, never checked") << true << -1 << false << 1;
    QTest::newRow("on, checked a day ago") << true << 24 << false << 1;
    QTest::newRow("on, checked an hour ago") << true << 1 << false << 0;
    QTest::newRow("off, asked by the environment") << false << -1 << true << 1;
    QTest::newRow("on, recent, asked by the environment") << true << 1 << true << 1;
}

void TestAppUpdater::automaticChecks()
{
    QFETCH(bool, automatic);
    QFETCH(int, lastCheckHoursAgo);
    QFETCH(bool, checkNow);
    QFETCH(int, requests);
    UpdaterWorld world;
    world.configure();
    // The feed offers only the running version, so a check that does run ends as up to date.
    world.serveFeed({ world.release(u"0.1.0"_s) });
    // When off, the setting is not written at all, so the row tests the default.
    if (automatic) {
        settings::updateAutomaticChecks.write(world.profile.settings, true);
    }
    if (lastCheckHoursAgo >= 0) {
        // 24 hours ago is now minus 86400 seconds. Without this write there is no last check.
        settings::updateLastCheck.write(world.profile.settings, world.now.addSecs(-3600 * lastCheckHoursAgo));
    }
    AppUpdater &updater = world.make(InstallKind::package, std::nullopt, checkNow);
    QCOMPARE(updater.automaticallyChecks(), automatic);
    testsupport::drainPostedEvents();
    if (requests > 0) {
        // The request is awaited first: before the background check has started, settled() says
        // nothing about its result.
        QTRY_COMPARE(world.server.requests(), requests);
        QTRY_VERIFY(settled(updater));
        QCOMPARE(updater.phase(), AppUpdater::Phase::upToDate);
    } else {
        // Idle, not up to date: no check has run, and the window must not claim one.
        QCOMPARE(updater.phase(), AppUpdater::Phase::idle);
    }
    QCOMPARE(world.presented, 0); // a background check finding nothing stays quiet
    // Counted once more at the end, so that a second check would be noticed.
    QCOMPARE(world.server.requests(), requests);
}

void TestAppUpdater::backgroundCheckWithAutomaticInstalls()
{
    UpdaterWorld world;
    world.configure();
    world.serveFeed({ world.release(u"0.2.0"_s) });
    // Made with default settings, so nothing may be sent until the switches are turned on below.
    AppUpdater &updater = world.make();
    testsupport::drainPostedEvents();
    QCOMPARE(world.server.requests(), 0);
    QSignalSpy changed(&updater, &UpdaterService::automaticSettingsChanged);
    // Has to come before the line that turns checks on, since that starts a check at once and the
    // result should already be installed automatically.
    updater.setAutomaticallyInstalls(true);
    updater.setAutomaticallyChecks(true); // turning it on checks at once: there was no check yet
    QCOMPARE(changed.count(), 2);
    // One setter call leads through check, download, verification and hand-over, with no further
    // call from the test.
    QTRY_COMPARE(updater.phase(), AppUpdater::Phase::handedOver);
    QCOMPARE(world.server.requests(feedPath), 1);
    QCOMPARE(world.opened, QList<QUrl> { QUrl::fromLocalFile(updater.downloadedFile()) });
    QCOMPARE(world.presented, 0);
}

// Not set and set to nothing are different: the first gives no override, the second an empty one.
// For the immediate check it is enough that the variable exists.
void TestAppUpdater::environment()
{
    QProcessEnvironment environment;
    QCOMPARE(updateFeedOverride(environment), std::nullopt);
    QVERIFY(!updateCheckNow(environment));
    environment.insert(u"VRK_UPDATE_FEED"_s, QString());
    environment.insert(u"VRK_UPDATE_CHECK_NOW"_s, QString());
    QCOMPARE(updateFeedOverride(environment), std::optional<QString>(QString()));
    QVERIFY(updateCheckNow(environment));
    // The spaces around the value come back unchanged; this function does not trim.
    environment.insert(u"VRK_UPDATE_FEED"_s, u" https://x.example/f "_s);
    QCOMPARE(updateFeedOverride(environment), std::optional<QString>(u" https://x.example/f "_s));
}

// Builds a small tree with a package info folder and two programs of the same name, then checks
// that the full path of the running program decides, and not its name.
void TestAppUpdater::installKindFromTheDpkgList()
{
    vrktest::TemporaryProfile profile;
    QDir root(profile.folder.path());
    QVERIFY(root.mkpath(u"usr/bin"_s) && root.mkpath(u"info"_s));
    const QString program = root.filePath(u"usr/bin/vantrelisk"_s);
    const QString other = root.filePath(u"vantrelisk"_s);
    for (const QString &path : { program, other }) {
        // Opening for writing creates an empty file, which is enough, since the programs are never
        // run.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(program, root.filePath(u"linked"_s)));
    const QString info = root.filePath(u"info"_s);
    QCOMPARE(installKind(info, program), InstallKind::source); // no list at all
    {
        // The file name carries the architecture after a colon. The list must be closed at the
        // block's end, so that its lines are on disk for the next call.
        QFile list(root.filePath(u"info/vantrelisk:amd64.list"_s));
        QVERIFY(list.open(QIODevice::WriteOnly));
        // One path on each line, with the program between other entries, so it has to be found as
        // a line of its own.
        list.write((u"/.\n/usr\n"_s + program + u"\n/usr/share/applications/vantrelisk.desktop\n"_s).toUtf8());
    }
    QCOMPARE(installKind(info, program), InstallKind::package);
    QCOMPARE(installKind(info, root.filePath(u"linked"_s)), InstallKind::package); // started through a link
    QCOMPARE(installKind(info, other), InstallKind::source); // same name, another place
    // A program path that does not exist counts as a source build and is not an error.
    QCOMPARE(installKind(info, root.filePath(u"missing"_s)), InstallKind::source);
}

VRK_TEST_MAIN(TestAppUpdater)
#include "TestAppUpdater.moc"
