#pragma once

#include <exception>

#include <QNetworkReply>
#include <QString>

namespace pellanor
{

// A failure of the HTTP or TLS transport, passed through as Qt reported it. Only the code is kept: Qt's own
// error strings carry the request URL, and the older interface's URLs hold the application key.
class TransportError
{
public:
    explicit TransportError(QNetworkReply::NetworkError code)
        : m_code(code)
    {
    }
    QNetworkReply::NetworkError code() const { return m_code; }
    bool isCancellation() const { return m_code == QNetworkReply::OperationCanceledError; }
    // A user-facing sentence chosen by the code alone.
    QString description() const;
    bool operator==(const TransportError &) const = default;

private:
    QNetworkReply::NetworkError m_code;
};

// A body that could not be written as JSON, or an answer that is not the JSON or the record an operation expected.
class JSONCodingError
{
public:
    explicit JSONCodingError(QString message)
        : m_message(std::move(message))
    {
    }
    QString description() const { return m_message; }
    bool operator==(const JSONCodingError &) const = default;

private:
    QString m_message;
};

// The sentence to show for any failure the bridge client throws (HueError, TransportError, JSONCodingError); a
// generic sentence for anything else.
QString describeError(const std::exception_ptr &error);

}
