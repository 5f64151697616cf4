#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace vantrelisk
{

// One running copy per profile and user. The first start listens on a local socket; a later start hands its
// messages (the URLs it was given, or nothing to ask for the window) to the first and ends.
class SingleInstance final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    // `key` names the copy, e.g. the profile's settings name.
    explicit SingleInstance(const QString &key, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Whether another copy answered and took the messages; false: this copy is the first and now listens.
    bool handOver(const QStringList &messages, int timeoutMs = 1000);
    QString serverName() const { return m_name; }

signals:
    // Another start's messages, in order; an empty list when it only asked to be shown.
    void messagesReceived(const QStringList &messages);

private:
    void listen();
    void accept();

    QString m_name;
    QLocalServer *m_server = nullptr;
};

}
