// The updater's own cost. A 50 MB package downloaded by the updater (hashed as it arrives, cut off past its signed
// size, checked against its signature, renamed into place) against the same transfer written to a file and nothing
// else, in turn in each iteration, from an HTTPS server on loopback in a thread of its own: the hashing and checks
// add under 5 %. And one signature
// check of a release's statement under 1 ms. Figures are medians, printed after the run.
#include <cstdio>
#include <memory>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSettings>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThread>

#include "features/updates/AppUpdater.h"
#include "features/updates/UpdateFeed.h"
#include "features/updates/UpdateSettings.h"
#include "features/updates/UpdateSignature.h"
#include "support/MedianReporter.h"
#include "support/UpdateFeedServer.h"

using namespace Qt::StringLiterals;
using vantrelisk::AppUpdater;

namespace
{

constexpr qsizetype packageBytes = 50 * 1000 * 1000;
constexpr double hashingLimitPercent = 5;
constexpr double signatureLimitMs = 1;

// The feed and the package served from a thread of their own, so the server's encryption does not share the
// updater's thread.
class Feed final
{
public:
    Feed()
    {
        m_package = QByteArray(packageBytes, Qt::Uninitialized);
        QRandomGenerator generator(7);
        generator.fillRange(reinterpret_cast<quint32 *>(m_package.data()), m_package.size() / 4);
        m_thread.start();
        m_anchor = new QObject;
        m_anchor->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_anchor,
            [this] {
                m_server = new vrktest::UpdateFeedServer;
                const vrktest::FeedRelease release { .version = u"0.2.0"_s,
                    .notes = u"Faster."_s,
                    .artefacts = { { .kind = u"deb"_s,
                        .arch = u"amd64"_s,
                        .url = m_server->url(u"/v.deb"_s),
                        .bytes = m_package,
                        .signature = {} } } };
                m_server->serve(u"/feed.json"_s,
                    vrktest::UpdateFeedServer::Answer::ok(vrktest::feedDocument(m_key, { release })));
                m_server->serve(u"/v.deb"_s, vrktest::UpdateFeedServer::Answer::ok(m_package));
                m_feedURL = m_server->url(u"/feed.json"_s);
                m_packageURL = m_server->url(u"/v.deb"_s);
                m_certificate = m_server->certificate();
                m_error = m_server->isListening() ? QString() : m_server->error();
            },
            Qt::BlockingQueuedConnection);
    }

    ~Feed()
    {
        QMetaObject::invokeMethod(
            m_anchor,
            [this] {
                delete m_server;
                m_anchor->deleteLater(); // when the thread ends
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    Feed(const Feed &) = delete;
    Feed &operator=(const Feed &) = delete;

    QString error() const { return m_error; }
    QUrl feedURL() const { return m_feedURL; }
    QUrl packageURL() const { return m_packageURL; }
    QSslCertificate certificate() const { return m_certificate; }
    const vrktest::TestSigningKey &key() const { return m_key; }

private:
    QByteArray m_package;
    vrktest::TestSigningKey m_key;
    QThread m_thread;
    QObject *m_anchor = nullptr; // lives in the server's thread
    vrktest::UpdateFeedServer *m_server = nullptr;
    QUrl m_feedURL;
    QUrl m_packageURL;
    QSslCertificate m_certificate;
    QString m_error;
};

Feed *running = nullptr; // made by main around the run

Feed &feed()
{
    return *running;
}

// The reference: the same bytes over the same kind of connection into a file, as much read at a time as the
// updater reads, and nothing else. Milliseconds.
double plainTransfer(QNetworkAccessManager &network, const QString &path, bool *ok)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QNetworkRequest request(feed().packageURL());
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates({ feed().certificate() });
    request.setSslConfiguration(tls);
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    reply->setReadBufferSize(1024 * 1024);
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] { file.write(reply->readAll()); });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    file.write(reply->readAll());
    file.close();
    *ok = file.size() == packageBytes && reply->error() == QNetworkReply::NoError;
    return double(clock.nsecsElapsed()) / 1e6;
}

// The updater's download of the same bytes, up to its verified file. Milliseconds.
double updaterDownload(QSettings &settings, const QString &cacheFolder, bool *ok)
{
    AppUpdater updater(AppUpdater::Dependencies {
        .settings = &settings,
        .runningVersion = u"0.1.0"_s,
        .cacheFolder = cacheFolder,
        .install = vantrelisk::InstallKind::package,
        .arch = u"amd64"_s,
        .feedOverride = std::nullopt,
        .checkNow = false,
        .trustedCertificates = { feed().certificate() },
        .transferTimeoutMs = 30000,
        .openFile = {},
        .now = {},
        .present = {},
    });
    const auto runUntilSettled = [&updater] {
        QEventLoop loop;
        QObject::connect(&updater, &AppUpdater::stateChanged, &loop, [&] {
            if (updater.canCheckForUpdates()) {
                loop.quit();
            }
        });
        loop.exec();
    };
    updater.checkForUpdates();
    runUntilSettled();
    QElapsedTimer clock;
    clock.start();
    updater.download();
    runUntilSettled();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    *ok = updater.phase() == AppUpdater::Phase::verified;
    return ms;
}

// Both in turn in every iteration, so that the machine's load on the moment weighs on both alike. The iteration's
// time is the updater's; the counters hold both.
void BM_DownloadAgainstPlainTransfer(benchmark::State &state)
{
    if (!feed().error().isEmpty()) {
        state.SkipWithError(feed().error().toStdString().c_str());
        return;
    }
    QTemporaryDir folder;
    QSettings settings(folder.filePath(u"settings.ini"_s), QSettings::IniFormat);
    vantrelisk::settings::updateFeedURL.write(settings, feed().feedURL().toString());
    vantrelisk::settings::updatePublicKey.write(settings, feed().key().publicKeyBase64());
    QNetworkAccessManager network;
    double plainMs = 0;
    double updaterMs = 0;
    for (auto _ : state) {
        bool plainOk = false;
        bool updaterOk = false;
        plainMs += plainTransfer(network, folder.filePath(u"plain.deb"_s), &plainOk);
        const double ms = updaterDownload(settings, folder.filePath(u"cache"_s), &updaterOk);
        updaterMs += ms;
        state.SetIterationTime(ms / 1e3);
        if (!plainOk || !updaterOk) {
            state.SkipWithError("a transfer failed");
            break;
        }
    }
    state.counters["plain_ms"] = plainMs / double(state.iterations());
    state.counters["updater_ms"] = updaterMs / double(state.iterations());
    state.counters["ratio"] = updaterMs / plainMs;
}
BENCHMARK(BM_DownloadAgainstPlainTransfer)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->Repetitions(5);

// One release statement checked against its signature.
void BM_SignatureCheck(benchmark::State &state)
{
    const vrktest::TestSigningKey key;
    const QByteArray statement = vantrelisk::updateStatement(u"0.2.0"_s, vantrelisk::ArtefactKind::deb, u"amd64"_s,
        packageBytes, QCryptographicHash::hash("package", QCryptographicHash::Sha256));
    const QByteArray signature = key.sign(statement);
    const QByteArray publicKey = *vantrelisk::updatePublicKey(key.publicKeyBase64());
    for (auto _ : state) {
        benchmark::DoNotOptimize(vantrelisk::verifyUpdateSignature(publicKey, statement, signature));
    }
}
BENCHMARK(BM_SignatureCheck)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    vantrelisk::bench::MedianReporter reporter;
    {
        Feed served;
        running = &served;
        if (!vantrelisk::bench::runBenchmarks(argc, argv, reporter)) {
            return 1;
        }
        running = nullptr;
    }
    std::printf("\nUpdater (medians):\n");
    const char *transfer = "BM_DownloadAgainstPlainTransfer";
    const std::optional<double> plain = reporter.counter(transfer, "plain_ms");
    const std::optional<double> updater = reporter.counter(transfer, "updater_ms");
    const std::optional<double> ratio = reporter.counter(transfer, "ratio");
    if (plain && updater && ratio) {
        std::printf("  50 MB over loopback: plain transfer %.1f ms, updater %.1f ms; updater over plain, the median of\n"
                    "  each repetition's ratio: %.3f\n",
            *plain, *updater, *ratio);
        vantrelisk::bench::printTarget(
            "hashing and checks added to the transfer", (*ratio - 1) * 100, "%", hashingLimitPercent);
    }
    vantrelisk::bench::printTarget(
        "signature check of a release", vantrelisk::bench::scaled(reporter.seconds("BM_SignatureCheck"), 1e3), "ms",
        signatureLimitMs);
    return 0;
}
