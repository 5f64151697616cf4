#include "bridge-sim/WriteAnswers.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "bridge-sim/BridgeSimulator.h"

using namespace Qt::StringLiterals;

namespace vantrelisk::sim
{

namespace
{

QJsonArray errorItems(const QStringList &descriptions)
{
    QJsonArray items;
    for (const QString &description : descriptions) {
        items.append(QJsonObject { { u"description"_s, description } });
    }
    return items;
}

}

bool WriteAnswers::isWrite(const HttpRequest &request)
{
    const bool writes = request.method == "PUT" || request.method == "POST" || request.method == "DELETE";
    return writes && request.path.startsWith("/clip/v2/resource/");
}

void WriteAnswers::refuseNext(int status, int count)
{
    m_refusalStatus = status;
    m_refusalsLeft = std::max(count, 0);
}

void WriteAnswers::reportErrorsWithNext(const QStringList &descriptions, int status, int count)
{
    m_errors = descriptions;
    m_errorStatus = status;
    m_errorsLeft = std::max(count, 0);
}

std::optional<WriteAnswers::Refusal> WriteAnswers::takeRefusal(const HttpRequest &request)
{
    if (m_refusalsLeft <= 0 || !isWrite(request)) {
        return std::nullopt;
    }
    --m_refusalsLeft;
    if (m_refusalStatus == 0) {
        return Refusal { .response = std::nullopt };
    }
    const QJsonObject body { { u"errors"_s, errorItems({ QString::fromLatin1(reasonPhrase(m_refusalStatus)) }) },
        { u"data"_s, QJsonArray() } };
    return Refusal { .response = HttpResponse::json(m_refusalStatus, QJsonDocument(body)) };
}

void WriteAnswers::amend(const HttpRequest &request, HttpResponse &response)
{
    if (m_errorsLeft <= 0 || !isWrite(request) || response.status >= 300) {
        return;
    }
    --m_errorsLeft;
    QJsonObject body = QJsonDocument::fromJson(response.body).object();
    body.insert(u"errors"_s, errorItems(m_errors));
    response = HttpResponse::json(m_errorStatus, QJsonDocument(body));
}

void BridgeSimulator::refuseNextWrites(int status, int count)
{
    m_writeAnswers.refuseNext(status, count);
}

void BridgeSimulator::answerNextWritesWithErrors(const QStringList &descriptions, int status, int count)
{
    m_writeAnswers.reportErrorsWithNext(descriptions, status, count);
}

}
