#pragma once

#include <functional>
#include <utility>

#include <QByteArray>
#include <QList>
#include <QObject>

class QJsonDocument;
class QTcpSocket;

namespace vantrelisk::sim
{

struct HttpRequest
{
    QByteArray method;
    QByteArray target; // as sent, query included
    QByteArray path; // target without its query, still percent-encoded
    QList<std::pair<QByteArray, QByteArray>> headers; // in arrival order, names as sent
    QByteArray body;

    QByteArray header(QByteArrayView name) const; // first field of that name (any case); null when absent
    bool hasHeader(QByteArrayView name) const;
};

struct HttpResponse
{
    int status = 200;
    QByteArray contentType; // none sent when empty
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers; // further fields

    static HttpResponse json(int status, const QJsonDocument &document);
    static HttpResponse empty(int status);
};

// One HTTP/1.1 connection on a socket it owns: keep-alive, Content-Length bodies, one request at a time (the
// next one is read only after the previous one is answered), and a chunked response that stays open for the
// event stream. Deletes itself when the socket closes.
class HttpConnection final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpConnection)

public:
    using Handler = std::function<void(HttpConnection *, const HttpRequest &)>;

    static constexpr qsizetype maxHeaderBytes = 64 * 1024;
    static constexpr qsizetype maxBodyBytes = 16 * 1024 * 1024;

    HttpConnection(QTcpSocket *socket, Handler handler, QObject *parent = nullptr);

    void respond(const HttpResponse &response);
    void startStream(const HttpResponse &head); // head's body is ignored; chunks follow
    void sendChunk(const QByteArray &data);
    void endStream(); // the terminating chunk: the response ends cleanly and the connection stays usable
    void abort(); // drops the connection without a word
    bool isStreaming() const { return m_streaming; }

signals:
    void closed();

private:
    void parseNext();
    void reject(int status); // answers a request that cannot be read and closes
    void writeHead(const HttpResponse &response, bool chunked, qsizetype contentLength);
    void finishExchange();
    void socketGone();

    QTcpSocket *m_socket = nullptr;
    Handler m_handler;
    QByteArray m_buffer;
    bool m_busy = false;
    bool m_streaming = false;
    bool m_keepAlive = true;
    bool m_gone = false;
};

QByteArray reasonPhrase(int status);

}
