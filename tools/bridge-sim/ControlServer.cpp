#include "ControlServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "bridge-sim/BridgeSimulator.h"
#include "bridge-sim/ClassicRuleEngine.h"
#include "bridge-sim/DeviceBurst.h"
#include "bridge-sim/EntertainmentEndpoint.h"
#include "bridge-sim/EventInjection.h"
#include "bridge-sim/EventPacing.h"
#include "bridge-sim/HttpConnection.h"
#include "bridge-sim/SensorReadings.h"

using namespace Qt::StringLiterals;

namespace vantrelisk::sim
{
namespace
{

QJsonObject failed(const QString &error)
{
    return QJsonObject { { u"ok"_s, false }, { u"error"_s, error } };
}

QJsonObject done(QJsonObject answer = {})
{
    answer.insert(u"ok"_s, true);
    return answer;
}

}

ControlServer::ControlServer(BridgeSimulator &simulator, QObject *parent)
    : QObject(parent)
    , m_simulator(simulator)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            new HttpConnection(
                socket,
                [this](HttpConnection *connection, const HttpRequest &request) {
                    if (request.method != "POST") {
                        connection->respond(HttpResponse::json(
                            405, QJsonDocument(failed(u"send each command as a POST with a JSON object"_s))));
                        return;
                    }
                    const QJsonDocument document = QJsonDocument::fromJson(request.body);
                    if (!document.isObject()) {
                        connection->respond(
                            HttpResponse::json(400, QJsonDocument(failed(u"the body is not a JSON object"_s))));
                        return;
                    }
                    const QJsonObject answer = execute(document.object());
                    connection->respond(
                        HttpResponse::json(answer.value(u"ok"_s).toBool() ? 200 : 400, QJsonDocument(answer)));
                },
                this);
        }
    });
}

bool ControlServer::listen(const QHostAddress &address, quint16 port)
{
    if (!address.isLoopback()) {
        m_error = u"the control port listens on loopback only, not on "_s + address.toString();
        return false;
    }
    if (!m_server->listen(address, port)) {
        m_error = m_server->errorString();
        return false;
    }
    return true;
}

quint16 ControlServer::port() const
{
    return m_server->serverPort();
}

QJsonObject ControlServer::status() const
{
    return QJsonObject {
        { u"bridgeId"_s, m_simulator.bridgeId() },
        { u"address"_s, m_simulator.address().toString() },
        { u"port"_s, m_simulator.port() },
        { u"controlPort"_s, port() },
        { u"certificateSha256"_s, m_simulator.certificateSha256() },
        { u"eventStreams"_s, m_simulator.eventStreamCount() },
        { u"linkButton"_s, m_simulator.isLinkButtonOpen() },
    };
}

QJsonObject ControlServer::execute(const QJsonObject &command)
{
    const QString name = command.value(u"command"_s).toString();
    const QString type = command.value(u"rtype"_s).toString();
    const QString id = command.value(u"rid"_s).toString();

    if (std::optional<QJsonObject> answer = m_simulator.older().control(command)) {
        return *answer;
    }
    if (std::optional<QJsonObject> answer = m_simulator.administration().control(command)) {
        return *answer;
    }
    if (std::optional<QJsonObject> answer = m_simulator.eventPacing().control(command)) {
        return *answer;
    }
    if (std::optional<QJsonObject> answer = m_simulator.explorer().control(command)) {
        return *answer;
    }
    if (std::optional<QJsonObject> answer = m_simulator.classicHold().control(command)) {
        return *answer;
    }
    if (std::optional<QJsonObject> answer = m_simulator.classicRules().control(command)) {
        m_simulator.runSchedulesUntil(m_simulator.classicRules().utcNow()); // a clock set or moved on
        return *answer;
    }
    if (std::optional<QJsonObject> answer = sensorControl(m_simulator, command)) {
        return *answer;
    }
    if (std::optional<QJsonObject> answer = eventInjectionControl(m_simulator, command)) {
        return *answer;
    }
    if (name == u"status"_s) {
        return done(status());
    }
    if (name == u"pressLinkButton"_s) {
        m_simulator.pressLinkButton();
        return done();
    }
    if (name == u"addApplicationKey"_s) {
        const QString deviceType = command.value(u"devicetype"_s).toString(u"bridge-sim#control"_s);
        const Credentials credentials = m_simulator.addApplicationKey(deviceType);
        return done(QJsonObject { { u"username"_s, credentials.username }, { u"clientkey"_s, credentials.clientKey } });
    }
    if (name == u"revokeApplicationKey"_s) {
        return m_simulator.revokeApplicationKey(command.value(u"key"_s).toString()) ? done() : failed(u"no such key"_s);
    }
    if (name == u"resources"_s) {
        return done(QJsonObject { { u"data"_s, m_simulator.resources() } });
    }
    if (name == u"changeResource"_s) {
        if (!command.value(u"patch"_s).isObject()) {
            return failed(u"\"patch\" must be an object"_s);
        }
        return m_simulator.changeResource(type, id, command.value(u"patch"_s).toObject())
            ? done()
            : failed(u"no such resource"_s);
    }
    if (name == u"addResource"_s) {
        const QString added = m_simulator.addResource(command.value(u"resource"_s).toObject());
        return added.isEmpty() ? failed(u"\"resource\" needs a string \"type\" and an unused id"_s)
                               : done(QJsonObject { { u"rid"_s, added } });
    }
    if (name == u"deleteResource"_s) {
        return m_simulator.deleteResource(type, id) ? done() : failed(u"no such resource"_s);
    }
    if (name == u"dropEventStreams"_s) {
        m_simulator.dropEventStreams();
        return done();
    }
    if (name == u"closeEventStreams"_s) {
        m_simulator.closeEventStreams();
        return done();
    }
    if (name == u"failNextRequests"_s) {
        static const QHash<QString, BridgeSimulator::Failure> failures {
            { u"forbidden"_s, BridgeSimulator::Failure::forbidden },
            { u"unavailable"_s, BridgeSimulator::Failure::unavailable },
            { u"notJson"_s, BridgeSimulator::Failure::notJson },
        };
        const QString failure = command.value(u"failure"_s).toString();
        if (!failures.contains(failure)) {
            return failed(u"\"failure\" is one of forbidden, unavailable, notJson"_s);
        }
        m_simulator.failNextRequests(failures.value(failure), command.value(u"count"_s).toInt(1));
        return done();
    }
    if (name == u"failRequest"_s || name == u"answerRequestWithErrors"_s) {
        const QByteArray method = command.value(u"method"_s).toString().toLatin1();
        const QString path = command.value(u"path"_s).toString();
        const int nth = command.value(u"nth"_s).toInt(1);
        if (name == u"failRequest"_s) {
            m_simulator.failRequest(method, path, nth, command.value(u"status"_s).toInt(503));
        } else {
            QStringList descriptions;
            for (const QJsonValue &item : command.value(u"errors"_s).toArray()) {
                descriptions.append(item.toString());
            }
            m_simulator.answerRequestWithErrors(method, path, nth, descriptions, command.value(u"status"_s).toInt(207));
        }
        return done();
    }
    if (name == u"refuseRequests"_s) {
        m_simulator.refuseRequests(command.value(u"method"_s).toString().toLatin1(),
            command.value(u"path"_s).toString(), command.value(u"status"_s).toInt(503));
        return done();
    }
    if (name == u"stopRefusingRequests"_s) {
        m_simulator.stopRefusingRequests();
        return done();
    }
    if (name == u"setAnswering"_s) {
        m_simulator.setAnswering(command.value(u"on"_s).toBool(true));
        return done();
    }
    if (name == u"setResponseDelay"_s) {
        m_simulator.setResponseDelay(command.value(u"ms"_s).toInt());
        return done();
    }
    if (name == u"presentCertificate"_s) {
        if (command.value(u"original"_s).toBool()) {
            m_simulator.presentOriginalCertificate();
        } else {
            const QJsonValue commonName = command.value(u"commonName"_s);
            const QString digest = m_simulator.presentNewCertificate(
                commonName.isString() ? std::optional<QString>(commonName.toString()) : std::nullopt);
            if (digest.isEmpty()) {
                return failed(u"the certificate could not be made"_s);
            }
        }
        return done(QJsonObject { { u"certificateSha256"_s, m_simulator.certificateSha256() } });
    }
    if (name == u"requests"_s) {
        QJsonArray list;
        for (const RecordedRequest &request : m_simulator.requests()) {
            list.append(request.toJson());
        }
        return done(QJsonObject { { u"requests"_s, list } });
    }
    if (name == u"clearRequests"_s) {
        m_simulator.clearRequests();
        return done();
    }
    if (name == u"burst"_s) {
        auto *burst = new DeviceBurst(
            m_simulator, command.value(u"count"_s).toInt(1000), command.value(u"perSecond"_s).toInt(1000), this);
        connect(burst, &DeviceBurst::finished, burst, &QObject::deleteLater);
        return done();
    }
    if (name == u"quit"_s) {
        QTimer::singleShot(0, this, &ControlServer::quitRequested); // after this answer has gone out
        return done();
    }
    if (const std::optional<QJsonObject> answer = m_simulator.lightRules().control(command)) {
        return *answer;
    }
    if (const std::optional<QJsonObject> answer = m_simulator.entertainment().control(command)) {
        return *answer;
    }
    return failed(u"unknown command: "_s + name);
}

}
