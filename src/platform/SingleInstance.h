#pragma once

#include <map>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace vantrelisk
{

// One running copy per profile and user. The first start listens on a local socket; a later start hands its
// messages (the URLs it was given, or nothing to ask for the window) to the first and ends, after the first has
// answered how each message went.
class SingleInstance final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    // `key` names the copy, e.g. the profile's settings name.
    explicit SingleInstance(const QString &key, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Whether another copy answered and took the messages; false: this copy is the first and now listens. With
    // `failures`, waits up to `answerTimeoutMs` for the running copy's verdict: beside each message, the sentence
    // of its failure or an empty text (left empty when no verdict came).
    bool handOver(const QStringList &messages, int timeoutMs = 1000, QStringList *failures = nullptr,
        int answerTimeoutMs = 20'000);
    QString serverName() const { return m_name; }

    // The verdict on a hand-over, one entry per message (empty: it went well); once per hand-over.
    void answer(quint64 handOver, const QStringList &failures);

signals:
    // Another start's messages, in order; an empty list when it only asked to be shown. A hand-over of messages
    // waits for `answer` with its number.
    void messagesReceived(const QStringList &messages, quint64 handOver);

private:
    void listen();
    void accept();
    static void waitForAnswer(QLocalSocket &socket, qsizetype count, int timeoutMs, QStringList &failures);

    QString m_name;
    QLocalServer *m_server = nullptr;
    quint64 m_lastHandOver = 0;
    std::map<quint64, QPointer<QLocalSocket>> m_waiting;
};

}
