#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrl>

class QSslServer;

namespace vrktest
{

// An Ed25519 key pair made for one test, signing as a release manager would.
class TestSigningKey final
{
public:
    TestSigningKey(); // a new random key; QVERIFY-able through isValid()
    bool isValid() const { return m_public.size() == 32; }
    QString publicKeyBase64() const { return QString::fromLatin1(m_public.toBase64()); }
    QByteArray sign(const QByteArray &message) const; // 64 bytes

private:
    QByteArray m_private; // the 32-byte seed
    QByteArray m_public;
};

// The text a release's signature covers, written here on its own (not with the program's code), so that the
// program and the signing side are held to the same bytes.
QByteArray releaseStatement(
    const QString &version, const QString &kind, const QString &arch, qint64 size, const QByteArray &sha256);

// One artefact of a feed, its claims about `bytes` signed with `key` unless `signature` is given.
struct FeedArtefact
{
    QString kind = QStringLiteral("deb");
    QString arch = QStringLiteral("amd64");
    QUrl url;
    QByteArray bytes; // what the size and checksum describe
    QByteArray signature; // empty: the key signs the true statement
};

struct FeedRelease
{
    QString version;
    QString notes;
    QList<FeedArtefact> artefacts;
};

// The feed document of these releases.
QByteArray feedDocument(const TestSigningKey &key, const QList<FeedRelease> &releases);

// An HTTPS server on 127.0.0.1 with a certificate of its own for that address, answering each path as told and
// counting what it is asked. Paths it was not told about answer 404.
class UpdateFeedServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateFeedServer)

public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray location; // a Location field, for redirects
        int delayMs = 0; // before the answer starts
        qint64 cutAfter = -1; // the connection drops after this many body bytes, the answer unfinished
        bool chunked = false; // sent in chunks, its length not told beforehand

        static Answer ok(QByteArray body);
        static Answer failing(int status);
        static Answer redirect(int status, QByteArray location);
        Answer delayed(int ms) const;
        Answer cut(qint64 after) const;
        Answer unsized() const;
    };

    explicit UpdateFeedServer(QObject *parent = nullptr);
    ~UpdateFeedServer() override;

    bool isListening() const;
    QString error() const { return m_error; }
    QUrl url(const QString &path) const;
    QSslCertificate certificate() const { return m_certificate; }

    void serve(const QString &path, Answer answer);
    int requests(const QString &path) const { return m_counts.value(path); }
    int requests() const; // every path

private:
    void accept();
    Answer answerFor(const QString &path);

    QSslServer *m_server = nullptr;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QString m_error;
    QHash<QString, Answer> m_answers;
    QHash<QString, int> m_counts;
};

}
