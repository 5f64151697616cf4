/*
 * Client::send() starts a request and returns at once; finish() waits for the reply and turns it
 * into an Answer, and Client::request() joins the two. A Stream holds a send() reply open instead
 * and gathers text while the event loop runs, so a test must let the loop turn before it looks.
 * The fixture must outlive the Client, and the Client its Streams, because a reply is a child of
 * its network manager.
 */
#pragma once

// A small HTTPS client of the simulator for its own tests: plain QNetworkAccessManager requests that accept the
// simulator's certificate by its digest, and an event-stream listener that keeps the raw text.

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>

#include "bridge-sim/SimulatorFixture.h"

namespace bridgesimtest
{

using namespace Qt::StringLiterals;

struct Answer
{
    int status = 0; // 0: no HTTP answer arrived
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers; // names in lower case

    // Text that is not JSON gives a null document, whose object() and array() are empty. An array
    // read through object() is empty as well.
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
    QJsonObject object() const { return json().object(); }
    QJsonArray array() const { return json().array(); }
};

inline Answer finish(QNetworkReply *reply, int timeoutMs = 10'000)
{
    // A reply that is already done will not signal again, so waiting for it would use up the whole
    // timeout. After a timeout the error may still be NoError; status is the field to test.
    if (!reply->isFinished()) {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        finished.wait(timeoutMs);
    }
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.error = reply->error();
    answer.body = reply->readAll();
    for (const auto &[name, value] : reply->rawHeaderPairs()) {
        answer.headers.insert(name.toLower(), value);
    }
    // The reply is taken over here, so callers must not use it after finish().
    reply->deleteLater();
    return answer;
}

class Client
{
public:
    explicit Client(vantrelisk::sim::SimulatorFixture &bridge)
        : m_bridge(bridge)
    {
        bridge.acceptCertificate(m_manager);
    }

    QNetworkReply *send(
        const QByteArray &method, const QString &path, const QByteArray &body = {}, const QString &key = {})
    {
        QNetworkRequest request(m_bridge.baseUrl().resolved(QUrl(path)));
        if (!key.isEmpty()) {
            request.setRawHeader("hue-application-key", key.toUtf8());
        }
        if (!body.isEmpty()) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
        }
        return m_manager.sendCustomRequest(request, method, body);
    }

    Answer request(const QByteArray &method, const QString &path, const QByteArray &body = {}, const QString &key = {})
    {
        return finish(send(method, path, body, key));
    }

    QNetworkAccessManager &manager() { return m_manager; }

private:
    vantrelisk::sim::SimulatorFixture &m_bridge;
    QNetworkAccessManager m_manager;
};

// One open "/eventstream/clip/v2" request and everything it has received.
class Stream
{
public:
    Stream(Client &client, const QString &key)
        : m_reply(client.send("GET", u"/eventstream/clip/v2"_s, {}, key))
    {
        // The lambda holds `this`, so a Stream must stay where it was made. Deleting the reply in
        // the destructor ends the connection.
        QObject::connect(m_reply, &QNetworkReply::readyRead, m_reply, [this] { m_text += m_reply->readAll(); });
    }
    ~Stream() { delete m_reply; }

    QNetworkReply *reply() const { return m_reply; }
    QByteArray text() const { return m_text; }

    // The messages between blank lines.
    QList<QByteArray> messages() const
    {
        QList<QByteArray> result;
        // split() takes a single character, so a copy of the text first gets one in place of each
        // blank line. A message still arriving is returned as far as it has come.
        for (const QByteArray &message : QByteArray(m_text).replace("\n\n", "\x1f").split('\x1f')) {
            if (!message.isEmpty()) {
                result.append(message);
            }
        }
        return result;
    }

    // The events of every "data:" line, in order.
    QList<QJsonObject> events() const
    {
        QList<QJsonObject> result;
        for (const QByteArray &line : m_text.split('\n')) {
            if (line.startsWith("data: ")) {
                // One line can carry several events. A line cut off midway does not parse and
                // yields nothing until the rest has arrived.
                for (const QJsonValue &event : QJsonDocument::fromJson(line.mid(6)).array()) {
                    result.append(event.toObject());
                }
            }
        }
        return result;
    }

private:
    QNetworkReply *m_reply;
    QByteArray m_text;
};

}
