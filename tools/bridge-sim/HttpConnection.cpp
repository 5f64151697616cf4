/*
 * Turns the bytes arriving on a socket into requests, hands them to a handler one at a time and
 * writes the answers back. Incoming data gathers in a buffer; the parser takes one complete
 * request off its front, marks the connection busy and calls the handler, which may answer at once
 * or later, in full or as a stream of chunks. Finishing the answer clears the busy mark and either
 * closes the socket or schedules another parse of what has gathered meanwhile.
 */
#include "HttpConnection.h"

#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>

namespace vantrelisk::sim
{

QByteArray HttpRequest::header(QByteArrayView name) const
{
    for (const auto &[field, value] : headers) {
        if (field.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

// Tells a field sent with an empty value from one not sent: an empty Content-Length counts as
// present, fails to parse as a number and gets 400.
bool HttpRequest::hasHeader(QByteArrayView name) const
{
    for (const auto &field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

HttpResponse HttpResponse::json(int status, const QJsonDocument &document)
{
    return HttpResponse { .status = status,
        .contentType = "application/json",
        .body = document.toJson(QJsonDocument::Compact),
        .headers = {} };
}

HttpResponse HttpResponse::empty(int status)
{
    return HttpResponse { .status = status, .contentType = {}, .body = {}, .headers = {} };
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 207:
        return "Multi-Status";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Status";
    }
}

HttpConnection::HttpConnection(QTcpSocket *socket, Handler handler, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_handler(std::move(handler))
{
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        m_buffer += m_socket->readAll();
        parseNext();
    });
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpConnection::socketGone);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        // An error counts as the end only when it leaves the socket unconnected; socketGone()
        // copes with hearing of it twice.
        if (m_socket->state() == QAbstractSocket::UnconnectedState) {
            socketGone();
        }
    });
    // Bytes that came before readyRead was connected may not be announced again. Parsing them
    // waits for the event loop, so the handler does not run inside the constructor.
    if (m_socket->bytesAvailable() > 0) {
        m_buffer += m_socket->readAll();
        QTimer::singleShot(0, this, &HttpConnection::parseNext);
    }
}

void HttpConnection::parseNext()
{
    // Data arriving during an exchange stays in the buffer until finishExchange() schedules the
    // next parse.
    if (m_busy || m_streaming || m_gone) {
        return;
    }
    const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (m_buffer.size() > maxHeaderBytes) {
            reject(431);
        }
        return;
    }
    if (headEnd > maxHeaderBytes) {
        reject(431);
        return;
    }

    const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    // trimmed() drops the '\r' left by splitting at '\n'. A doubled space yields a fourth, empty
    // part and so 400.
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || requestLine[0].isEmpty() || requestLine[1].isEmpty()) {
        reject(400);
        return;
    }
    const QByteArray version = requestLine[2];
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        reject(505);
        return;
    }

    HttpRequest request;
    request.method = requestLine[0];
    request.target = requestLine[1];
    const qsizetype query = request.target.indexOf('?');
    request.path = query < 0 ? request.target : request.target.left(query);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty()) {
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // -1 is a line without a colon, 0 one with an empty name.
        if (colon <= 0) {
            reject(400);
            return;
        }
        request.headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
    }

    if (request.hasHeader("transfer-encoding")) {
        reject(501); // no client of a bridge sends chunked bodies
        return;
    }
    qsizetype length = 0;
    if (request.hasHeader("content-length")) {
        bool ok = false;
        const qlonglong value = request.header("content-length").toLongLong(&ok);
        if (!ok || value < 0) {
            reject(400);
            return;
        }
        // Judged by the declared length, so an oversized body is refused without waiting for it to
        // arrive.
        if (value > maxBodyBytes) {
            reject(413);
            return;
        }
        length = qsizetype(value);
    }
    const qsizetype bodyStart = headEnd + 4;
    // Nothing has left the buffer yet, so the next readyRead parses the head again from its start.
    if (m_buffer.size() - bodyStart < length) {
        return; // the rest of the body is still on its way
    }
    request.body = m_buffer.mid(bodyStart, length);
    m_buffer.remove(0, bodyStart + length);

    const QByteArray connection = request.header("connection").toLower();
    // HTTP/1.1 stays open unless told to close; HTTP/1.0 closes unless asked to stay.
    m_keepAlive = version == "HTTP/1.1" ? !connection.contains("close") : connection.contains("keep-alive");
    // Set before the handler runs, because respond() and startStream() ignore calls made while no
    // request is pending.
    m_busy = true;
    m_handler(this, request);
}

// Where the next request would begin is unknown after a bad one, so the buffer is dropped and the
// connection closes. The busy mark is needed for respond() to answer at all.
void HttpConnection::reject(int status)
{
    m_keepAlive = false;
    m_busy = true;
    m_buffer.clear();
    respond(HttpResponse::empty(status));
}

void HttpConnection::writeHead(const HttpResponse &response, bool chunked, qsizetype contentLength)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    if (!response.contentType.isEmpty()) {
        head += "Content-Type: " + response.contentType + "\r\n";
    }
    if (chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    } else {
        // Sent for an empty body too, so that a client on a kept connection knows where the answer
        // ends.
        head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    }
    for (const auto &[name, value] : response.headers) {
        head += name + ": " + value + "\r\n";
    }
    head += m_keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    m_socket->write(head);
}

void HttpConnection::respond(const HttpResponse &response)
{
    if (m_gone || !m_busy || m_streaming) {
        return;
    }
    writeHead(response, false, response.body.size());
    m_socket->write(response.body);
    m_socket->flush();
    finishExchange();
}

void HttpConnection::startStream(const HttpResponse &head)
{
    if (m_gone || !m_busy || m_streaming) {
        return;
    }
    writeHead(head, true, 0);
    m_streaming = true;
}

void HttpConnection::sendChunk(const QByteArray &data)
{
    // An empty chunk would read as the terminating one. Sizes are hexadecimal: 26 bytes go out as
    // "1a".
    if (m_gone || !m_streaming || data.isEmpty()) {
        return;
    }
    m_socket->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
    m_socket->flush();
}

void HttpConnection::endStream()
{
    if (m_gone || !m_streaming) {
        return;
    }
    m_socket->write("0\r\n\r\n");
    // Cleared before finishExchange(), since parseNext() does nothing while streaming.
    m_streaming = false;
    finishExchange();
}

void HttpConnection::finishExchange()
{
    m_busy = false;
    if (!m_keepAlive) {
        m_socket->disconnectFromHost();
        return;
    }
    if (!m_buffer.isEmpty()) {
        QTimer::singleShot(0, this, &HttpConnection::parseNext); // never re-enter the handler from its own answer
    }
}

void HttpConnection::abort()
{
    if (m_gone) {
        return;
    }
    m_socket->abort();
    // Called directly as well, in case the socket was already unconnected and emits nothing.
    socketGone();
}

void HttpConnection::socketGone()
{
    if (m_gone) {
        return;
    }
    // Set before closed() is emitted, so a listener that still tries to answer has no effect.
    // Deletion is deferred because this can run inside a signal of the socket, which is a child of
    // this object.
    m_gone = true;
    m_streaming = false;
    emit closed();
    deleteLater();
}

}
