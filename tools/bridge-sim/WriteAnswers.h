#pragma once

#include <optional>

#include <QStringList>

#include "bridge-sim/HttpConnection.h"

namespace vantrelisk::sim
{

// How the simulator answers writes to the resource interface (PUT, POST and DELETE under "/clip/v2/resource")
// while a test asks it to refuse some, or to report errors beside writes it carried out.
class WriteAnswers final
{
public:
    // A write refused before anything changes: the answer, or none when the connection is to be dropped.
    struct Refusal
    {
        std::optional<HttpResponse> response;
    };

    static bool isWrite(const HttpRequest &request);

    // The next `count` writes are refused with `status` and the bridge's error body; status 0 drops the connection
    // without an answer.
    void refuseNext(int status, int count);
    // The next `count` writes are carried out and answered with `status` and these descriptions in "errors"
    // beside "data".
    void reportErrorsWithNext(const QStringList &descriptions, int status, int count);

    // Takes one refusal for a write while any are left.
    std::optional<Refusal> takeRefusal(const HttpRequest &request);
    // Adds the errors to the answer of a write that was carried out, while any are left.
    void amend(const HttpRequest &request, HttpResponse &response);

private:
    int m_refusalStatus = 0;
    int m_refusalsLeft = 0;
    QStringList m_errors;
    int m_errorStatus = 207;
    int m_errorsLeft = 0;
};

}
