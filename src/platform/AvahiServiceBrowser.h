#pragma once

#include <QHash>
#include <QString>

#include "pellanor/network/ServiceBrowser.h"

class QDBusMessage;

namespace vantrelisk
{

// ServiceBrowser on Avahi over the system bus: a browser for the type, and for each instance a resolver of its
// IPv4 address and TXT record that reports again whenever the instance is announced anew.
class AvahiServiceBrowser final : public pellanor::ServiceBrowser
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AvahiServiceBrowser)

public:
    explicit AvahiServiceBrowser(QString serviceType = QStringLiteral("_hue._tcp"), QObject *parent = nullptr);
    ~AvahiServiceBrowser() override;

    void start() override;
    void cancel() override;

    // "address" with its scope cut, and ":port" when the port is not 443 (IPv6 then in brackets).
    static QString hostText(const QString &address, quint16 port);
    // TXT strings "key=value"; a string without "=" is a key with an empty value.
    static QHash<QString, QString> parseTxt(const QList<QByteArray> &strings);

private slots:
    void itemNew(const QDBusMessage &message);
    void itemRemove(const QDBusMessage &message);
    void browserFailure(const QDBusMessage &message);
    void resolverFound(const QDBusMessage &message);

private:
    void connectSignals(bool connect);
    void freeObject(const QString &path, const QString &interface);

    QString m_serviceType;
    bool m_started = false;
    QString m_browserPath;
    QHash<QString, QString> m_resolvers; // instance key -> resolver object path
};

}
