#include "SimulatorFixture.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>

using namespace Qt::StringLiterals;

namespace vantrelisk::sim
{

SimulatorFixture::SimulatorFixture(BridgeSimulator::Options options)
    : m_simulator(std::move(options))
{
}

SimulatorFixture::~SimulatorFixture()
{
    m_simulator.stop();
}

bool SimulatorFixture::start()
{
    return m_simulator.start();
}

void SimulatorFixture::stop()
{
    m_simulator.stop();
}

QString SimulatorFixture::host() const
{
    return m_simulator.address().toString();
}

QString SimulatorFixture::hostAndPort() const
{
    return host() + u':' + QString::number(port());
}

QUrl SimulatorFixture::baseUrl() const
{
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(host());
    url.setPort(port());
    return url;
}

Credentials SimulatorFixture::pair(const QString &deviceType)
{
    return m_simulator.addApplicationKey(deviceType);
}

void SimulatorFixture::acceptCertificate(QNetworkAccessManager &manager)
{
    auto presented = [this](QNetworkReply *reply) {
        return sha256Hex(reply->sslConfiguration().peerCertificate()) == m_simulator.certificateSha256();
    };
    QObject::connect(&manager, &QNetworkAccessManager::sslErrors, &m_simulator, [presented](QNetworkReply *reply) {
        if (presented(reply)) {
            reply->ignoreSslErrors();
        }
    });
    // A connection that once ignored its errors ignores them again when it reconnects, without asking; so every
    // handshake is checked here too.
    QObject::connect(&manager, &QNetworkAccessManager::encrypted, &m_simulator, [presented](QNetworkReply *reply) {
        if (!presented(reply)) {
            reply->abort();
        }
    });
}

bool networkThreadsRunning()
{
    // Qt names the thread "QNetworkAccessManager thread"; the kernel keeps its first 15 bytes.
    const QDir tasks(u"/proc/self/task"_s);
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + u"/comm"_s));
        if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("QNetworkAccessM")) {
            return true;
        }
    }
    return false;
}
}
