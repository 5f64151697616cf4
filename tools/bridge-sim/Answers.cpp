/*
 * Builds the JSON answers of the resource interface. The error and reference forms both go through
 * the general one, so the pair of "data" and "errors" is shaped in a single place.
 */
#include "bridge-sim/Answers.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace vantrelisk::sim
{

HttpResponse resourceAnswer(int status, const QJsonArray &data, const QStringList &errors)
{
    QJsonArray items;
    for (const QString &error : errors) {
        items.append(QJsonObject { { u"description"_s, error } });
    }
    return HttpResponse::json(status, QJsonDocument(QJsonObject { { u"data"_s, data }, { u"errors"_s, items } }));
}

HttpResponse resourceError(int status, const QString &description)
{
    return resourceAnswer(status, {}, { description });
}

HttpResponse resourceReference(const QString &id, const QString &type)
{
    return resourceAnswer(200, QJsonArray { QJsonObject { { u"rid"_s, id }, { u"rtype"_s, type } } });
}

QString groupedLightOf(const QJsonObject &group)
{
    // The first match wins; a group whose "services" is missing or no array gives an empty loop
    // and so an empty text.
    for (const QJsonValue &service : group.value(u"services"_s).toArray()) {
        const QJsonObject reference = service.toObject();
        if (reference.value(u"rtype"_s).toString() == u"grouped_light"_s) {
            return reference.value(u"rid"_s).toString();
        }
    }
    return {};
}

}
