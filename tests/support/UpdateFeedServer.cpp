/*
 * Serves prepared answers over HTTPS on loopback, and builds signed release feeds for a test to
 * serve. The server makes its own certificate, then gives each accepted socket to a
 * FeedConnection, which parses a request, asks answerFor() for the path's answer and writes it out
 * in pieces. Delays, cut bodies and chunked sending are settings carried by the answer, so the
 * connection needs no knowledge of the test. On the feed side, releaseStatement() fixes the text
 * that TestSigningKey signs, and feedDocument() puts the signatures into the JSON.
 */
#include "support/UpdateFeedServer.h"

#include <algorithm>
#include <functional>
#include <memory>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

using namespace Qt::StringLiterals;

namespace vrktest
{

namespace
{

// One deleter for the OpenSSL types used here: overload resolution picks the matching free
// function from the pointer type. Owning another type through Owned needs another overload.
struct Free
{
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
    void operator()(EVP_MD_CTX *p) const { EVP_MD_CTX_free(p); }
    void operator()(X509 *p) const { X509_free(p); }
    void operator()(BIO *p) const { BIO_free(p); }
    void operator()(X509_EXTENSION *p) const { X509_EXTENSION_free(p); }
};
template <class T> using Owned = std::unique_ptr<T, Free>;

// The pointer OpenSSL returns still belongs to the BIO; the QByteArray copies the bytes, so the
// result may outlive it.
QByteArray drain(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<qsizetype>(size));
}

// A self-signed P-256 certificate for 127.0.0.1 (in its common name and as an IP address name), so a client that
// trusts it also finds the address it asked for.
bool makeLoopbackIdentity(QSslCertificate *certificate, QSslKey *privateKey)
{
    Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    Owned<X509> x509(X509_new());
    if (!key || !x509) {
        return false;
    }
    // The version field counts from zero, so 2 means X.509 v3, the version that allows the
    // extensions added below.
    X509_set_version(x509.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509.get()), 1);
    // Validity starts an hour back, so a small clock difference does not make the certificate "not
    // yet valid"; it ends 24 hours from now.
    X509_gmtime_adj(X509_getm_notBefore(x509.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x509.get()), 24L * 3600);
    X509_NAME *name = X509_get_subject_name(x509.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name, and the key that signs below is the one the
    // certificate holds, which is what makes it self-signed.
    X509_set_issuer_name(x509.get(), name);
    X509_set_pubkey(x509.get(), key.get());
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate stands as both issuer and subject for the extension builder, again because
    // it signs itself.
    X509V3_set_ctx(&context, x509.get(), x509.get(), nullptr, nullptr, 0);
    for (const char *extension : { "subjectAltName=IP:127.0.0.1", "basicConstraints=critical,CA:TRUE" }) {
        const QByteArray text(extension);
        const int equals = text.indexOf('=');
        Owned<X509_EXTENSION> made(X509V3_EXT_nconf(
            nullptr, &context, text.left(equals).constData(), text.mid(equals + 1).constData()));
        // X509_add_ext stores a copy, so `made` still frees its own extension at the end of each
        // round. The -1 appends it.
        if (!made || X509_add_ext(x509.get(), made.get(), -1) != 1) {
            return false;
        }
    }
    // Signing comes after every field and extension is set, since the signature covers them all; a
    // later change would invalidate it.
    if (X509_sign(x509.get(), key.get(), EVP_sha256()) == 0) {
        return false;
    }
    Owned<BIO> certificatePem(BIO_new(BIO_s_mem()));
    Owned<BIO> keyPem(BIO_new(BIO_s_mem()));
    if (PEM_write_bio_X509(certificatePem.get(), x509.get()) != 1
        || PEM_write_bio_PrivateKey(keyPem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        return false;
    }
    *certificate = QSslCertificate(drain(certificatePem.get()), QSsl::Pem);
    *privateKey = QSslKey(drain(keyPem.get()), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    // The Qt constructors report unreadable PEM only through a null object, so success is checked
    // here.
    return !certificate->isNull() && !privateKey->isNull();
}


// One HTTP/1.1 connection: requests one after another (keep-alive), each answered as told. A body goes out as the
// socket drains, never more than a few megabytes queued, so a large download costs the server no more than its
// encryption.
class FeedConnection final : public QObject
{
public:
    using Lookup = std::function<UpdateFeedServer::Answer(const QString &path)>;

    // The socket becomes a child of the connection, and the connection deletes itself once the
    // socket disconnects, so both go together.
    FeedConnection(QSslSocket *socket, Lookup lookup, QObject *parent)
        : QObject(parent)
        , m_socket(socket)
        , m_lookup(std::move(lookup))
    {
        socket->setParent(this);
        connect(socket, &QSslSocket::readyRead, this, &FeedConnection::read);
        connect(socket, &QSslSocket::encryptedBytesWritten, this, &FeedConnection::pump);
        connect(socket, &QSslSocket::disconnected, this, &QObject::deleteLater);
        // Bytes may have arrived before readyRead was connected, and no further signal need come
        // for them, so they are read at once.
        read();
    }

private:
    // The limit is checked before each piece, so the queue can pass it by up to one piece and its
    // chunk framing.
    static constexpr qint64 queuedBytes = 4 * 1024 * 1024;
    static constexpr qsizetype piece = 256 * 1024;

    // Takes one request at a time from the collected bytes. Incomplete headers wait in m_in for
    // the next readyRead, and bytes past the blank line stay there for the next request. A request
    // is taken to end at its headers, so it should carry no body.
    void read()
    {
        m_in += m_socket->readAll();
        // Bytes arriving during an answer are kept but not parsed; answering two requests at once
        // would mix their bytes on the socket. pump() calls read() again when the answer is done.
        if (m_busy) {
            return;
        }
        const qsizetype end = m_in.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        const QList<QByteArray> requestLine = m_in.left(m_in.indexOf("\r\n")).split(' ');
        m_in.remove(0, end + 4);
        // value() gives an empty target when the request line has too few parts, so a malformed
        // request is looked up under an empty path instead of indexing out of range.
        const QByteArray target = requestLine.value(1);
        const qsizetype query = target.indexOf('?');
        m_busy = true;
        // The query is dropped before the lookup: "/feed?x=1" is answered and counted as "/feed".
        const UpdateFeedServer::Answer answer = m_lookup(QString::fromUtf8(query < 0 ? target : target.left(query)));
        if (answer.delayMs > 0) {
            // With the connection as context object, the timer's call is dropped if the connection
            // is deleted during the delay.
            QTimer::singleShot(answer.delayMs, this, [this, answer] { start(answer); });
        } else {
            start(answer);
        }
    }

    void start(const UpdateFeedServer::Answer &answer)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\n";
        head += "Content-Type: application/octet-stream\r\n";
        if (!answer.location.isEmpty()) {
            head += "Location: " + answer.location + "\r\n";
        }
        m_chunked = answer.chunked;
        // The announced length is that of the whole body even when the answer is to be cut. With a
        // 10-byte body and cutAfter 4, the client is told 10, receives 4 and then sees the
        // connection close.
        head += m_chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                          : "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        head += "\r\n";
        m_socket->write(head);
        m_body = answer.body;
        // A cutAfter beyond the body is held to its size: the whole body goes out, but the
        // connection still closes. A negative value means no cut.
        m_end = answer.cutAfter >= 0 ? std::min(answer.cutAfter, answer.body.size()) : answer.body.size();
        m_cut = answer.cutAfter >= 0;
        m_at = 0;
        m_sending = true;
        pump();
    }

    // Writes pieces until the queue is full or the end is reached, then returns;
    // encryptedBytesWritten calls it again as the socket drains. A 600 KiB body goes as 256, 256
    // and 88 KiB.
    void pump()
    {
        // The socket also reports bytes written while no answer is being sent, such as after the
        // last piece; those calls must not finish an answer twice.
        if (!m_sending) {
            return;
        }
        // Both buffers count: data not yet encrypted and encrypted data not yet on the network.
        while (m_at < m_end && m_socket->encryptedBytesToWrite() + m_socket->bytesToWrite() < queuedBytes) {
            const qsizetype size = std::min(piece, m_end - m_at);
            if (m_chunked) {
                // Chunk sizes are hexadecimal: a full piece of 262144 bytes is announced as
                // "40000".
                m_socket->write(QByteArray::number(size, 16) + "\r\n");
            }
            m_socket->write(m_body.constData() + m_at, size);
            if (m_chunked) {
                m_socket->write("\r\n");
            }
            m_at += size;
        }
        if (m_at < m_end) {
            return;
        }
        if (m_cut) {
            m_socket->disconnectFromHost(); // what was written still goes out
        } else if (m_chunked) {
            // The zero-length chunk ends the body. A cut answer leaves it out, so a chunked client
            // can also tell that the body is incomplete.
            m_socket->write("0\r\n\r\n");
        }
        m_body = QByteArray();
        m_sending = false;
        m_busy = false;
        if (!m_cut) {
            // Going through the event loop keeps read() and pump() from nesting ever deeper when
            // several requests are already waiting.
            QTimer::singleShot(0, this, &FeedConnection::read); // a request that came meanwhile
        }
    }

    QSslSocket *m_socket = nullptr;
    Lookup m_lookup;
    QByteArray m_in;
    bool m_busy = false; // a request is being answered
    bool m_sending = false; // its answer has started
    QByteArray m_body;
    qsizetype m_at = 0;
    qsizetype m_end = 0;
    bool m_chunked = false;
    bool m_cut = false;
};
}

// The members are set only once both halves of the key exist, so a failure on the way leaves them
// as they were, without half a pair.
TestSigningKey::TestSigningKey()
{
    QByteArray seed(32, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(seed.data()), 32) != 1) {
        return;
    }
    Owned<EVP_PKEY> key(EVP_PKEY_new_raw_private_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(seed.constData()), 32));
    QByteArray publicKey(32, '\0');
    size_t length = 32;
    if (!key
        || EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char *>(publicKey.data()), &length) != 1
        || length != 32) {
        return;
    }
    m_private = seed;
    m_public = publicKey;
}

QByteArray TestSigningKey::sign(const QByteArray &message) const
{
    Owned<EVP_PKEY> key(EVP_PKEY_new_raw_private_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(m_private.constData()), 32));
    Owned<EVP_MD_CTX> context(EVP_MD_CTX_new());
    QByteArray signature(64, '\0');
    size_t length = 64;
    // Ed25519 does its own hashing, so no digest is named and the message is signed in a single
    // call. The result is 64 bytes, or empty on failure.
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
               reinterpret_cast<const unsigned char *>(message.constData()), static_cast<size_t>(message.size()))
            != 1) {
        return {};
    }
    return signature;
}

// These exact bytes are what gets signed, so the field order, the spaces and the final newline all
// matter to a verifier. `sha256` is the raw digest, turned into lower-case hex here; passing hex
// would encode it twice.
QByteArray releaseStatement(
    const QString &version, const QString &kind, const QString &arch, qint64 size, const QByteArray &sha256)
{
    return "Vantrelisk update\nversion: " + version.toUtf8() + "\nkind: " + kind.toUtf8() + "\narch: "
        + arch.toUtf8() + "\nsize: " + QByteArray::number(size) + "\nsha256: " + sha256.toHex() + "\n";
}

QByteArray feedDocument(const TestSigningKey &key, const QList<FeedRelease> &releases)
{
    QJsonArray list;
    for (const FeedRelease &release : releases) {
        QJsonArray artefacts;
        for (const FeedArtefact &artefact : release.artefacts) {
            const QByteArray digest = QCryptographicHash::hash(artefact.bytes, QCryptographicHash::Sha256);
            // A signature already set on the artefact is published unchanged, which lets a test
            // offer one that does not match; otherwise the statement is signed with `key`. Size
            // and digest come from the bytes either way.
            const QByteArray signature = !artefact.signature.isEmpty()
                ? artefact.signature
                : key.sign(releaseStatement(release.version, artefact.kind, artefact.arch, artefact.bytes.size(), digest));
            artefacts.append(QJsonObject {
                { u"kind"_s, artefact.kind },
                { u"url"_s, artefact.url.toString() },
                { u"arch"_s, artefact.arch },
                { u"size"_s, static_cast<double>(artefact.bytes.size()) },
                { u"sha256"_s, QString::fromLatin1(digest.toHex()) },
                { u"signature"_s, QString::fromLatin1(signature.toBase64()) },
            });
        }
        list.append(QJsonObject {
            { u"version"_s, release.version }, { u"notes"_s, release.notes }, { u"artefacts"_s, artefacts } });
    }
    return QJsonDocument(QJsonObject { { u"releases"_s, list } }).toJson(QJsonDocument::Compact);
}

UpdateFeedServer::Answer UpdateFeedServer::Answer::ok(QByteArray body)
{
    Answer answer;
    answer.body = std::move(body);
    return answer;
}

UpdateFeedServer::Answer UpdateFeedServer::Answer::failing(int status)
{
    Answer answer;
    answer.status = status;
    answer.body = "failed";
    return answer;
}

UpdateFeedServer::Answer UpdateFeedServer::Answer::redirect(int status, QByteArray location)
{
    Answer answer;
    answer.status = status;
    answer.location = std::move(location);
    return answer;
}

// Like cut() and unsized(), works on a copy and keeps the other settings, so calls can be chained,
// as in ok(body).delayed(50).cut(4).
UpdateFeedServer::Answer UpdateFeedServer::Answer::delayed(int ms) const
{
    Answer answer = *this;
    answer.delayMs = ms;
    return answer;
}

UpdateFeedServer::Answer UpdateFeedServer::Answer::cut(qint64 after) const
{
    Answer answer = *this;
    answer.cutAfter = after;
    return answer;
}

UpdateFeedServer::Answer UpdateFeedServer::Answer::unsized() const
{
    Answer answer = *this;
    answer.chunked = true;
    return answer;
}

UpdateFeedServer::UpdateFeedServer(QObject *parent)
    : QObject(parent)
{
    // On failure m_server is not created, which is why isListening() and url() test the pointer
    // first.
    if (!makeLoopbackIdentity(&m_certificate, &m_key)) {
        m_error = u"OpenSSL could not make the test certificate"_s;
        return;
    }
    m_server = new QSslServer(this);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(m_certificate);
    configuration.setPrivateKey(m_key);
    // Clients are not asked for a certificate of their own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(configuration);
    connect(m_server, &QSslServer::pendingConnectionAvailable, this, &UpdateFeedServer::accept);
    // Port 0 lets the system choose a free port, so servers can run side by side; url() reports
    // the one chosen.
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        m_error = m_server->errorString();
    }
}

UpdateFeedServer::~UpdateFeedServer() = default;

bool UpdateFeedServer::isListening() const
{
    return m_server && m_server->isListening();
}

// The path follows the port directly, so it must bring its own leading slash.
QUrl UpdateFeedServer::url(const QString &path) const
{
    return QUrl(u"https://127.0.0.1:"_s + QString::number(m_server ? m_server->serverPort() : 0) + path);
}

// Serving a path again replaces its answer for later requests; one already under way holds its own
// copy.
void UpdateFeedServer::serve(const QString &path, Answer answer)
{
    m_answers.insert(path, std::move(answer));
}

int UpdateFeedServer::requests() const
{
    int total = 0;
    for (int count : m_counts) {
        total += count;
    }
    return total;
}

void UpdateFeedServer::accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (m_server->hasPendingConnections()) {
        if (auto *socket = qobject_cast<QSslSocket *>(m_server->nextPendingConnection())) {
            new FeedConnection(socket, [this](const QString &path) { return answerFor(path); }, this);
        }
    }
}

UpdateFeedServer::Answer UpdateFeedServer::answerFor(const QString &path)
{
    // Counted before the lookup, so requests() includes those answered with 404.
    ++m_counts[path];
    const auto found = m_answers.constFind(path);
    return found != m_answers.cend() ? *found : Answer::failing(404);
}

}
