#include "bridge-sim/DeviceSearch.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

#include "bridge-sim/BridgeSimulator.h"

namespace vantrelisk::sim
{

using namespace Qt::StringLiterals;

namespace
{

HttpResponse searchAnswer(int status, const QJsonObject &body)
{
    return HttpResponse::json(status, QJsonDocument(body));
}

HttpResponse searchError(const QString &description)
{
    return searchAnswer(400, QJsonObject { { u"data"_s, QJsonArray {} },
                                 { u"errors"_s, QJsonArray { QJsonObject { { u"description"_s, description } } } } });
}

bool allHex(const QString &text, qsizetype count)
{
    static const QRegularExpression hex(u"^[0-9a-fA-F]*$"_s);
    return text.size() == count && hex.match(text).hasMatch();
}

}

DeviceSearch::DeviceSearch(BridgeSimulator &simulator, QObject *parent)
    : QObject(parent)
    , m_simulator(simulator)
    , m_end(new QTimer(this))
    , m_join(new QTimer(this))
{
    m_end->setSingleShot(true);
    m_join->setSingleShot(true);
    connect(m_end, &QTimer::timeout, this, [this] {
        m_join->stop();
        setStatus(m_discoveryId, u"ready"_s);
        m_codes.clear();
        m_defaultLinkKey = false;
    });
    connect(m_join, &QTimer::timeout, this, &DeviceSearch::joinDue);
}

bool DeviceSearch::isActive() const
{
    return m_end->isActive();
}

std::optional<HttpResponse> DeviceSearch::write(const QString &type, const QString &id, const QByteArray &body)
{
    if (type != u"zigbee_device_discovery"_s) {
        return std::nullopt;
    }
    const std::optional<QJsonObject> resource = m_simulator.resource(type, id);
    const QJsonObject request = QJsonDocument::fromJson(body).object();
    if (!resource || request.isEmpty()) {
        return std::nullopt; // the general path answers 404 or 400
    }
    QStringList codes;
    bool defaultLinkKey = false;
    bool search = false;
    if (request.contains(u"action"_s)) {
        const QJsonObject action = request.value(u"action"_s).toObject();
        const QString actionType = action.value(u"action_type"_s).toString();
        const QJsonArray offered = resource->value(u"action"_s).toObject().value(u"action_type_values"_s).toArray();
        if (!offered.contains(actionType)) {
            return searchError(u"invalid value for action_type"_s);
        }
        const QJsonArray serials = action.value(u"search_codes"_s).toArray();
        if (serials.size() > 10) {
            return searchError(u"too many search codes"_s);
        }
        for (const QJsonValue &serial : serials) {
            if (!allHex(serial.toString(), 6)) {
                return searchError(u"invalid search code"_s);
            }
            codes.append(serial.toString().toUpper());
        }
        defaultLinkKey = actionType == u"search_allow_default_link_key"_s;
        search = true;
    }
    QString installMac;
    if (request.contains(u"add_install_code"_s)) {
        const QJsonObject install = request.value(u"add_install_code"_s).toObject();
        static const QRegularExpression macForm(u"^([0-9a-f]{2}:){7}[0-9a-f]{2}$"_s);
        const QString mac = install.value(u"mac_address"_s).toString();
        const QString code = install.value(u"ic"_s).toString();
        if (!macForm.match(mac).hasMatch()
            || !(allHex(code, 16) || allHex(code, 20) || allHex(code, 28) || allHex(code, 36))) {
            return searchError(u"invalid install code"_s);
        }
        installMac = mac;
    }
    if (!search && installMac.isEmpty()) {
        return std::nullopt;
    }
    if (!installMac.isEmpty()) {
        m_installCodes.insert(installMac);
    }
    if (search) {
        m_discoveryId = id;
        m_codes = codes;
        m_defaultLinkKey = defaultLinkKey;
        setStatus(id, u"active"_s);
        m_end->start(m_searchMs);
        m_join->start(m_joinDelayMs);
    }
    return searchAnswer(200, QJsonObject { { u"data"_s, QJsonArray { QJsonObject { { u"rid"_s, id }, { u"rtype"_s, type } } } },
                                 { u"errors"_s, QJsonArray {} } });
}

void DeviceSearch::setStatus(const QString &id, const QString &status)
{
    if (!id.isEmpty()) {
        m_simulator.changeResource(u"zigbee_device_discovery"_s, id, QJsonObject { { u"status"_s, status } });
    }
}

void DeviceSearch::joinDue()
{
    for (auto joiner = m_queue.begin(); joiner != m_queue.end();) {
        bool joins = false;
        switch (joiner->needs) {
        case Joiner::Needs::nothing:
            joins = true;
            break;
        case Joiner::Needs::serial:
            joins = m_codes.contains(joiner->serial.toUpper());
            break;
        case Joiner::Needs::installCode:
            joins = m_installCodes.contains(joiner->mac);
            break;
        case Joiner::Needs::defaultLinkKey:
            joins = m_defaultLinkKey;
            break;
        }
        if (!joins) {
            ++joiner;
            continue;
        }
        QString deviceId;
        for (const QJsonValue &resource : joiner->resources) {
            const QString added = m_simulator.addResource(resource.toObject());
            if (deviceId.isEmpty()) {
                deviceId = added;
            }
        }
        if (!joiner->roomId.isEmpty()) {
            if (auto room = m_simulator.resource(u"room"_s, joiner->roomId)) {
                QJsonArray children = room->value(u"children"_s).toArray();
                children.append(QJsonObject { { u"rid"_s, deviceId }, { u"rtype"_s, u"device"_s } });
                m_simulator.changeResource(u"room"_s, joiner->roomId, QJsonObject { { u"children"_s, children } });
            }
        }
        joiner = m_queue.erase(joiner);
    }
}

}
