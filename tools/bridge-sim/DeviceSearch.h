#pragma once

#include <optional>

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include "bridge-sim/HttpConnection.h"

class QTimer;

namespace vantrelisk::sim
{

class BridgeSimulator;

// The bridge's Zigbee search: a PUT of "zigbee_device_discovery" with an "action" (a type the resource offers, at
// most 10 six-digit serials) or an "add_install_code" (a MAC of 16 hex digits and a code of 16, 20, 28 or 36) is
// checked (else 400 and nothing changes); a search turns "status" "active" for `searchMs`, then "ready". Queued
// joiners join `joinDelayMs` after a search starts, while it runs, with "add" events (and an update of their room):
// a plain one with any search, one reset from another bridge only when the search names its serial, one only after
// an install code for its MAC, one only with "search_allow_default_link_key". nullopt: not a write handled here.
class DeviceSearch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceSearch)

public:
    struct Joiner
    {
        enum class Needs
        {
            nothing,
            serial, // reset from another bridge
            installCode,
            defaultLinkKey,
        };
        QJsonArray resources; // the device first, then its services
        QString roomId; // the room it lands in, empty for none
        Needs needs = Needs::nothing;
        QString serial; // upper case, six hex digits
        QString mac; // "00:17:88:…", lower case
    };

    explicit DeviceSearch(BridgeSimulator &simulator, QObject *parent = nullptr);

    void setSearchMs(int ms) { m_searchMs = ms; }
    void setJoinDelayMs(int ms) { m_joinDelayMs = ms; }
    void queue(Joiner joiner) { m_queue.append(std::move(joiner)); }
    int queued() const { return int(m_queue.size()); }
    bool isActive() const;

    std::optional<HttpResponse> write(const QString &type, const QString &id, const QByteArray &body);

private:
    void setStatus(const QString &id, const QString &status);
    void joinDue();

    BridgeSimulator &m_simulator;
    int m_searchMs = 2000;
    int m_joinDelayMs = 500;
    QList<Joiner> m_queue;
    QString m_discoveryId;
    QStringList m_codes; // serials of the running search
    bool m_defaultLinkKey = false;
    QSet<QString> m_installCodes; // MACs an install code was given for
    QTimer *m_end;
    QTimer *m_join;
};

}
