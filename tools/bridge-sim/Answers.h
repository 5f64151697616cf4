#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "bridge-sim/HttpConnection.h"

namespace vantrelisk::sim
{

// A resource-interface answer: "data" beside "errors", each error a description.
HttpResponse resourceAnswer(int status, const QJsonArray &data, const QStringList &errors = {});
// A refused request: no data, one error.
HttpResponse resourceError(int status, const QString &description);
// The answer to a create or an update: the one resource it touched.
HttpResponse resourceReference(const QString &id, const QString &type);
// The grouped light a room or zone lists among its services, or an empty text.
QString groupedLightOf(const QJsonObject &group);

}
