#include "bridge-sim/ExplorerAnswers.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "bridge-sim/ResourceStore.h"

using namespace Qt::StringLiterals;

namespace vantrelisk::sim
{

void ExplorerAnswers::answerNext(HttpResponse response)
{
    m_canned.push_back(std::move(response));
}

std::optional<HttpResponse> ExplorerAnswers::takeCanned()
{
    if (m_canned.empty()) {
        return std::nullopt;
    }
    HttpResponse response = std::move(m_canned.front());
    m_canned.pop_front();
    return response;
}

std::optional<QJsonObject> ExplorerAnswers::control(const QJsonObject &command)
{
    if (command.value(u"command"_s).toString() != u"answerNextRequest"_s) {
        return std::nullopt;
    }
    HttpResponse response { .status = command.value(u"status"_s).toInt(200), .contentType = {}, .body = {}, .headers = {} };
    for (const QJsonValue &field : command.value(u"headers"_s).toArray()) {
        const QJsonArray pair = field.toArray();
        if (pair.size() != 2 || !pair[0].isString() || !pair[1].isString()) {
            return QJsonObject { { u"ok"_s, false }, { u"error"_s, u"\"headers\" holds [name, value] pairs"_s } };
        }
        response.headers.append({ pair[0].toString().toLatin1(), pair[1].toString().toUtf8() });
    }
    if (command.contains(u"bodyBase64"_s)) {
        response.body = QByteArray::fromBase64(command.value(u"bodyBase64"_s).toString().toLatin1());
    } else {
        response.body = command.value(u"body"_s).toString().toUtf8();
    }
    answerNext(std::move(response));
    return QJsonObject { { u"ok"_s, true } };
}

HttpResponse ExplorerAnswers::description(const QString &name, const QString &modelId, const QString &bridgeId)
{
    const QString serial = bridgeId.left(6) + bridgeId.right(6); // the MAC address, without the "fffe" in the middle
    const QString xml = uR"(<?xml version="1.0" encoding="UTF-8" ?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
<specVersion><major>1</major><minor>0</minor></specVersion>
<URLBase>http://127.0.0.1:80/</URLBase>
<device>
<deviceType>urn:schemas-upnp-org:device:Basic:1</deviceType>
<friendlyName>%1</friendlyName>
<manufacturer>Signify</manufacturer>
<manufacturerURL>http://www.philips-hue.com</manufacturerURL>
<modelDescription>Philips hue Personal Wireless Lighting</modelDescription>
<modelName>Philips hue bridge 2015</modelName>
<modelNumber>%2</modelNumber>
<modelURL>http://www.philips-hue.com</modelURL>
<serialNumber>%3</serialNumber>
<UDN>uuid:2f402f80-da50-11e1-9b23-%3</UDN>
<presentationURL>index.html</presentationURL>
</device>
</root>
)"_s.arg(name.toHtmlEscaped(), modelId.toHtmlEscaped(), serial.toLower());
    return HttpResponse { .status = 200, .contentType = "text/xml", .body = xml.toUtf8(), .headers = {} };
}

HttpResponse ExplorerAnswers::capabilities(const ResourceStore &store)
{
    auto limit = [](qsizetype used, int total) {
        return QJsonObject { { u"available"_s, qMax(0, total - int(used)) }, { u"total"_s, total } };
    };
    const QJsonObject capabilities {
        { u"lights"_s, limit(store.ofType(u"light"_s).size(), 63) },
        { u"sensors"_s, limit(store.ofType(u"device"_s).size(), 250) },
        { u"groups"_s, limit(store.ofType(u"room"_s).size() + store.ofType(u"zone"_s).size(), 64) },
        { u"scenes"_s, limit(store.ofType(u"scene"_s).size(), 200) },
        { u"schedules"_s, limit(0, 100) },
        { u"rules"_s, limit(0, 250) },
        { u"resourcelinks"_s, limit(0, 64) },
        { u"streaming"_s,
            QJsonObject { { u"available"_s, 1 }, { u"total"_s, 1 }, { u"channels"_s, 20 } } },
        { u"timezones"_s, QJsonObject { { u"values"_s, QJsonArray { u"UTC"_s, u"Europe/Amsterdam"_s } } } },
    };
    return HttpResponse::json(200, QJsonDocument(capabilities));
}

}
