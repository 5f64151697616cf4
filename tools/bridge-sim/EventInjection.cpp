#include "bridge-sim/EventInjection.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include "bridge-sim/BridgeSimulator.h"

using namespace Qt::StringLiterals;

namespace vantrelisk::sim
{

void BridgeSimulator::sendEvent(const QString &kind, const QJsonArray &items)
{
    const QJsonObject event {
        { u"creationtime"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODate) },
        { u"data"_s, items },
        { u"id"_s, QUuid::createUuid().toString(QUuid::WithoutBraces) },
        { u"type"_s, kind },
    };
    sendEvents(QJsonArray { event });
}

std::optional<QJsonObject> eventInjectionControl(BridgeSimulator &simulator, const QJsonObject &command)
{
    if (command.value(u"command"_s).toString() != u"sendEvent"_s) {
        return std::nullopt;
    }
    if (!command.value(u"kind"_s).isString() || !command.value(u"items"_s).isArray()) {
        return QJsonObject { { u"ok"_s, false }, { u"error"_s, u"\"kind\" must be a string, \"items\" an array"_s } };
    }
    simulator.sendEvent(command.value(u"kind"_s).toString(), command.value(u"items"_s).toArray());
    return QJsonObject { { u"ok"_s, true } };
}

QString classicLastUpdated(const QJsonObject &service)
{
    // Where each kind of service keeps the time of its last report.
    static const std::pair<const char16_t *, const char16_t *> reports[] = {
        { u"motion", u"motion_report" },
        { u"light", u"light_level_report" },
        { u"temperature", u"temperature_report" },
        { u"button", u"button_report" },
        { u"relative_rotary", u"rotary_report" },
        { u"contact_report", nullptr },
    };
    for (const auto &[member, report] : reports) {
        const QJsonValue holder = service.value(QString::fromUtf16(member));
        if (!holder.isObject()) {
            continue;
        }
        const QJsonObject reported = report ? holder.toObject().value(QString::fromUtf16(report)).toObject()
                                            : holder.toObject();
        const QString stamp = reported.value(u"changed"_s).toString(reported.value(u"updated"_s).toString());
        QDateTime time = QDateTime::fromString(stamp, Qt::ISODateWithMs);
        if (!time.isValid()) {
            time = QDateTime::fromString(stamp, Qt::ISODate);
        }
        if (time.isValid()) {
            return time.toUTC().toString(u"yyyy-MM-ddTHH:mm:ss"_s);
        }
    }
    return u"none"_s;
}

}
